// From the start of the application program to its login window on the screen, next to a bare
// Qt program that shows one empty dialog, started the same way in the same run. Both run on an
// Xvfb display of the bench's own, and both clocks stop at the same event: the X server mapping
// the program's first top-level window, seen by the bench as a MapNotify on the root window. Neither
// side writes a file for it.
//
//   bench_app_start [rounds]      (default 10)

#include "BestTime.h"
#include "RatioLine.h"
#include "Stopwatch.h"
#include "XvfbDisplay.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <poll.h>

namespace {

const char* const kBareDialog = "--bare-dialog";

// The reference side: a dialog of the login window's size.
int showBareDialog(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QDialog dialog;
    dialog.resize(420, 220);
    dialog.show();
    return application.exec();
}

// The display's root window, watched for the mapping of any window made on it.
class MapWatch {
public:
    explicit MapWatch(const QString& display)
        : mConnection(xcb_connect(display.toUtf8().constData(), nullptr), xcb_disconnect) {
        if (xcb_connection_has_error(mConnection.get()))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(mConnection.get())).data;
        mRoot = screen->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(mConnection.get(), mRoot, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(mConnection.get());
    }
    bool ready() const { return mRoot != 0; }

    // Drops what came before, so that a round sees only its own program's window.
    void drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(mConnection.get()))
            std::free(event);
    }

    // True once a top-level window is mapped, false when none is within the seconds.
    bool waitForMap(const Stopwatch& watch, double seconds) {
        const int descriptor = xcb_get_file_descriptor(mConnection.get());
        while (watch.seconds() < seconds) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(mConnection.get())) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                                    !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
                std::free(event);
                if (mapped)
                    return true;
            }
            pollfd entry{descriptor, POLLIN, 0};
            ::poll(&entry, 1, 100);
        }
        return false;
    }

private:
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> mConnection;
    xcb_window_t mRoot = 0;
};

// Seconds from the start until the program's first window is mapped; none when it never came.
std::optional<double> secondsToWindow(MapWatch& watch, const QString& program, const QStringList& arguments,
                                      const QProcessEnvironment& environment) {
    watch.drain();
    QProcess process;
    process.setProcessEnvironment(environment);
    const Stopwatch clock;
    process.start(program, arguments);
    const bool mapped = watch.waitForMap(clock, 30);
    const double seconds = clock.seconds();
    process.kill();
    process.waitForFinished();
    if (!mapped)
        return std::nullopt;
    return seconds;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc > 1 && std::strcmp(argv[1], kBareDialog) == 0)
        return showBareDialog(argc, argv);
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir root;
    QDir().mkpath(root.filePath("resources"));
    QFile::copy(QStringLiteral(NORVANE_SOURCE_RESOURCES) + "/norvane/Localizable.plist",
                root.filePath("resources/Localizable.plist"));
    const XvfbDisplay display;
    MapWatch watch(display.display());
    if (!display.started() || !watch.ready()) {
        std::printf("bench_app_start: no Xvfb display could be started\n");
        return 1;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("NORVANE_ROOT", root.filePath("root"));
    environment.insert("NORVANE_RESOURCES", root.filePath("resources"));
    environment.remove("NORVANE_SHOT_FOLDER");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", display.display());
    // No session bus: neither side may meet a running application of the user.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root.filePath("no-bus"));
    BestTime ours;
    BestTime theirs;
    for (int round = 0; round < rounds; ++round) {
        if (const auto seconds = secondsToWindow(watch, NORVANE_APP_PROGRAM, {}, environment))
            ours.add(*seconds);
        if (const auto seconds =
                secondsToWindow(watch, QCoreApplication::applicationFilePath(), {kBareDialog}, environment))
            theirs.add(*seconds);
    }
    if (!ours.known() || !theirs.known()) {
        RatioLine::printMissingSide("bench_app_start");
        return 1;
    }
    std::printf("start to login window mapped, best of %d: %.1f ms; bare dialog %.1f ms\n", rounds,
                ours.seconds() * 1000, theirs.seconds() * 1000);
    RatioLine("bare dialog").ratio(ours.seconds(), theirs.seconds(), "elapsed").goal(2.0).print();
    return 0;
}
