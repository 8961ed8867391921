#pragma once

#include <QString>
#include <QVariantMap>

// The stand-ins of the outside world that standins/start runs for one storage folder: the rsync
// daemon, the server tunnel in front of it and the account service, each on a free 127.0.0.1
// port. They start with the object and are stopped when it is destroyed.
class StandinServices {
public:
    explicit StandinServices(const QString& storage);
    ~StandinServices();
    StandinServices(const StandinServices&) = delete;
    StandinServices& operator=(const StandinServices&) = delete;

    bool started() const { return mRsyncPort > 0; }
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
    int mRsyncPort = 0;
    int mSslPort = 0;
    int mHttpsPort = 0;
    int mHttpPort = 0;
};
