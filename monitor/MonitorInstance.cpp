#include "MonitorInstance.h"

#include "TSLocalizedString.h"
#include "TSLogger.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

MonitorInstance::MonitorInstance(const QDBusConnection& bus, QObject* parent) : QObject(parent), mBus(bus) {}

bool MonitorInstance::claim() {
    const QString name = TSLocalizedString("MonitorBusName");
    if (!mBus.isConnected()) {
        TSLogger::logMonitorTrace(
            QStringLiteral("No session bus: the monitor runs without guarding its one instance"));
        return true;
    }
    mBus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
    if (mBus.registerService(name))
        return true;
    mBus.unregisterObject(objectPath);
    const QDBusMessage call =
        QDBusMessage::createMethodCall(name, objectPath, "org.norvane.Monitor", "Activate");
    const QDBusMessage reply = mBus.call(call, QDBus::Block, 5000);
    TSLogger::logMonitorTrace(
        reply.type() == QDBusMessage::ReplyMessage
            ? QStringLiteral("A monitor runs already; it was asked to come forward")
            : QString("A monitor runs already and did not answer: %1").arg(reply.errorMessage()));
    return false;
}

void MonitorInstance::Activate() {
    emit activated();
}
