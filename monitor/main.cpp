#include "AtomicFile.h"
#include "ColorGradient.h"
#include "DistributedNotificationCenter.h"
#include "FixedShading.h"
#include "MainThreadWatchdog.h"
#include "MonitorInstance.h"
#include "MonitorTray.h"
#include "NorvaneMonitorController.h"
#include "TSLogger.h"
#include "TerminationSignals.h"
#include "TraceSink.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // The state files the windows change reach the disk from a worker: a busy disk must not hold
    // the window thread.
    AtomicFile::setThreadSync(AtomicFile::Sync::Behind);
    // The model and platform layers report damaged files and refusals through the trace sink; the
    // monitor keeps them in its own trace log rather than on a standard error nobody reads.
    TraceSink::setWriter([](const QString& message) { TSLogger::logMonitorTrace(message); });
    QApplication::setQuitOnLastWindowClosed(false);
    // The monitor's windows shade every gradient alike, whatever colours it was made with.
    ColorGradient::setShadingFunction(&myCalculateShadingValues);
    // The session's end stops the monitor as its Quit item does, with status 0, from the first
    // moment on.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &application, &QApplication::quit);
    MonitorInstance instance(QDBusConnection::sessionBus());
    if (!instance.claim())
        return 0;
    NorvaneMonitorController controller(DistributedNotificationCenter::defaultCenter(),
                                        QDBusConnection::sessionBus());
    MonitorTray tray(controller);
    QObject::connect(&instance, &MonitorInstance::activated, &controller,
                     &NorvaneMonitorController::activate);
    QObject::connect(&controller, &NorvaneMonitorController::quitRequested, &application,
                     &QApplication::quit);
    controller.start(QCoreApplication::applicationFilePath());
    MainThreadWatchdog::watchWhereAsked(application);
    return application.exec();
}
