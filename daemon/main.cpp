#include "AtomicFile.h"
#include "ConsoleUser.h"
#include "DaemonScriptingAdaptor.h"
#include "DesktopWindows.h"
#include "DiskFlusher.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "OnlineLogController.h"
#include "TSBackupProgressLogger.h"
#include "TerminationSignals.h"

#include <QApplication>
#include <QThread>

#include <cstdlib>
#include <memory>

namespace {

// A run's end may have started the upload of its session record; the stop waits this long for
// it, inside the service manager's patience.
constexpr int kUploadStopGraceMs = 2000;

// The session's display where it has one; off screen where it has none or where its display does
// not answer: Qt tries the platforms of the list in order, and a display server that is named but
// not running must not abort the daemon. A platform the user chose stays.
void choosePlatform() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "wayland;xcb;offscreen");
    else if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
    else
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// An upload still going reads the configuration tables, which the program's static destructors
// take away: the process then ends without running them, and the upload's transfer tool, an owned
// child, ends with it.
int endAfterUploads(int status) {
    OnlineLogController::SharedOnlineLogController().closeOperationLog();
    DiskFlusher::instance().waitUntilFlushed();
    if (OnlineLogController::SharedOnlineLogController().waitForUploads(kUploadStopGraceMs))
        return status;
    TSBackupProgressLogger::progressLogger().logDaemonTrace(
        QStringLiteral("A session record upload was still going at the stop; it ends with the daemon"), true);
    std::_Exit(status);
}

} // namespace

// The daemon serves its own user and waits, polling, while that user does not hold the console.
// Without a display it still runs: its notices go to the trace and the desktop notification.
// A stop from the service manager (at logout or shutdown) or Ctrl-C ends it in order, with
// status 0.
int main(int argc, char* argv[]) {
    while (ConsoleUser::name() != HostPaths::userName())
        QThread::sleep(5);
    choosePlatform();
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    // The main thread hands the engines over, shows the progress window and tells of an engine's
    // end within milliseconds: the state it writes reaches the disk from a worker, as the
    // application's does, instead of holding the thread for each flush.
    AtomicFile::setThreadSync(AtomicFile::Sync::Behind);
    NorvaneDaemonController controller;
    const bool headless = QGuiApplication::platformName() == "offscreen";
    controller.setWindows(std::make_unique<DesktopWindows>(
        controller, headless ? DesktopWindows::Display::Missing : DesktopWindows::Display::Present));
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &controller,
                     &NorvaneDaemonController::stopForTermination);
    DaemonScriptingAdaptor scripting(&controller);
    scripting.registerOnSessionBus();
    controller.awakeFromNib();
    return endAfterUploads(application.exec());
}
