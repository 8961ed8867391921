// The real monitor on an X display of the test's own: finding the user's request to view the
// schedule details, it shows the scheduler window, which a grab of the display finds.
#include "HostPaths.h"
#include "NorvaneScheduleItem.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestChild.h"
#include "TestTime.h"
#include "XDesktopSession.h"
#include "XScreen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A failed ASSERT returns from this helper only, so the calling test is marked failed but still
// runs on. The folder is made first because a new temporary root may not have it yet.
void writeDictionary(const QString& file, const QVariantMap& values) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    ASSERT_TRUE(PropertyList::write(file, values));
}

// The time is a day ahead, so the job does not fall due while the test runs.
NorvaneScheduleItem job(const QString& user, int frequency, int status) {
    NorvaneScheduleItem item;
    item.setNorvaneUserName(user);
    item.setUsername(user);
    item.setFrequency(frequency);
    item.setStatus(status);
    item.setScheduleTime(QDateTime::currentDateTime().addDays(1));
    return item;
}

// The frames on the screen that are large enough to be the scheduler window.
QList<QRect> windowFrames(xcb_connection_t* connection, xcb_window_t root) {
    QList<QRect> frames;
    // Both limits must be met: a 400 by 200 frame counts, a 1440 by 30 one does not.
    for (const QRect& frame : mappedTopLevelFrames(connection, root))
        if (frame.width() >= 400 && frame.height() >= 200)
            frames.append(frame);
    return frames;
}

// xcb_connect returns a non-null connection even when it fails, and that too must be given to
// xcb_disconnect, so the deleter runs on every path out of the test.
struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

TEST(SchedulerWindowOnX, TheMonitorShowsTheSchedulerWhenTheUserAskedToViewTheDetails) {
    if (!XDesktopSession::isAvailable())
        GTEST_SKIP() << "dbus-daemon or Xvfb is not installed";
    // QCoreApplication keeps references to argc and argv, so both are locals that outlive it.
    int argc = 1;
    char name[16] = "test_e2e";
    char* argv[1] = {name};
    QCoreApplication application{argc, argv};
    // Locals are destroyed in reverse order: the monitor goes first, then the connection, the
    // desktop and last the root folder they depend on.
    TempRoot root;
    XDesktopSession desktop(root);
    ASSERT_TRUE(desktop.started());

    writeDictionary(
        QDir::cleanPath(
            TSLocalizedString("LastUserLoginDetailsFilePath").replace("%@", HostPaths::homeFolder())),
        {{"NorvaneUsername", "alice"}});
    ASSERT_TRUE(SchedulesArchive::write({job("alice", 2, 0), job("alice", 4, 1)}));
    writeDictionary(QDir::cleanPath(TSLocalizedString("BackupFailCountFilePath").replace("%@", "alice")),
                    {{"ViewScheduleDetails", true}});

    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, ConnectionCloser> connection(
        xcb_connect(desktop.display().toLatin1().constData(), &screenNumber));
    ASSERT_EQ(xcb_connection_has_error(connection.get()), 0);
    const xcb_window_t screenRoot = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;

    TestChild monitor(NORVANE_MONITOR_PROGRAM, {});
    ASSERT_TRUE(monitor.started());
    QList<QRect> frames;
    // ASSERT, not EXPECT: frames.first() below needs a non-empty list.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            frames = windowFrames(connection.get(), screenRoot);
            return !frames.isEmpty();
        },
        TestTime::scaled(60000)));
    const QRect window = frames.first();
    // Mapped first, drawn a moment later: the table's body is white below its two rows.
    QImage screen;
    const QPoint tableBody(window.center().x(), window.bottom() - 20);
    // EXPECT lets a failed wait go on, so the last grab is still saved as a picture to look at.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            screen = grabScreen(connection.get(), screenRoot, QRect(0, 0, 1440, 900));
            // The null check comes first, as a null image has no pixel to read.
            return !screen.isNull() && screen.pixelColor(tableBody).lightness() > 240;
        },
        TestTime::scaled(30000)));
    ASSERT_FALSE(screen.isNull());
    QDir().mkpath(NORVANE_SCREENSHOT_DIR);
    screen.save(QString(NORVANE_SCREENSHOT_DIR) + "/scheduler-window-on-x.png");
    // Outside the window the empty screen stays black.
    const QPoint outside = window.right() + 20 < 1440 ? QPoint(window.right() + 20, window.center().y())
                                                      : QPoint(window.left() - 20, window.center().y());
    // The point lies 20 pixels right of the window while that is on the 1440-pixel screen: a right
    // edge of 1419 gives 1439, but 1420 would give 1440, so the left side is used.
    EXPECT_LT(screen.pixelColor(outside).lightness(), 20);
    EXPECT_TRUE(monitor.isRunning());
}

} // namespace
