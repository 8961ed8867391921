#pragma once

#include "ProcessEnd.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <memory>

// The stand-ins of the outside world that standins/start runs for one storage folder: the rsync
// daemon, the server tunnel in front of it and the account service, each on a free 127.0.0.1
// port. They start with the object and live no longer than it: tied to this process by the
// script's guard (standins/start --tied), they are stopped when the object is destroyed and also
// when the process ends without destroying it (killed, or stopped by the runner's time-out).
class StandinServices {
public:
    explicit StandinServices(const QString& storage);
    ~StandinServices();
    StandinServices(const StandinServices&) = delete;
    StandinServices& operator=(const StandinServices&) = delete;

    bool started() const { return mRsyncPort > 0; }
    // What the starter printed: one "name=port" line per service.
    QByteArray startOutput() const { return mStartOutput; }
    int rsyncPort() const { return mRsyncPort; }
    // The server tunnel in front of the rsync daemon, and the account service's two ports.
    int sslPort() const { return mSslPort; }
    int httpsPort() const { return mHttpsPort; }
    int httpPort() const { return mHttpPort; }
    // The test authority that signed the services' server certificate.
    QString caFile() const;
    // The configuration values that name the services: the account service's hosts, its version
    // check, the authority to trust, the tunnel's port and the daemon's.
    QVariantMap configuration() const;

private:
    QString mStorage;
    // The write end of the pipe whose closing ends the stand-ins, and the end of the guard that
    // then stops them.
    int mLifeline = -1;
    std::unique_ptr<ProcessEnd> mGuard;
    QByteArray mStartOutput;
    int mRsyncPort = 0;
    int mSslPort = 0;
    int mHttpsPort = 0;
    int mHttpPort = 0;
};
