// The built monitor on an X display of the test's own, with a tray host on the test's session
// bus: the monitor offers its icon as a bus item, its menu is read and clicked over the bus as
// the desktop's panel does, and the window it opens is grabbed from the display.
#include "DBusMenuClient.h"
#include "EventWait.h"
#include "FakeStatusNotifierWatcher.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "TestChild.h"
#include "XDesktopSession.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The labels are compared as a whole list, so a missing, extra or reordered item fails the test.
struct BrandMenu {
    const char* brand;
    QStringList labels;
};

// The smallest rectangle holding every pixel that differs between the two shots.
QRect changedArea(const QImage& before, const QImage& after) {
    // Starts as a null rectangle, which takes on the first differing pixel and then grows:
    // differences at (10, 20) and (30, 25) give x 10, y 20, width 21, height 6. Equal shots leave
    // it null, with width and height 0.
    QRect area;
    for (int y = 0; y < after.height(); ++y) {
        // Rows are read as four-byte pixels over the size of the later shot, so both shots need a
        // 32-bit format and the earlier one must be at least as large.
        const auto* was = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* now = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        for (int x = 0; x < after.width(); ++x)
            if (was[x] != now[x])
                area |= QRect(x, y, 1, 1);
    }
    return area;
}

// The desktop session comes up before the QApplication that draws on its display, and goes down
// after it. TearDown also runs when SetUp skips, and resetting the empty pointers then does
// nothing.
class MonitorOnXDisplay : public testing::TestWithParam<BrandMenu> {
protected:
    MonitorOnXDisplay() : root(GetParam().brand) {}

    void SetUp() override {
        if (!XDesktopSession::isAvailable())
            GTEST_SKIP() << "dbus-daemon or Xvfb is not installed";
        desktop = std::make_unique<XDesktopSession>(root);
        ASSERT_TRUE(desktop->started());
        app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override {
        // Qt keeps a bus connection under its name until it is disconnected. Left in place, the
        // next brand's test would be handed this one, tied to a bus that has ended.
        QDBusConnection::disconnectFromBus("tray host");
        // The application goes first because an X client does not survive the loss of its display.
        app.reset();
        desktop.reset();
    }

    // Window 0 stands for the whole screen, so windows of other processes, such as the monitor's,
    // are in the picture.
    QImage screenShot() const { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

    int argc = 1;
    char name[20] = "test_monitorwindows";
    char* argv[1] = {name};
    TempRoot root;
    std::unique_ptr<XDesktopSession> desktop;
    std::unique_ptr<QApplication> app;
};

TEST_P(MonitorOnXDisplay, TheTrayMenuListsTheBrandsItemsAndViewLogOpensTheListCentred) {
    const QString logs = QDir::cleanPath(TSLocalizedString("SessionLogsFolderPath"));
    ASSERT_TRUE(QDir().mkpath(logs));
    QFile log(logs + "/Backup 12-01-2026-10-00-00");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("backed up 3 files\n");
    log.close();
    // Registered before the monitor starts, so that the tray host is already on the bus when the
    // monitor looks for one.
    FakeStatusNotifierWatcher watcher(desktop->busAddress());
    ASSERT_TRUE(watcher.registered());

    TestChild monitor(NORVANE_MONITOR_PROGRAM, {});
    ASSERT_TRUE(monitor.started());
    ASSERT_TRUE(EventWait::until([&] { return !watcher.items().isEmpty(); }, 60000))
        << "the monitor registered no tray item";
    const QDBusConnection host = QDBusConnection::connectToBus(desktop->busAddress(), "tray host");
    const std::optional<DBusMenuClient> menu = DBusMenuClient::ofItem(host, watcher.items().constFirst());
    ASSERT_TRUE(menu) << watcher.items().constFirst().toStdString();
    EXPECT_TRUE(EventWait::until([&] { return menu->labels() == GetParam().labels; }, 30000))
        << menu->labels().join(" | ").toStdString();

    // Taken after the menu has answered and just before the click, so that what differs later can
    // be put down to the click.
    const QImage before = screenShot();
    ASSERT_TRUE(menu->click("View Log"));
    QRect window;
    QImage shot;
    // Mapped first and drawn a moment later: the window counts once two shots agree.
    ASSERT_TRUE(EventWait::until(
        [&] {
            // On the first pass this is a null image, which equals no real shot, so at least two
            // grabs are made. The size test keeps a still screen with no window, or with only a
            // small change, from ending the wait.
            const QImage previous = shot;
            shot = screenShot();
            window = changedArea(before, shot);
            return window.width() > 100 && window.height() > 100 && shot == previous;
        },
        60000))
        << "no window came up";
    QDir().mkpath(NORVANE_SCREENSHOT_DIR);
    EXPECT_TRUE(
        shot.save(QString(NORVANE_SCREENSHOT_DIR) + "/monitor-view-log-" + GetParam().brand + ".png"));
    // The distance is the horizontal and vertical offsets added together: 2 and 2 pass, 3 and 2 do
    // not.
    const QPoint centre = QRect(QPoint(0, 0), shot.size()).center();
    EXPECT_LE((window.center() - centre).manhattanLength(), 4)
        << window.x() << "," << window.y() << " " << window.width() << "x" << window.height();
    EXPECT_TRUE(monitor.isRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Brands, MonitorOnXDisplay,
    testing::Values(BrandMenu{"norvane",
                              {"Launch Norvane for Linux", "Manage Schedules...", "Backup Now",
                               "Pause Backup", "Cancel Backup", "Web Management", "View Log",
                               "Error Report...", "Upgrade Account", "Check for Updates...", "Help", "Quit"}},
                    BrandMenu{"tessary",
                              {"Launch Tessary for Linux", "Manage Schedules...", "Backup Now",
                               "Pause Backup", "Cancel Backup", "Web Management", "View Log",
                               "Error Report...", "Upgrade Account", "Check for Updates...", "Help",
                               "Quit"}}),
    [](const testing::TestParamInfo<BrandMenu>& info) { return std::string(info.param.brand); });

} // namespace
