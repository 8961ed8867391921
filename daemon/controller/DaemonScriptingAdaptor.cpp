/*
 * Passes the bus commands straight on to the controller, which owns this object as its QObject
 * parent; callers reach them once registerOnSessionBus() has succeeded.
 */
#include "DaemonScriptingAdaptor.h"

#include "DaemonBusAdaptor.h"
#include "DaemonTrace.h"
#include "NorvaneDaemonController.h"

#include <QDBusConnection>
#include <QDBusError>

DaemonScriptingAdaptor::DaemonScriptingAdaptor(NorvaneDaemonController* controller)
    : QObject(controller), mController(controller) {
    // Not kept in a field because this object, as parent, deletes it. It must exist before
    // registerObject(), whose default options export an object's adaptors, not its own slots.
    new DaemonBusAdaptor(this);
}

bool DaemonScriptingAdaptor::registerOnSessionBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.registerService("org.norvane.Daemon") && bus.registerObject("/Daemon", this))
        return true;
    trace(QString("The daemon's commands are not on the session bus: %1").arg(bus.lastError().message()));
    return false;
}

void DaemonScriptingAdaptor::ShowProgress() {
    mController->showProgress();
}

void DaemonScriptingAdaptor::CancelBackup() {
    mController->cancelBackupProcess();
}
