// The built application logged in to the account service's stand-in on an X display of the
// test's own, with a backup set holding a path the user excluded: the screen, grabbed from
// outside the program, shows that path light red in the backup-set table.

#include "ApplicationOnXFixture.h"
#include "BackupSetFile.h"
#include "ConfiguredPath.h"
#include "DaemonWorld.h"
#include "ExclusionRules.h"
#include "Extention.h"
#include "HostPaths.h"
#include "PrivateFolder.h"
#include "ShotPlaces.h"
#include "StandinWorld.h"
#include "TestChild.h"
#include "UserDefaults.h"
#include "XScreen.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

// The ground of the backup-set table, and the share of a colour a pixel may miss it by.
const QColor kTableGround = QColor::fromRgbF(0.2f, 0.22f, 0.25f);

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The smallest rectangle holding every pixel of the colour; empty when there is none.
QRect areaOf(const QImage& image, const QColor& colour) {
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixelColor(x, y), colour, 2))
                area |= QRect(x, y, 1, 1);
    return area;
}

qint64 pixelsNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance) {
    qint64 count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += near(image.pixelColor(x, y), colour, tolerance);
    return count;
}

struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

class BackupSetTableEndToEnd : public ApplicationOnXFixture {
protected:
    BackupSetTableEndToEnd() : ApplicationOnXFixture({.user = "alice"}) {}
};

TEST_F(BackupSetTableEndToEnd, TheUsersExcludedPathIsLightRedOnTheScreen) {
    const QString home = HostPaths::homeFolder();
    for (const char* folder : {"Documents", "Scratch"})
        ASSERT_TRUE(QDir().mkpath(home + "/" + folder));
    ConfiguredPath::Fillers fillers;
    fillers.desktopUser = HostPaths::userName();
    fillers.home = home;
    fillers.account = "alice";
    const QString setFile = QDir::cleanPath(ConfiguredPath::resolve("BackupsetPath", fillers));
    ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(setFile).path()));
    ASSERT_TRUE(BackupSetFile(setFile).write({home + "/Documents", home + "/Scratch"}));
    ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(UserDefaults::path()).path()));
    ASSERT_EQ(ExclusionRules::storeUserExclusion(UserDefaults::path(), "alice", home + "/Scratch", true),
              LockAttempt::Done);

    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    QString window;
    ASSERT_TRUE(
        waitFor([&] { return !(window = visibleWindow("alice : Norvane for Linux")).isEmpty(); }, 60));

    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, ConnectionCloser> connection(
        xcb_connect(desktop->display().toLatin1().constData(), &screenNumber));
    ASSERT_EQ(xcb_connection_has_error(connection.get()), 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
    const QRect wholeScreen(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    QImage grab;
    QRect table;
    // The table is on the screen once its ground is, with both rows drawn on it.
    EXPECT_TRUE(waitFor(
        [&] {
            grab = grabScreen(connection.get(), screen->root, wholeScreen);
            table = areaOf(grab, kTableGround);
            return table.width() > 100 && pixelsNear(grab, table, Extention::lightRedColor(), 40) > 0;
        },
        60));
    QDir().mkpath(NORVANE_SCREENSHOT_DIR);
    grab.save(QString(NORVANE_SCREENSHOT_DIR) + "/app-backup-set-table-on-x.png");
    EXPECT_GT(pixelsNear(grab, table, Extention::lightRedColor(), 40), 0);
    EXPECT_GT(pixelsNear(grab, table, Qt::white, 10), 0);

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

} // namespace
