#include "ComputerName.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QSysInfo>

QString ComputerName::name() {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected()) {
        QDBusInterface hostnamed("org.freedesktop.hostname1", "/org/freedesktop/hostname1",
                                 "org.freedesktop.hostname1", bus);
        const QString pretty =
            hostnamed.isValid() ? hostnamed.property("PrettyHostname").toString() : QString();
        if (!pretty.trimmed().isEmpty())
            return pretty.trimmed();
    }
    return QSysInfo::machineHostName();
}
