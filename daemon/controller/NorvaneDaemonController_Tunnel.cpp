#include "NorvaneDaemonController.h"

#include "DaemonTrace.h"
#include "DictionaryFile.h"
#include "EngineKind.h"
#include "SslTunnel.h"
#include "TSLocalizedString.h"

#include <QEventLoop>

// The tunnel starts without waiting: what needs it goes on once it listens
// (afterTunnelStart), on the port it could take (tunnelPort).
void NorvaneDaemonController::launchStunnel() {
    if (!runEngineKind().usesTunnel())
        return;
    trace("Start of launchStunnel  ");
    cleanExecutables();
    const QString configuration = TSLocalizedString("SchedulerSTunnelConfName");
    const QString pidFile = TSLocalizedString("SchedulerSTunnelPIDName");
    StunnelConfiguration::Settings settings;
    settings.pidFile = pidFile;
    settings.brandA = isNorvaneApplication();
    settings.acceptPort = TSLocalizedString(mRunProfile.tunnelPortKey);
    settings.server = gServerName;
    settings.serverPort = TSLocalizedString("SchedulerSTunnelServerPort");
    settings.proxy = DictionaryFile(pathForApplicationFile(kProxySetting)).read();
    settings.caFile = TSLocalizedString("ServiceCAFile");
    const auto task = std::make_shared<SslTunnel>(
        SslTunnel::Files{TSLocalizedString("SchedulerSTunnelName"), configuration, pidFile});
    sslTask = task;
    SslTunnel* tunnel = task.get();
    connect(tunnel, &SslTunnel::finished, this, [tunnel](bool listening) {
        if (listening)
            trace(QString("The tunnel listens on port %1").arg(tunnel->port()));
        else
            trace(QString(" Unable to start the tunnel (%1)").arg(tunnel->problem()));
    });
    task->start(settings);
    trace("Exit of launchStunnel  ");
}

// A run that ended while its tunnel started goes no further.
void NorvaneDaemonController::afterTunnelStart(const std::function<void()>& step) {
    const std::shared_ptr<SslTunnel> task = sslTask;
    if (!task || !mIsUseSSL || !task->isStarting())
        return step();
    task->whenStarted(this, [this, step] {
        if (mIsRunning)
            step();
    });
}

// The login check runs inside the dispatcher's own steps: it waits for the tunnel in an event
// loop, so that D-Bus callers and timers are still served meanwhile.
void NorvaneDaemonController::waitForTunnelStart() {
    const std::shared_ptr<SslTunnel> task = sslTask;
    if (!task || !task->isStarting())
        return;
    QEventLoop loop;
    task->whenStarted(&loop, [&loop] { loop.quit(); });
    loop.exec();
}

QString NorvaneDaemonController::tunnelPort() const {
    return sslTask ? sslTask->port() : QString();
}

bool NorvaneDaemonController::isStunnelRunning() const {
    return sslTask && sslTask->isRunning();
}

// The tunnel this daemon started: ended by its pid while that pid is still the tunnel program.
void NorvaneDaemonController::stopStunnel() {
    if (const std::shared_ptr<SslTunnel> task = std::move(sslTask))
        task->stop();
}
