#pragma once

#include <QProcess>
#include <QString>

class TempRoot;

// A dbus-daemon of the test's own, standing in for the system bus or the session bus: a test
// points environmentVariable() at address() before its process first connects to that bus, so
// nothing it sends can reach the real machine. The daemon's configuration names no service
// folder, so no service of the machine can be started on it. The address is empty when the
// daemon could not be started.
class PrivateBus {
public:
    enum class Kind { System, Session };

    explicit PrivateBus(const TempRoot& root, Kind kind = Kind::System);
    ~PrivateBus();

    QString address() const { return mAddress; }
    // DBUS_SYSTEM_BUS_ADDRESS or DBUS_SESSION_BUS_ADDRESS.
    const char* environmentVariable() const;

private:
    Kind mKind;
    QProcess mDaemon;
    QString mAddress;
};
