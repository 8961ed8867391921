/*
 * Splits the proxy option into address and user, and joins them with the password again for rsync.
 * The members are set only after the address has passed the checks, so a refused value leaves them
 * as they were.
 */
#include "ToolProxy.h"

bool ToolProxy::parse(const QString& value, QString* error) {
    if (value.isEmpty())
        return true;
    // "a@b@h:8080" gives the user "a@b", the host "h" and the port 8080. Without "@" the index is
    // -1 and the whole value is read as the address, which the check below refuses.
    const qsizetype at = value.lastIndexOf('@');
    const QString address = value.mid(at + 1);
    const qsizetype colon = address.lastIndexOf(':');
    const QString host = address.left(colon);
    bool numeric = false;
    const uint port = address.mid(colon + 1).toUInt(&numeric);
    if (at < 0 || colon <= 0 || host.isEmpty() || !numeric || port == 0 || port > 65535) {
        *error = QStringLiteral("--proxy: the proxy's host or port is missing");
        return false;
    }
    mHost = host;
    mPort = quint16(port);
    const QString user = value.left(at);
    // ":@HOST:PORT" is the caller's form for a proxy without authentication.
    if (!user.isEmpty() && user != QLatin1String(":")) {
        mUserName = user;
        mPassword = qEnvironmentVariable(passwordVariable());
    }
    return true;
}

QString ToolProxy::rsyncProxy() const {
    if (!isSet())
        return QString();
    const QString address = mHost + ":" + QString::number(mPort);
    return authenticates() ? mUserName + ":" + mPassword + "@" + address : address;
}
