/*
 * Writes a bus configuration, starts dbus-daemon on it and keeps the address it prints; the kind
 * decides the socket's name, the configured type and the environment variable.
 */
#include "PrivateBus.h"

#include "TempRoot.h"

#include <QFile>

PrivateBus::PrivateBus(const TempRoot& root, Kind kind) : mKind(kind) {
    const QString name = kind == Kind::System ? QStringLiteral("bus") : QStringLiteral("session-bus");
    const QString config = root.path(name + ".conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>" +
               QByteArray(kind == Kind::System ? "" : "<type>session</type>") +
               "<listen>unix:path=" + QFile::encodeName(root.path(name)) +
               "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n");
    // Closing writes out the buffered text, so the daemon started next reads a complete
    // configuration.
    file.close();
    mDaemon.start("dbus-daemon", {"--config-file=" + config, "--nofork", "--print-address=1"});
    if (!mDaemon.waitForStarted(5000))
        return;
    // The address may arrive in pieces, so this waits for a whole line. The loop also ends after 5
    // seconds of silence or when the daemon has exited.
    while (!mDaemon.canReadLine() && mDaemon.waitForReadyRead(5000)) {
    }
    mAddress = QString::fromUtf8(mDaemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
    mDaemon.kill();
    mDaemon.waitForFinished(5000);
}

const char* PrivateBus::environmentVariable() const {
    return mKind == Kind::System ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS";
}
