// The built application logged in to an Orka account of the stand-ins on an X display of the
// test's own: the remote outline's menu asks before a delete and opens the rename sheet with the
// item's name, and declining either changes nothing on the account; the busy sheets of a slow
// listing, of a slow delete, of a slow move back from the trash and of a slow emptying of the trash
// have a Cancel that stops our own tool at once. The sheets' shots stay under the build folder for
// a person to look at.

#include "AccountChangeSheets.h"
#include "ApplicationOnXFixture.h"
#include "DaemonWorld.h"
#include "EventWait.h"
#include "SearchPanelListing.h"
#include "ShotPlaces.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestChild.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>

namespace {

class AccountChangeSheetsOnX : public ApplicationOnXFixture {
protected:
    explicit AccountChangeSheetsOnX(bool windowManager = false)
        : ApplicationOnXFixture({.kind = RememberedAccount::Kind::Orka, .user = "bob"},
                                QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/account-change-sheets", {},
                                QSize(1440, 900), windowManager),
          windowManager(windowManager) {}

    void SetUp() override {
        ApplicationOnXFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        writeText(world.stored("bob", "Pictures/a.txt"), "a");
        writeText(world.stored("bob", "Documents/b.txt"), "b");
    }

    // The application started and its main window ready for the user: the account's folders
    // listed, the first login's notice closed where it may cover a click, the focus on the window and no
    // listing's tool left.
    void openMainWindow() {
        application.emplace(NORVANE_APP_PROGRAM, QStringList());
        ASSERT_TRUE(application->started());
        ASSERT_TRUE(
            waitFor([&] { return !(window = visibleWindow("bob : Norvane for Linux")).isEmpty(); }, 60))
            << trace().toStdString();
        std::optional<QPoint> row;
        ASSERT_TRUE(waitFor(
            [&] { return (row = outlineRowOf(shots + "/remote-outline.txt", "Pictures")).has_value(); }, 60))
            << trace().toStdString();
        pictures = *row;
        // Under a window manager the first login's notice may stack over what the test clicks.
        if (windowManager) {
            ASSERT_TRUE(closeFirstLoginNotice(shots));
        }
        xdotool({"windowfocus", "--sync", window});
        ASSERT_TRUE(EventWait::until([&] { return toolProcessesOf(world).isEmpty(); }, 60000));
    }

    // The application ended as the desktop's session ends it.
    void quitApplication() {
        ASSERT_EQ(::kill(application->pid(), SIGTERM), 0);
        EXPECT_TRUE(application->waitForEnd().has_value());
    }

    // The Pictures folder's menu item of that rank chosen.
    void choose(int rank) { chooseFromRowMenu(window, pictures, rank); }

    // The sheet's listing once it was saved: its texts, fields and buttons by name.
    QStringList shown(const QString& name) const {
        QStringList names;
        QFile file(shots + "/" + name + ".txt");
        if (file.open(QIODevice::ReadOnly))
            for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
                names << line.section('\t', 0, 0);
        return names;
    }

    // Some run of the account's tool carried the argument: the change it starts is under way.
    bool toolRanWith(const QString& argument) const {
        const QList<QStringList> runs = world.toolRuns();
        return std::any_of(runs.cbegin(), runs.cend(),
                           [&](const QStringList& arguments) { return arguments.contains(argument); });
    }

    // The search panel's row whose path ends with the name, as the panel's shot lists it once its
    // search has ended.
    std::optional<PanelText::Row> panelRow(const QString& name) const {
        const PanelText text = panelText(shots);
        return text.searching ? std::nullopt : text.rowNamed(name);
    }

    // The panel's row ticked with a click on its box: true once the panel shows it ticked.
    bool tickPanelRow(const QString& name) {
        const std::optional<PanelText::Row> row = panelRow(name);
        if (!row)
            return false;
        clickAt(visibleWindow("^Search$"), row->box);
        return waitFor(
            [&] {
                const std::optional<PanelText::Row> now = panelRow(name);
                return now && now->state == Qt::Checked;
            },
            30);
    }

    QString trashed(const QString& path) const { return world.storage() + "/trash/bob/" + path; }

    // The account answers its tool's listings or changes the items only after the delays.
    void slowAccount(int answerDelayMs, int deleteDelayMs) {
        QVariantMap account = world.orkaAccount("pw");
        account.insert("answerDelayMs", answerDelayMs);
        account.insert("deleteDelayMs", deleteDelayMs);
        world.putAccount("bob", account);
    }

    QString trace() const {
        return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"))
            .right(3000);
    }

    // The text of this computer's session logs.
    QString sessionLogs() const {
        const QString folder = TSLocalizedString("SessionLogsFolderPath");
        QString text;
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            text += tessaryExtension::loadStringFromFile(folder + "/" + name);
        return text;
    }

    // The account's records of the operation that say it failed.
    QStringList failureRecordsOf(const QString& operation) const {
        QStringList found;
        QDirIterator records(world.stored("bob", "backup_restore_logs_do_not_delete"), {"*.xml"}, QDir::Files,
                             QDirIterator::Subdirectories);
        while (records.hasNext()) {
            const QString record = tessaryExtension::loadStringFromFile(records.next());
            if (record.contains("<optype>" + operation + "</optype>") &&
                record.contains("<status>Failure</status>"))
                found << record;
        }
        return found;
    }

    const bool windowManager;
    std::optional<TestChild> application;
    QString window;
    QPoint pictures;
};

TEST_F(AccountChangeSheetsOnX, TheDeleteConfirmationAndTheRenameSheetShowTheirTexts) {
    ASSERT_NO_FATAL_FAILURE(openMainWindow());

    // The Orka menu's enabled items of a folder: folder size, rename, share, search, refresh,
    // delete, view trash.
    choose(6);
    const QString question = "text:Selected file/folder will be deleted permanently from your account. Would "
                             "you like to continue?";
    ASSERT_TRUE(waitFor([&] { return shown("sheet Delete").contains(question); }, 30))
        << shown("sheet Delete").join('\n').toStdString() << trace().toStdString();
    EXPECT_TRUE(shown("sheet Delete").contains("Yes"));
    EXPECT_GT(QImage(shots + "/sheet Delete.png").width(), 100);
    const std::optional<QPoint> no = placeOf(shots + "/sheet Delete.txt", "No");
    ASSERT_TRUE(no.has_value());
    const QString sheet = xdotool({"search", "--onlyvisible", "--name", "Deleting"}).section('\n', 0, 0);
    ASSERT_FALSE(sheet.isEmpty());
    xdotool(
        {"mousemove", "--window", sheet, QString::number(no->x()), QString::number(no->y()), "click", "1"});
    ASSERT_TRUE(waitFor(
        [&] {
            return xdotool({"search", "--onlyvisible", "--name", "Deleting"}).isEmpty();
        },
        30));
    EXPECT_TRUE(QFileInfo::exists(world.stored("bob", "Pictures/a.txt"))) << "declined: nothing is deleted";

    choose(2);
    ASSERT_TRUE(waitFor([&] { return shown("rename-sheet").contains("field:Pictures"); }, 30))
        << shown("rename-sheet").join('\n').toStdString() << trace().toStdString();
    EXPECT_TRUE(shown("rename-sheet").contains("text:Enter a new name:"));
    EXPECT_TRUE(shown("rename-sheet").contains("Rename"));
    EXPECT_GT(QImage(shots + "/rename-sheet.png").width(), 100);
    const std::optional<QPoint> cancel = placeOf(shots + "/rename-sheet.txt", "Cancel");
    ASSERT_TRUE(cancel.has_value());
    const QString renameSheet =
        xdotool({"search", "--onlyvisible", "--name", "^Rename$"}).section('\n', 0, 0);
    ASSERT_FALSE(renameSheet.isEmpty());
    xdotool({"mousemove", "--window", renameSheet, QString::number(cancel->x()), QString::number(cancel->y()),
             "click", "1"});
    ASSERT_TRUE(waitFor(
        [&] {
            return xdotool({"search", "--onlyvisible", "--name", "^Rename$"}).isEmpty();
        },
        30));
    EXPECT_TRUE(QFileInfo::exists(world.stored("bob", "Pictures/a.txt"))) << "cancelled: nothing is renamed";
    const QList<QStringList> runs = world.toolRuns();
    EXPECT_TRUE(std::none_of(runs.cbegin(), runs.cend(),
                             [](const QStringList& arguments) { return arguments.contains("--rename"); }));

    quitApplication();
}

// A slow listing and a slow delete: Cancel on their busy sheets takes the sheet away at once,
// stops the tool the application ran and leaves the account as it was; the delete's end says that
// nothing was deleted.
TEST_F(AccountChangeSheetsOnX, CancelOnTheBusySheetsStopsTheListingAndTheDelete) {
    ASSERT_NO_FATAL_FAILURE(openMainWindow());

    slowAccount(600000, 0);
    // The menu's refresh of the folder lists it again.
    choose(5);
    ASSERT_TRUE(cancelBusySheet(shots, "Loading files...", {}))
        << shotLines(shots + "/busy-sheet.txt").join('\n').toStdString() << trace().toStdString();
    EXPECT_GT(QImage(shots + "/busy-sheet.png").width(), 50);
    EXPECT_TRUE(EventWait::until([&] { return toolProcessesOf(world).isEmpty(); }, 10000))
        << "the listing's tool was stopped";

    slowAccount(0, 600000);
    choose(6);
    ASSERT_TRUE(waitFor([&] { return shown("sheet Delete").contains("Yes"); }, 30)) << trace().toStdString();
    const std::optional<QPoint> yes = placeOf(shots + "/sheet Delete.txt", "Yes");
    ASSERT_TRUE(yes.has_value());
    const QString question = awaitVisibleWindow("^Deleting$", 30);
    ASSERT_FALSE(question.isEmpty());
    clickAt(question, *yes);
    ASSERT_TRUE(cancelBusySheet(shots, "Deleting...", "/Pictures"))
        << shotLines(shots + "/busy-sheet.txt").join('\n').toStdString() << trace().toStdString();
    EXPECT_TRUE(EventWait::until([&] { return toolProcessesOf(world).isEmpty(); }, 10000))
        << "the delete's tool was stopped";
    EXPECT_TRUE(QFileInfo::exists(world.stored("bob", "Pictures/a.txt")));
    // The notice's two lines, drawn as one in the shot's listing.
    ASSERT_TRUE(waitFor(
        [&] {
            return shown("sheet Account Change Error")
                .contains("text:Delete operation canceled. Number of files deleted: 0");
        },
        30))
        << shown("sheet Account Change Error").join('\n').toStdString() << trace().toStdString();

    quitApplication();
}

// With a window manager, which stacks the windows as a desktop does: a busy sheet shown again comes
// up over the search panel that started its change, where the user finds its Cancel. (On a bare
// display a window mapped again keeps its old place in the stack, under the panel made after it.)
class TrashSheetsOnX : public AccountChangeSheetsOnX {
protected:
    TrashSheetsOnX() : AccountChangeSheetsOnX(true) {}
};

// The trash view opened from the outline's menu, an item moved back and then the trash emptied,
// each held up by a slow account: Cancel on the busy sheet takes it away, stops the tool the
// application ran, leaves the trash as it was, and the notice says that nothing was done.
TEST_F(TrashSheetsOnX, CancelOnTheBusySheetsStopsTheMoveBackAndTheEmptyTrash) {
    writeText(trashed("Pictures/Old/one.txt"), "1");
    writeText(trashed("Pictures/Old/two.txt"), "2");
    ASSERT_NO_FATAL_FAILURE(openMainWindow());
    slowAccount(0, 600000);

    // The menu's last item, the trash view, lists the folder's part of the trash in the search
    // panel.
    choose(7);
    ASSERT_TRUE(waitFor([&] { return panelRow("one.txt") && panelRow("two.txt"); }, 60))
        << shotLines(shots + "/search-panel.txt").join('\n').toStdString() << trace().toStdString();
    ASSERT_TRUE(tickPanelRow("one.txt"));
    ASSERT_TRUE(pressPanelButton(shots, "Move to Original Location"));
    ASSERT_TRUE(EventWait::until([&] { return toolRanWith("--moveto-original"); }, 60000))
        << trace().toStdString();
    ASSERT_TRUE(cancelBusySheet(shots, "Moving file(s) to original location", "/Pictures/Old/one.txt"))
        << shotLines(shots + "/busy-sheet.txt").join('\n').toStdString() << trace().toStdString();
    QFile::remove(shots + "/busy-sheet-move-back.png");
    EXPECT_TRUE(QFile::copy(shots + "/busy-sheet.png", shots + "/busy-sheet-move-back.png"));
    EXPECT_TRUE(EventWait::until([&] { return toolProcessesOf(world).isEmpty(); }, 10000))
        << "the move back's tool was stopped";
    EXPECT_TRUE(QFileInfo::exists(trashed("Pictures/Old/one.txt")));
    EXPECT_FALSE(QFileInfo::exists(world.stored("bob", "Pictures/Old/one.txt")));
    // The notice's two lines, drawn as one in the shot's listing.
    ASSERT_TRUE(closeNotice(
        shots, "'Move to original' operation canceled. Number of files moved to original location: 0"))
        << shown("sheet Account Change Error").join('\n').toStdString() << trace().toStdString();

    // Emptying the trash asks first; its Yes is the button's letter.
    ASSERT_TRUE(waitFor([&] { return !visibleWindow("^Search$").isEmpty(); }, 30));
    ASSERT_TRUE(pressPanelButton(shots, "Empty Trash"));
    QString question;
    ASSERT_TRUE(waitFor([&] { return !(question = visibleWindow("^Norvane for Linux$")).isEmpty(); }, 30));
    xdotool({"windowfocus", "--sync", question});
    xdotool({"key", "--clearmodifiers", "alt+y"});
    ASSERT_TRUE(EventWait::until([&] { return toolRanWith("--deletefrom-trash"); }, 60000))
        << trace().toStdString();
    ASSERT_TRUE(cancelBusySheet(shots, "Deleting...", "/Pictures/Old/"))
        << shotLines(shots + "/busy-sheet.txt").join('\n').toStdString() << trace().toStdString();
    EXPECT_TRUE(EventWait::until([&] { return toolProcessesOf(world).isEmpty(); }, 10000))
        << "the empty trash's tool was stopped";
    EXPECT_TRUE(QFileInfo::exists(trashed("Pictures/Old/one.txt")));
    EXPECT_TRUE(QFileInfo::exists(trashed("Pictures/Old/two.txt")));
    ASSERT_TRUE(closeNotice(shots, "'Empty Trash' operation canceled. Number of files deleted: 0"))
        << shown("sheet Account Change Error").join('\n').toStdString() << trace().toStdString();

    quitApplication();
}

// Pages in place of the account's answers, as a proxy between this computer and the service gives
// them: a move back answered by an HTML error page and a delete answered with another item's
// name. Each is told to the user as the failure it is, never as a success; the account, the trash
// and the file-list database keep every item; the session log and the account's record of each
// say that it failed.
TEST_F(TrashSheetsOnX, RepliesThatAreNoAnswerChangeNothingAndAreToldAsFailures) {
    writeText(trashed("Pictures/Old/one.txt"), "1");
    ASSERT_NO_FATAL_FAILURE(openMainWindow());
    QVariantMap account = world.orkaAccount("pw");
    account.insert("changeReply", "<html><head><title>502 Bad Gateway</title></head>\n"
                                  "<body><h1>Bad Gateway</h1><p>/Pictures/Old/one.txt</p></body></html>");
    world.putAccount("bob", account);

    choose(7);
    ASSERT_TRUE(waitFor([&] { return panelRow("one.txt").has_value(); }, 60))
        << shotLines(shots + "/search-panel.txt").join('\n').toStdString() << trace().toStdString();
    ASSERT_TRUE(tickPanelRow("one.txt"));
    ASSERT_TRUE(pressPanelButton(shots, "Move to Original Location"));
    ASSERT_TRUE(closeNotice(shots, "Unable to move the selected file(s)."))
        << shown("sheet Account Change Error").join('\n').toStdString() << trace().toStdString();
    EXPECT_TRUE(QFileInfo::exists(trashed("Pictures/Old/one.txt")));
    EXPECT_FALSE(QFileInfo::exists(world.stored("bob", "Pictures/Old/one.txt")));
    EXPECT_TRUE(waitFor(
        [&] {
            return sessionLogs().contains("Error occurred while moving the file(s) to original location.");
        },
        60))
        << sessionLogs().right(2000).toStdString();
    EXPECT_TRUE(waitFor([&] { return !failureRecordsOf("Move to Original").isEmpty(); }, 60));

    // The delete of the folder from the outline's menu, answered with another folder's item.
    account.insert("changeReply", "<item op=\"deleted\" fname=\"/Documents/b.txt\"/>\n"
                                  "<summary op=\"completed\" tot_items_deleted=\"1\"/>");
    world.putAccount("bob", account);
    if (!visibleWindow("^Search$").isEmpty()) {
        xdotool({"windowfocus", "--sync", visibleWindow("^Search$")});
        xdotool({"key", "Escape"});
        ASSERT_TRUE(waitFor([&] { return visibleWindow("^Search$").isEmpty(); }, 30));
    }
    xdotool({"windowfocus", "--sync", window});
    QFile::remove(shots + "/sheet Delete.txt");
    choose(6);
    ASSERT_TRUE(waitFor([&] { return shown("sheet Delete").contains("Yes"); }, 30)) << trace().toStdString();
    const std::optional<QPoint> yes = placeOf(shots + "/sheet Delete.txt", "Yes");
    ASSERT_TRUE(yes.has_value());
    clickAt(awaitVisibleWindow("^Deleting$", 30), *yes);
    ASSERT_TRUE(closeNotice(shots, "Unable to delete the selected file(s)/folder(s)."))
        << shown("sheet Account Change Error").join('\n').toStdString() << trace().toStdString();
    EXPECT_TRUE(QFileInfo::exists(world.stored("bob", "Pictures/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(world.stored("bob", "Documents/b.txt")));
    EXPECT_TRUE(
        waitFor([&] { return sessionLogs().contains("Error occurred while deleting the files."); }, 60))
        << sessionLogs().right(2000).toStdString();
    EXPECT_TRUE(waitFor([&] { return !failureRecordsOf("Delete").isEmpty(); }, 60));
    EXPECT_TRUE(QDir(TSLocalizedString("LDBFolder").replace("%@", "bob")).entryList({"*.tst"}).isEmpty())
        << "no row leaves the file-list database";

    quitApplication();
}

// The search panel's delete of ticked rows, with a window manager as a desktop has: after the
// panel's question, a list on the main window names every item that goes; its Cancel deletes
// nothing, and its OK moves exactly the listed items to the trash.
class SearchDeleteSheetsOnX : public AccountChangeSheetsOnX {
protected:
    SearchDeleteSheetsOnX() : AccountChangeSheetsOnX(true) {}
};

TEST_F(SearchDeleteSheetsOnX, TheListNamesTheTickedItemsAndOnlyItsOKDeletesThem) {
    writeText(world.stored("bob", "Documents/kept.txt"), "k");
    ASSERT_NO_FATAL_FAILURE(openMainWindow());

    // Every item of the account, searched from the keyboard; two files ticked.
    xdotool({"key", "--clearmodifiers", "ctrl+f"});
    QString panel;
    ASSERT_TRUE(waitFor([&] { return !(panel = visibleWindow("^Search$")).isEmpty(); }, 30));
    xdotool({"windowfocus", "--sync", panel});
    xdotool({"type", "--delay", "50", "*"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return panelRow("a.txt") && panelRow("b.txt") && panelRow("kept.txt"); }, 60))
        << shotLines(shots + "/search-panel.txt").join('\n').toStdString() << trace().toStdString();
    for (const QString name : {"a.txt", "b.txt"})
        ASSERT_TRUE(tickPanelRow(name)) << name.toStdString();

    // The list names both, as the user knows them; its Cancel leaves the account as it was.
    ASSERT_TRUE(askToDeleteTicked(shots))
        << shown("sheet Delete List").join('\n').toStdString() << trace().toStdString();
    const QString listed = shown("sheet Delete List").filter("text:").join('\n');
    EXPECT_TRUE(listed.contains("/Pictures/a.txt") && listed.contains("/Documents/b.txt"))
        << listed.toStdString();
    EXPECT_FALSE(listed.contains("kept.txt")) << listed.toStdString();
    EXPECT_GT(QImage(shots + "/sheet Delete List.png").width(), 100);
    ASSERT_TRUE(pressDeleteListButton(shots, "Cancel"));
    EXPECT_FALSE(toolRanWith("--delete-items")) << "nothing was sent to the account";
    EXPECT_TRUE(QFileInfo::exists(world.stored("bob", "Pictures/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(world.stored("bob", "Documents/b.txt")));

    // Asked again, its OK moves exactly the two to the trash.
    ASSERT_TRUE(askToDeleteTicked(shots)) << trace().toStdString();
    ASSERT_TRUE(pressDeleteListButton(shots, "OK"));
    ASSERT_TRUE(EventWait::until(
        [&] {
            return QFileInfo::exists(trashed("Pictures/a.txt")) &&
                   QFileInfo::exists(trashed("Documents/b.txt"));
        },
        60000))
        << trace().toStdString();
    EXPECT_FALSE(QFileInfo::exists(world.stored("bob", "Pictures/a.txt")));
    EXPECT_FALSE(QFileInfo::exists(world.stored("bob", "Documents/b.txt")));
    EXPECT_TRUE(QFileInfo::exists(world.stored("bob", "Documents/kept.txt")));

    quitApplication();
}

} // namespace
