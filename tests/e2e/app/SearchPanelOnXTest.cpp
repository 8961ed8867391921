// The built application logged in to an Orka account of the stand-in world on an X display and a
// session bus of the test's own, used as a user does: the search panel opens from the keyboard, a
// search finds the file that keeps earlier versions, its row is ticked and its version history
// opened from the row's menu; a search of all the account's 20,000 files keeps the window thread
// answering; the share sheet opens from the browser. A classic account's searches are answered
// from the daemon's database of the account. The shots stay under the build folder for a person to
// look at.
#include "AccountChangeSheets.h"
#include "ApplicationOnXFixture.h"
#include "BackupSetFile.h"
#include "ConfiguredPath.h"
#include "DaemonRequestFile.h"
#include "DaemonWorld.h"
#include "EventWait.h"
#include "HostPaths.h"
#include "LocalFileList.h"
#include "PrivateFolder.h"
#include "QuotaFile.h"
#include "SearchPanelListing.h"
#include "ShotPlaces.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TSUtility.h"
#include "TestChild.h"
#include "tessaryExtension.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <optional>

namespace {

constexpr int kBulkFiles = 20000;

// The last visible window with the name, waiting up to a minute for it to be mapped.
QString windowOnceShown(const QString& name) {
    QString found;
    EventWait::until(
        [&] {
            return !(found = xdotool({"search", "--onlyvisible", "--name", name})).isEmpty();
        },
        60000);
    return found.section('\n', -1);
}

void click(const QString& window, const QPoint& place, const QString& button = QStringLiteral("1")) {
    xdotool({"mousemove", "--window", window, QString::number(place.x()), QString::number(place.y()), "click",
             button});
}

QString applicationTrace() {
    return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath")).right(3000);
}

// The daemon has taken every request filed and the account's database holds exactly the rows a
// search of the text finds.
bool databaseFinds(const QString& user, const QString& text, qsizetype rows, const StandinWorld& world) {
    const LocalFileList database(TSLocalizedString("LDBFolder").replace("%@", user), world.path("scratch"),
                                 user);
    const std::atomic<bool> running{false};
    return DaemonRequestFile(TSLocalizedString("BGFilePath")).pendingUsers().isEmpty() &&
           database.search(text, running).size() == rows;
}

// The search lines the application left out, as its trace names them.
QString skippedLines() {
    QStringList skipped;
    for (const QString& line :
         tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath")).split('\n'))
        if (line.contains(QLatin1String("skipped")))
            skipped << line;
    return skipped.join('\n');
}

class SearchPanelOnX : public ApplicationOnXFixture {
protected:
    SearchPanelOnX()
        : ApplicationOnXFixture({.kind = RememberedAccount::Kind::Orka, .user = "bob"},
                                QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/search-panel-on-x") {}
};

TEST_F(SearchPanelOnX, SearchTickVersionsAndShareAsAUserDoes) {
    const QString report = world.stored("bob", "Docs/report.txt");
    writeText(report, "version three");
    writeText(report + "_TSVER007", "version one");
    writeText(report + "_TSVER042", "version two");
    for (int index = 0; index < kBulkFiles; ++index)
        writeText(world.stored("bob", QString::asprintf("Bulk/part%02d/f%05d.dat", index / 1000, index)),
                  "b");

    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const QString main = windowOnceShown("bob : Norvane for Linux");
    ASSERT_FALSE(main.isEmpty()) << applicationTrace().toStdString();
    ASSERT_TRUE(EventWait::until(
        [&] { return outlineRowOf(shots + "/remote-outline.txt", "Docs").has_value(); }, 60000))
        << applicationTrace().toStdString();

    // The panel opens from the keyboard with its field ready for the pattern.
    xdotool({"windowfocus", "--sync", main});
    xdotool({"key", "--clearmodifiers", "ctrl+f"});
    const QString panel = windowOnceShown("^Search$");
    ASSERT_FALSE(panel.isEmpty()) << applicationTrace().toStdString();
    xdotool({"windowfocus", "--sync", panel});
    xdotool({"type", "--delay", "50", "report"});
    xdotool({"key", "Return"});
    PanelText text;
    ASSERT_TRUE(EventWait::until(
        [&] {
            text = panelText(shots);
            return !text.searching && text.row("/Docs/report.txt").has_value();
        },
        60000))
        << applicationTrace().toStdString();
    EXPECT_EQ(text.rows.size(), 1) << "the kept versions are no rows of their own";
    EXPECT_EQ(text.count, "1 items found");
    EXPECT_TRUE(text.header.contains("File Version")) << text.header.join(", ").toStdString();

    click(panel, text.row("/Docs/report.txt")->box);
    ASSERT_TRUE(EventWait::until(
        [&] {
            text = panelText(shots);
            const std::optional<PanelText::Row> row = text.row("/Docs/report.txt");
            return row && row->state == Qt::Checked;
        },
        30000));
    // The later searches draw over the panel's shot; this one is kept for a person to look at.
    QFile::remove(shots + "/search-panel-ticked.png");
    ASSERT_TRUE(QFile::copy(shots + "/search-panel.png", shots + "/search-panel-ticked.png"));
    EXPECT_GT(QImage(shots + "/search-panel-ticked.png").width(), 100);

    // The row keeps three versions, so its menu offers the history, which the tool is asked for.
    const qsizetype runsBefore = world.toolRuns().size();
    click(panel, text.row("/Docs/report.txt")->box + QPoint(200, 0), QStringLiteral("3"));
    xdotool({"key", "Down", "Return"});
    ASSERT_TRUE(EventWait::until([&] { return QImage(shots + "/version-history.png").width() > 100; }, 60000))
        << applicationTrace().toStdString();
    ASSERT_TRUE(EventWait::until(
        [&] {
            const QList<QStringList> runs = world.toolRuns().mid(runsBefore);
            return std::any_of(runs.cbegin(), runs.cend(),
                               [](const QStringList& run) { return run.contains("--version-info"); });
        },
        60000));
    xdotool({"windowfocus", "--sync", windowOnceShown("^Version History$")});
    xdotool({"key", "Escape"});

    // Every file of the account: the window thread keeps answering while the rows come in.
    xdotool({"windowfocus", "--sync", panel});
    click(panel, text.field);
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "*"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(EventWait::until(
        [&] {
            text = panelText(shots);
            return !text.searching && text.found() >= kBulkFiles;
        },
        120000))
        << text.count.toStdString() << applicationTrace().toStdString();
    EXPECT_EQ(text.count, "20,001 items found") << skippedLines().toStdString();
    EXPECT_GT(text.stallWallMs, 0) << "the watchdog ticked during the search";
    EXPECT_LE(text.stallProcessorMs, 100) << "the window thread worked without answering events";
    EXPECT_LE(text.stallWallMs, 1000) << "the window thread waited without answering events";

    // The share sheet of a folder of the browser.
    xdotool({"key", "Escape"});
    ASSERT_TRUE(EventWait::until(
        [&] {
            return xdotool({"search", "--onlyvisible", "--name", "^Search$"}).isEmpty();
        },
        30000));
    xdotool({"windowfocus", "--sync", main});
    click(main, *outlineRowOf(shots + "/remote-outline.txt", "Docs"));
    const std::optional<QPoint> share = placeOf(shots + "/main-window.txt", "ShareButton");
    ASSERT_TRUE(share.has_value());
    click(main, *share);
    EXPECT_TRUE(EventWait::until([&] { return QImage(shots + "/share-sheet.png").width() > 100; }, 60000))
        << applicationTrace().toStdString();

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// A classic account whose storage goes by another name ("alice" stores as "alice_c"), with the
// daemon beside the application: the login's listing request is filed under the account's name,
// under which the daemon keeps the account's details and database, so the daemon lists the account
// into its database; the panel's searches are then answered from it, with no run of the tool.
class DatabaseSearchOnX : public ApplicationOnXFixture {
protected:
    DatabaseSearchOnX()
        : ApplicationOnXFixture({.user = "alice"},
                                QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/database-search") {}
};

TEST_F(DatabaseSearchOnX, TheDaemonListsTheAccountUnderItsNameAndThePanelSearchesIt) {
    writeText(world.stored("alice_c", "Documents/report.txt"), "report");
    writeText(world.stored("alice_c", "Documents/notes.txt"), "notes");
    DaemonRun daemon(world);
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const QString main = windowOnceShown("alice : Norvane for Linux");
    ASSERT_FALSE(main.isEmpty()) << applicationTrace().toStdString();

    const LocalFileList database(TSLocalizedString("LDBFolder").replace("%@", "alice"), world.path("scratch"),
                                 "alice");
    const std::atomic<bool> running{false};
    ASSERT_TRUE(EventWait::until(
        [&] {
            return DaemonRequestFile(TSLocalizedString("BGFilePath")).pendingUsers().isEmpty() &&
                   database.search("report", running).size() == 1;
        },
        180000))
        << "the daemon took the login's request and listed the account\n"
        << applicationTrace().toStdString();

    const qsizetype runsBefore = world.toolRuns().size();
    xdotool({"windowfocus", "--sync", main});
    xdotool({"key", "--clearmodifiers", "ctrl+f"});
    const QString panel = windowOnceShown("^Search$");
    ASSERT_FALSE(panel.isEmpty()) << applicationTrace().toStdString();
    xdotool({"windowfocus", "--sync", panel});
    xdotool({"type", "--delay", "50", "report"});
    xdotool({"key", "Return"});
    PanelText text;
    ASSERT_TRUE(EventWait::until(
        [&] {
            text = panelText(shots);
            return !text.searching && text.row("/Documents/report.txt").has_value();
        },
        60000))
        << applicationTrace().toStdString();
    EXPECT_EQ(text.rows.size(), 1);
    EXPECT_EQ(world.toolRuns().size(), runsBefore) << "the database answered, not the server";

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// The same account walked as a user walks it, under a window manager: a backup of a 10 MB folder
// from the toolbar, then the delete of the stored folder from the remote outline's menu. After
// the backup the panel's search, answered from the daemon's database, shows the file; after the
// delete the database holds none of it. The quota the main window shows moves by what each change
// did: the folder's whole 10 MB deleted leaves nothing used.
class AccountChangeWalkOnX : public ApplicationOnXFixture {
protected:
    explicit AccountChangeWalkOnX(RememberedAccount::Kind kind = RememberedAccount::Kind::Classic,
                                  const QString& user = QStringLiteral("alice"))
        : ApplicationOnXFixture(
              {.kind = kind, .user = user, .extra = {{"quotaBytes", kQuotaBytes}}, .computerFolderOff = true},
              QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/account-change-walk", {}, QSize(1440, 900), true),
          user(user), keepsDatabase(kind == RememberedAccount::Kind::Classic),
          quota(QDir::cleanPath(TSLocalizedString("UserDetailsPath").replace("%@", user))) {}

    void SetUp() override {
        ApplicationOnXFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ConfiguredPath::Fillers fillers;
        fillers.desktopUser = HostPaths::userName();
        fillers.home = HostPaths::homeFolder();
        fillers.account = user;
        const QString setFile = QDir::cleanPath(ConfiguredPath::resolve("BackupsetPath", fillers));
        ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(setFile).path()));
        ASSERT_TRUE(BackupSetFile(setFile).write({set}));
        writeText(set + "/big.bin", randomBytes(kFileBytes));
    }

    // The panel's search of the text, once its whole answer is shown; the panel is closed again.
    PanelText searchFor(const QString& main, const QString& text,
                        const std::function<bool(const PanelText&)>& whole) {
        return searchInPanel(main, shots, text, whole);
    }

    // The used space the main window shows, read from its listing once the window was drawn again
    // at another size (a drawing the test asks for, as a user's resize does).
    bool showsUsed(const QString& main, double megabytes) {
        const QString expected = "text:" + TSUtility::formatedFileSizeAsString(megabytes * 1048576.0);
        int width = 1200;
        return EventWait::until(
            [&] {
                xdotool({"windowsize", "--sync", main, QString::number(width ^= 2), "800"});
                return placeOf(shots + "/main-window.txt", expected).has_value();
            },
            60000);
    }

    // The backup, from the toolbar: the file reaches the account's storage whole, the daemon's
    // database of a classic account lists it, and the used quota is the 10 MB sent.
    void backUpFromToolbar(const QString& main, const std::function<QString()>& stored) {
        std::optional<QPoint> backup;
        ASSERT_TRUE(EventWait::until(
            [&] { return (backup = placeOf(shots + "/main-window.txt", "onBackup:")).has_value(); }, 60000));
        xdotool({"windowfocus", "--sync", main});
        click(main, *backup);
        ASSERT_TRUE(EventWait::until(
            [&] {
                return QFileInfo(stored()).size() == kFileBytes &&
                       (!keepsDatabase || databaseFinds(user, "big.bin", 1, world));
            },
            240000))
            << storedFiles().join('\n').toStdString() << applicationTrace().toStdString();
        ASSERT_TRUE(EventWait::until([&] { return std::abs(used() - 10) < 0.01; }, 60000)) << used();
        EXPECT_TRUE(showsUsed(main, used()))
            << shotLines(shots + "/main-window.txt").join('\n').toStdString();
    }

    // The delete of the account's top folder that holds the set, from the outline's menu, walked
    // down to the delete's rank among the menu's enabled items, and confirmed.
    void deleteTopFolder(const QString& main, const QString& top, int rank) {
        std::optional<QPoint> row;
        ASSERT_TRUE(EventWait::until(
            [&] { return (row = outlineRowOf(shots + "/remote-outline.txt", top)).has_value(); }, 60000));
        xdotool({"windowfocus", "--sync", main});
        chooseFromRowMenu(main, *row, rank);
        std::optional<QPoint> yes;
        ASSERT_TRUE(EventWait::until(
            [&] { return (yes = placeOf(shots + "/sheet Delete.txt", "Yes")).has_value(); }, 30000))
            << applicationTrace().toStdString();
        click(windowOnceShown("^Deleting$"), *yes);
    }

    // Every file the account's storage holds, with its size.
    QStringList storedFiles() const {
        QStringList files;
        QDirIterator each(world.storage(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (each.hasNext()) {
            const QString file = each.next();
            files << file + " " + QString::number(QFileInfo(file).size());
        }
        return files;
    }

    // The used space the application keeps for the account, in megabytes.
    double used() const { return QuotaFile(quota).read().used; }

    static constexpr qint64 kQuotaBytes = qint64(100) * 1048576;
    static constexpr qint64 kFileBytes = qint64(10) * 1048576;
    const QString user;
    // The application answers a classic account's searches from the daemon's database of it.
    const bool keepsDatabase;
    const QString set = HostPaths::homeFolder() + "/Walk set";
    const QString quota;
};

TEST_F(AccountChangeWalkOnX, ABackupAndAFolderDeleteAreSeenInTheDatabaseSearchAndTheUsedQuota) {
    DaemonRun daemon(world);
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const QString main = windowOnceShown("alice : Norvane for Linux");
    ASSERT_FALSE(main.isEmpty()) << applicationTrace().toStdString();

    // The file is stored under the storage's name, the database lists it under the account's.
    const QString stored = world.stored("alice_c", set.mid(1) + "/big.bin");
    ASSERT_NO_FATAL_FAILURE(backUpFromToolbar(main, [&] { return stored; }));
    const PanelText found =
        searchFor(main, "big.bin", [](const PanelText& text) { return !text.rows.isEmpty(); });
    ASSERT_EQ(found.rows.size(), 1) << found.count.toStdString() << applicationTrace().toStdString();
    EXPECT_EQ(found.rows.first().path, set + "/big.bin");

    // The classic menu's enabled items of a folder are the folder size, the refresh and the delete.
    ASSERT_NO_FATAL_FAILURE(deleteTopFolder(main, set.section('/', 1, 1), 3));
    ASSERT_TRUE(EventWait::until(
        [&] { return !QFileInfo::exists(stored) && databaseFinds(user, "big.bin", 0, world); }, 120000))
        << applicationTrace().toStdString();
    EXPECT_TRUE(EventWait::until([&] { return std::abs(used()) < 0.01; }, 60000))
        << "10 MB deleted of 10 MB used leaves none: " << used();
    EXPECT_TRUE(showsUsed(main, 0)) << shotLines(shots + "/main-window.txt").join('\n').toStdString();
    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// The same walk on an Orka account, whose deletes go to the account's trash, and on from there:
// the trash opened from the main window's Trash button lists the file, which is ticked and moved
// back to where it was, and the notice says so. The panel's search (which the account's tool
// answers) finds the backed-up file; the storage and the used quota the main window shows agree
// after each change: the file is there, in the trash, and there again, with 10 MB, nothing and
// 10 MB used.
class OrkaChangeWalkOnX : public AccountChangeWalkOnX {
protected:
    OrkaChangeWalkOnX() : AccountChangeWalkOnX(RememberedAccount::Kind::Orka, QStringLiteral("bob")) {}

    // The search panel's rows, from its shot once its search has ended.
    PanelText searched(const std::function<bool(const PanelText&)>& whole) const {
        PanelText shown;
        EventWait::until(
            [&] {
                shown = panelText(shots);
                return !shown.searching && whole(shown);
            },
            60000);
        return shown;
    }

    // The change's end notice on the main window says the text, as its shot lists it.
    bool noticeSaid(const QString& text) {
        return EventWait::until(
            [&] { return placeOf(shots + "/sheet Account Change Error.txt", "text:" + text).has_value(); },
            60000);
    }
};

TEST_F(OrkaChangeWalkOnX, ABackupADeleteToTheTrashAndAMoveBackAgreeEverywhere) {
    DaemonRun daemon(world);
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    const QString main = windowOnceShown("bob : Norvane for Linux");
    ASSERT_FALSE(main.isEmpty()) << applicationTrace().toStdString();
    // The account's backups go into this computer's folder, which the panel's rows leave out.
    const QString path = set + "/big.bin";
    const QString root = QDir::cleanPath(world.stored("bob", QString()));
    const auto storedSomewhere = [&] {
        QDirIterator each(root, QDir::Files, QDirIterator::Subdirectories);
        while (each.hasNext())
            if (const QString file = each.next(); file.endsWith(path))
                return file;
        return QString();
    };
    const auto rowOf = [&](const PanelText& text) {
        std::optional<PanelText::Row> found;
        for (const PanelText::Row& row : text.rows)
            if (row.path.endsWith(path))
                found = row;
        return found;
    };
    const auto oneRow = [&](const PanelText& text) { return text.rows.size() == 1; };
    const auto noRow = [&](const PanelText& text) { return text.rows.isEmpty(); };

    ASSERT_NO_FATAL_FAILURE(backUpFromToolbar(main, storedSomewhere));
    const QString stored = storedSomewhere();
    const QString computer = stored.mid(root.size() + 1).section('/', 0, 0);
    const QString trashed = world.storage() + "/trash/bob/" + stored.mid(root.size() + 1);
    PanelText found = searchFor(main, "big.bin", oneRow);
    ASSERT_EQ(found.rows.size(), 1) << found.count.toStdString() << applicationTrace().toStdString();
    EXPECT_TRUE(found.rows.first().path.endsWith(path)) << found.rows.first().path.toStdString();

    // The Orka menu's enabled items of a folder: folder size, rename, share, search, refresh,
    // delete, view trash.
    ASSERT_NO_FATAL_FAILURE(deleteTopFolder(main, computer, 6));
    ASSERT_TRUE(
        EventWait::until([&] { return !QFileInfo::exists(stored) && QFileInfo::exists(trashed); }, 120000))
        << applicationTrace().toStdString();
    EXPECT_TRUE(EventWait::until([&] { return std::abs(used()) < 0.01; }, 60000))
        << "the trash is no part of the used space: " << used();
    EXPECT_TRUE(showsUsed(main, used())) << shotLines(shots + "/main-window.txt").join('\n').toStdString();
    // A search outside the trash finds nothing of what the trash holds.
    found = searchFor(main, "big.bin", noRow);
    EXPECT_TRUE(found.rows.isEmpty()) << found.count.toStdString() << " "
                                      << (found.rows.isEmpty() ? "" : found.rows.first().path.toStdString())
                                      << applicationTrace().toStdString();

    // The trash, from the main window's button: the file's row ticked and moved back.
    std::optional<QPoint> trash;
    ASSERT_TRUE(EventWait::until(
        [&] { return (trash = placeOf(shots + "/main-window.txt", "TrashButton")).has_value(); }, 60000));
    xdotool({"windowfocus", "--sync", main});
    QFile::remove(shots + "/search-panel.txt");
    click(main, *trash);
    const QString panel = windowOnceShown("^Search$");
    ASSERT_FALSE(panel.isEmpty()) << applicationTrace().toStdString();
    PanelText inTrash = searched([&](const PanelText& text) { return rowOf(text).has_value(); });
    ASSERT_TRUE(rowOf(inTrash).has_value()) << shotLines(shots + "/search-panel.txt").join('\n').toStdString()
                                            << applicationTrace().toStdString();
    click(panel, rowOf(inTrash)->box);
    inTrash = searched([&](const PanelText& text) {
        const std::optional<PanelText::Row> row = rowOf(text);
        return row && row->state == Qt::Checked;
    });
    const std::optional<QPoint> moveBack =
        placeOf(shots + "/search-panel.txt", "button:Move to Original Location");
    ASSERT_TRUE(moveBack.has_value()) << shotLines(shots + "/search-panel.txt").join('\n').toStdString();
    click(panel, *moveBack);
    ASSERT_TRUE(noticeSaid("Selected file have been moved to original location."))
        << shotLines(shots + "/sheet Account Change Error.txt").join('\n').toStdString()
        << applicationTrace().toStdString();
    QFile::remove(shots + "/moved-back-notice.png");
    EXPECT_TRUE(QFile::copy(shots + "/sheet Account Change Error.png", shots + "/moved-back-notice.png"));
    ASSERT_TRUE(EventWait::until(
        [&] { return QFileInfo(stored).size() == kFileBytes && !QFileInfo::exists(trashed); }, 120000))
        << applicationTrace().toStdString();
    EXPECT_TRUE(EventWait::until([&] { return std::abs(used() - 10) < 0.01; }, 60000))
        << "the file moved back counts again: " << used();
    EXPECT_TRUE(showsUsed(main, used())) << shotLines(shots + "/main-window.txt").join('\n').toStdString();
    ASSERT_TRUE(closeNotice(shots, "Selected file have been moved to original location."));
    // Done with the panel, the account's tree shows the folder the file went back into, though the
    // delete had taken it from the tree.
    ASSERT_TRUE(clickPlaceOnceListed(panel, shots + "/search-panel.txt", "button:Done"))
        << shotLines(shots + "/search-panel.txt").join('\n').toStdString();
    EXPECT_TRUE(EventWait::until(
        [&] { return outlineRowOf(shots + "/remote-outline.txt", computer).has_value(); }, 60000))
        << shotLines(shots + "/remote-outline.txt").join('\n').toStdString()
        << applicationTrace().toStdString();
    QFile::remove(QString(NORVANE_SCREENSHOT_DIR) + "/app-remote-outline-after-move-back.png");
    QFile::copy(shots + "/remote-outline.png",
                QString(NORVANE_SCREENSHOT_DIR) + "/app-remote-outline-after-move-back.png");
    found = searchFor(main, "big.bin", oneRow);
    ASSERT_EQ(found.rows.size(), 1) << found.count.toStdString() << applicationTrace().toStdString();
    EXPECT_TRUE(found.rows.first().path.endsWith(path)) << found.rows.first().path.toStdString();
    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

} // namespace
