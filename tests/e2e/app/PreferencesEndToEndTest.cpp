// The built application, logged in to the stand-ins on an X display and a session bus of the
// test's own, finds this computer's folder in the account, opens its preferences from the keyboard
// and closes them with Escape.

#include "ApplicationOnXFixture.h"
#include "BackupNowRun.h"
#include "DaemonPreferences.h"
#include "DaemonWorld.h"
#include "MultipleMacState.h"
#include "SharedFileChecks.h"
#include "ShotPlaces.h"
#include "StandinWorld.h"
#include "TestChild.h"
#include "UserDefaults.h"
#include "XScreen.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>

namespace {

const QString kSecret = QStringLiteral("n&v#+secret");

struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// xdotool on the test's display; its trimmed output.
QString xdotool(const QString& display, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    process.setProcessEnvironment(environment);
    process.start(QStandardPaths::findExecutable("xdotool"), arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The first visible window whose title the pattern matches.
QString visibleWindow(const QString& display, const QString& pattern) {
    return xdotool(display, {"search", "--onlyvisible", "--name", pattern}).section('\n', 0, 0);
}

QRect geometryOf(const QString& display, const QString& window) {
    QRect frame;
    for (const QString& line : xdotool(display, {"getwindowgeometry", "--shell", window}).split('\n')) {
        const QString value = line.section('=', 1);
        if (line.startsWith("X="))
            frame.moveLeft(value.toInt());
        else if (line.startsWith("Y="))
            frame.moveTop(value.toInt());
        else if (line.startsWith("WIDTH="))
            frame.setWidth(value.toInt());
        else if (line.startsWith("HEIGHT="))
            frame.setHeight(value.toInt());
    }
    return frame;
}

void pressKeys(const QString& display, const QString& window, const QString& keys) {
    xdotool(display, {"windowfocus", "--sync", window});
    xdotool(display, {"key", "--clearmodifiers", "--window", window, keys});
}

class PreferencesEndToEnd : public ApplicationOnXFixture {
protected:
    PreferencesEndToEnd() : ApplicationOnXFixture({.user = "alice", .password = kSecret}) {}
};

TEST_F(PreferencesEndToEnd,
       AnAccountHoldingThisComputersFolderIsSwitchedOnAndTheKeyboardOpensThePreferences) {
    // The account holds this computer's folder from an earlier installation.
    writeText(world.path("etc/machine-info"), "PRETTY_HOSTNAME=\"Office Mac (2)\"\n");
    writeText(world.stored("alice_c", "OFFICEMAC_MAC/report.txt"), "kept\n");

    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    ASSERT_TRUE(waitFor([&] { return QImage(shots + "/main-window.png").width() > 100; }, 60));
    QString main;
    ASSERT_TRUE(
        waitFor([&] { return !(main = visibleWindow(desktop->display(), "^alice : ")).isEmpty(); }, 60));
    // The first login's notice would come up over the preferences when it comes late: it is closed
    // first, as the user closes it.
    ASSERT_TRUE(closeFirstLoginNotice(shots));
    const QStringList files{UserDefaults::path(), DaemonPreferences::path()};
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(files[0]) && QFileInfo::exists(files[1]); }, 60))
        << files.join(", ").toStdString();

    // Undecided, the account is switched on into that folder without a question.
    EXPECT_TRUE(waitFor(
        [] {
            return MultipleMacState(MultipleMacState::path()).entryFor("alice").folderName == "OFFICEMAC_MAC";
        },
        60));
    QString preferences;
    ASSERT_TRUE(waitFor(
        [&] {
            pressKeys(desktop->display(), main, "ctrl+comma");
            return waitFor(
                [&] { return !(preferences = visibleWindow(desktop->display(), "^General$")).isEmpty(); }, 5);
        },
        60));
    QRect frame;
    ASSERT_TRUE(waitFor(
        [&] { return (frame = geometryOf(desktop->display(), preferences)).size() == QSize(500, 475); }, 30))
        << frame.width() << "x" << frame.height();
    // A bare display has no window manager to keep the preferences over the main window; they are
    // brought to the front as a user's click would.
    xdotool(desktop->display(), {"windowraise", preferences});
    QList<QByteArray> before;
    for (const QString& file : files)
        before << bytesOf(file);

    int screenNumber = 0;
    const std::unique_ptr<xcb_connection_t, ConnectionCloser> connection(
        xcb_connect(desktop->display().toLatin1().constData(), &screenNumber));
    ASSERT_EQ(xcb_connection_has_error(connection.get()), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
    QImage screen;
    // The check mark of "Start missed scheduled backups", on by default, is the darkest of its box.
    const auto darkestOfTheBox = [&] {
        int darkest = 255;
        for (int y = 100; y < 122; ++y)
            for (int x = 18; x < 38; ++x)
                darkest = std::min(darkest, screen.pixelColor(x, y).lightness());
        return darkest;
    };
    // The toolbar's lower edge and the pane's ground below it are drawn once the window is; the
    // window fades in and grows to its pane, so the box is waited for too.
    EXPECT_TRUE(waitFor(
        [&] {
            screen = grabScreen(connection.get(), root, frame);
            return !screen.isNull() &&
                   screen.pixelColor(frame.width() - 4, frame.height() - 4).lightness() > 150 &&
                   darkestOfTheBox() < 100;
        },
        30));
    ASSERT_FALSE(screen.isNull());
    QDir().mkpath(NORVANE_SCREENSHOT_DIR);
    screen.save(QString(NORVANE_SCREENSHOT_DIR) + "/preferences-on-x.png");
    EXPECT_LT(darkestOfTheBox(), 100);

    pressKeys(desktop->display(), preferences, "Escape");
    EXPECT_TRUE(waitFor([&] { return visibleWindow(desktop->display(), "^General$").isEmpty(); }, 30));
    for (int i = 0; i < files.size(); ++i)
        EXPECT_EQ(bytesOf(files[i]), before[i]) << files[i].toStdString();

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
    desktop->leave();

    // The next backup of the switched-on account goes into this computer's folder.
    const QString run = backupNowReaches(world, "OFFICEMAC_MAC");
    EXPECT_TRUE(run.isEmpty()) << run.toStdString();
}

} // namespace
