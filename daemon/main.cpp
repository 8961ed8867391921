#include "ConsoleUser.h"
#include "DaemonScriptingAdaptor.h"
#include "DesktopWindows.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"

#include <QApplication>
#include <QThread>

#include <memory>

// The daemon serves its own user and waits, polling, while that user does not hold the console.
// Started before the session has a display, it still runs, with its windows off screen.
int main(int argc, char* argv[]) {
    while (ConsoleUser::name() != HostPaths::userName())
        QThread::sleep(5);
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    NorvaneDaemonController controller;
    controller.setWindows(std::make_unique<DesktopWindows>(controller));
    DaemonScriptingAdaptor scripting(&controller);
    scripting.registerOnSessionBus();
    controller.awakeFromNib();
    return application.exec();
}
