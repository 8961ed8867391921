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
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>

namespace {

const QString kMainTitle = QStringLiteral("alice : Norvane for Linux");
const QString kBackupProgressTitle = QStringLiteral("Backup: Norvane progress");
const QString kRestoreProgressTitle = QStringLiteral("Restore: Norvane progress");
const QString kChooserTitle = QStringLiteral("Where to Restore?");
// The account holds a folder five levels below its top row.
const QStringList kDeepFolders{"Deep", "Level1", "Level2", "Level3", "Level4", "Level5"};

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
        writeText(world.stored("alice_c", kDeepFolders.join('/') + "/kept.txt"), "kept");
        // Enough for a restore through the slow line to last a few seconds.
        for (int index = 0; index < 2; ++index)
            writeText(world.stored("alice_c", QString("Archive/kept %1.bin").arg(index)),
                      randomBytes(256 * 1024));
        windows = std::make_unique<ManagedWindows>(desktop->display());
        ASSERT_TRUE(windows->connected());
    }

    // Starts another program, whose window the user may work in, and then the application, and
    // waits for its main window, drawn and listed. The other program comes first: a window mapped
    // while the user works in another one is kept from taking the focus.
    void startLoggedIn() {
        otherProgram = std::make_unique<TestChild>(QStandardPaths::findExecutable("xlogo"),
                                                   QStringList{"xlogo", "-geometry", "300x300+40+40"});
        ASSERT_TRUE(otherProgram->started());
        ASSERT_NE(awaitWindow("xlogo"), 0u) << "the other program's window is managed";
        application = std::make_unique<TestChild>(NORVANE_APP_PROGRAM, QStringList());
        ASSERT_TRUE(application->started());
        ASSERT_TRUE(waitFor([&] { return (main = windows->windowTitled(kMainTitle)) != 0; }, 60));
        ASSERT_TRUE(
            waitFor([&] { return placeOf(shots + "/main-window.txt", "onBackup:").has_value(); }, 60));
        // The login's listing and its busy sheet are over first: a sheet that comes up takes the
        // focus, closes a menu that is open, and gives the focus back to the main window as it goes.
        ASSERT_TRUE(waitFor([&] { return QFile::exists(shots + "/remote-outline.txt"); }, 60));
        ASSERT_TRUE(listingSheetGone());
    }

    // The main window's named place clicked with the mouse.
    void clickInMain(const QString& place) {
        const std::optional<QPoint> point = placeOf(shots + "/main-window.txt", place);
        ASSERT_TRUE(point.has_value()) << place.toStdString();
        clickAt(ManagedWindows::name(main), *point);
    }

    // The window with the title, opened by a click on the main window's named place. A click that
    // came while the main window was still taking the focus back from a window that closed is
    // given again, as a user clicks again; the button only brings a window that is open forward.
    xcb_window_t openFromMain(const QString& place, const QString& title) {
        xcb_window_t window = 0;
        waitFor(
            [&] {
                clickInMain(place);
                return (window = awaitWindow(title, 5)) != 0;
            },
            60);
        return window;
    }

    // The account's folder ticked by a click on its box in the tree, where the tree shows it.
    void tickInTree(const QString& folder) {
        const QString outline = shots + "/remote-outline.txt";
        std::optional<OutlineRow> row;
        ASSERT_TRUE(waitFor([&] { return (row = outlineEntryOf(outline, folder)).has_value(); }, 60))
            << "the tree lists " << folder.toStdString();
        ASSERT_TRUE(listingSheetGone());
        clickAt(ManagedWindows::name(main), row->box);
        ASSERT_TRUE(waitFor(
            [&] {
                const std::optional<OutlineRow> now = outlineEntryOf(outline, folder);
                return now && now->checkState == Qt::Checked;
            },
            30))
            << folder.toStdString() << "'s box is ticked";
    }

    // Each folder of the account's deep chain opened as a user does, by selecting its row and
    // pressing the right arrow, and the deepest one ticked with a click on its box.
    void tickDeepestFolder() {
        const QString outline = shots + "/remote-outline.txt";
        for (qsizetype level = 0; level + 1 < kDeepFolders.size(); ++level) {
            std::optional<OutlineRow> row;
            ASSERT_TRUE(
                waitFor([&] { return (row = outlineEntryOf(outline, kDeepFolders[level])).has_value(); }, 60))
                << "the tree lists " << kDeepFolders[level].toStdString();
            ASSERT_TRUE(listingSheetGone());
            clickAt(ManagedWindows::name(main), row->name);
            xdotool({"key", "Right"});
            ASSERT_TRUE(
                waitFor([&] { return outlineEntryOf(outline, kDeepFolders[level + 1]).has_value(); }, 30))
                << kDeepFolders[level].toStdString() << " opens";
        }
        tickInTree(kDeepFolders.last());
    }

    // The folder typed into the restore's chooser, as a user does. The typed slash leaves the
    // completion nothing to offer in the empty folder, so that Return goes to the chooser itself.
    void chooseRestoreFolder(const QString& folder) {
        const xcb_window_t chooser = awaitWindow(kChooserTitle, 30);
        ASSERT_NE(chooser, 0u) << "the restore asks where to";
        xdotool({"windowactivate", "--sync", ManagedWindows::name(chooser)});
        ASSERT_TRUE(typeIntoChooser(kChooserTitle, folder + "/")) << "the chooser takes the folder";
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

    // The whole screen, once it shows the window mostly as the window drew itself in its shot: a
    // caret may blink, a window may have grown by a few pixels since.
    QImage screenShowing(xcb_window_t window, const QString& shot) {
        const QString path = shots + "/" + shot + ".png";
        EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(path); }, 30)) << shot.toStdString();
        const QImage drawn = QImage(path).convertToFormat(QImage::Format_RGB32);
        QImage screen;
        const bool shown = waitFor(
            [&] {
                screen = windows->grab();
                const QImage area = screen.copy(windows->area(window)).convertToFormat(QImage::Format_RGB32);
                const int width = std::min(area.width(), drawn.width());
                const int height = std::min(area.height(), drawn.height());
                qint64 same = 0;
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        same += area.pixel(x, y) == drawn.pixel(x, y);
                return width > 0 && height > 0 && same * 10 >= qint64(width) * height * 9;
            },
            30);
        EXPECT_TRUE(shown) << "the screen shows " << shot.toStdString();
        return screen;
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

    // The window activated until the desktop shows what was asked. A user clicks again when a click
    // is lost; so does the test, for the window manager may drop an activation that reaches it
    // while the machine is loaded.
    bool activateUntil(xcb_window_t window, const std::function<bool()>& done) {
        QElapsedTimer sinceAsked;
        return waitFor(
            [&] {
                if (!sinceAsked.isValid() || sinceAsked.hasExpired(3000)) {
                    xdotool({"windowactivate", ManagedWindows::name(window)});
                    sinceAsked.start();
                }
                return done();
            },
            30);
    }

    // Another program's window, active and on top of every window; 0 when it never got there.
    xcb_window_t otherProgramInFront() {
        const xcb_window_t logo = windows->windowTitled("xlogo");
        EXPECT_NE(logo, 0u) << "the other program's window is managed";
        const bool inFront = activateUntil(logo, [&] {
            return windows->activeWindow() == logo &&
                   windows->stacking().value(windows->stacking().size() - 1) == logo;
        });
        EXPECT_TRUE(inFront) << "the other program's window is active and on top";
        return inFront ? logo : 0;
    }

    // The user comes back from another program to the main window: once the manager has taken the
    // other program's window from the top, the window that belongs to the main window is above it.
    // A modal window is given the focus in the main window's place.
    void expectAboveMainOnceMainIsActivated(xcb_window_t window, const char* what) {
        const xcb_window_t logo = otherProgramInFront();
        ASSERT_NE(logo, 0u);
        ASSERT_TRUE(activateUntil(main, [&] {
            const QList<xcb_window_t> order = windows->stacking();
            return windows->activeWindow() != logo && order.value(order.size() - 1) != logo;
        })) << "the main window is activated";
        EXPECT_TRUE(windows->isAbove(window, main)) << what << " went behind the main window";
        EXPECT_TRUE(windows->isAbove(window, logo)) << what << " comes back with the main window";
        // The other program ends, so that it covers nothing the test clicks next.
        otherProgram.reset();
        EXPECT_TRUE(waitFor([&] { return !windows->stacking().contains(logo); }, 30));
    }

    // The main window, then the preferences and the Scheduled Jobs window opened from its toolbar,
    // each wholly on the screen; the preferences over the main window.
    void expectEveryWindowWhollyOnTheScreen() {
        expectWhollyOnScreen(main, "the main window");
        windows->grab().save(shots + "/desktop-main-window.png");

        const xcb_window_t general = openFromMain("showPreferencesWindow:", "General");
        ASSERT_NE(general, 0u) << "the toolbar's button opens the preferences";
        expectWhollyOnScreen(general, "the preferences");
        expectBelongsToMain(general, "the preferences");
        expectAboveMainOnceMainIsActivated(general, "the preferences");
        windows->grab().save(shots + "/desktop-preferences.png");
        const QRect mainFrame = windows->frame(main);
        const QRect preferencesFrame = windows->frame(general);
        EXPECT_LE(std::abs(preferencesFrame.center().x() - mainFrame.center().x()), 20)
            << "centred over the main window";
        xdotool({"windowactivate", "--sync", ManagedWindows::name(general)});
        xdotool({"key", "--window", ManagedWindows::name(general), "Escape"});
        ASSERT_TRUE(waitFor([&] { return windows->windowTitled("General") == 0; }, 30));

        const xcb_window_t jobs = openFromMain("onSchedulerButtonClick:", "Scheduled Jobs");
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
    std::unique_ptr<TestChild> otherProgram;
    xcb_window_t main = 0;
};

// The quota timer renders the main window every 20 seconds; none of its renderings may bring it
// over the program the user works in, nor take the focus. Two renderings are waited for, as the
// window notes them, and the desktop is watched all along.
TEST_F(DesktopWindowsOnX, AnIdleMainWindowLeavesTheStackingAndTheFocusAlone) {
    startLoggedIn();
    const xcb_window_t logo = otherProgramInFront();
    ASSERT_NE(logo, 0u);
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
    expectAboveMainOnceMainIsActivated(sheet, "the sheet");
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

// A restore's progress window, too, is the main window's for the whole run; the account's folder
// ticked in the tree arrives in the folder chosen.
TEST_F(DesktopWindowsOnX, TheRestoresProgressWindowStaysAboveTheMainWindowForItsWholeLife) {
    const QString target = home + "/Restored here";
    ASSERT_TRUE(QDir().mkpath(target));
    startLoggedIn();
    tickInTree("Archive");
    clickInMain("onRestore:");
    chooseRestoreFolder(target);
    const xcb_window_t progress = awaitWindow(kRestoreProgressTitle);
    ASSERT_NE(progress, 0u) << "the restore shows its progress window";
    expectBelongsToMain(progress, "the restore's progress window");
    windows->grab().save(shots + "/desktop-restore-progress.png");
    expectAboveMainForItsWholeLife(progress, "the restore's progress window");
    EXPECT_TRUE(waitFor(
        [&] {
            QDirIterator restored(target, {"kept 1.bin"}, QDir::Files, QDirIterator::Subdirectories);
            return restored.hasNext() && QFileInfo(restored.next()).size() == 256 * 1024;
        },
        60))
        << "the folder is restored into the folder chosen";
}

// The Help menu opened with the mouse, and its About item: the window names the version the build
// set, over the main window.
TEST_F(DesktopWindowsOnX, TheHelpMenusAboutItemShowsTheBuildsVersion) {
    startLoggedIn();
    clickInMain("menu:Help");
    std::optional<QPoint> about;
    ASSERT_TRUE(waitFor(
        [&] {
            return (about = placeOf(shots + "/menu Help.txt", "orderFrontStandardAboutPanel:")).has_value();
        },
        30))
        << "the Help menu opens with its About item";
    // Qt has shown the menu once its shot is written; the display may map it a moment later.
    const QString menu = awaitVisibleWindow("^Help$", 30);
    ASSERT_FALSE(menu.isEmpty()) << "the Help menu is on the screen";
    xdotool({"mousemove", "--window", menu, QString::number(about->x()), QString::number(about->y()), "click",
             "1"});
    const xcb_window_t window = awaitWindow("About Norvane", 30);
    ASSERT_NE(window, 0u) << "About opens its window";
    EXPECT_TRUE(waitFor([] { return visibleWindow("^Help$").isEmpty(); }, 30)) << "the menu closes";
    EXPECT_TRUE(waitFor([&] { return windows->isAbove(window, main); }, 10)) << "over the main window";
    EXPECT_TRUE(waitFor(
        [&] {
            return placeOf(shots + "/about-window.txt", "text:Norvane Version " NORVANE_VERSION).has_value();
        },
        30))
        << shotLines(shots + "/about-window.txt").join('\n').toStdString();
    screenShowing(window, "about-window").save(shots + "/desktop-about.png");
}

// Backups live deep in the account's tree: a folder five levels below the top row shows its box
// where the tree says it is, and a click there ticks it.
TEST_F(DesktopWindowsOnX, AFolderFiveLevelsDownTheAccountsTreeIsTickedByAClickOnItsBox) {
    startLoggedIn();
    tickDeepestFolder();
    windows->grab().save(shots + "/desktop-deep-tree.png");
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

// The smallest screen the program is made for: the main window's panes shrink to it and its rows
// of controls scroll sideways, so every window opens on it with its controls in reach.
class DesktopWindowsOnTinyScreen : public DesktopWindowsOnX {
protected:
    DesktopWindowsOnTinyScreen() : DesktopWindowsOnX(QSize(640, 480)) {}

    // Each toolbar button and each row of the trees lies inside the main window's area.
    void expectTheMainWindowsControlsInReach() {
        const QRect area(QPoint(0, 0), windows->area(main).size());
        for (const QString& action :
             QStringList{"onBackup:", "onRestore:", "onSchedulerButtonClick:", "showPreferencesWindow:"}) {
            const std::optional<QPoint> button = placeOf(shots + "/main-window.txt", action);
            ASSERT_TRUE(button.has_value()) << action.toStdString();
            EXPECT_TRUE(area.contains(*button)) << action.toStdString() << " lies outside the window";
        }
        std::optional<OutlineRow> folder;
        ASSERT_TRUE(waitFor(
            [&] { return (folder = outlineEntryOf(shots + "/remote-outline.txt", "Archive")).has_value(); },
            60));
        EXPECT_TRUE(area.contains(folder->box)) << "the tree's box lies outside the window";
    }
};

// Frames an earlier run remembered on a larger screen.
TEST_F(DesktopWindowsOnTinyScreen, TheMainWindowPreferencesAndScheduledJobsOpenWhollyOnItAndInReach) {
    rememberFrames(
        {{"MainWindowPosition", "{{300, 200}, {1100, 700}}"}, {"MgSchWindowPosition", "300 200 760 360"}});
    startLoggedIn();
    expectTheMainWindowsControlsInReach();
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

class DesktopLoginOnTinyScreen : public DesktopWindowsOnX {
protected:
    DesktopLoginOnTinyScreen() : DesktopWindowsOnX(QSize(640, 480), false) {}
};

TEST_F(DesktopLoginOnTinyScreen, TheLoginWindowOpensWhollyOnItWithItsFieldsInReach) {
    application = std::make_unique<TestChild>(NORVANE_APP_PROGRAM, QStringList());
    ASSERT_TRUE(application->started());
    const xcb_window_t login = awaitWindow(QStringLiteral("Norvane v" NORVANE_VERSION));
    ASSERT_NE(login, 0u);
    expectWhollyOnScreen(login, "the login window");
    ASSERT_TRUE(waitFor([&] { return !shotLines(shots + "/login-window.txt").isEmpty(); }, 30));
    const QRect area(QPoint(0, 0), windows->area(login).size());
    for (const QString& line : shotLines(shots + "/login-window.txt")) {
        const QStringList fields = line.split('\t');
        EXPECT_TRUE(area.contains(QPoint(fields.value(1).toInt(), fields.value(2).toInt())))
            << fields.value(0).toStdString() << " lies outside the window";
    }
    screenShowing(login, "login-window").save(shots + "/desktop-login.png");
}

} // namespace
