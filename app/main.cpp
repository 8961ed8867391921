#include "AppWindows.h"
#include "ApplicationInstance.h"
#include "AtomicFile.h"
#include "ClearKeyFile.h"
#include "DistributedNotificationCenter.h"
#include "FontConfigurationReader.h"
#include "InteractiveRunHost.h"
#include "MainThreadWatchdog.h"
#include "NorvaneforMacController.h"
#include "QtRunTimer.h"
#include "ShellWiring.h"
#include "TSLogger.h"
#include "TerminationSignals.h"
#include "TraceSink.h"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[]) {
    FontConfigurationReader fonts;
    // The state files the windows change reach the disk from a worker: a busy disk must not hold
    // the window thread.
    AtomicFile::setThreadSync(AtomicFile::Sync::Behind);
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(NORVANE_VERSION));
    // Before anything is started, so that a stop asked for during the start-up is an orderly one.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &application,
                     [] { QApplication::exit(0); });
    ApplicationInstance instance(QDBusConnection::sessionBus());
    if (!instance.claim())
        return 0;
    // Clear keys an earlier run left when it was killed go before anything else; only the one
    // running instance does it, so that no key is taken from under a running tool.
    ClearKeyFile::removeLeftovers(ClearKeyFile::Owner::Application);
    // The model layers, the runs' shared decisions among them, trace through the sink; the
    // application keeps those lines in its own trace log rather than on a closed standard error.
    TraceSink::setWriter([](const QString& message) { TSLogger::logInteractiveTrace(message); });
    // Owned here, not by the application: its jobs' workers can only finish a stop while the
    // application object still delivers their threads' events, so it goes before the application.
    const std::unique_ptr<NorvaneforMacController> ownedController(
        NorvaneforMacController::init(DistributedNotificationCenter::defaultCenter()));
    NorvaneforMacController* controller = ownedController.get();
    controller->interactiveRunHost().setRunWaitScale(QtRunTimer::scaleFromEnvironment());
    AppWindows windows(controller->applicationName());
    ShellWiring wiring(windows, *controller);
    QObject::connect(&instance, &ApplicationInstance::activated, controller,
                     &NorvaneforMacController::activate);
    QObject::connect(&instance, &ApplicationInstance::manageSchedulesRequested, controller,
                     &NorvaneforMacController::manageSchedules);
    QObject::connect(&wiring, &ShellWiring::quitRequested, &application, &QApplication::exit);
    controller->awakeFromNib();
    // The login window is the first to lay out text.
    fonts.waitUntilRead();
    controller->applicationDidFinishLaunching();
    MainThreadWatchdog::watchWhereAsked(application);
    return application.exec();
}
