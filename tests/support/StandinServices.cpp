#include "StandinServices.h"

#include "StandinWorld.h"

StandinServices::StandinServices(const QString& storage) : mStorage(storage) {
    const StandinWorld::Result started = StandinWorld::runScript({mStorage});
    if (started.exitCode != 0)
        return;
    // The starter prints one "name=value" line per service it started.
    for (const QString& line : QString::fromUtf8(started.output).split('\n')) {
        // "ssl-port=4433" gives 4433; a line without a number gives 0, and unknown names are
        // passed over.
        const int value = line.section('=', 1).trimmed().toInt();
        if (line.startsWith("rsync-port="))
            mRsyncPort = value;
        else if (line.startsWith("ssl-port="))
            mSslPort = value;
        else if (line.startsWith("https-port="))
            mHttpsPort = value;
        else if (line.startsWith("http-port="))
            mHttpPort = value;
    }
}

StandinServices::~StandinServices() {
    StandinWorld::runScript({"--stop", mStorage});
}

QString StandinServices::caFile() const {
    return mStorage + "/tls/ca.pem";
}

QVariantMap StandinServices::configuration() const {
    const QString accountService = QString("127.0.0.1:%1").arg(mHttpsPort);
    return {{"AccountServiceHost", accountService},
            {"AccountServiceHttpHost", QString("127.0.0.1:%1").arg(mHttpPort)},
            {"VersionCheckHost", accountService},
            {"ServiceCAFile", caFile()},
            {"SchedulerSTunnelServerPort", QString::number(mSslPort)},
            {"NonSSLPort", QString::number(mRsyncPort)}};
}
