// The built application logged in to the account service's stand-in on an X display of the
// test's own, with a backup set of a whole folder, one file of another folder and a folder the
// user excluded: once the home folder is chosen among the places, the local outline shows a
// ticked, a mixed, an excluded (light red) and an unticked row, and the backup-set table a folder
// whose size cannot be known ("--") beside a file's size. A set the site sends through the
// running web-management agent is shown the same way and is what the backup button sends; a
// volume mounted meanwhile is a new place and builds the outline again. "Show hidden files",
// switched in the preferences, lists and hides a hidden folder; a folder five levels down is
// ticked alone. The shots stay under the build folder for a person to look at.

#include "AccountChangeSheets.h"
#include "ApplicationOnXFixture.h"
#include "ApplicationPreferences.h"
#include "BackupSetFile.h"
#include "BackupSetTableModel.h"
#include "CheckStateFile.h"
#include "ConfiguredPath.h"
#include "DaemonPreferences.h"
#include "DaemonWorld.h"
#include "ExclusionRules.h"
#include "Extention.h"
#include "HostPaths.h"
#include "MultipleMacState.h"
#include "OtherProgramLock.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "SharedFileChange.h"
#include "ShotPlaces.h"
#include "SmallDisk.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TSUtility.h"
#include "TestChild.h"
#include "UserDefaults.h"
#include "WebManagementAgentFixture.h"
#include "WebManagementQueue.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>

namespace {

// The texts of a column of the table, by the text of the row's path column.
QMap<QString, QString> tableColumn(const QStringList& lines, int pathColumn, int column) {
    QMap<int, QString> paths;
    QMap<int, QString> values;
    for (const QString& line : lines) {
        const QStringList fields = line.split('\t');
        if (fields.size() != 6 || fields.at(0) != "table")
            continue;
        if (fields.at(2).toInt() == pathColumn)
            paths.insert(fields.at(1).toInt(), fields.at(5));
        if (fields.at(2).toInt() == column)
            values.insert(fields.at(1).toInt(), fields.at(5));
    }
    QMap<QString, QString> byPath;
    for (auto path = paths.cbegin(); path != paths.cend(); ++path)
        byPath.insert(path.value(), values.value(path.key()));
    return byPath;
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The pixels of the colour in a strip of a row's height from the point rightwards.
int pixelsNear(const QImage& image, const QPoint& from, int width, const QColor& colour) {
    int count = 0;
    for (int y = from.y() - 6; y <= from.y() + 6; ++y)
        for (int x = from.x() - width / 2; x <= from.x() + width / 2; ++x)
            count += image.rect().contains(x, y) && near(image.pixelColor(x, y), colour, 40);
    return count;
}

// The pixels of a tick box, around its centre.
QImage boxAt(const QImage& image, const QPoint& centre) {
    return image.copy(QRect(centre - QPoint(6, 6), QSize(13, 13)));
}

class LocalSideOnX : public ApplicationOnXFixture {
protected:
    LocalSideOnX() : ApplicationOnXFixture({.user = "alice"}) {}

    // The application started, and its main window once it shows; empty when it never did.
    QString startApplication() {
        application = std::make_unique<TestChild>(NORVANE_APP_PROGRAM, QStringList());
        EXPECT_TRUE(application->started());
        return awaitVisibleWindow("alice : Norvane for Linux");
    }

    // The home folder chosen among the places with a click, once the places list it.
    void chooseHomePlace(const QString& window) {
        ASSERT_TRUE(clickPlaceOnceListed(window, shots + "/main-window.txt", homePlace))
            << "the places list the home folder";
    }

    // True once the local side's shot, read into lines, shows what the condition asks.
    bool localSideShows(const std::function<bool()>& condition, int seconds = 60) {
        return waitFor(
            [&] {
                lines = shotLines(shots + "/local-side.txt");
                return condition();
            },
            seconds);
    }

    // The check state of the outline's row in the lines last read; -1 when it is not listed.
    int tickOf(const QString& name, std::optional<int> depth = std::nullopt) const {
        const std::optional<OutlineRow> row = outlineEntryIn(lines, name, depth);
        return row ? row->checkState : -1;
    }

    // The size the backup-set table shows for the path, in the lines last read.
    QString sizeShown(const QString& path) const {
        return tableColumn(lines, BackupSetTableModel::kPathColumn, BackupSetTableModel::kSizeColumn)
            .value(path);
    }

    // The set file comes to hold these paths and no others.
    static void expectSetHolds(const QString& setFile, QStringList paths) {
        std::sort(paths.begin(), paths.end());
        QStringList set;
        EXPECT_TRUE(waitFor(
            [&] {
                set = BackupSetFile(setFile).read();
                std::sort(set.begin(), set.end());
                return set == paths;
            },
            30))
            << set.join(", ").toStdString();
    }

    // A shot of the application kept under the build folder for a person to look at.
    void keepShot(const QString& shot, const QString& as) const {
        QDir().mkpath(NORVANE_SCREENSHOT_DIR);
        QImage(shots + "/" + shot + ".png").save(QString(NORVANE_SCREENSHOT_DIR) + "/" + as + ".png");
    }

    // The application ends when the desktop asks it to.
    void TearDown() override {
        if (application && application->isRunning()) {
            EXPECT_TRUE(application->stop().has_value()) << "the application ends when asked to";
        }
        ApplicationOnXFixture::TearDown();
    }

    QString accountFile(const char* key) const {
        ConfiguredPath::Fillers fillers;
        fillers.desktopUser = HostPaths::userName();
        fillers.home = home;
        fillers.account = "alice";
        return QDir::cleanPath(ConfiguredPath::resolve(QString::fromLatin1(key), fillers));
    }

    // The folder, typed into the chooser of the "Add Folder" button, becomes a place of the table,
    // at the point given back.
    void addThroughChooser(const QString& window, const QString& folder, std::optional<QPoint>* place) {
        chooseInChooser(window, folder);
        ASSERT_FALSE(HasFatalFailure());
        const QString row = "DefaultBackupSetView/" + QFileInfo(folder).fileName();
        ASSERT_TRUE(
            waitFor([&] { return (*place = placeOf(shots + "/main-window.txt", row)).has_value(); }, 30))
            << "the chosen folder is a place of the table";
    }

    // The "Add Folder" button's chooser, the folder typed into it and taken with Return. A click
    // that came while the window was busy is lost, and is given again, as a user gives it again.
    void chooseInChooser(const QString& window, const QString& folder) {
        ASSERT_TRUE(listingSheetGone());
        QString chooser;
        for (int click = 0; click < 3 && chooser.isEmpty(); ++click) {
            ASSERT_TRUE(clickPlaceOnceListed(window, shots + "/main-window.txt", "BrowseAndSelectFiles"));
            chooser = awaitVisibleWindow("Add Folder", 15);
        }
        ASSERT_FALSE(chooser.isEmpty()) << visibleWindowTitles().toStdString();
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(shots + "/add-folder-chooser.png"); }, 30));
        xdotool({"windowfocus", "--sync", chooser});
        xdotool({"key", "--delay", "50", "ctrl+a"});
        xdotool({"type", "--delay", "20", folder});
        xdotool({"key", "--delay", "200", "Return"});
    }

    // The preferences opened from the application menu with the mouse; false when the menu or the
    // window never came (a menu that closes as the window changes under it is opened again by the
    // caller, as a user opens it again).
    bool openPreferences(const QString& window, QString* preferences) {
        const std::optional<QPoint> title = placeOf(shots + "/main-window.txt", "menu:Norvane");
        if (!title)
            return false;
        QFile::remove(shots + "/menu Norvane.txt");
        clickAt(window, *title);
        std::optional<QPoint> item;
        QString menu;
        if (!waitFor(
                [&] {
                    item = placeOf(shots + "/menu Norvane.txt", "showPreferencesWindow:");
                    return item && !(menu = visibleWindow("^Norvane$")).isEmpty();
                },
                10))
            return false;
        xdotool({"mousemove", "--window", menu, QString::number(item->x()), QString::number(item->y()),
                 "click", "1"});
        return waitFor([&] { return !(*preferences = visibleWindow("^General$")).isEmpty(); }, 5);
    }

    // The preferences opened, "Show hidden files" clicked, and the window closed with Escape, which
    // applies what it shows: a click on the switch that came before the window took input left the
    // setting as it was, and is given again the same way.
    void clickShowHiddenFiles(const QString& window) {
        ASSERT_TRUE(placeOf(shots + "/main-window.txt", "menu:Norvane").has_value())
            << "the menu bar has the application's menu";
        const auto shown = [] {
            return UserDefaults(UserDefaults::path())
                .objectForKey(ApplicationPreferences::kShowHiddenFiles)
                .toBool();
        };
        const bool wanted = !shown();
        const auto switchOnce = [&] {
            QFile::remove(shots + "/preferences.txt");
            QString preferences;
            if (!waitFor([&] { return openPreferences(window, &preferences); }, 60))
                return false;
            std::optional<QPoint> point;
            if (!waitFor(
                    [&] {
                        return (point = placeOf(shots + "/preferences.txt", "ShowHiddenFilesKey"))
                            .has_value();
                    },
                    30))
                return false;
            clickAt(preferences, *point);
            xdotool({"key", "--window", preferences, "Escape"});
            return waitFor([&] { return visibleWindow("^General$").isEmpty(); }, 30) &&
                   waitFor([&] { return shown() == wanted; }, 5);
        };
        ASSERT_TRUE(waitFor(switchOnce, 120))
            << "the preferences switch \"Show hidden files\" " << (wanted ? "on" : "off");
    }

    const QString home = HostPaths::homeFolder();
    // The home folder inside the world's root.
    const QString homeRelative = "home/" + HostPaths::userName();
    // The home folder's place in the main window's shot.
    const QString homePlace = "DefaultBackupSetView/" + QFileInfo(home).fileName();
    std::unique_ptr<TestChild> application;
    // The local side's shot as last read.
    QStringList lines;
};

TEST_F(LocalSideOnX, TheOutlineShowsEachKindOfTickAndTheTableTheSizesKnown) {
    world.makeFile(homeRelative + "/Documents/letter.txt", "dear");
    world.makeFile(homeRelative + "/Mixed/one.txt", QByteArray(12345, 'x'));
    world.makeFile(homeRelative + "/Mixed/two.txt", "two");
    world.makeFile(homeRelative + "/Scratch/tmp.bin", "tmp");
    world.makeFile(homeRelative + "/Plain/other.txt", "other");
    const QString setFile = accountFile("BackupsetPath");
    ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(setFile).path()));
    // A folder chosen once and gone since has no size to show.
    ASSERT_TRUE(BackupSetFile(setFile).write(
        {home + "/Documents", home + "/Mixed/one.txt", home + "/Scratch", home + "/Gone"}));
    ASSERT_TRUE(CheckStateFile(accountFile("NodeChecklistPath"))
                    .write({{home + "/Documents", "1"},
                            {home + "/Mixed", "-1"},
                            {home + "/Mixed/one.txt", "1"},
                            {home + "/Mixed/two.txt", "0"},
                            {home + "/Scratch", "1"}}));
    ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(UserDefaults::path()).path()));
    ASSERT_EQ(ExclusionRules::storeUserExclusion(UserDefaults::path(), "alice", home + "/Scratch", true),
              LockAttempt::Done);

    const QString window = startApplication();
    ASSERT_FALSE(window.isEmpty());
    chooseHomePlace(window);
    ASSERT_FALSE(HasFatalFailure());

    // The shot of the outline's rows and the table's sizes once both show what is asked.
    const QString fileSize = TSUtility::formatedFileSizeAsString(12345);
    ASSERT_TRUE(localSideShows([&] {
        return outlineEntryIn(lines, "Plain") && outlineEntryIn(lines, "Documents") &&
               sizeShown(home + "/Gone") == "--" && sizeShown(home + "/Mixed/one.txt") == fileSize;
    })) << lines.join('\n').toStdString();
    const QImage shot(shots + "/local-side.png");
    ASSERT_FALSE(shot.isNull());
    keepShot("local-side", "app-local-side-on-x");

    const std::optional<OutlineRow> ticked = outlineEntryIn(lines, "Documents");
    const std::optional<OutlineRow> mixed = outlineEntryIn(lines, "Mixed");
    const std::optional<OutlineRow> excluded = outlineEntryIn(lines, "Scratch");
    const std::optional<OutlineRow> unticked = outlineEntryIn(lines, "Plain");
    ASSERT_TRUE(ticked && mixed && excluded && unticked);
    EXPECT_EQ(ticked->checkState, Qt::Checked);
    EXPECT_EQ(mixed->checkState, Qt::PartiallyChecked);
    EXPECT_EQ(excluded->checkState, Qt::Checked);
    EXPECT_EQ(unticked->checkState, Qt::Unchecked);
    // Each kind of tick is drawn its own way (the excluded row's tick takes its name's colour).
    EXPECT_NE(boxAt(shot, ticked->box), boxAt(shot, mixed->box));
    EXPECT_NE(boxAt(shot, ticked->box), boxAt(shot, unticked->box));
    EXPECT_NE(boxAt(shot, mixed->box), boxAt(shot, unticked->box));
    // The excluded row's name is light red, the others' are not.
    EXPECT_GT(pixelsNear(shot, excluded->name, 80, Extention::lightRedColor()), 3);
    EXPECT_EQ(pixelsNear(shot, ticked->name, 80, Extention::lightRedColor()), 0);
    EXPECT_EQ(pixelsNear(shot, unticked->name, 80, Extention::lightRedColor()), 0);

    EXPECT_EQ(sizeShown(home + "/Scratch"), "0 bytes") << "an excluded path counts nothing";
}

// The account's files under the storage, by their path below the home folder, wherever the
// computer's folder puts them.
QStringList storedUnderHome(const StandinWorld& world, const QString& home) {
    const QString data = world.storage() + "/data/alice_c";
    QStringList files;
    QDirIterator walk(data, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const qsizetype inside = path.indexOf(home + "/");
        if (inside >= 0)
            files << path.mid(inside + home.size() + 1);
    }
    files.sort();
    return files;
}

// The site replaces the set while the program runs: after the agent's notice the outline shows
// the site's ticks, and the toolbar's backup button sends that set and nothing else.
TEST_F(LocalSideOnX, ASetFromTheSiteIsShownAndIsWhatTheBackupButtonSends) {
    for (const char* file : {"Old/a.txt", "Site/keep/x.txt", "Site/y.txt", "Site/z.txt"})
        world.makeFile(homeRelative + "/" + file, QByteArray("bytes of ") + file);
    const QString setFile = accountFile("BackupsetPath");
    ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(setFile).path()));
    ASSERT_TRUE(BackupSetFile(setFile).write({home + "/Old"}));
    ASSERT_TRUE(CheckStateFile(accountFile("NodeChecklistPath")).write({{home + "/Old", "1"}}));
    ASSERT_TRUE(PropertyList::write(MultipleMacState::path(), agentMachineOnly("alice")));
    ASSERT_TRUE(PropertyList::write(HostPaths::applicationSupportFolder() + "/WebManagement/State.plist",
                                    QVariantMap{{"alice", "1"}}));

    const QString window = startApplication();
    ASSERT_FALSE(window.isEmpty());
    chooseHomePlace(window);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(localSideShows([&] {
        return tickOf("Old") == Qt::Checked && tickOf("Site") == Qt::Unchecked;
    })) << lines.join('\n').toStdString();

    qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
    QProcess agent;
    agent.setProcessChannelMode(QProcess::ForwardedChannels);
    agent.start(NORVANE_WEBMANAGEMENT_PROGRAM, QStringList{});
    ASSERT_TRUE(agent.waitForStarted(10000));
    const QString boot = TSLocalizedString("WMBootVolumeName");
    const auto sitePath = [&](const QString& local) { return boot + local.mid(HostPaths::root().size()); };
    const WebManagementQueue queue = world.webManagementQueue("alice", kMachine);
    ASSERT_TRUE(queue.queue(QString("<REQUEST request_id=\"set\"><COMMAND>SET_BACKUPSET</COMMAND>"
                                    "<PARAM>%1</PARAM><PARAM>%2</PARAM></REQUEST>")
                                .arg(sitePath(home + "/Site/keep"), sitePath(home + "/Site/y.txt"))));
    EXPECT_TRUE(localSideShows(
        [&] { return tickOf("Old") == Qt::Unchecked && tickOf("Site") == Qt::PartiallyChecked; }, 90))
        << lines.join('\n').toStdString();
    keepShot("local-side", "app-local-side-site-set-on-x");

    ASSERT_TRUE(clickPlaceOnceListed(window, shots + "/main-window.txt", "onBackup:", 0));
    EXPECT_TRUE(waitFor(
        [&] {
            return storedUnderHome(world, home) == QStringList{"Site/keep/x.txt", "Site/y.txt"};
        },
        120))
        << storedUnderHome(world, home).join(", ").toStdString();

    ::kill(pid_t(agent.processId()), SIGTERM);
    EXPECT_TRUE(agent.waitForFinished(15000));
    qunsetenv("NORVANE_CONSOLE_USER");
}

// The Backup button pressed while another program holds the lock of the multiple-computer file,
// which the start makes before the run: the window goes on answering, a sheet names the file and
// says that the backup was not started, and nothing is sent; pressed again once the lock is free,
// the set is backed up.
TEST_F(LocalSideOnX, TheBackupStartNeverWaitsForTheMultipleComputerFilesLock) {
    world.makeFile(homeRelative + "/Letters/one.txt", "dear");
    const QString setFile = accountFile("BackupsetPath");
    ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(setFile).path()));
    ASSERT_TRUE(BackupSetFile(setFile).write({home + "/Letters"}));
    ASSERT_TRUE(CheckStateFile(accountFile("NodeChecklistPath")).write({{home + "/Letters", "1"}}));

    const QString window = startApplication();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(listingSheetGone());
    // An account that never had the file: the start makes it, under its lock.
    QFile::remove(MultipleMacState::path());
    const QString sheet = shots + "/sheet Busy File.txt";
    const QString busy =
        "text:" + SharedFileChange::busyNotice("The backup was not started", MultipleMacState::path());
    {
        OtherProgramLock other(MultipleMacState::path());
        ASSERT_TRUE(other.held());
        ASSERT_TRUE(clickPlaceOnceListed(window, shots + "/main-window.txt", "onBackup:"));
        QStringList told;
        ASSERT_TRUE(waitFor([&] { return (told = shotLines(sheet)).join('\n').contains(busy); }, 60))
            << told.join('\n').toStdString();
        keepShot("sheet Busy File", "app-backup-start-locked-on-x");
        EXPECT_TRUE(storedUnderHome(world, home).isEmpty()) << "no run started";
        ASSERT_TRUE(closeSheetWithOk(sheet, "^Norvane for Linux$"));
    }
    ASSERT_TRUE(clickPlaceOnceListed(window, shots + "/main-window.txt", "onBackup:"));
    EXPECT_TRUE(waitFor([&] { return storedUnderHome(world, home) == QStringList{"Letters/one.txt"}; }, 120))
        << storedUnderHome(world, home).join(", ").toStdString();
    EXPECT_TRUE(QFileInfo::exists(MultipleMacState::path())) << "the start made the file";
}

// The delete key on a place the user added takes it out of the table, and what the set holds stays.
TEST_F(LocalSideOnX, TheDeleteKeyTakesAnAddedPlaceOutOfTheTable) {
    world.makeFile(homeRelative + "/Work/Projects/small.txt", QByteArray(10000, 's'));
    const QString projects = home + "/Work/Projects";
    const QString setFile = accountFile("BackupsetPath");
    ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(setFile).path()));
    ASSERT_TRUE(BackupSetFile(setFile).write({projects}));

    const QString window = startApplication();
    ASSERT_FALSE(window.isEmpty());
    std::optional<QPoint> place;
    addThroughChooser(window, projects, &place);
    ASSERT_FALSE(HasFatalFailure());
    const QStringList before = shotLines(shots + "/main-window.txt");

    clickAt(window, *place);
    xdotool({"key", "--delay", "200", "Delete"});
    QStringList after;
    ASSERT_TRUE(waitFor(
        [&] {
            after = shotLines(shots + "/main-window.txt");
            return !placeOf(shots + "/main-window.txt", "DefaultBackupSetView/Projects").has_value();
        },
        30))
        << after.join('\n').toStdString();
    keepShot("main-window", "app-place-removed-on-x");
    // The other places stay, and the set still holds the folder.
    for (const QString& line : before) {
        if (line.startsWith("DefaultBackupSetView/") && !line.startsWith("DefaultBackupSetView/Projects\t")) {
            EXPECT_TRUE(placeOf(shots + "/main-window.txt", line.section('\t', 0, 0)).has_value())
                << line.toStdString();
        }
    }
    EXPECT_EQ(BackupSetFile(setFile).read(), QStringList{projects});
}

// A size text of the table as bytes, by its unit.
double sizeTextBytes(const QString& text) {
    const QStringList parts = text.split(' ');
    if (parts.size() != 2)
        return -1;
    static const QStringList units{"bytes", "KB", "MB", "GB"};
    const int power = int(units.indexOf(parts.at(1)));
    return power < 0 ? -1 : parts.at(0).toDouble() * std::pow(1024.0, power);
}

// A folder outside the places, added through the file chooser of the "Add Folder" button, becomes
// a place of the table. Its outline's menu tells a subfolder's size in an alert, and excludes it:
// the row's tick turns light red and the set's size, measured again, drops by what the subfolder
// held.
TEST_F(LocalSideOnX, AnAddedFoldersMenuTellsASubfoldersSizeAndExcludesIt) {
    world.makeFile(homeRelative + "/Work/Projects/small.txt", QByteArray(10000, 's'));
    world.makeFile(homeRelative + "/Work/Projects/Big/large.bin", QByteArray(3 * 1024 * 1024, 'l'));
    const QString projects = home + "/Work/Projects";
    const QString setFile = accountFile("BackupsetPath");
    ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(setFile).path()));
    ASSERT_TRUE(BackupSetFile(setFile).write({projects}));
    ASSERT_TRUE(CheckStateFile(accountFile("NodeChecklistPath")).write({{projects, "1"}}));

    const QString window = startApplication();
    ASSERT_FALSE(window.isEmpty());
    std::optional<QPoint> place;
    addThroughChooser(window, projects, &place);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(visibleWindow("Add Folder").isEmpty());
    keepShot("main-window", "app-added-folder-on-x");
    clickAt(window, *place);

    const auto setSize = [&] { return sizeTextBytes(sizeShown(projects)); };
    ASSERT_TRUE(localSideShows([&] { return outlineEntryIn(lines, "Big") && setSize() > 3 * 1024 * 1024; }))
        << lines.join('\n').toStdString();
    const QPoint big = outlineEntryIn(lines, "Big")->name;
    // The menu of the row, walked down to its item of that rank and chosen.
    const auto choose = [&](int rank) {
        xdotool({"windowfocus", "--sync", window});
        chooseFromRowMenu(window, big, rank);
    };

    choose(1);
    QStringList alert;
    const QString sizeText = "text:Size of folder (" + projects + "/Big) is ";
    ASSERT_TRUE(waitFor(
        [&] {
            alert = shotLines(shots + "/sheet Folder Size.txt");
            return std::any_of(alert.cbegin(), alert.cend(),
                               [&](const QString& line) { return line.startsWith(sizeText); });
        },
        30))
        << alert.join('\n').toStdString();
    const QString shown = *std::find_if(alert.cbegin(), alert.cend(),
                                        [&](const QString& line) { return line.startsWith(sizeText); });
    // The folder holds 3 MB, and what its own entries take.
    EXPECT_TRUE(QRegularExpression("^ is 3(\\.[0-9])? MB\\.$")
                    .match(shown.section('\t', 0, 0).mid(sizeText.size() - 4))
                    .hasMatch())
        << shown.toStdString();
    keepShot("sheet Folder Size", "app-folder-size-on-x");
    ASSERT_TRUE(closeSheetWithOk(shots + "/sheet Folder Size.txt", "^Norvane for Linux$"));

    const double before = setSize();
    choose(2);
    ASSERT_TRUE(localSideShows([&] {
        const double now = setSize();
        return now > 0 && now < 100 * 1024;
    })) << "the set measured "
        << before << " bytes; now " << lines.join('\n').toStdString();
    const QImage shot(shots + "/local-side.png");
    keepShot("local-side", "app-excluded-by-menu-on-x");
    const std::optional<OutlineRow> excluded = outlineEntryIn(lines, "Big");
    ASSERT_TRUE(excluded.has_value());
    // The row stays selected, its name in the selection's colours; its tick takes the excluded
    // colour.
    EXPECT_GT(pixelsNear(shot, excluded->box, 14, Extention::lightRedColor()), 3);
    EXPECT_TRUE(ExclusionRules::fromPreferences(UserDefaults::path(), "alice")
                    .shouldExcludeUserFile(projects + "/Big"))
        << "the exclusion is kept with the account's lists";
}

// The exclude toggle while another program holds the lock of the application's preferences: the
// window goes on answering (the fixture checks its thread's longest gap), a lock that stays taken
// is told in a sheet naming the file, and the exclusion is stored once the lock is let go.
TEST_F(LocalSideOnX, TheExcludeToggleNeverWaitsForThePreferencesLock) {
    world.makeFile(homeRelative + "/Work/Projects/small.txt", QByteArray(10000, 's'));
    world.makeFile(homeRelative + "/Work/Projects/Big/large.bin", QByteArray(1024 * 1024, 'l'));
    const QString projects = home + "/Work/Projects";
    const QString setFile = accountFile("BackupsetPath");
    ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(setFile).path()));
    ASSERT_TRUE(BackupSetFile(setFile).write({projects}));
    ASSERT_TRUE(CheckStateFile(accountFile("NodeChecklistPath")).write({{projects, "1"}}));
    const QString window = startApplication();
    ASSERT_FALSE(window.isEmpty());
    std::optional<QPoint> place;
    addThroughChooser(window, projects, &place);
    ASSERT_FALSE(HasFatalFailure());
    clickAt(window, *place);
    ASSERT_TRUE(localSideShows([&] { return outlineEntryIn(lines, "Big").has_value(); }))
        << lines.join('\n').toStdString();
    const QPoint big = outlineEntryIn(lines, "Big")->name;
    const auto excludeBig = [&] {
        xdotool({"windowfocus", "--sync", window});
        chooseFromRowMenu(window, big, 2);
    };
    const auto stored = [&] {
        return ExclusionRules::fromPreferences(UserDefaults::path(), "alice")
            .shouldExcludeUserFile(projects + "/Big");
    };
    const QString sheet = shots + "/sheet Busy File.txt";
    const QString busy =
        "text:" + SharedFileChange::busyNotice("The exclusion of " + projects + "/Big was not stored",
                                               UserDefaults::path());
    {
        OtherProgramLock other(UserDefaults::path());
        ASSERT_TRUE(other.held());
        excludeBig();
        QStringList told;
        ASSERT_TRUE(waitFor([&] { return (told = shotLines(sheet)).join('\n').contains(busy); }, 60))
            << told.join('\n').toStdString();
        keepShot("sheet Busy File", "app-exclude-preferences-locked-on-x");
        EXPECT_FALSE(stored()) << "nothing is stored while the lock is held";
        ASSERT_TRUE(closeSheetWithOk(sheet, "^Norvane for Linux$"));
        excludeBig();
    }
    EXPECT_TRUE(waitFor(stored, 60)) << "the exclusion is stored once the lock is let go";
    EXPECT_TRUE(localSideShows([&] {
        const std::optional<OutlineRow> row = outlineEntryIn(lines, "Big");
        return row &&
               pixelsNear(QImage(shots + "/local-side.png"), row->box, 14, Extention::lightRedColor()) > 3;
    })) << "the outline shows the folder excluded";
    // Each entry of the application's trace stands on a line of its own.
    const QString trace = tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"));
    EXPECT_FALSE(trace.contains(
        QRegularExpression("[^\\n][A-Z][a-z]{2} [A-Z][a-z]{2} \\d{2} \\d{4} \\d{2}:\\d{2} [AP]M : ")))
        << trace.right(2000).toStdString();
    EXPECT_TRUE(trace.endsWith('\n'));
}

// The preferences closed while another program holds the Schedules archive's lock: what the
// window changed in the application's own preferences is stored, the window goes on answering, and
// the archive that stayed locked is named in a sheet.
TEST_F(LocalSideOnX, ThePreferencesApplyNeverWaitsForALockAndNamesTheFileThatStayedLocked) {
    const QString window = startApplication();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(closeFirstLoginNotice(shots));
    const QString sheet = shots + "/sheet Busy File.txt";
    const QString busy = "text:" + SharedFileChange::busyNotice("The preferences were not all saved",
                                                                SchedulesArchive::path());
    OtherProgramLock daemon(SchedulesArchive::path());
    ASSERT_TRUE(daemon.held());
    clickShowHiddenFiles(window);
    ASSERT_FALSE(HasFatalFailure());
    QStringList told;
    EXPECT_TRUE(waitFor([&] { return (told = shotLines(sheet)).join('\n').contains(busy); }, 60))
        << told.join('\n').toStdString();
    keepShot("sheet Busy File", "app-preferences-archive-locked-on-x");
}

// "Show the progress of scheduled backups" clicked while another program holds the daemon
// preferences' lock: the window goes on answering, a sheet names the file that stayed locked, and
// the box goes back to what the file holds, so that closing the window stores nothing of the click;
// once the lock is free, a click is stored at once.
TEST_F(LocalSideOnX, TheShowProgressBoxNeverWaitsForALockAndNamesTheFileThatStayedLocked) {
    const QString window = startApplication();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(closeFirstLoginNotice(shots));
    const auto stored = [] {
        return PropertyList::readDictionary(DaemonPreferences::path())
            .value(DaemonPreferences::kShowProgressForScheduledJob)
            .toBool();
    };
    const bool before = stored();
    const QString box = "ShowProgressForScheduledJob";
    const QString sheet = shots + "/sheet Busy File.txt";
    const QString busy =
        "text:" + SharedFileChange::busyNotice("The progress choice for scheduled backups was not saved",
                                               DaemonPreferences::path());
    QString preferences;
    std::optional<QPoint> place;
    {
        OtherProgramLock daemon(DaemonPreferences::path());
        ASSERT_TRUE(daemon.held());
        ASSERT_TRUE(waitFor([&] { return openPreferences(window, &preferences); }, 60));
        ASSERT_TRUE(
            waitFor([&] { return (place = placeOf(shots + "/preferences.txt", box)).has_value(); }, 30));
        clickAt(preferences, *place);
        QStringList told;
        ASSERT_TRUE(waitFor([&] { return (told = shotLines(sheet)).join('\n').contains(busy); }, 60))
            << told.join('\n').toStdString();
        keepShot("sheet Busy File", "app-show-progress-locked-on-x");
        EXPECT_EQ(stored(), before) << "nothing is stored while the lock is held";
        ASSERT_TRUE(closeSheetWithOk(sheet, "^Norvane for Linux$"));
    }
    xdotool({"key", "--window", preferences, "Escape"});
    ASSERT_TRUE(waitFor([&] { return visibleWindow("^General$").isEmpty(); }, 30));
    EXPECT_EQ(stored(), before) << "the window's apply keeps what the file holds";
    QFile::remove(shots + "/preferences.txt");
    ASSERT_TRUE(waitFor([&] { return openPreferences(window, &preferences); }, 60));
    ASSERT_TRUE(waitFor([&] { return (place = placeOf(shots + "/preferences.txt", box)).has_value(); }, 30));
    // A click that came before the window took input is given again, as a user gives it again.
    EXPECT_TRUE(waitFor(
        [&] {
            clickAt(preferences, *place);
            return waitFor([&] { return stored() != before; }, 5);
        },
        60))
        << "the click is stored once the lock is free";
    keepShot("preferences", "app-show-progress-preferences-on-x");
    xdotool({"key", "--window", preferences, "Escape"});
    EXPECT_TRUE(waitFor([&] { return visibleWindow("^General$").isEmpty(); }, 30));
    EXPECT_NE(stored(), before) << "closing the window keeps the click";
}

// A folder whose only row shown sits beside a hidden folder: ticking that row sets it alone, not
// the folder above with the hidden one in it.
TEST_F(LocalSideOnX, TickingTheOnlyShownFolderBesideAHiddenOneSetsItAlone) {
    world.makeFile(homeRelative + "/Only/docs/letter.txt", "dear");
    world.makeFile(homeRelative + "/Only/.secret/key.txt", "key");
    const QString setFile = accountFile("BackupsetPath");
    ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(setFile).path()));
    ASSERT_TRUE(BackupSetFile(setFile).write({home + "/Documents"}));

    const QString window = startApplication();
    ASSERT_FALSE(window.isEmpty());
    std::optional<QPoint> place;
    addThroughChooser(window, home + "/Only", &place);
    ASSERT_FALSE(HasFatalFailure());
    clickAt(window, *place);
    std::optional<OutlineRow> docs;
    ASSERT_TRUE(localSideShows([&] { return (docs = outlineEntryIn(lines, "docs")).has_value(); }))
        << lines.join('\n').toStdString();
    EXPECT_FALSE(outlineEntryIn(lines, ".secret").has_value()) << "hidden folders are not shown by default";

    clickAt(window, docs->box);
    ASSERT_TRUE(localSideShows([&] { return tickOf("docs") == Qt::Checked; }, 30))
        << "the folder's box is ticked";
    expectSetHolds(setFile, {home + "/Documents", home + "/Only/docs"});
    keepShot("local-side", "app-only-shown-folder-ticked-on-x");
}

// "Show hidden files", switched on in the preferences, lists the hidden folder beside the shown
// one where the user looks; switched off again, the folder goes from the outline.
TEST_F(LocalSideOnX, ShowHiddenFilesListsTheHiddenFolderAndHidesItAgain) {
    world.makeFile(homeRelative + "/Only/docs/letter.txt", "dear");
    world.makeFile(homeRelative + "/Only/.secret/key.txt", "key");

    const QString window = startApplication();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(closeFirstLoginNotice(shots));
    std::optional<QPoint> place;
    addThroughChooser(window, home + "/Only", &place);
    ASSERT_FALSE(HasFatalFailure());
    clickAt(window, *place);
    const auto lists = [&](bool docs, bool secret) {
        return localSideShows([&] {
            return outlineEntryIn(lines, "docs").has_value() == docs &&
                   outlineEntryIn(lines, ".secret").has_value() == secret;
        });
    };
    ASSERT_TRUE(lists(true, false)) << lines.join('\n').toStdString();

    clickShowHiddenFiles(window);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(lists(true, true)) << "the hidden folder is listed\n" << lines.join('\n').toStdString();
    keepShot("local-side", "app-hidden-folder-shown-on-x");

    clickShowHiddenFiles(window);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(lists(true, false)) << "the hidden folder is gone\n" << lines.join('\n').toStdString();
    keepShot("local-side", "app-hidden-folder-hidden-again-on-x");
}

// Backups live deep in the home folder: a folder five levels down, each folder above it opened
// with a double click on its name, is ticked with a click on its box where the outline shows it.
// It goes into the set alone, and every folder above it shows the mixed tick, since each holds a
// file left out.
TEST_F(LocalSideOnX, AFolderFiveLevelsDownIsTickedAloneAndTheFoldersAboveItShowMixed) {
    const QStringList chain{"Deep", "Level1", "Level2", "Level3", "Level4", "Level5"};
    for (qsizetype depth = 0; depth < chain.size(); ++depth)
        world.makeFile(homeRelative + "/" + chain.mid(0, depth + 1).join('/') + "/note.txt", "note");
    const QString deepest = home + "/" + chain.join('/');
    const QString setFile = accountFile("BackupsetPath");
    ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(setFile).path()));
    ASSERT_TRUE(BackupSetFile(setFile).write({home + "/Documents"}));

    const QString window = startApplication();
    ASSERT_FALSE(window.isEmpty());
    chooseHomePlace(window);
    ASSERT_FALSE(HasFatalFailure());

    std::optional<OutlineRow> row;
    for (int depth = 0; depth < chain.size(); ++depth) {
        ASSERT_TRUE(localSideShows(
            [&] { return (row = outlineEntryIn(lines, chain.at(depth), depth)).has_value(); }, 30))
            << chain.at(depth).toStdString() << " is listed at depth " << depth << "\n"
            << lines.join('\n').toStdString();
        if (depth + 1 < chain.size())
            doubleClickAt(window, row->name);
    }
    clickAt(window, row->box);

    const auto ticks = [&] {
        for (int depth = 0; depth < chain.size(); ++depth)
            if (tickOf(chain.at(depth), depth) !=
                (depth + 1 == chain.size() ? Qt::Checked : Qt::PartiallyChecked))
                return false;
        return true;
    };
    EXPECT_TRUE(localSideShows(ticks, 30)) << lines.join('\n').toStdString();
    keepShot("local-side", "app-deep-folder-ticked-on-x");
    expectSetHolds(setFile, {deepest, home + "/Documents"});
}

// A folder chosen on a volume that is not mounted, a folder of the mount place with nothing on it,
// is refused in an alert that names it, and the table does not list it.
TEST_F(LocalSideOnX, TheChooserRefusesAFolderOfAVolumeThatIsNotMounted) {
    const QString stick = HostPaths::mapMacPath("/Volumes") + "/Stick";
    ASSERT_TRUE(QDir().mkpath(stick + "/Photos"));

    const QString window = startApplication();
    ASSERT_FALSE(window.isEmpty());
    // The first login's notice, which shares the alert's title, is closed first as a user closes it.
    ASSERT_TRUE(closeFirstLoginNotice(shots));
    chooseInChooser(window, stick + "/Photos");
    ASSERT_FALSE(HasFatalFailure());
    QStringList alert;
    const QString refusal = "text:The volume of the folder \"" + stick + "/Photos\" is not mounted.";
    ASSERT_TRUE(waitFor(
        [&] {
            alert = shotLines(shots + "/sheet Add Folder.txt");
            return std::any_of(alert.cbegin(), alert.cend(),
                               [&](const QString& line) { return line.section('\t', 0, 0) == refusal; });
        },
        30))
        << alert.join('\n').toStdString();
    keepShot("sheet Add Folder", "app-add-folder-refused-on-x");
    ASSERT_TRUE(closeSheetWithOk(shots + "/sheet Add Folder.txt", "^Norvane for Linux$"));
    EXPECT_FALSE(placeOf(shots + "/main-window.txt", "DefaultBackupSetView/Photos").has_value());
}

// A symbolic link to "/" chosen in the chooser is the root itself, which the places list already:
// no row of the link's name comes, the root stays listed once, and the program takes the next
// folder chosen as usual.
TEST_F(LocalSideOnX, ALinkToTheRootChosenInTheChooserAddsNoSecondRoot) {
    world.makeFile(homeRelative + "/Projects/plan.txt", "plan");
    ASSERT_TRUE(QFile::link("/", home + "/ToRoot"));

    const QString window = startApplication();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(closeFirstLoginNotice(shots));
    const auto places = [&] { return shotLines(shots + "/main-window.txt").filter("DefaultBackupSetView/"); };
    QStringList before;
    ASSERT_TRUE(waitFor([&] { return !(before = places()).filter(homePlace + "\t").isEmpty(); }, 60));
    chooseInChooser(window, home + "/ToRoot");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitFor([&] { return visibleWindow("Add Folder").isEmpty(); }, 30));
    std::optional<QPoint> projects;
    addThroughChooser(window, home + "/Projects", &projects);
    ASSERT_FALSE(HasFatalFailure());

    QStringList after = places();
    EXPECT_TRUE(after.filter("DefaultBackupSetView/ToRoot").isEmpty()) << after.join('\n').toStdString();
    const auto names = [](const QStringList& lines) {
        QStringList listed;
        for (const QString& line : lines)
            listed << line.section('\t', 0, 0);
        return listed;
    };
    EXPECT_EQ(names(after), names(before) << "DefaultBackupSetView/Projects");
    keepShot("main-window", "app-link-to-root-chosen-on-x");
}

// A file system mounted while the home folder is shown builds the outline again, so that it shows
// a folder made in the home folder since it was first built; a volume mounted is a new place.
TEST_F(LocalSideOnX, AMountBuildsTheOutlineAgainAndAMountedVolumeIsAPlace) {
    world.makeFile(homeRelative + "/Documents/letter.txt", "dear");
    // The program runs in the test's own mount namespace, where the test mounts the volume later.
    SmallDisk scratch(world.path("scratch"), 1 << 20);
    if (!scratch.mounted())
        GTEST_SKIP() << scratch.problem().toStdString();

    const QString window = startApplication();
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(closeFirstLoginNotice(shots));
    chooseHomePlace(window);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(localSideShows([&] { return outlineEntryIn(lines, "Documents").has_value(); }))
        << lines.join('\n').toStdString();
    ASSERT_FALSE(outlineEntryIn(lines, "Fresh"));
    ASSERT_FALSE(placeOf(shots + "/main-window.txt", "DefaultBackupSetView/Stick").has_value());

    // A file system mounted outside the places changes no row of the table, nor its selection:
    // the outline is built again all the same.
    ASSERT_TRUE(QDir().mkpath(home + "/Fresh"));
    SmallDisk elsewhere(world.path("elsewhere"), 1 << 20);
    ASSERT_TRUE(elsewhere.mounted()) << elsewhere.problem().toStdString();
    ASSERT_TRUE(localSideShows([&] {
        return outlineEntryIn(lines, "Fresh") && outlineEntryIn(lines, "Documents");
    })) << lines.join('\n').toStdString();
    SmallDisk stick(HostPaths::mapMacPath("/Volumes") + "/Stick", 1 << 20);
    ASSERT_TRUE(stick.mounted()) << stick.problem().toStdString();
    ASSERT_TRUE(waitFor(
        [&] { return placeOf(shots + "/main-window.txt", "DefaultBackupSetView/Stick").has_value(); }, 60))
        << "the mounted volume is a place";
    keepShot("local-side", "app-volume-mounted-on-x");
    keepShot("main-window", "app-volume-mounted-places-on-x");
}

} // namespace
