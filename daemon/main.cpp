#include "ConsoleUser.h"
#include "DaemonScriptingAdaptor.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "TSBackupProgressLogger.h"
#include "TraceSink.h"

#include <QApplication>
#include <QThread>

#include <cstdio>

namespace {

// The platform layer's lines (a state file refused or set aside, a damaged property list) go
// into the daemon's trace log. A line the logger itself causes while it writes goes to standard
// error, so that it cannot loop.
void routePlatformTraces() {
    TraceSink::setWriter([](const QString& line) {
        static thread_local bool writing = false;
        if (writing) {
            fprintf(stderr, "%s\n", qPrintable(line));
            return;
        }
        writing = true;
        TSBackupProgressLogger::progressLogger().logDaemonTrace(line, true);
        writing = false;
    });
}

} // namespace

// The daemon serves its own user and waits, polling, while that user does not hold the console.
// Started before the session has a display, it still runs, with its windows off screen.
int main(int argc, char* argv[]) {
    while (ConsoleUser::name() != HostPaths::userName())
        QThread::sleep(5);
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    routePlatformTraces();
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    NorvaneDaemonController controller;
    DaemonScriptingAdaptor scripting(&controller);
    scripting.registerOnSessionBus();
    controller.awakeFromNib();
    return application.exec();
}
