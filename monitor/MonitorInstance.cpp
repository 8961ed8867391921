/*
 * Decides whether this monitor may run, by claiming a bus name, and turns a call from a later
 * start into a signal. The caller should go on only when claim() returns true.
 */
#include "MonitorInstance.h"

#include "BusNameClaim.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"

MonitorInstance::MonitorInstance(const QDBusConnection& bus, QObject* parent) : QObject(parent), mBus(bus) {}

bool MonitorInstance::claim() {
    QString error;
    // This object is exported with its scriptable slots, which is how Activate() can be called
    // over the bus.
    switch (BusNameClaim::claim(mBus, this, TSLocalizedString("MonitorBusName"), objectPath,
                                "org.norvane.Monitor", QDBusConnection::ExportScriptableSlots, &error)) {
    case BusNameClaim::Result::Owned:
        return true;
    // Having no bus counts as success: a monitor without the guard is preferred to none.
    case BusNameClaim::Result::NoBus:
        TSLogger::logMonitorTrace(
            QStringLiteral("No session bus: the monitor runs without guarding its one instance"));
        return true;
    case BusNameClaim::Result::AskedTheOwner:
        TSLogger::logMonitorTrace(QStringLiteral("A monitor runs already; it was asked to come forward"));
        return false;
    // The name is still taken, so this start ends too, but with the error traced.
    case BusNameClaim::Result::OwnerDidNotAnswer:
        break;
    }
    TSLogger::logMonitorTrace(QString("A monitor runs already and did not answer: %1").arg(error));
    return false;
}

void MonitorInstance::Activate() {
    emit activated();
}
