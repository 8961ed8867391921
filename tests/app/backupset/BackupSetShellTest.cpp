/*
 * Drives the backup set through the application's controller, from login to disconnect, and
 * compares what is held in memory with the files it leaves. A login loads the set and queues its
 * size list. To play the part of the site or another program, a test writes the reference file or
 * the check-state file itself and then posts the notification that makes the controller read them
 * again. Sizes, the list file and the outline's listings are worked on in the background, so tests
 * wait or flush before they look. fillSession() comes before each onLoginSuccess(), and
 * awakeFromNib() before a notification is posted.
 */
#include "BackupSet.h"
#include "BackupSetFile.h"
#include "BackupSetSizeList.h"
#include "BackupSetSizeListJob.h"
#include "BackupSetSizes.h"
#include "CheckStateFile.h"
#include "ExclusionRules.h"
#include "Extention.h"
#include "HostPaths.h"
#include "LocalOutlineModel.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "SharedFileChecks.h"
#include "ShellWorld.h"
#include "TSLocalizedString.h"
#include "TestTime.h"
#include "ThrottleFiles.h"
#include "UserDefaults.h"
#include "tessaryExtension.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

namespace {

class BackupSetShell : public ShellWorld {
protected:
    QString home(const QString& relative) const { return HostPaths::homeFolder() + "/" + relative; }

    // Makes the two folders and the file that names them, so that a first login builds a set of
    // exactly Desktop and Documents. It has to run before onLoginSuccess(), which is when the
    // default set is put together.
    void makeUserDirs() {
        for (const char* folder : {"Desktop", "Documents"})
            QDir().mkpath(home(folder));
        QDir().mkpath(HostPaths::configHome());
        writeBytes(HostPaths::configHome() + "/user-dirs.dirs",
                   "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
    }

    QString referenceFile() { return controller().backupSetPaths().referenceFile; }
};

} // namespace

// The login's main window loads the set; a disconnect empties it in memory and leaves its files.
TEST_F(BackupSetShell, TheLoginBuildsTheSetAndADisconnectKeepsItsFiles) {
    makeUserDirs();
    fillSession("alice", false);
    ASSERT_TRUE(controller().onLoginSuccess());
    const QStringList expected = {home("Desktop"), home("Documents")};
    // Taken while the account is logged in and kept as a string, so that the checks after the
    // disconnect look at the same file.
    const QString file = referenceFile();
    EXPECT_EQ(controller().backupSet().selectedFilePaths(), expected);
    EXPECT_EQ(BackupSetFile(file).read(), expected);
    EXPECT_EQ(bytesOf(controller().backupSetPaths().loggedInList), QByteArray("alice"));
    // This has to be an ASSERT: the lines below take element 0, which an empty archive does not
    // have.
    ASSERT_EQ(SchedulesArchive::read().size(), 1);
    EXPECT_EQ(SchedulesArchive::read().at(0).username(), "alice-storage");
    EXPECT_EQ(SchedulesArchive::read().at(0).frequency(), 2);
    EXPECT_EQ(SchedulesArchive::read().at(0).processReferenceFile(), file);

    controller().onDisconnect();
    EXPECT_TRUE(controller().backupSet().selectedFilePaths().isEmpty());
    // The selection in memory is now empty, and saving it would wipe the account's stored set.
    // saveBackupSet() must therefore refuse once the session is over, and the file must still hold
    // both folders.
    controller().backupSet().setSelectedFilePaths({});
    EXPECT_FALSE(controller().backupSet().saveBackupSet());
    EXPECT_EQ(BackupSetFile(file).read(), expected);
    // Asking for the path is a step of its own here: the file is read once more after it, to show
    // that the question does not rewrite the set either.
    EXPECT_EQ(controller().backupSet().currentTessaryProcessReferenceFile(), file);
    EXPECT_EQ(BackupSetFile(file).read(), expected);

    // The next login reads the set back and makes no second schedule.
    fillSession("alice", false);
    ASSERT_TRUE(controller().onLoginSuccess());
    EXPECT_EQ(controller().backupSet().selectedFilePaths(), expected);
    EXPECT_EQ(SchedulesArchive::read().size(), 1);
}

TEST_F(BackupSetShell, AWebManagementNotificationReloadsTheSetFromItsFiles) {
    fillSession("alice", false);
    ASSERT_TRUE(controller().onLoginSuccess());
    controller().awakeFromNib();
    const BackupSetPaths paths = controller().backupSetPaths();
    // Both files are written before the notification is posted, because the reload takes the paths
    // from one and the ticks from the other.
    ASSERT_TRUE(BackupSetFile(paths.referenceFile).write({home("Music")}));
    ASSERT_TRUE(CheckStateFile(paths.checkStateFile).write({{home("Music"), "1"}}));
    ASSERT_TRUE(monitorCenter->postNotificationName(TSLocalizedString("WMNotificationName")));
    // qWaitFor runs the event loop while it waits, which lets a notification that arrives from
    // outside be handled.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return controller().backupSet().selectedFilePaths() == QStringList{home("Music")}; },
        TestTime::scaled(10000)));
    // Read once without a wait of its own, so the ticks must have been loaded by the time the new
    // selection can be seen.
    EXPECT_EQ(controller().backupSet().localNodeCheckList().value(home("Music")), QVariant("1"));
}

// A set the site sent is a change of the set like an edit: its sizes are measured and the daemon
// is asked for the sizes of its folders, not of the set before.
TEST_F(BackupSetShell, TheSitesSetIsMeasuredAndItsFoldersSizesAskedFor) {
    makeUserDirs();
    // One folder and one plain file, because the size list treats them differently: the file's 700
    // bytes are entered straight away, while the folder gets "--" until the daemon supplies a
    // figure.
    QDir().mkpath(home("Music"));
    writeBytes(home("notes.txt"), QByteArray(700, 'n'));
    fillSession("alice", false);
    ASSERT_TRUE(controller().onLoginSuccess());
    controller().awakeFromNib();
    // The login's own measurement is finished first, so that its results do not mix with those of
    // the set written below.
    controller().backupSetSizes().waitUntilDone();
    const BackupSetPaths paths = controller().backupSetPaths();
    ASSERT_TRUE(BackupSetFile(paths.referenceFile).write({home("Music"), home("notes.txt")}));
    ASSERT_TRUE(monitorCenter->postNotificationName(TSLocalizedString("WMNotificationName")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return controller().backupSet().selectedFilePaths().contains(home("Music")); },
                        TestTime::scaled(10000)));
    // The list is written by a background job. Without the flush the file could still hold the
    // login's set when it is read.
    controller().sizeListWrites().flush();
    // The whole map is compared, not just the two new keys, so a leftover entry for Desktop or
    // Documents would fail the test.
    EXPECT_EQ(PropertyList::readDictionary(paths.sizeFile),
              (QVariantMap{{home("Music"), "--"}, {home("notes.txt"), "700"}}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return controller().backupSet().backupsetTableDict().value(home("notes.txt")).toULongLong() ==
                   700;
        },
        TestTime::scaled(10000)));
}

// The saved set asks the daemon for its folders' sizes; the sizes the daemon stores come back to
// the table when the quota reload polls the list, except for what the user excluded.
TEST_F(BackupSetShell, TheSizeListAsksForFolderSizesAndTheDaemonsSizesReachTheTable) {
    makeUserDirs();
    fillSession("alice", false);
    ASSERT_TRUE(controller().onLoginSuccess());
    // Measuring and list writing are both brought to rest before the list is read, and before
    // sizes are stored in it by hand, so that no pending write can replace them.
    controller().backupSetSizes().waitUntilDone();
    controller().sizeListWrites().flush();
    const BackupSetSizeList list(controller().backupSetPaths().sizeFile, BackupSetSizeList::flagFilePath());
    EXPECT_EQ(PropertyList::readDictionary(list.listPath()),
              (QVariantMap{{home("Desktop"), "--"}, {home("Documents"), "--"}}));
    EXPECT_EQ(tessaryExtension::loadStringFromFile(list.flagPath()), "alice");

    // The exclusion is in place before the poll. The daemon's 999 for Documents is in the list all
    // the same, but the table has to show 0, while Desktop takes its 4096 unchanged.
    ASSERT_EQ(controller().backupSet().excludeSelected(home("Documents"), true), LockAttempt::Done);
    ASSERT_TRUE(list.storeSize(home("Desktop"), 4096));
    ASSERT_TRUE(list.storeSize(home("Documents"), 999));
    // Called directly, so the test need not wait for a quota reload to do it.
    controller().pollBackupSetChange();
    EXPECT_EQ(controller().backupSet().backupsetTableDict().value(home("Desktop")).toULongLong(), 4096u);
    EXPECT_EQ(controller().backupSet().backupsetTableDict().value(home("Documents")).toULongLong(), 0u);
}

// A login keeps the folder sizes the daemon measured before it: only sizes not known yet wait.
TEST_F(BackupSetShell, TheDaemonsFolderSizesOutliveTheNextLogin) {
    makeUserDirs();
    fillSession("alice", false);
    ASSERT_TRUE(controller().onLoginSuccess());
    controller().backupSetSizes().waitUntilDone();
    controller().sizeListWrites().flush();
    const BackupSetSizeList list(controller().backupSetPaths().sizeFile, BackupSetSizeList::flagFilePath());
    // Replaces the "--" of Desktop only. The second login makes the list again for the same two
    // folders: Desktop must keep "4096", and Documents, still without a figure, must stay at "--".
    ASSERT_TRUE(list.storeSize(home("Desktop"), 4096));
    controller().onDisconnect();

    fillSession("alice", false);
    ASSERT_TRUE(controller().onLoginSuccess());
    controller().backupSetSizes().waitUntilDone();
    controller().sizeListWrites().flush();
    EXPECT_EQ(PropertyList::readDictionary(list.listPath()),
              (QVariantMap{{home("Desktop"), "4096"}, {home("Documents"), "--"}}));
}

// Another program replaces the set: after one refresh the outline shows its ticks; a tick in the
// outline is saved for the daemon and the agent to read.
TEST_F(BackupSetShell, TheLocalOutlineShowsAChangedSetAndSavesItsOwnTicks) {
    makeUserDirs();
    QDir().mkpath(home("Music"));
    fillSession("alice", false);
    ASSERT_TRUE(controller().onLoginSuccess());
    controller().awakeFromNib();
    LocalOutlineModel& outline = controller().localOutline();
    // In Fatal mode the tester ends the run at the first inconsistent signal or index, so the
    // reload and the tick below are checked for model errors as well as for their results.
    QAbstractItemModelTester tester(&outline, QAbstractItemModelTester::FailureReportingMode::Fatal);
    controller().selectLocalPlace(HostPaths::homeFolder());
    // The folder is listed in the background, and its rows can be looked up only after the listing
    // has come in.
    outline.waitForListings();
    // Looks the index up anew at each call. An index kept from before the reload might no longer
    // be valid once the rows have changed.
    const auto check = [&](const char* folder) {
        return outline.indexOfPath(home(folder)).data(Qt::CheckStateRole);
    };
    EXPECT_EQ(check("Desktop"), Qt::Checked);

    const BackupSetPaths paths = controller().backupSetPaths();
    ASSERT_TRUE(BackupSetFile(paths.referenceFile).write({home("Documents")}));
    // Desktop is written with an explicit "0" beside the "1" of Documents, so the ticks change in
    // both directions: one row gains its tick and the other loses it.
    ASSERT_TRUE(
        CheckStateFile(paths.checkStateFile).write({{home("Documents"), "1"}, {home("Desktop"), "0"}}));
    ASSERT_TRUE(monitorCenter->postNotificationName(TSLocalizedString("WMNotificationName")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return check("Documents") == Qt::Checked && check("Desktop") == Qt::Unchecked; },
        TestTime::scaled(10000)));

    // The files are read right after this call with no wait, so a tick has to be saved before
    // setData() returns. Desktop is ticked last yet comes first in the file, ahead of Documents.
    ASSERT_TRUE(outline.setData(outline.indexOfPath(home("Desktop")), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(BackupSetFile(paths.referenceFile).read(), (QStringList{home("Desktop"), home("Documents")}));
    EXPECT_EQ(CheckStateFile(paths.checkStateFile).read().value(home("Desktop")), "1");
    controller().sizeListWrites().flush();
    // The keys of a QVariantMap come back sorted, so this compares which paths are listed and not
    // the order they were added in.
    EXPECT_EQ(PropertyList::readDictionary(paths.sizeFile).keys(),
              (QStringList{home("Desktop"), home("Documents")}));
}

// The outline is made before the login reads the account's exclusions: the place chosen after it
// still draws the excluded folder in the excluded colour.
TEST_F(BackupSetShell, ThePlaceChosenAfterTheLoginShowsTheAccountsExclusions) {
    makeUserDirs();
    // The exclusion is stored before any login, so the folder of the preferences file is made here
    // first.
    ASSERT_TRUE(PrivateFolder::ensure(QFileInfo(UserDefaults::path()).path()));
    // The account name must match the one given to fillSession(), since exclusions are kept per
    // user and the login reads only its own.
    ASSERT_EQ(ExclusionRules::storeUserExclusion(UserDefaults::path(), "alice", home("Documents"), true),
              LockAttempt::Done);
    LocalOutlineModel& outline = controller().localOutline();
    fillSession("alice", false);
    ASSERT_TRUE(controller().onLoginSuccess());
    controller().selectLocalPlace(HostPaths::homeFolder());
    outline.waitForListings();
    const auto colour = [&](const char* folder) {
        return outline.indexOfPath(home(folder)).data(Qt::ForegroundRole);
    };
    EXPECT_EQ(colour("Documents").value<QColor>(), Extention::lightRedColor());
    // An invalid foreground leaves the view's normal text colour in place. This shows that the red
    // belongs to the excluded row alone and not to the whole list.
    EXPECT_FALSE(colour("Desktop").isValid());
}

// Rows taken out of the backup-set table leave the set and untick their rows; the rows of the
// outline that were open are open again in the rebuilt tree. Taking every row out empties both
// files.
TEST_F(BackupSetShell, RowsTakenOutOfTheTableLeaveTheSetAndTheOpenRowsStayOpen) {
    // The rows to take out, the set that must remain both in memory and in the file, and the ticks
    // that must then be stored. Empty ticks mean that the check-state file must hold no entry.
    struct Case {
        const char* name;
        QStringList rows;
        QStringList kept;
        QVariantMap checks;
    };
    makeUserDirs();
    // Gives Documents one child, so that the row can be opened and its rebuilt content counted at
    // the end.
    QDir().mkpath(home("Documents/Letters"));
    const Case cases[] = {
        {"one row",
         {home("Desktop")},
         {home("Documents")},
         {{home("Desktop"), "0"}, {home("Documents"), "1"}}},
        {"every row", {home("Documents"), home("Desktop")}, {}, {}},
    };
    // Both cases run in the same world, one after the other. Each therefore logs in, writes both
    // files afresh and disconnects at its end.
    for (const Case& c : cases) {
        fillSession("alice", false);
        ASSERT_TRUE(controller().onLoginSuccess());
        controller().awakeFromNib();
        const BackupSetPaths paths = controller().backupSetPaths();
        ASSERT_TRUE(BackupSetFile(paths.referenceFile).write({home("Desktop"), home("Documents")}));
        ASSERT_TRUE(
            CheckStateFile(paths.checkStateFile).write({{home("Desktop"), "1"}, {home("Documents"), "1"}}));
        ASSERT_TRUE(monitorCenter->postNotificationName(TSLocalizedString("WMNotificationName")));
        // In the second case the login finds only Documents, which the first case left behind, so
        // two entries show that the files written above have been read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller().backupSet().selectedFilePaths().size() == 2; },
                                    TestTime::scaled(10000)));
        LocalOutlineModel& outline = controller().localOutline();
        QAbstractItemModelTester tester(&outline, QAbstractItemModelTester::FailureReportingMode::Fatal);
        controller().selectLocalPlace(HostPaths::homeFolder());
        outline.waitForListings();
        // Children are loaded on demand: fetchMore() asks for the listing, the wait brings it in,
        // and only then is there something to expand.
        outline.fetchMore(outline.indexOfPath(home("Documents")));
        outline.waitForListings();
        outline.setExpanded(outline.indexOfPath(home("Documents")), true);
        // Created after the row was opened, so it counts just the requests that come from the
        // rebuild.
        QSignalSpy reopened(&outline, &LocalOutlineModel::expandRequested);

        controller().deleteBackupSet(c.rows);
        outline.waitForListings();
        EXPECT_EQ(controller().backupSet().selectedFilePaths(), c.kept) << c.name;
        EXPECT_EQ(BackupSetFile(paths.referenceFile).read(), c.kept) << c.name;
        const QVariantMap checks = CheckStateFile(paths.checkStateFile).read();
        // Looks only at the paths the case names; an extra entry in the file would pass unnoticed.
        for (auto check = c.checks.cbegin(); check != c.checks.cend(); ++check)
            EXPECT_EQ(checks.value(check.key()), check.value()) << c.name << " " << check.key().toStdString();
        // With no expected ticks the loop above runs zero times and proves nothing, so the empty
        // file needs its own check.
        if (c.checks.isEmpty()) {
            EXPECT_TRUE(checks.isEmpty()) << c.name;
        }
        // Both cases take Desktop out, so its row has to be unticked in each.
        EXPECT_EQ(outline.indexOfPath(home("Desktop")).data(Qt::CheckStateRole), Qt::Unchecked) << c.name;
        // Exactly one request, because Documents was the one row opened. The index it carries must
        // belong to the rebuilt tree, which is why it is compared with a fresh lookup.
        ASSERT_EQ(reopened.size(), 1) << c.name;
        EXPECT_EQ(reopened.at(0).at(0).toModelIndex(), outline.indexOfPath(home("Documents"))) << c.name;
        EXPECT_EQ(outline.rowCount(outline.indexOfPath(home("Documents"))), 1) << c.name;
        controller().onDisconnect();
    }
}

// With hidden files no longer shown, the set keeps none of them, in memory and in its file.
TEST_F(BackupSetShell, TurningHiddenFilesOffTakesTheHiddenEntriesOutOfTheSavedSet) {
    makeUserDirs();
    QDir().mkpath(home(".secrets"));
    fillSession("alice", false);
    ASSERT_TRUE(controller().onLoginSuccess());
    controller().awakeFromNib();
    const BackupSetPaths paths = controller().backupSetPaths();
    // The leading dot makes the entry hidden. It goes into the file first and the test waits until
    // it is in memory, since its absence later would otherwise prove nothing.
    ASSERT_TRUE(BackupSetFile(paths.referenceFile).write({home(".secrets"), home("Desktop")}));
    ASSERT_TRUE(monitorCenter->postNotificationName(TSLocalizedString("WMNotificationName")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return controller().backupSet().selectedFilePaths().contains(home(".secrets")); },
        TestTime::scaled(10000)));
    // Memory and file are both read straight afterwards, so the call has to drop the entry and
    // save the set before it returns.
    controller().resetBackupSet();
    EXPECT_EQ(controller().backupSet().selectedFilePaths(), QStringList{home("Desktop")});
    EXPECT_EQ(BackupSetFile(paths.referenceFile).read(), QStringList{home("Desktop")});
}

// The main window's pause button holds an Orka account's transfers and gives them back.
TEST_F(BackupSetShell, ThePauseButtonHoldsAndResumesTheAccountsTransfers) {
    // The session is opened with true here, unlike in the other tests, to get the Orka account
    // whose throttle file is used below.
    fillSession("alice", true);
    ASSERT_TRUE(controller().onLoginSuccess());
    const ThrottleFiles files(
        controller().pathForApplicationFile(NorvaneforMacController::kBandwidthThrottleFilePathForOrka));
    // A limit of its own, so that resuming can be told from merely clearing the pause: the file
    // goes from "40" to "-1" at the first press and back to "40" at the second.
    ASSERT_TRUE(files.write("40"));
    controller().performAction("pauseResume:");
    EXPECT_EQ(controller().mainWindowState().pauseTitle, "Resume");
    EXPECT_TRUE(controller().mainWindowState().pausedShown);
    EXPECT_TRUE(files.holds("-1"));
    controller().performAction("pauseResume:");
    EXPECT_EQ(controller().mainWindowState().pauseTitle, "Pause");
    EXPECT_TRUE(files.holds("40"));
}
