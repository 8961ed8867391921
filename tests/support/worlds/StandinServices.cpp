#include "StandinServices.h"

#include "StandinWorld.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

StandinServices::StandinServices(const QString& storage) : mStorage(storage) {
    // Close-on-exec both ends: no other child of this process may hold the write end, or the
    // stand-ins would outlive it as long as that child lives.
    int lifeline[2];
    if (::pipe2(lifeline, O_CLOEXEC) != 0)
        return;
    mLifeline = lifeline[1];
    const StandinWorld::Result started = StandinWorld::runScript({"--tied", mStorage}, lifeline[0]);
    ::close(lifeline[0]);
    QFile guardPid(mStorage + "/guard.pid");
    if (guardPid.open(QIODevice::ReadOnly))
        mGuard = std::make_unique<ProcessEnd>(guardPid.readAll().trimmed().toLongLong());
    if (started.exitCode != 0)
        return;
    mStartOutput = started.output;
    // The starter prints one "name=value" line per service it started.
    for (const QString& line : QString::fromUtf8(started.output).split('\n')) {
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

// The guard stops the stand-ins once the pipe closes; its end tells that they and their ports are
// gone, before the storage folder is removed.
StandinServices::~StandinServices() {
    if (mLifeline >= 0)
        ::close(mLifeline);
    if (mGuard)
        mGuard->wait(60000);
    else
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
