// The daemon program's notice at the end of a scheduled run: on an X display as a panel at the
// top right of the screen with the notice's sound, and without a display, or with one that does not answer,
// in the trace, the daemon running on.
#include "Clock.h"
#include "DaemonWorld.h"
#include "FakeNotificationService.h"
#include "PrivateBus.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "SoundOutput.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "XScreen.h"
#include "XvfbDisplay.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

namespace {

constexpr const char* headlessNotice = "Notice without a screen";

// A display number that no X server on this machine serves.
QString unservedDisplay() {
    for (int number = 99;; ++number)
        if (!QFileInfo::exists(QString("/tmp/.X11-unix/X%1").arg(number)) &&
            !QFileInfo::exists(QString("/tmp/.X%1-lock").arg(number)))
            return QString(":%1").arg(number);
}

struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// A white window over the whole screen, as the user's, holding the keyboard focus.
xcb_window_t whiteWindowWithFocus(xcb_connection_t* connection, const xcb_screen_t* screen) {
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t background = screen->white_pixel;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL, &background);
    xcb_map_window(connection, window);
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return window;
}

class NoticePanelEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.started());
        world.putAccount("alice", world.classicAccount("alice-secret"));
        world.makeFile("home/alice/Set/a.txt", "sent");
        ASSERT_TRUE(PropertyList::write(setFile, QVariantList{world.path("home/alice/Set")}));
    }

    // A daily job of alice, due half a minute ago, whose end the user is told about.
    void scheduleDueJob() {
        due = wholeSeconds(Clock::now().addSecs(-30));
        NorvaneScheduleItem job = scheduledJob(due, 2, setFile);
        job.setDisplayDesktopNotification(true);
        ASSERT_TRUE(SchedulesArchive::write({job}));
    }

    bool runCompleted() {
        return waitFor([&] { return SchedulesArchive::read().value(0).scheduleTime() == due.addDays(1); },
                       120);
    }

    static bool traceHas(const char* text) {
        return waitFor(
            [text] { return fileContents(TSLocalizedString("DaemonTraceFilePath")).contains(text); }, 30);
    }

    StandinWorld world;
    const QString setFile = world.path("alice-backupset.plist");
    QDateTime due;
};

// A daemon started with no display, or with a display no server answers, runs the job, leaves
// the notice in its trace and keeps running.
TEST_F(NoticePanelEndToEnd, WithoutAnAnsweringDisplayTheNoticeIsTracedAndTheDaemonRunsOn) {
    for (const QString& display : {unservedDisplay(), QString()}) {
        SCOPED_TRACE(display.isEmpty() ? "no display" : display.toStdString());
        scheduleDueJob();
        DaemonRun daemon(world, display);
        ASSERT_TRUE(runCompleted()) << scheduleSessionText().toStdString();
        EXPECT_TRUE(traceHas(headlessNotice));
        EXPECT_EQ(daemon.process().state(), QProcess::Running) << daemon.process().exitCode();
        QFile::remove(TSLocalizedString("DaemonTraceFilePath"));
    }
}

TEST_F(NoticePanelEndToEnd, OnAnXDisplayThePanelShowsDarkAtTheTopRight) {
    XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.started());
    int screenNumber = 0;
    Connection connection(xcb_connect(xvfb.display().toLatin1().constData(), &screenNumber));
    ASSERT_EQ(xcb_connection_has_error(connection.get()), 0);
    const xcb_screen_t* screenInfo = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    const xcb_window_t root = screenInfo->root;
    const xcb_window_t userWindow = whiteWindowWithFocus(connection.get(), screenInfo);
    // Only the panel comes up: the progress window, where the user wants it, takes the keyboard.
    ASSERT_TRUE(PropertyList::write(TSLocalizedString("DeamonPreferencePath"),
                                    QVariantMap{{"SKeyL", true}, {"ShowProgressForScheduledJob", false}}));

    // The run's end also goes to the desktop's notification server, here a stand-in on the
    // test's own session bus (whose connection needs an application object).
    int argc = 1;
    char programName[16] = "test_e2e";
    char* argv[1] = {programName};
    QCoreApplication application{argc, argv};
    PrivateBus bus(world.root(), PrivateBus::Kind::Session);
    ASSERT_FALSE(bus.address().isEmpty());
    FakeNotificationService notifications(bus.address(), ServerKind::PlainTextOnly);
    ASSERT_TRUE(notifications.registered());

    SoundOutput sound(world.path(""));
    scheduleDueJob();
    DaemonRun daemon(world, xvfb.display(), bus.address());
    ASSERT_TRUE(runCompleted()) << scheduleSessionText().toStdString();
    ASSERT_TRUE(waitFor([&] { return !notifications.server().calls("Notify").isEmpty(); }, 30));
    const QList<QVariant> notice = notifications.server().calls("Notify").constFirst().arguments();
    EXPECT_FALSE(notice.value(3).toString().isEmpty()) << "the notice has a summary";
    EXPECT_TRUE(notice.value(4).toString().contains("alice")) << notice.value(4).toString().toStdString();
    const QRect panel(992, 40, 428, 264);
    ASSERT_TRUE(waitFor([&] { return mappedTopLevelFrames(connection.get(), root).contains(panel); }, 30))
        << fileContents(TSLocalizedString("DaemonTraceFilePath")).toStdString();
    EXPECT_TRUE(sound.waitForSound()) << "the panel comes with its sound";

    // Mapped first, drawn a moment later.
    QImage screen;
    EXPECT_TRUE(waitFor(
        [&] {
            screen = grabScreen(connection.get(), root, QRect(0, 0, 1440, 900));
            return !screen.isNull() && screen.pixelColor(panel.x() + 200, panel.y() + 250).lightness() < 30;
        },
        30));
    ASSERT_FALSE(screen.isNull());
    QDir().mkpath(NORVANE_SCREENSHOT_DIR);
    screen.save(QString(NORVANE_SCREENSHOT_DIR) + "/notice-panel-on-x.png");
    // Over the user's white window the body is dark and opaque (no compositor blends it), the
    // close button at its top left; the user's window keeps the keyboard.
    EXPECT_GT(screen.pixelColor(500, 500).lightness(), 240);
    EXPECT_LT(screen.pixelColor(panel.x() + 200, panel.y() + 250).lightness(), 30);
    EXPECT_LT(screen.pixelColor(panel.x() + 100, panel.y() + 40).lightness(), 30);
    EXPECT_GT(screen.pixelColor(panel.x() + 18, panel.y() + 18).lightness(), 80);
    xcb_get_input_focus_reply_t* focus =
        xcb_get_input_focus_reply(connection.get(), xcb_get_input_focus(connection.get()), nullptr);
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->focus, userWindow) << [&] {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(
            connection.get(), xcb_get_geometry(connection.get(), focus->focus), nullptr);
        return g ? QString("%1 %2 %3 %4").arg(g->x).arg(g->y).arg(g->width).arg(g->height).toStdString()
                 : std::string("none");
    }();
    std::free(focus);
    EXPECT_FALSE(fileContents(TSLocalizedString("DaemonTraceFilePath")).contains(headlessNotice));
    EXPECT_EQ(daemon.process().state(), QProcess::Running);
}

} // namespace
