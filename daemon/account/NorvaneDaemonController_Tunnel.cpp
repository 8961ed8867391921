/*
 * Starts the tunnel for engine kinds that use one, tells whether it runs and ends it. The methods
 * share sslTask: empty means there is no tunnel to ask or to stop.
 */
#include "NorvaneDaemonController.h"

#include "DaemonTrace.h"
#include "EngineKind.h"
#include "PropertyList.h"
#include "SslTunnel.h"
#include "TSLocalizedString.h"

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
    settings.acceptPort = TSLocalizedString("DSSLPort");
    settings.server = gServerName;
    settings.serverPort = TSLocalizedString("SchedulerSTunnelServerPort");
    settings.proxy = PropertyList::readDictionary(pathForApplicationFile(kProxySetting));
    settings.caFile = TSLocalizedString("ServiceCAFile");
    sslTask = std::make_shared<SslTunnel>(
        SslTunnel::Files{TSLocalizedString("SchedulerSTunnelName"), configuration, pidFile});
    QString problem;
    // A tunnel that did not start is dropped. The method returns nothing, so a caller learns of
    // the failure from isStunnelRunning.
    if (!sslTask->start(settings, &problem)) {
        trace(QString(" Unable to start the tunnel (%1)").arg(problem));
        sslTask.reset();
    }
    trace("Exit of launchStunnel  ");
}

bool NorvaneDaemonController::isStunnelRunning() const {
    return sslTask && sslTask->isRunning();
}

// The tunnel this daemon started: ended by its pid while that pid is still the tunnel program.
void NorvaneDaemonController::stopStunnel() {
    // Moving the pointer out empties sslTask before the stop, so a second call finds nothing to
    // end and isStunnelRunning answers false from here on.
    if (const std::shared_ptr<SslTunnel> task = std::move(sslTask))
        task->stop();
}
