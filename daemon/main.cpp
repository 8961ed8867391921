#include "ConsoleUser.h"
#include "DaemonScriptingAdaptor.h"
#include "DesktopWindows.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QThread>

#include <memory>

// The daemon serves its own user and waits, polling, while that user does not hold the console.
// Started before the session has a display, it still runs, with its windows off screen. A stop
// from the service manager (at logout or shutdown) or Ctrl-C ends it in order, with status 0.
int main(int argc, char* argv[]) {
    while (ConsoleUser::name() != HostPaths::userName())
        QThread::sleep(5);
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    NorvaneDaemonController controller;
    controller.setWindows(std::make_unique<DesktopWindows>(controller));
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &controller,
                     &NorvaneDaemonController::stopForTermination);
    DaemonScriptingAdaptor scripting(&controller);
    scripting.registerOnSessionBus();
    controller.awakeFromNib();
    return application.exec();
}
