/*
 * Runs the SSL tunnel of a classic account through one SslTunnel held in sslTask. launchStunnel
 * replaces any earlier tunnel and returns without waiting; callers that need it pass their next
 * step to whenStunnelStarted. An empty sslTask means no tunnel, and the other methods test for it.
 */
#include "LoginController.h"

#include "DictionaryFile.h"
#include "NorvaneforMacController.h"
#include "SslTunnel.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"

// Defined here because the header just declares SslTunnel, and destroying the unique_ptr needs its
// full type.
LoginController::~LoginController() = default;

void LoginController::launchStunnel() {
    if (mMain.session().mIsOrkaUser)
        return;
    TSLogger::logInteractiveTrace(QStringLiteral("Start of launchStunnel  "));
    // The earlier tunnel is stopped before the new one is set up, as both use the same
    // configuration and pid file paths.
    stopStunnel();
    StunnelConfiguration::Settings settings;
    settings.pidFile = mMain.pathForApplicationFile(NorvaneforMacController::kSTunnelPIDName);
    settings.brandA = mMain.isNorvaneApplication();
    settings.acceptPort = TSLocalizedString(QStringLiteral("SSLPort"));
    settings.server = mMain.session().gServerName;
    settings.serverPort = TSLocalizedString(QStringLiteral("SchedulerSTunnelServerPort"));
    settings.proxy =
        DictionaryFile(mMain.pathForApplicationFile(NorvaneforMacController::kProxySetting)).read();
    settings.caFile = TSLocalizedString(QStringLiteral("ServiceCAFile"));
    TSLogger::logInteractiveTrace(
        QString("Pxy : %1")
            .arg(!settings.proxy.isEmpty() && settings.proxy.value("ProxyEnable").toInt() == 1));
    sslTask = std::make_unique<SslTunnel>(SslTunnel::Files{
        TSLocalizedString(QStringLiteral("STunnelName")),
        mMain.pathForApplicationFile(NorvaneforMacController::kSTunnelConfName), settings.pidFile});
    SslTunnel* task = sslTask.get();
    // Connected before start(), so that a quick result is not missed. The raw pointer is valid
    // inside the handler, since the tunnel itself is emitting.
    connect(task, &SslTunnel::finished, this, [task](bool listening) {
        TSLogger::logInteractiveTrace(listening ? "The tunnel listens on port " + task->port()
                                                : "Unable to start the tunnel: " + task->problem());
    });
    task->start(settings);
    TSLogger::logInteractiveTrace(QStringLiteral("Exit of launchStunnel  "));
}

void LoginController::whenStunnelStarted(QObject* context, const std::function<void()>& step) {
    if (sslTask)
        sslTask->whenStarted(context, step);
    else
        step();
}

QString LoginController::stunnelPort() const {
    return sslTask ? sslTask->port() : QString();
}

void LoginController::stopStunnel() {
    if (sslTask)
        sslTask->stop();
    // Emptied after the stop, so that stunnelPort() gives an empty text and whenStunnelStarted
    // runs its step at once.
    sslTask.reset();
}

bool LoginController::isStunnelRunning() const {
    return sslTask && sslTask->isRunning();
}
