#pragma once

#include <QString>

// The web proxy a run is told to go through, from its "--proxy=" option. The value holds no
// password: nothing after "=" (or an empty argument) means no proxy, ":@HOST:PORT" a proxy
// without authentication, "USER@HOST:PORT" one that asks for USER and the password the caller
// put into the run's environment (passwordVariable()). The value is split at its last "@", so a
// user name may hold "@", and the port follows the last ":".
class ToolProxy {
public:
    static const char* passwordVariable() { return "NORVANE_PROXY_PASSWORD"; }

    // False when a value is given but names no host or no port; the error names neither the
    // user nor anything else of the value.
    bool parse(const QString& value, QString* error);

    bool isSet() const { return !mHost.isEmpty(); }
    bool authenticates() const { return !mUserName.isEmpty(); }
    QString host() const { return mHost; }
    quint16 port() const { return mPort; }
    QString userName() const { return mUserName; }
    QString password() const { return mPassword; }

    // The value of rsync's "RSYNC_PROXY" for this proxy: "USER:PASSWORD@HOST:PORT", or
    // "HOST:PORT" without authentication; empty without a proxy. It goes into the rsync child's
    // environment only.
    QString rsyncProxy() const;

private:
    QString mHost;
    quint16 mPort = 0;
    QString mUserName;
    QString mPassword;
};
