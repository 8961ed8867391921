// The built application logged in to a classic account of the stand-ins on an X display of the
// test's own, with a folder of this computer that lacks three of the files the account holds for
// it: the folder ticked in the remote outline and the toolbar's Sync explain the operation, list
// the folder under a busy sheet with a Cancel, and offer exactly the three for deletion; the list
// leaves the account only once the user has said yes a second time; this computer's own folder of
// the account, ticked beside it, is synced through its children. The sheets' shots stay under
// the build folder for a person to look at.

#include "ApplicationOnXFixture.h"
#include "DaemonWorld.h"
#include "HostPaths.h"
#include "InteractiveBackupFixture.h"
#include "MultipleMacState.h"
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

#include <csignal>
#include <memory>
#include <optional>

namespace {

const QString kExplanation = QStringLiteral(
    "text:Sync deletes from your account the files and folders in the selected folder(s) that are no "
    "longer on this computer. Only folders present on this computer can be synced.");
const QString kConfirmation = QStringLiteral(
    "text:The files that are listed will be deleted from your Norvane for Linux account permanently. Do you "
    "want to proceed?");
const QString kContentsMatch =
    QStringLiteral("text:The contents of the folder(s) selected for the sync operation in your Norvane for "
                   "Linux account match that on your local computer.");
const QString kListTitle = QStringLiteral("^List of files/folders present in your Norvane account but not on "
                                          "your local computer\\. Click 'Sync' to delete them permanently");

class SyncSheetsOnX : public ApplicationOnXFixture {
protected:
    SyncSheetsOnX() : SyncSheetsOnX({.user = "carl", .computerFolderOff = true}, "carl_c") {}
    // The tunnel's local port is the test's own, as ctest runs the tests side by side.
    SyncSheetsOnX(const RememberedAccount& account, const QString& storageUser)
        : ApplicationOnXFixture(account, QStringLiteral(NORVANE_SCREENSHOT_DIR) + "/sync-sheets",
                                {{"SSLPort", freeTunnelPort()}}),
          mainWindow(account.user + " : Norvane for Linux"), storageUser(storageUser) {}

    void SetUp() override {
        ApplicationOnXFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const QString name : {"kept.txt", "sub/inner.txt"}) {
            writeText(local + "/" + name, "here");
            writeText(stored(name), "here");
        }
        for (const QString& name : missing)
            writeText(stored(name), "gone here");
    }

    QString stored(const QString& name) const {
        return world.stored(storageUser, (local + "/" + name).mid(1));
    }

    // Opens the account's tree down to the folder, one level at a time as a user does, and leaves
    // the folder selected once no listing's busy sheet is up. A row that did not open (the key
    // came before the window had the focus back from a sheet, or its listing was refused) is
    // clicked and opened again, as a user does.
    bool openDownTo(const QString& window, const QString& folder) {
        const QStringList parts = folder.split('/', Qt::SkipEmptyParts);
        for (qsizetype level = 0; level < parts.size(); ++level) {
            std::optional<QPoint> row;
            if (!waitFor([&] { return (row = outlineRowOf(outline, parts.at(level))).has_value(); }, 60) ||
                !listingSheetGone())
                return false;
            if (level + 1 == parts.size()) {
                clickAt(window, *row);
                break;
            }
            const bool opened = waitFor(
                [&] {
                    if (!listingSheetGone() || !(row = outlineRowOf(outline, parts.at(level))))
                        return false;
                    clickAt(window, *row);
                    xdotool({"key", "--window", window, "Right"});
                    return waitFor(
                        [&] {
                            return outlineEntryIn(shotLines(outline), parts.at(level + 1), int(level) + 1)
                                .has_value();
                        },
                        10);
                },
                60);
            if (!opened)
                return false;
        }
        return listingSheetGone();
    }

    // The sheet's shot once it lists the text; its picture kept apart under the name.
    bool sheetShows(const QString& shot, const QString& text, const QString& keptAs) {
        if (!waitFor([&] { return shotLines(shots + "/" + shot + ".txt").join('\n').contains(text); }, 60))
            return false;
        QFile::remove(shots + "/" + keptAs + ".png");
        return QFile::copy(shots + "/" + shot + ".png", shots + "/" + keptAs + ".png");
    }

    // A click on the named button of the sheet with the title, as its shot places it; true once
    // the sheet is gone. The next sheet may carry the same title and come up before the poll sees
    // the gap, so the sheet clicked is told apart by its window.
    bool press(const QString& title, const QString& shot, const QString& button) {
        return pressInSheet(title, shots + "/" + shot + ".txt", button);
    }

    // The toolbar's Sync, up to its explanation.
    bool startSync(const QString& window) {
        const std::optional<QPoint> sync = placeOf(shots + "/main-window.txt", "onSyncButtonClick:");
        if (!sync)
            return false;
        QFile::remove(shots + "/sheet Sync.txt");
        clickAt(window, *sync);
        return sheetShows("sheet Sync", kExplanation, "sync-explanation") &&
               placeOf(shots + "/sheet Sync.txt", "Close").has_value() &&
               press("^Norvane for Linux$", "sheet Sync", "Continue");
    }

    QString trace() const {
        return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"))
            .right(3000);
    }

    // The row's box ticked in the remote outline.
    bool tick(const QString& window, const QString& row) {
        std::optional<OutlineRow> entry;
        if (!waitFor([&] { return (entry = outlineEntryOf(outline, row)).has_value(); }, 60) ||
            !listingSheetGone())
            return false;
        clickAt(window, entry->box);
        return waitFor(
            [&] {
                const std::optional<OutlineRow> now = outlineEntryOf(outline, row);
                return now && now->checkState == Qt::Checked;
            },
            30);
    }

    // The list offered, up to the question asked after its "Sync".
    bool syncUpToTheQuestion(const QString& window) {
        QFile::remove(shots + "/sheet Sync List.txt");
        QFile::remove(shots + "/sheet Sync Confirm.txt");
        return startSync(window) && sheetShows("sheet Sync List", "text:/", "sync-list") &&
               press(kListTitle, "sheet Sync List", "Sync") &&
               sheetShows("sheet Sync Confirm", kConfirmation, "sync-confirmation");
    }

    QString sessionLogs() const {
        const QString folder = TSLocalizedString("SessionLogsFolderPath");
        QString text;
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            text += tessaryExtension::loadStringFromFile(folder + "/" + name);
        return text;
    }

    const QString mainWindow;
    const QString storageUser;
    const QString outline = shots + "/remote-outline.txt";
    const QString local = HostPaths::homeFolder() + "/Docs";
    const QStringList missing{"old.pdf", "gone.txt", "sub/gone-too.txt"};
};

TEST_F(SyncSheetsOnX, TheListOffersExactlyTheMissingFilesAndTheSecondYesDeletesThem) {
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    QString window;
    ASSERT_TRUE(waitFor([&] { return !(window = visibleWindow(mainWindow)).isEmpty(); }, 60))
        << trace().toStdString();
    // The first login's notice, closed as the user closes it, so that it covers none of the sheets.
    ASSERT_TRUE(closeFirstLoginNotice(shots));
    xdotool({"windowfocus", "--sync", window});
    ASSERT_TRUE(openDownTo(window, local))
        << shotLines(outline).join('\n').toStdString() << trace().toStdString();
    ASSERT_TRUE(tick(window, "Docs")) << shotLines(outline).join('\n').toStdString();

    // "No" at the question deletes nothing.
    ASSERT_TRUE(syncUpToTheQuestion(window))
        << shotLines(shots + "/busy-sheet.txt").join('\n').toStdString() << trace().toStdString();
    EXPECT_TRUE(placeOf(shots + "/sheet Sync Confirm.txt", "Yes").has_value());
    ASSERT_TRUE(press("^Norvane for Linux$", "sheet Sync Confirm", "No")) << trace().toStdString();
    ASSERT_TRUE(waitFor([&] { return trace().contains("Sync complete 3"); }, 30)) << trace().toStdString();
    for (const QString& name : missing)
        EXPECT_TRUE(QFileInfo::exists(stored(name))) << name.toStdString() << " was not confirmed twice";

    ASSERT_TRUE(syncUpToTheQuestion(window)) << trace().toStdString();
    // The list's one text holds the paths a line each, drawn as blanks in the shot's listing.
    QStringList offered = shotLines(shots + "/sheet Sync List.txt")
                              .filter(QRegularExpression("^text:/"))
                              .value(0)
                              .section('\t', 0, 0)
                              .mid(5)
                              .split(' ');
    offered.sort();
    QStringList expected;
    for (const QString& name : missing)
        expected << local + "/" + name;
    expected.sort();
    EXPECT_EQ(offered, expected);
    EXPECT_TRUE(placeOf(shots + "/sheet Sync List.txt", "Cancel").has_value());
    EXPECT_GT(QImage(shots + "/sync-list.png").width(), 100);
    EXPECT_GT(QImage(shots + "/sync-confirmation.png").width(), 100);
    ASSERT_TRUE(press("^Norvane for Linux$", "sheet Sync Confirm", "Yes")) << trace().toStdString();

    EXPECT_TRUE(waitFor(
        [&] {
            for (const QString& name : missing)
                if (QFileInfo::exists(stored(name)))
                    return false;
            return true;
        },
        60))
        << trace().toStdString();
    for (const QString name : {"kept.txt", "sub/inner.txt"})
        EXPECT_TRUE(QFileInfo::exists(stored(name))) << name.toStdString();
    EXPECT_TRUE(waitFor([&] { return sessionLogs().contains("[Synced File(s): 3]"); }, 60))
        << sessionLogs().right(2000).toStdString();

    // Synced once more, the folder matches: the notice names the account by the install's brand.
    QFile::remove(shots + "/sheet Sync Notice.txt");
    ASSERT_TRUE(startSync(window)) << trace().toStdString();
    EXPECT_TRUE(sheetShows("sheet Sync Notice", kContentsMatch, "sync-contents-match"))
        << shotLines(shots + "/sheet Sync Notice.txt").join('\n').toStdString();
    EXPECT_FALSE(shotLines(shots + "/sheet Sync Notice.txt").join('\n').contains("Mac"));

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// With this computer's own folder of the account ticked beside another folder, the own folder
// stands for its children, listed from the account first, each compared with the same path here:
// the list offers exactly what either folder lacks here, and the second Yes deletes just that.
TEST_F(SyncSheetsOnX, ThisComputersOwnFolderIsSyncedBesideAnotherFolder) {
    const QString computer = QStringLiteral("CARLPC");
    ASSERT_TRUE(MultipleMacState(MultipleMacState::path()).setEnabled("carl", computer));
    const QString pictures = HostPaths::homeFolder() + "/Pictures";
    writeText(pictures + "/kept.jpg", "here");
    for (const QString name : {"kept.jpg", "gone.jpg"})
        writeText(world.stored("carl_c", computer + pictures + "/" + name), "stored");
    const QString goneHere = "/" + computer + pictures + "/gone.jpg";

    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    QString window;
    ASSERT_TRUE(waitFor([&] { return !(window = visibleWindow(mainWindow)).isEmpty(); }, 60))
        << trace().toStdString();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(shots + "/first-login-notice.txt"); }, 60));
    ASSERT_TRUE(press("^Norvane for Linux$", "first-login-notice", "automaticMessageClose:"));
    xdotool({"windowfocus", "--sync", window});
    ASSERT_TRUE(tick(window, computer))
        << shotLines(outline).join('\n').toStdString() << trace().toStdString();
    ASSERT_TRUE(openDownTo(window, local))
        << shotLines(outline).join('\n').toStdString() << trace().toStdString();
    ASSERT_TRUE(tick(window, "Docs")) << shotLines(outline).join('\n').toStdString();

    ASSERT_TRUE(syncUpToTheQuestion(window))
        << shotLines(shots + "/busy-sheet.txt").join('\n').toStdString() << trace().toStdString();
    QStringList offered = shotLines(shots + "/sheet Sync List.txt")
                              .filter(QRegularExpression("^text:/"))
                              .value(0)
                              .section('\t', 0, 0)
                              .mid(5)
                              .split(' ');
    offered.sort();
    QStringList expected{goneHere};
    for (const QString& name : missing)
        expected << local + "/" + name;
    expected.sort();
    EXPECT_EQ(offered, expected);
    ASSERT_TRUE(press("^Norvane for Linux$", "sheet Sync Confirm", "Yes")) << trace().toStdString();
    EXPECT_TRUE(waitFor([&] { return sessionLogs().contains("[Synced File(s): 4]"); }, 60))
        << sessionLogs().right(2000).toStdString();
    EXPECT_FALSE(QFileInfo::exists(world.stored("carl_c", goneHere.mid(1))));
    for (const QString& name : missing)
        EXPECT_FALSE(QFileInfo::exists(stored(name))) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(world.stored("carl_c", computer + pictures + "/kept.jpg")));
    for (const QString name : {"kept.txt", "sub/inner.txt"})
        EXPECT_TRUE(QFileInfo::exists(stored(name))) << name.toStdString();

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

// An Orka account with the same folder, whose search for the folder's items fails once: the user
// is told the files could not be retrieved, nothing is offered or deleted, and the sync leaves its
// session log and a failure record on the account that name the folder it could not compare.
class OrkaSyncSheetsOnX : public SyncSheetsOnX {
protected:
    OrkaSyncSheetsOnX()
        : SyncSheetsOnX({.kind = RememberedAccount::Kind::Orka, .user = "bob", .computerFolderOff = true},
                        "bob") {}

    // The records of the account's log folders that hold the text.
    QStringList recordsWith(const QString& text) const {
        QStringList found;
        QDirIterator records(world.stored(storageUser, "backup_restore_logs_do_not_delete"), {"*.xml"},
                             QDir::Files, QDirIterator::Subdirectories);
        while (records.hasNext()) {
            const QString record = tessaryExtension::loadStringFromFile(records.next());
            if (record.contains(text))
                found << record;
        }
        return found;
    }
};

TEST_F(OrkaSyncSheetsOnX, AListingThatFailsDeletesNothingAndLeavesAFailureRecord) {
    TestChild application(NORVANE_APP_PROGRAM, {});
    ASSERT_TRUE(application.started());
    QString window;
    ASSERT_TRUE(waitFor([&] { return !(window = visibleWindow(mainWindow)).isEmpty(); }, 60))
        << trace().toStdString();
    ASSERT_TRUE(closeFirstLoginNotice(shots));
    xdotool({"windowfocus", "--sync", window});
    ASSERT_TRUE(openDownTo(window, local))
        << shotLines(outline).join('\n').toStdString() << trace().toStdString();
    ASSERT_TRUE(tick(window, "Docs")) << shotLines(outline).join('\n').toStdString();
    ASSERT_TRUE(waitFor([&] { return toolProcessesOf(world).isEmpty(); }, 60));
    QVariantMap failing = world.orkaAccount("pw");
    failing.insert("fault", "nvorka: connection reset by peer");
    failing.insert("faultCount", 1);
    world.putAccount(storageUser, failing);

    ASSERT_TRUE(startSync(window)) << trace().toStdString();
    ASSERT_TRUE(sheetShows("sheet Remote Error", "text:Unable to retrieve files.Try again.", "sync-failed"))
        << shotLines(shots + "/sheet Remote Error.txt").join('\n').toStdString() << trace().toStdString();
    EXPECT_GT(QImage(shots + "/sync-failed.png").width(), 100);
    EXPECT_FALSE(QFile::exists(shots + "/sheet Sync List.txt")) << "nothing is offered";
    for (const QString& name : missing)
        EXPECT_TRUE(QFileInfo::exists(stored(name))) << name.toStdString();
    const QString compared = "Unable to compare '" + local + "' with the account.";
    EXPECT_TRUE(waitFor([&] { return sessionLogs().contains(compared); }, 60))
        << sessionLogs().right(2000).toStdString();
    EXPECT_TRUE(waitFor(
        [&] { return !recordsWith("<optype>Sync</optype>").filter("<status>Failure</status>").isEmpty(); },
        60))
        << recordsWith("<record>").join('\n').toStdString();

    ASSERT_EQ(::kill(application.pid(), SIGTERM), 0);
    EXPECT_TRUE(application.waitForEnd().has_value());
}

} // namespace
