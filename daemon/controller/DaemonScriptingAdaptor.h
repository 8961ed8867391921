#pragma once

#include <QObject>

class NorvaneDaemonController;

// The two commands other programs send the daemon (show the progress of the scheduled backup,
// cancel it), as methods of the object "/Daemon" under the service "org.norvane.Daemon" on the
// user's session bus. The interface is resources/dbus/org.norvane.Daemon.xml; the adaptor
// generated from it calls these slots.
class DaemonScriptingAdaptor : public QObject {
    Q_OBJECT
public:
    explicit DaemonScriptingAdaptor(NorvaneDaemonController* controller);
    // False (with a trace line) when there is no session bus or the name is taken.
    bool registerOnSessionBus();

public slots:
    void ShowProgress();
    void CancelBackup();

private:
    NorvaneDaemonController* mController;
};
