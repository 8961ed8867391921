/*
 * Keeps the application to one running instance by means of a D-Bus name. claim turns the outcome
 * of asking for the name into go on (true) or end (false). Calls from other programs reach the
 * slots through the adaptor, and the slots only pass them on as signals.
 */
#include "ApplicationInstance.h"

#include "ApplicationBusAdaptor.h"
#include "BusNameClaim.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"

ApplicationInstance::ApplicationInstance(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), mBus(bus) {
    // The adaptor is a child of this object, which is how Qt finds it for ExportAdaptors and who
    // deletes it. It must exist before claim registers the object.
    new ApplicationBusAdaptor(this);
}

bool ApplicationInstance::claim() {
    QString error;
    switch (BusNameClaim::claim(mBus, this, TSLocalizedString(QStringLiteral("ApplicationBusName")),
                                objectPath, interfaceName, QDBusConnection::ExportAdaptors, &error)) {
    case BusNameClaim::Result::Owned:
        return true;
    case BusNameClaim::Result::NoBus:
        TSLogger::logInteractiveTrace(
            QStringLiteral("No session bus: the application runs without guarding its one instance"));
        // True means go on, not that the name is owned: without a bus, a second start cannot be
        // noticed.
        return true;
    case BusNameClaim::Result::AskedTheOwner:
        TSLogger::logInteractiveTrace(
            QStringLiteral("The application runs already; it was asked to come forward"));
        return false;
    case BusNameClaim::Result::OwnerDidNotAnswer:
        // An owner that does not answer still holds the name, so this start ends too, with the
        // reason traced below.
        break;
    }
    TSLogger::logInteractiveTrace(QString("The application runs already and did not answer: %1").arg(error));
    return false;
}

void ApplicationInstance::Activate() {
    emit activated();
}

void ApplicationInstance::ManageSchedules() {
    emit manageSchedulesRequested();
}
