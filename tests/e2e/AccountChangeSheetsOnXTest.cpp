// The built application logged in to an Orka account of the stand-ins on an X display of the
// test's own: the remote outline's menu asks before a delete and opens the rename sheet with the
// item's name, and declining either changes nothing on the account; the busy sheets of a slow
// listing, of a slow delete, of a slow move back from the trash and of a slow emptying of the trash
// have a Cancel that stops our own tool at once. The sheets' shots stay under the build folder for
// a person to look at.

#include "ApplicationOnXFixture.h"
#include "DaemonWorld.h"
#include "EventWait.h"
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
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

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
                                QSize(1440, 900), windowManager) {}

    void SetUp() override {
        ApplicationOnXFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        writeText(world.stored("bob", "Pictures/a.txt"), "a");
        writeText(world.stored("bob", "Documents/b.txt"), "b");
    }

    // The outline's menu on the row, walked down to the enabled item of that rank and chosen.
    void choose(const QString& window, const QPoint& row, int rank) {
        const QStringList at{"mousemove", "--window", window, QString::number(row.x()),
                             QString::number(row.y())};
        xdotool(at + QStringList{"click", "1"});
        xdotool(at + QStringList{"click", "3", "sleep", "0.5"});
        QStringList keys{"key", "--delay", "100"};
        for (int step = 0; step < rank; ++step)
            keys << "Down";
        xdotool(keys << "Return");
    }

    // The sheet's listing once it was saved: its texts, fields and buttons by name.
    QStringList shown(const QString& name) const {
        QStringList names;
        QFile file(shots + "/" + name + ".txt");
        if (file.open(QIODevice::ReadOnly))
            for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
                names << line.section('\t', 0, 0);
        return names;
    }

    // The busy sheet with the title up and naming the item (if one), its Cancel pressed: true once
    // the sheet has gone. The title is matched whole and as it is written: xdotool takes a name for
    // a pattern, in which the brackets of "file(s)" would match no bracket. The shot must name the
    // item too: a sheet of the same title shown before (emptying the trash lists it first) is laid
    // out for its one line, with its Cancel higher up.
    bool cancelBusySheet(const QString& title, const QString& item) {
        const QString name = "^" + QRegularExpression::escape(title) + "$";
        QString sheet;
        if (!waitFor([&] { return !(sheet = visibleWindow(name)).isEmpty(); }, 60) ||
            !waitFor(
                [&] {
                    const QString shot = shotLines(shots + "/busy-sheet.txt").join('\n');
                    return shot.contains(title) && shot.contains(item);
                },
                30))
            return false;
        const std::optional<QPoint> cancel = placeOf(shots + "/busy-sheet.txt", "Cancel");
        if (!cancel)
            return false;
        clickAt(sheet, *cancel);
        return waitFor([&] { return visibleWindow(name).isEmpty(); }, 10);
    }

    // Some run of the account's tool carried the argument: the change it starts is under way.
    bool toolRanWith(const QString& argument) const {
        const QList<QStringList> runs = world.toolRuns();
        return std::any_of(runs.cbegin(), runs.cend(),
                           [&](const QStringList& arguments) { return arguments.contains(argument); });
    }

    // The search panel's row whose path ends with the name, as the panel's shot lists it once its
    // search has ended: its check state and the centre of its box.
    std::optional<OutlineRow> panelRow(const QString& name) const {
        const QStringList lines = shotLines(shots + "/search-panel.txt");
        if (!lines.contains("searching\t0"))
            return std::nullopt;
        for (const QString& line : lines) {
            const QStringList fields = line.split('\t');
            if (fields.size() == 4 && fields.at(3).endsWith("/" + name))
                return OutlineRow{
                    fields.at(0).toInt(), QPoint(fields.at(1).toInt(), fields.at(2).toInt()), {}};
        }
        return std::nullopt;
    }

    // A button of the search panel pressed as its shot places it.
    bool pressPanelButton(const QString& title) {
        const std::optional<QPoint> button = placeOf(shots + "/search-panel.txt", "button:" + title);
        const QString panel = visibleWindow("^Search$");
        if (!button || panel.isEmpty())
            return false;
        clickAt(panel, *button);
        return true;
    }

    // The notice of the change's end, with the text, closed with its OK.
    bool noticeSaid(const QString& text) {
        const QString shot = shots + "/sheet Account Change Error.txt";
        if (!waitFor([&] { return shown("sheet Account Change Error").contains("text:" + text); }, 30))
            return false;
        const std::optional<QPoint> ok = placeOf(shot, "OK");
        const QString notice = visibleWindow("^Norvane for Linux$");
        if (!ok || notice.isEmpty())
            return false;
        clickAt(notice, *ok);
        return waitFor([&] { return visibleWindow("^Norvane for Linux$").isEmpty(); }, 30);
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
};

TEST_F(AccountChangeSheetsOnX, TheDeleteConfirmationAndTheRenameSheetShowTheirTexts) {
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    QString window;
    ASSERT_TRUE(waitFor(
        [&] {
            return !(window = xdotool({"search", "--onlyvisible", "--name", "bob : Norvane for Linux"}))
                        .isEmpty();
        },
        60))
        << trace().toStdString();
    window = window.section('\n', 0, 0);
    std::optional<QPoint> pictures;
    ASSERT_TRUE(waitFor(
        [&] { return (pictures = outlineRowOf(shots + "/remote-outline.txt", "Pictures")).has_value(); }, 60))
        << trace().toStdString();
    xdotool({"windowfocus", "--sync", window});

    // The Orka menu's enabled items of a folder: folder size, rename, share, search, refresh,
    // delete, view trash.
    choose(window, *pictures, 6);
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

    choose(window, *pictures, 2);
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

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// A slow listing and a slow delete: Cancel on their busy sheets takes the sheet away at once,
// stops the tool the application ran and leaves the account as it was; the delete's end says that
// nothing was deleted.
TEST_F(AccountChangeSheetsOnX, CancelOnTheBusySheetsStopsTheListingAndTheDelete) {
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    QString window;
    ASSERT_TRUE(waitFor([&] { return !(window = visibleWindow("bob : Norvane for Linux")).isEmpty(); }, 60))
        << trace().toStdString();
    std::optional<QPoint> pictures;
    ASSERT_TRUE(waitFor(
        [&] { return (pictures = outlineRowOf(shots + "/remote-outline.txt", "Pictures")).has_value(); }, 60))
        << trace().toStdString();
    xdotool({"windowfocus", "--sync", window});
    ASSERT_TRUE(EventWait::until([&] { return toolProcessesOf(world).isEmpty(); }, 60000));

    slowAccount(600000, 0);
    // The menu's refresh of the folder lists it again.
    choose(window, *pictures, 5);
    ASSERT_TRUE(cancelBusySheet("Loading files...", {}))
        << shotLines(shots + "/busy-sheet.txt").join('\n').toStdString() << trace().toStdString();
    EXPECT_GT(QImage(shots + "/busy-sheet.png").width(), 50);
    EXPECT_TRUE(EventWait::until([&] { return toolProcessesOf(world).isEmpty(); }, 10000))
        << "the listing's tool was stopped";

    slowAccount(0, 600000);
    choose(window, *pictures, 6);
    ASSERT_TRUE(waitFor([&] { return shown("sheet Delete").contains("Yes"); }, 30)) << trace().toStdString();
    const std::optional<QPoint> yes = placeOf(shots + "/sheet Delete.txt", "Yes");
    ASSERT_TRUE(yes.has_value());
    const QString question = visibleWindow("^Deleting$");
    ASSERT_FALSE(question.isEmpty());
    clickAt(question, *yes);
    ASSERT_TRUE(cancelBusySheet("Deleting...", "/Pictures"))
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

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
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
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    QString window;
    ASSERT_TRUE(waitFor([&] { return !(window = visibleWindow("bob : Norvane for Linux")).isEmpty(); }, 60))
        << trace().toStdString();
    std::optional<QPoint> pictures;
    ASSERT_TRUE(waitFor(
        [&] { return (pictures = outlineRowOf(shots + "/remote-outline.txt", "Pictures")).has_value(); }, 60))
        << trace().toStdString();
    ASSERT_TRUE(closeFirstLoginNotice(shots));
    xdotool({"windowfocus", "--sync", window});
    ASSERT_TRUE(EventWait::until([&] { return toolProcessesOf(world).isEmpty(); }, 60000));
    slowAccount(0, 600000);

    // The menu's last item, the trash view, lists the folder's part of the trash in the search
    // panel.
    choose(window, *pictures, 7);
    std::optional<OutlineRow> one;
    ASSERT_TRUE(waitFor([&] { return (one = panelRow("one.txt")) && panelRow("two.txt"); }, 60))
        << shotLines(shots + "/search-panel.txt").join('\n').toStdString() << trace().toStdString();
    clickAt(visibleWindow("^Search$"), one->box);
    ASSERT_TRUE(waitFor(
        [&] {
            const std::optional<OutlineRow> row = panelRow("one.txt");
            return row && row->checkState == Qt::Checked;
        },
        30));
    ASSERT_TRUE(pressPanelButton("Move to Original Location"));
    ASSERT_TRUE(EventWait::until([&] { return toolRanWith("--moveto-original"); }, 60000))
        << trace().toStdString();
    ASSERT_TRUE(cancelBusySheet("Moving file(s) to original location", "/Pictures/Old/one.txt"))
        << shotLines(shots + "/busy-sheet.txt").join('\n').toStdString() << trace().toStdString();
    QFile::remove(shots + "/busy-sheet-move-back.png");
    EXPECT_TRUE(QFile::copy(shots + "/busy-sheet.png", shots + "/busy-sheet-move-back.png"));
    EXPECT_TRUE(EventWait::until([&] { return toolProcessesOf(world).isEmpty(); }, 10000))
        << "the move back's tool was stopped";
    EXPECT_TRUE(QFileInfo::exists(trashed("Pictures/Old/one.txt")));
    EXPECT_FALSE(QFileInfo::exists(world.stored("bob", "Pictures/Old/one.txt")));
    // The notice's two lines, drawn as one in the shot's listing.
    ASSERT_TRUE(
        noticeSaid("'Move to original' operation canceled. Number of files moved to original location: 0"))
        << shown("sheet Account Change Error").join('\n').toStdString() << trace().toStdString();

    // Emptying the trash asks first; its Yes is the button's letter.
    ASSERT_TRUE(waitFor([&] { return !visibleWindow("^Search$").isEmpty(); }, 30));
    ASSERT_TRUE(pressPanelButton("Empty Trash"));
    QString question;
    ASSERT_TRUE(waitFor([&] { return !(question = visibleWindow("^Norvane for Linux$")).isEmpty(); }, 30));
    xdotool({"windowfocus", "--sync", question});
    xdotool({"key", "--clearmodifiers", "alt+y"});
    ASSERT_TRUE(EventWait::until([&] { return toolRanWith("--deletefrom-trash"); }, 60000))
        << trace().toStdString();
    ASSERT_TRUE(cancelBusySheet("Deleting...", "/Pictures/Old/"))
        << shotLines(shots + "/busy-sheet.txt").join('\n').toStdString() << trace().toStdString();
    EXPECT_TRUE(EventWait::until([&] { return toolProcessesOf(world).isEmpty(); }, 10000))
        << "the empty trash's tool was stopped";
    EXPECT_TRUE(QFileInfo::exists(trashed("Pictures/Old/one.txt")));
    EXPECT_TRUE(QFileInfo::exists(trashed("Pictures/Old/two.txt")));
    ASSERT_TRUE(noticeSaid("'Empty Trash' operation canceled. Number of files deleted: 0"))
        << shown("sheet Account Change Error").join('\n').toStdString() << trace().toStdString();

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// Pages in place of the account's answers, as a proxy between this computer and the service gives
// them: a move back answered by an HTML error page and a delete answered with another item's
// name. Each is told to the user as the failure it is, never as a success; the account, the trash
// and the file-list database keep every item; the session log and the account's record of each
// say that it failed.
TEST_F(TrashSheetsOnX, RepliesThatAreNoAnswerChangeNothingAndAreToldAsFailures) {
    writeText(trashed("Pictures/Old/one.txt"), "1");
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    QString window;
    ASSERT_TRUE(waitFor([&] { return !(window = visibleWindow("bob : Norvane for Linux")).isEmpty(); }, 60))
        << trace().toStdString();
    std::optional<QPoint> pictures;
    ASSERT_TRUE(waitFor(
        [&] { return (pictures = outlineRowOf(shots + "/remote-outline.txt", "Pictures")).has_value(); }, 60))
        << trace().toStdString();
    ASSERT_TRUE(closeFirstLoginNotice(shots));
    xdotool({"windowfocus", "--sync", window});
    ASSERT_TRUE(EventWait::until([&] { return toolProcessesOf(world).isEmpty(); }, 60000));
    QVariantMap account = world.orkaAccount("pw");
    account.insert("changeReply", "<html><head><title>502 Bad Gateway</title></head>\n"
                                  "<body><h1>Bad Gateway</h1><p>/Pictures/Old/one.txt</p></body></html>");
    world.putAccount("bob", account);

    choose(window, *pictures, 7);
    std::optional<OutlineRow> one;
    ASSERT_TRUE(waitFor([&] { return (one = panelRow("one.txt")).has_value(); }, 60))
        << shotLines(shots + "/search-panel.txt").join('\n').toStdString() << trace().toStdString();
    clickAt(visibleWindow("^Search$"), one->box);
    ASSERT_TRUE(waitFor(
        [&] {
            const std::optional<OutlineRow> row = panelRow("one.txt");
            return row && row->checkState == Qt::Checked;
        },
        30));
    ASSERT_TRUE(pressPanelButton("Move to Original Location"));
    ASSERT_TRUE(noticeSaid("Unable to move the selected file(s)."))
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
    choose(window, *pictures, 6);
    ASSERT_TRUE(waitFor([&] { return shown("sheet Delete").contains("Yes"); }, 30)) << trace().toStdString();
    const std::optional<QPoint> yes = placeOf(shots + "/sheet Delete.txt", "Yes");
    ASSERT_TRUE(yes.has_value());
    clickAt(visibleWindow("^Deleting$"), *yes);
    ASSERT_TRUE(noticeSaid("Unable to delete the selected file(s)/folder(s)."))
        << shown("sheet Account Change Error").join('\n').toStdString() << trace().toStdString();
    EXPECT_TRUE(QFileInfo::exists(world.stored("bob", "Pictures/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(world.stored("bob", "Documents/b.txt")));
    EXPECT_TRUE(
        waitFor([&] { return sessionLogs().contains("Error occurred while deleting the files."); }, 60))
        << sessionLogs().right(2000).toStdString();
    EXPECT_TRUE(waitFor([&] { return !failureRecordsOf("Delete").isEmpty(); }, 60));
    EXPECT_TRUE(QDir(TSLocalizedString("LDBFolder").replace("%@", "bob")).entryList({"*.tst"}).isEmpty())
        << "no row leaves the file-list database";

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// The search panel's delete of ticked rows, with a window manager as a desktop has: after the
// panel's question, a list on the main window names every item that goes; its Cancel deletes
// nothing, and its OK moves exactly the listed items to the trash.
class SearchDeleteSheetsOnX : public AccountChangeSheetsOnX {
protected:
    SearchDeleteSheetsOnX() : AccountChangeSheetsOnX(true) {}

    // Delete pressed on the panel and its question answered Yes: true once the list is shown.
    bool askToDeleteTicked() {
        QFile::remove(shots + "/sheet Delete List.txt");
        if (!pressPanelButton("Delete"))
            return false;
        QString question;
        if (!waitFor([&] { return !(question = visibleWindow("^Norvane for Linux$")).isEmpty(); }, 30))
            return false;
        xdotool({"windowfocus", "--sync", question});
        xdotool({"key", "--clearmodifiers", "alt+y"});
        return waitFor(
            [&] {
                return shown("sheet Delete List").contains("OK") && !visibleWindow("^Deleting$").isEmpty();
            },
            30);
    }

    // The list's button pressed as its shot places it: true once the list has gone.
    bool pressListButton(const QString& title) {
        const std::optional<QPoint> button = placeOf(shots + "/sheet Delete List.txt", title);
        const QString sheet = visibleWindow("^Deleting$");
        if (!button || sheet.isEmpty())
            return false;
        clickAt(sheet, *button);
        return waitFor([&] { return visibleWindow("^Deleting$").isEmpty(); }, 30);
    }
};

TEST_F(SearchDeleteSheetsOnX, TheListNamesTheTickedItemsAndOnlyItsOKDeletesThem) {
    writeText(world.stored("bob", "Documents/kept.txt"), "k");
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    QString window;
    ASSERT_TRUE(waitFor([&] { return !(window = visibleWindow("bob : Norvane for Linux")).isEmpty(); }, 60))
        << trace().toStdString();
    ASSERT_TRUE(
        waitFor([&] { return outlineRowOf(shots + "/remote-outline.txt", "Pictures").has_value(); }, 60))
        << trace().toStdString();
    ASSERT_TRUE(closeFirstLoginNotice(shots));
    ASSERT_TRUE(EventWait::until([&] { return toolProcessesOf(world).isEmpty(); }, 60000));

    // Every item of the account, searched from the keyboard; two files ticked.
    xdotool({"windowfocus", "--sync", window});
    xdotool({"key", "--clearmodifiers", "ctrl+f"});
    QString panel;
    ASSERT_TRUE(waitFor([&] { return !(panel = visibleWindow("^Search$")).isEmpty(); }, 30));
    xdotool({"windowfocus", "--sync", panel});
    xdotool({"type", "--delay", "50", "*"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return panelRow("a.txt") && panelRow("b.txt") && panelRow("kept.txt"); }, 60))
        << shotLines(shots + "/search-panel.txt").join('\n').toStdString() << trace().toStdString();
    for (const QString name : {"a.txt", "b.txt"}) {
        clickAt(visibleWindow("^Search$"), panelRow(name)->box);
        ASSERT_TRUE(waitFor(
            [&] {
                const std::optional<OutlineRow> row = panelRow(name);
                return row && row->checkState == Qt::Checked;
            },
            30))
            << name.toStdString();
    }

    // The list names both, as the user knows them; its Cancel leaves the account as it was.
    ASSERT_TRUE(askToDeleteTicked()) << shown("sheet Delete List").join('\n').toStdString()
                                     << trace().toStdString();
    const QString listed = shown("sheet Delete List").filter("text:").join('\n');
    EXPECT_TRUE(listed.contains("/Pictures/a.txt") && listed.contains("/Documents/b.txt"))
        << listed.toStdString();
    EXPECT_FALSE(listed.contains("kept.txt")) << listed.toStdString();
    EXPECT_GT(QImage(shots + "/sheet Delete List.png").width(), 100);
    ASSERT_TRUE(pressListButton("Cancel"));
    EXPECT_FALSE(toolRanWith("--delete-items")) << "nothing was sent to the account";
    EXPECT_TRUE(QFileInfo::exists(world.stored("bob", "Pictures/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(world.stored("bob", "Documents/b.txt")));

    // Asked again, its OK moves exactly the two to the trash.
    ASSERT_TRUE(askToDeleteTicked()) << trace().toStdString();
    ASSERT_TRUE(pressListButton("OK"));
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

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

} // namespace
