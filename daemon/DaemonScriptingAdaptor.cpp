/*
 * Forwards two session-bus commands to the controller, which is also this object's parent and
 * therefore deletes it.
 */
#include "DaemonScriptingAdaptor.h"

#include "DaemonBusAdaptor.h"
#include "NorvaneDaemonController.h"
#include "TSBackupProgressLogger.h"

#include <QDBusConnection>
#include <QDBusError>

DaemonScriptingAdaptor::DaemonScriptingAdaptor(NorvaneDaemonController* controller)
    : QObject(controller), mController(controller) {
    new DaemonBusAdaptor(this);
}

bool DaemonScriptingAdaptor::registerOnSessionBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The tests stop at the first failure, so the object is registered only once the service name
    // is held. A name owned by another process leads to the trace and false.
    if (bus.isConnected() && bus.registerService("org.norvane.Daemon") && bus.registerObject("/Daemon", this))
        return true;
    TSBackupProgressLogger::progressLogger().logDaemonTrace(
        QString("The daemon's commands are not on the session bus: %1").arg(bus.lastError().message()), true);
    return false;
}

void DaemonScriptingAdaptor::ShowProgress() {
    mController->showProgress();
}

void DaemonScriptingAdaptor::CancelBackup() {
    mController->cancelBackupProcess();
}
