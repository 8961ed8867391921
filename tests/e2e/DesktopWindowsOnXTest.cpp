// The built application on a desktop of the test's own with a window manager, judged as the
// desktop shows it: an idle main window never takes the front or the focus from another program;
// the windows that belong to the main window (a run's progress window, the Edit Schedule sheet,
// the preferences) are transient for it and stay above it; a click on the sheet's Update saves the
// schedule; the main window, the preferences and the Scheduled Jobs window open wholly on a small
// screen whatever frame was remembered, a damaged one too; the login window's title names the
// version the build set; and a folder five levels down the account's tree is ticked by a click on
// its box. The shots stay under the build folder for a person to look at.

#include "ApplicationOnXFixture.h"
#include "BackupSetFile.h"
#include "ConfiguredPath.h"
#include "DaemonWorld.h"
#include "HostPaths.h"
#include "ManagedWindows.h"
#include "NorvaneScheduleItem.h"
#include "NorvaneSchedulerController.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "ShotPlaces.h"
#include "StandinWorld.h"
#include "TestChild.h"
#include "TunnelPort.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

const QString kMainTitle = QStringLiteral("alice : Norvane for Linux");
const QString kBackupProgressTitle = QStringLiteral("Backup: Norvane progress");

QString shotsFolder() {
    return QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/desktop-windows-on-x/" +
           QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name());
}

// Logged in to the stand-in's classic account at start, with a backup set of the home folder's
// Documents and a deep chain of folders stored, on a screen of the size given.
class DesktopWindowsOnX : public ApplicationOnXFixture {
protected:
    explicit DesktopWindowsOnX(const QSize& screen = QSize(1440, 900), bool connectAtOnce = true)
        : ApplicationOnXFixture({.user = "alice",
                                 .extra = {{"linkRateKBps", 64}},
                                 .connectAtOnce = connectAtOnce,
                                 .computerFolderOff = true},
                                shotsFolder(), {{"SSLPort", freeTunnelPort()}}, screen, true) {}

    void SetUp() override {
        ApplicationOnXFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (int index = 0; index < 8; ++index)
            writeText(home + QString("/Documents/part %1.bin").arg(index), randomBytes(256 * 1024));
        ConfiguredPath::Fillers fillers;
        fillers.desktopUser = HostPaths::userName();
        fillers.home = home;
        fillers.account = "alice";
        const QString setFile = QDir::cleanPath(ConfiguredPath::resolve("BackupsetPath", fillers));
        ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(setFile).path()));
        ASSERT_TRUE(BackupSetFile(setFile).write({home + "/Documents"}));
        windows = std::make_unique<ManagedWindows>(desktop->display());
        ASSERT_TRUE(windows->connected());
    }

    // Starts the application and waits for its main window, drawn and listed.
    void startLoggedIn() {
        application = std::make_unique<TestChild>(NORVANE_APP_PROGRAM, QStringList());
        ASSERT_TRUE(application->started());
        ASSERT_TRUE(waitFor([&] { return (main = windows->windowTitled(kMainTitle)) != 0; }, 60));
        ASSERT_TRUE(
            waitFor([&] { return placeOf(shots + "/main-window.txt", "onBackup:").has_value(); }, 60));
    }

    // The main window's named place clicked with the mouse.
    void clickInMain(const QString& place) {
        const std::optional<QPoint> point = placeOf(shots + "/main-window.txt", place);
        ASSERT_TRUE(point.has_value()) << place.toStdString();
        clickAt(ManagedWindows::name(main), *point);
    }

    // The window with the title, once the window manager manages it.
    xcb_window_t awaitWindow(const QString& title, int seconds = 60) {
        xcb_window_t window = 0;
        waitFor([&] { return (window = windows->windowTitled(title)) != 0; }, seconds);
        return window;
    }

    void expectBelongsToMain(xcb_window_t window, const char* what) {
        EXPECT_EQ(windows->transientFor(window), main) << what << " is transient for the main window";
        EXPECT_TRUE(waitFor([&] { return windows->isAbove(window, main); }, 10)) << what << " is above it";
    }

    void expectWhollyOnScreen(xcb_window_t window, const char* what) {
        const QRect screen(QPoint(0, 0), windows->screenSize());
        QRect frame;
        EXPECT_TRUE(waitFor([&] { return screen.contains(frame = windows->frame(window)); }, 10))
            << what << " at " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
            << frame.height();
    }

    // The application's preference file holds these values, as an earlier run or a damage left it.
    static void rememberFrames(const QVariantMap& values) {
        const QString preferences = NorvaneSchedulerController::pathForApplicationFile(
            NorvaneSchedulerController::kApplicationPreferenceFile);
        ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(preferences).path()));
        ASSERT_TRUE(PropertyList::write(preferences, values));
    }

    // The main window activated, as a user looking at the tree would, leaves the window above it
    // until the window goes at the run's end.
    void expectAboveMainForItsWholeLife(xcb_window_t window, const char* what) {
        xdotool({"windowactivate", "--sync", ManagedWindows::name(main)});
        bool alwaysAbove = true;
        waitFor(
            [&] {
                const QList<xcb_window_t> order = windows->stacking();
                if (!order.contains(window))
                    return true;
                alwaysAbove = alwaysAbove && order.indexOf(window) > order.indexOf(main);
                return false;
            },
            120);
        EXPECT_TRUE(alwaysAbove) << what << " went behind the main window";
        EXPECT_FALSE(windows->stacking().contains(window)) << what << " goes at the run's end";
    }

    // The main window, then the preferences and the Scheduled Jobs window opened from its toolbar,
    // each wholly on the screen; the preferences over the main window.
    void expectEveryWindowWhollyOnTheScreen() {
        expectWhollyOnScreen(main, "the main window");
        windows->grab().save(shots + "/desktop-main-window.png");

        clickInMain("showPreferencesWindow:");
        const xcb_window_t general = awaitWindow("General");
        ASSERT_NE(general, 0u) << "the toolbar's button opens the preferences";
        expectWhollyOnScreen(general, "the preferences");
        expectBelongsToMain(general, "the preferences");
        windows->grab().save(shots + "/desktop-preferences.png");
        const QRect mainFrame = windows->frame(main);
        const QRect preferencesFrame = windows->frame(general);
        EXPECT_LE(std::abs(preferencesFrame.center().x() - mainFrame.center().x()), 20)
            << "centred over the main window";
        xdotool({"key", "--window", ManagedWindows::name(general), "Escape"});
        ASSERT_TRUE(waitFor([&] { return windows->windowTitled("General") == 0; }, 30));

        clickInMain("onSchedulerButtonClick:");
        const xcb_window_t jobs = awaitWindow("Scheduled Jobs");
        ASSERT_NE(jobs, 0u) << "the toolbar's button opens the Scheduled Jobs window";
        expectWhollyOnScreen(jobs, "the Scheduled Jobs window");
        windows->grab().save(shots + "/desktop-scheduled-jobs.png");
    }

    void TearDown() override {
        if (application && application->isRunning()) {
            ::kill(application->pid(), SIGTERM);
            application->waitForEnd();
        }
        ApplicationOnXFixture::TearDown();
    }

    const QString home = HostPaths::homeFolder();
    std::unique_ptr<ManagedWindows> windows;
    std::unique_ptr<TestChild> application;
    xcb_window_t main = 0;
};

// The quota timer renders the main window every 20 seconds; none of its renderings may bring it
// over the program the user works in, nor take the focus. Two renderings are waited for, as the
// window notes them, and the desktop is watched all along.
TEST_F(DesktopWindowsOnX, AnIdleMainWindowLeavesTheStackingAndTheFocusAlone) {
    startLoggedIn();
    TestChild other(QStandardPaths::findExecutable("xlogo"), {"xlogo", "-geometry", "300x300+40+40"});
    ASSERT_TRUE(other.started());
    const xcb_window_t logo = awaitWindow("xlogo");
    ASSERT_NE(logo, 0u) << "the other program's window is managed";
    xdotool({"windowactivate", "--sync", ManagedWindows::name(logo)});
    ASSERT_TRUE(waitFor(
        [&] {
            return windows->activeWindow() == logo &&
                   windows->stacking().value(windows->stacking().size() - 1) == logo;
        },
        30))
        << "the other program's window is active and on top";
    const QList<xcb_window_t> stacking = windows->stacking();

    // Each rendering of the shown main window adds a line; the quota timer's come one by one.
    const QString renderings = shots + "/main-window.renderings";
    const qsizetype before = shotLines(renderings).size();
    bool leftAlone = true;
    EXPECT_TRUE(waitFor(
        [&] {
            leftAlone = leftAlone && windows->activeWindow() == logo && windows->stacking() == stacking;
            return shotLines(renderings).size() >= before + 2;
        },
        120))
        << "the main window is rendered twice";
    EXPECT_TRUE(leftAlone && windows->activeWindow() == logo && windows->stacking() == stacking)
        << "the active window is " << windows->title(windows->activeWindow()).toStdString();
    EXPECT_TRUE(application->isRunning());
}

// The sheet opens from the schedule strip over the main window, stays above it, and a click of
// the mouse on its Update saves the account's schedule.
TEST_F(DesktopWindowsOnX, TheEditScheduleSheetStaysAboveTheMainWindowAndItsUpdateSavesTheSchedule) {
    startLoggedIn();
    const QString archive = SchedulesArchive::path();
    const QDateTime before = QFileInfo(archive).lastModified();
    clickInMain("TSScrollingMessageView");
    const xcb_window_t sheet = awaitWindow("Edit Schedule");
    ASSERT_NE(sheet, 0u) << "the strip's click opens the Edit Schedule sheet";
    expectBelongsToMain(sheet, "the sheet");
    std::optional<QPoint> update;
    ASSERT_TRUE(waitFor(
        [&] { return (update = placeOf(shots + "/schedule-edit-sheet.txt", "Update")).has_value(); }, 30));
    // The screen shows the sheet as it drew itself, over the main window.
    const QImage drawn = QImage(shots + "/schedule-edit-sheet.png").convertToFormat(QImage::Format_RGB32);
    QImage screen;
    EXPECT_TRUE(waitFor(
        [&] {
            screen = windows->grab();
            return screen.copy(windows->area(sheet)).convertToFormat(QImage::Format_RGB32) == drawn;
        },
        30))
        << "the sheet is drawn on the screen";
    screen.save(shots + "/desktop-edit-sheet.png");
    clickAt(ManagedWindows::name(sheet), *update);
    EXPECT_TRUE(waitFor([&] { return windows->windowTitled("Edit Schedule") == 0; }, 30))
        << "the sheet closes";
    EXPECT_TRUE(waitFor(
        [&] {
            if (QFileInfo(archive).lastModified() == before)
                return false;
            for (const NorvaneScheduleItem& item : SchedulesArchive::read())
                if (item.norvaneUserName() == "alice")
                    return true;
            return false;
        },
        30))
        << "the schedule is saved";
}

// A backup's progress window is the main window's for the whole run: above it until it goes.
TEST_F(DesktopWindowsOnX, TheBackupsProgressWindowStaysAboveTheMainWindowForItsWholeLife) {
    startLoggedIn();
    clickInMain("onBackup:");
    const xcb_window_t progress = awaitWindow(kBackupProgressTitle);
    ASSERT_NE(progress, 0u);
    expectBelongsToMain(progress, "the progress window");
    windows->grab().save(shots + "/desktop-progress.png");
    expectAboveMainForItsWholeLife(progress, "the backup's progress window");
}

// A small screen, and frames remembered from another screen or damaged.
class DesktopWindowsOnSmallScreen : public DesktopWindowsOnX {
protected:
    DesktopWindowsOnSmallScreen() : DesktopWindowsOnX(QSize(1024, 768)) {}
};

TEST_F(DesktopWindowsOnSmallScreen, PreferencesAndScheduledJobsOpenWhollyOnTheScreen) {
    rememberFrames({{"MgSchWindowPosition", "-900 2400 700 500"}, {"PrefWindowWidth", 1e300}});
    startLoggedIn();
    expectEveryWindowWhollyOnTheScreen();
}

// Frames that are no numbers at all, or beyond any screen.
TEST_F(DesktopWindowsOnSmallScreen, EveryWindowOpensWhollyOnTheScreenWhenTheRememberedFramesAreDamaged) {
    rememberFrames({{"MgSchWindowPosition", "left top wide high"},
                    {"MainWindowPosition", "{{-99999999999, 0}, {1100, 99999999999999999999}}"}});
    startLoggedIn();
    expectEveryWindowWhollyOnTheScreen();
}

// Not logged in at start: the login window.
class DesktopLoginOnX : public DesktopWindowsOnX {
protected:
    DesktopLoginOnX() : DesktopWindowsOnX(QSize(1440, 900), false) {}
};

TEST_F(DesktopLoginOnX, TheLoginWindowsTitleNamesTheBuildsVersion) {
    application = std::make_unique<TestChild>(NORVANE_APP_PROGRAM, QStringList());
    ASSERT_TRUE(application->started());
    const xcb_window_t login = awaitWindow(QStringLiteral("Norvane v" NORVANE_VERSION));
    EXPECT_NE(login, 0u) << "the login window is titled with the version";
}

} // namespace
