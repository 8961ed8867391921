#pragma once

#include <QProcess>
#include <QString>

class TempRoot;

// A dbus-daemon of the test's own, standing in for the system bus: a test points
// DBUS_SYSTEM_BUS_ADDRESS at address() before its process first connects to the system bus,
// so nothing it sends can reach the real machine. The address is empty when the daemon could
// not be started.
class PrivateBus {
public:
    explicit PrivateBus(const TempRoot& root);
    ~PrivateBus();

    QString address() const { return mAddress; }

private:
    QProcess mDaemon;
    QString mAddress;
};
