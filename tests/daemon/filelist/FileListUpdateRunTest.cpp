/*
 * Checks the update run, which merges a user's journals into their master database, resets the
 * per-backup keys in the details plist and takes the user out of the queue. Most tests call
 * updateDatabase directly and look at the outcome as soon as it returns, with no poll and no wait.
 * The fixture files a backup for alice beforehand, and each test then adds the details, master and
 * journals it needs, or leaves them out. The remaining tests cover decisions and writes around the
 * run: whether a listing is due, how details are changed from two threads, and when a request asks
 * for the Time Machine clean-up.
 */
#include "Clock.h"
#include "FMDatabase.h"
#include "FileListService.h"
#include "FileListWorld.h"
#include "HostPaths.h"
#include "PropertyList.h"
#include "TSLocalizedString.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Starts each test with alice queued by a "bckp" request, so an empty queue afterwards shows that
// the run removed her. No details, master or journals are written here.
class FileListUpdateRun : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::setFixedNow(QDateTime(QDate(2026, 6, 10), QTime(12, 0, 0)));
        world.controller().gNorvaneUserName = "alice";
        world.controller().mSelectedFilePaths = {"/home/alice"};
        world.controller().notifyDaemonWithOpCode("bckp");
    }
    QString mergeCopy() const { return TSLocalizedString("LDBMergeFolderPath") + "/alice.ib"; }
    FileListWorld world;
};

// Feeds isListingDue fixed inputs, the current time among them, so no clock, file or service
// object is involved.
TEST(FileListListingDecision, ListsWhenTheListingIsOldOrNeverMarkedDoneAndNeverWithoutDetails) {
    const QDateTime now(QDate(2026, 6, 10), QTime(12, 0, 0));
    // Writes the date in the form used for "Login Date": three days before now gives "2026/06/07
    // 12:00:00".
    const auto daysAgo = [&](double days) {
        return now.addSecs(qint64(-days * 86400)).toString("yyyy/MM/dd HH:mm:ss");
    };
    struct Case {
        const char* what;
        // An absent plist and an empty one differ: without details nothing is listed, while empty
        // details mean the user was never listed and a listing is due.
        std::optional<QVariantMap> details;
        bool masterExists;
        bool listing;
    };
    // Up to and including 7 days, either flag is enough to hold back a listing; at 8 days the done
    // flag no longer helps. With "Account Type" true neither age nor missing flags bring one on,
    // but a missing master still does. A date that cannot be read counts as old, even with the
    // done flag set.
    const Case cases[] = {
        {"no details", std::nullopt, false, false},
        {"no master", QVariantMap{{"Account Type", true}}, false, true},
        {"never listed", QVariantMap{}, true, true},
        {"3 days, no flags", QVariantMap{{"Login Date", daysAgo(3)}}, true, true},
        {"3 days, listing done",
         QVariantMap{{"Login Date", daysAgo(3)}, {"Is listing done for recalculate", true}}, true, false},
        {"3 days, recalculation asked",
         QVariantMap{{"Login Date", daysAgo(3)}, {"Should perform listing for recalculate", true}}, true,
         false},
        {"exactly 7 days, listing done",
         QVariantMap{{"Login Date", daysAgo(7)}, {"Is listing done for recalculate", true}}, true, false},
        {"8 days, listing done",
         QVariantMap{{"Login Date", daysAgo(8)}, {"Is listing done for recalculate", true}}, true, true},
        {"8 days, Orka", QVariantMap{{"Login Date", daysAgo(8)}, {"Account Type", true}}, true, false},
        {"3 days, Orka, no flags", QVariantMap{{"Login Date", daysAgo(3)}, {"Account Type", true}}, true,
         false},
        {"Orka without master", QVariantMap{{"Login Date", daysAgo(1)}, {"Account Type", true}}, false, true},
        {"unreadable date",
         QVariantMap{{"Login Date", "yesterday"}, {"Is listing done for recalculate", true}}, true, true},
    };
    for (const Case& test : cases)
        EXPECT_EQ(FileListService::isListingDue(test.details, test.masterExists, now), test.listing)
            << test.what;
}

TEST_F(FileListUpdateRun, MergesTheJournalsClearsThePerBackupKeysAndTakesTheUserOutOfTheQueue) {
    world.writeDetails("alice", {{"BKPTimestamp", "2026-06-10 11:00:00 +0000"},
                                 {"IsScheduleBackupRun", true},
                                 {"ISMultiplePCEnabled", true},
                                 {"MultiplePCName", "DESK_MAC"},
                                 {"ISAutosyncEnabled", false}});
    // old.txt is in the master and in the first journal, so the merge must replace its row instead
    // of adding a second one.
    world.makeMaster("alice", {"\\\\home\\alice\\old.txt"});
    world.writeJournal("alice", {"\\\\home\\alice\\new.txt", "\\\\home\\alice\\old.txt"});
    world.writeJournal("alice", {"\\\\home\\alice\\later.txt"});

    world.controller().fileListService().updateDatabase("alice");

    EXPECT_FALSE(world.controller().fileListService().isLDBOperationInProgress());
    EXPECT_EQ(world.controller().fileListService().ldbUserName(), "alice") << "kept after the run";
    const QList<QStringList> rows = world.masterRows("alice");
    // One master row and three journal rows give three, because old.txt occurs in both. The rows
    // come sorted by path: later, new, old.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).at(0), "\\\\home\\alice\\later.txt");
    // The size and the last column come from the journal, which shows that the journal's row wins
    // over the master's.
    EXPECT_EQ(rows.at(2), (QStringList{"\\\\home\\alice\\old.txt", "3", "journal"}));
    EXPECT_TRUE(world.journals("alice", ".ibt").isEmpty());
    const QVariantMap details = world.details("alice");
    // The two flags are set to false and stay in the plist, while the keys in the loop below are
    // removed altogether.
    EXPECT_EQ(details.value("IsScheduleBackupRun"), QVariant(false));
    EXPECT_EQ(details.value("ISMultiplePCEnabled"), QVariant(false));
    for (const char* gone : {"MultiplePCName", "ISAutosyncEnabled", "BKPTimestamp"})
        EXPECT_FALSE(details.contains(gone)) << gone;
    EXPECT_EQ(details.value("User Name"), "alice");
    EXPECT_EQ(world.queuedUsers(), QVariantList{});
    // Only the name leaves the queue; the entry with its code outlasts the run.
    EXPECT_EQ(PropertyList::readDictionary(world.requestPath()).value("alice").toMap().value("OpCode"),
              "bckp");

    // The copy beside the file lists is the master as the first run found it, never refreshed.
    ASSERT_TRUE(QFileInfo::exists(mergeCopy()));
    FMDatabase copy(mergeCopy());
    ASSERT_TRUE(copy.open());
    // The single row is old.txt: the copy was taken before the journals were merged.
    EXPECT_EQ(copy.intForQuery("SELECT count(*) FROM FILE_TABLE"), 1);
    copy.close();
    world.writeJournal("alice", {"\\\\home\\alice\\third.txt"});
    world.controller().fileListService().updateDatabase("alice");
    // Three rows from the first run and third.txt make four, while the copy checked below still
    // has its one row.
    EXPECT_EQ(world.masterRows("alice").size(), 4);
    ASSERT_TRUE(copy.open());
    EXPECT_EQ(copy.intForQuery("SELECT count(*) FROM FILE_TABLE"), 1);
}

TEST_F(FileListUpdateRun, WithoutAMasterTheJournalsWaitAndNothingIsMadeForAUserWithoutDetails) {
    world.writeJournal("alice", {"\\\\home\\alice\\a.txt"});
    world.controller().fileListService().updateDatabase("alice");
    // With no master to merge into, the journal is left in place, and the run does not create a
    // master for it.
    EXPECT_EQ(world.journals("alice", ".ibt").size(), 1);
    EXPECT_FALSE(QFileInfo::exists(world.masterPath("alice")));
    EXPECT_FALSE(QFileInfo::exists(world.detailsPath("alice")))
        << "the keys are never written without details";
    // The user leaves the queue even though nothing could be merged, so a user without a master
    // does not hold up those behind.
    EXPECT_EQ(world.queuedUsers(), QVariantList{});
}

// A master that is not a database (a torn copy, another program's file) cannot take the
// journals: they stay for a later run, and the run still ends as every run does.
TEST_F(FileListUpdateRun, AMasterThatCannotBeReadKeepsTheJournalsAndTheRunStillEnds) {
    world.writeDetails("alice", {{"BKPTimestamp", "2026-06-10 11:00:00 +0000"}});
    world.writeJournal("alice", {"\\\\home\\alice\\a.txt"});
    QFile master(world.masterPath("alice"));
    ASSERT_TRUE(master.open(QIODevice::WriteOnly));
    // The bytes lack the header SQLite looks for, so reading them as a database fails. An empty
    // file would not do here, since SQLite takes that for a new, empty database.
    master.write(QByteArray(8192, 'x'));
    master.close();
    world.controller().fileListService().updateDatabase("alice");
    EXPECT_EQ(world.journals("alice", ".ibt").size(), 1);
    EXPECT_EQ(world.queuedUsers(), QVariantList{});
    // The per-backup keys are cleared and the queue is emptied although the merge failed; only the
    // journal is kept.
    EXPECT_FALSE(world.details("alice").contains("BKPTimestamp"));
    EXPECT_FALSE(world.controller().fileListService().isLDBOperationInProgress());
    EXPECT_TRUE(world.traceText().contains("were not merged"));
}

// Another program holding a write transaction on the master (the application's own merge, a
// search that writes) makes the merges give up after their wait; the run still ends whole.
TEST_F(FileListUpdateRun, AMasterLockedByAnotherConnectionKeepsTheJournalsAndTheRunGoesOn) {
    world.writeDetails("alice", {{"BKPTimestamp", "2026-06-10 11:00:00 +0000"}});
    world.makeMaster("alice", {"\\\\home\\alice\\old.txt"});
    world.writeJournal("alice", {"\\\\home\\alice\\a.txt"});
    FMDatabase other(world.masterPath("alice"));
    ASSERT_TRUE(other.open());
    // BEGIN IMMEDIATE takes SQLite's write lock at once instead of at the first write, so no other
    // connection can start writing until the rollback.
    ASSERT_TRUE(other.executeUpdate("BEGIN IMMEDIATE"));
    ASSERT_TRUE(other.executeUpdate("UPDATE FILE_TABLE SET FILE_SIZE = 8"));
    world.controller().fileListService().updateDatabase("alice");
    // The rollback undoes the size change and frees the master, which the second run below needs.
    EXPECT_TRUE(other.executeUpdate("ROLLBACK"));
    other.close();
    EXPECT_EQ(world.journals("alice", ".ibt").size(), 1);
    EXPECT_EQ(world.masterRows("alice").size(), 1);
    EXPECT_EQ(world.queuedUsers(), QVariantList{});
    EXPECT_FALSE(world.details("alice").contains("BKPTimestamp"));
    EXPECT_TRUE(world.traceText().contains("were not merged"));
    // Alice is no longer queued by now, but updateDatabase works from the name it is given and not
    // from the queue.
    world.controller().fileListService().updateDatabase("alice");
    EXPECT_EQ(world.masterRows("alice").size(), 2) << "the kept journal is merged by the next run";
}

// The six-column table of the oldest clients waits for a listing only on Mac OS X 10.4, which
// this system's version never is; the version file under the test root stands in for it.
TEST_F(FileListUpdateRun, ASixColumnMasterIsMergedLikeAnyOtherUnlessTheSystemIsTiger) {
    // Both rounds use the same table and the same flag; only the system version differs, so any
    // difference in outcome comes from it.
    for (const char* version : {"12", "10.4.11"}) {
        const bool tiger = QByteArray(version) == "10.4.11";
        QFile osRelease(HostPaths::underRoot("/etc/os-release"));
        QDir().mkpath(QFileInfo(osRelease).path());
        ASSERT_TRUE(osRelease.open(QIODevice::WriteOnly | QIODevice::Truncate));
        osRelease.write(QByteArray("VERSION_ID=\"") + version + "\"\n");
        osRelease.close();
        // Written anew in each round, so the flag is true before both runs, whatever the previous
        // run did to it.
        world.writeDetails("alice", {{"Should perform listing for recalculate", true}});
        // The master of the first round must go, or CREATE TABLE would fail on the table that is
        // already there.
        QFile::remove(world.masterPath("alice"));
        QDir().mkpath(world.databaseFolder("alice"));
        {
            // The inner block closes this connection before the run opens the same file.
            FMDatabase master(world.masterPath("alice"));
            ASSERT_TRUE(master.open());
            ASSERT_TRUE(
                master.executeUpdate("CREATE TABLE FILE_TABLE (FILEPATH TEXT PRIMARY KEY, FILE_LMD TEXT, "
                                     "FILE_SIZE INTEGER, ENC_METHOD TEXT, ENC_PSWD TEXT, "
                                     "FILE_OR_FOLDER INTEGER)"));
        }
        world.writeJournal("alice", {"\\\\home\\alice\\a.txt"});
        world.controller().fileListService().updateDatabase("alice");
        // For "12" the flag is still true after the run; for "10.4.11" it has become false.
        EXPECT_EQ(world.details("alice").value("Should perform listing for recalculate"), QVariant(!tiger))
            << version;
        EXPECT_EQ(world.masterRows("alice").size(), 1) << "merged at the latest by the second merge";
        EXPECT_TRUE(world.journals("alice", ".ibt").isEmpty());
    }
}

TEST_F(FileListUpdateRun, DetailsAreWrittenOnlyWhereAPlistExistsAndEachChangeKeepsTheOthers) {
    // setLDBDetail takes a value and a key but no user, so the user has to be named first.
    // setBackupUserDetail on the controller changes the same plist of alice's, as the later checks
    // show.
    world.controller().fileListService().setLDBUserName("alice");
    world.controller().fileListService().setLDBDetail(true, "Is listing done for recalculate");
    world.controller().setBackupUserDetail("2026", "BKPTimestamp");
    EXPECT_FALSE(QFileInfo::exists(world.detailsPath("alice")));
    // Reading a key without a plist gives an invalid variant and not an empty string.
    EXPECT_FALSE(world.controller().fileListService().ldbDetailForKey("Password").isValid());

    // A plist cut off inside a key. Replacing it with a fresh one holding just the new key would
    // lose whatever could still be recovered, so the write must leave its bytes alone.
    QFile damaged(world.detailsPath("alice"));
    QDir().mkpath(QFileInfo(damaged).path());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("<?xml version=\"1.0\"?><plist><dict><key>Pass");
    damaged.close();
    world.controller().fileListService().setLDBDetail(true, "Is listing done for recalculate");
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), QByteArray("<?xml version=\"1.0\"?><plist><dict><key>Pass"))
        << "what cannot be read is not replaced";
    damaged.close();

    world.writeDetails("alice", {{"Subaccount Path", "/team/alice"}});
    EXPECT_EQ(world.controller().fileListService().subAccountPathForUser("alice"), "/team/alice");
    // Bob has no details plist, which gives an empty path and not an error.
    EXPECT_EQ(world.controller().fileListService().subAccountPathForUser("bob"), "");
    // The update run's worker and the main thread's backup start change the same plist.
    FileListService& service = world.controller().fileListService();
    // Each thread adds 100 keys of its own to one file. If a change could read the plist while the
    // other thread was between its read and its write, one of them would put back a copy without
    // the other's latest key, and that key would be missing below.
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            service.setLDBDetail(i, QString("worker%1").arg(i));
    });
    for (int i = 0; i < 100; ++i)
        world.controller().setBackupUserDetail(i, QString("main%1").arg(i));
    // The worker must be finished before the details are read, or its last keys might not be there
    // yet.
    worker.join();
    const QVariantMap details = world.details("alice");
    for (int i = 0; i < 100; ++i) {
        // The numbers were set as int and are compared as 64-bit integers after their way through
        // the plist.
        EXPECT_EQ(details.value(QString("worker%1").arg(i)), QVariant(qint64(i))) << i;
        EXPECT_EQ(details.value(QString("main%1").arg(i)), QVariant(qint64(i))) << i;
    }
    // An invalid variant as the value removes the key; the other keys stay, as the path read below
    // shows.
    world.controller().fileListService().setLDBDetail(QVariant(), "Password");
    EXPECT_FALSE(world.details("alice").contains("Password"));
    EXPECT_EQ(world.controller().fileListService().ldbDetailForKey("Subaccount Path"), "/team/alice");
}

TEST_F(FileListUpdateRun, TimeMachineCleanUpIsAskedOnlyByABackupOrDisconnectWithALocalTimeMachineFolder) {
    // The folder lies under the test root, while the backup sets name it "/Backups.backupdb" as a
    // user would see it.
    const QString machine = HostPaths::underRoot("/Backups.backupdb");
    struct Case {
        const char* code;
        QVariant backupSet;
        bool present;
        bool asks;
    };
    // The answer is yes only when three things hold together: the code is "bckp" or "dscn", the
    // backup set is a list containing the folder, and the folder exists. Each no in the table
    // breaks one of them; the fifth case has the right path, but as a plain string and not in a
    // list.
    const Case cases[] = {
        {"bckp", QVariantList{"/home/alice"}, true, false},
        {"bckp", QVariantList{"/home/alice", "/Backups.backupdb"}, true, true},
        {"dscn", QVariantList{"/Backups.backupdb"}, true, true},
        {"rstr", QVariantList{"/Backups.backupdb"}, true, false},
        {"bckp", "/Backups.backupdb", true, false},
        {"bckp", QVariantList{"/Backups.backupdb"}, false, false},
    };
    for (const Case& test : cases) {
        if (test.present)
            QDir().mkpath(machine);
        else
            QDir(machine).removeRecursively();
        // Replaces the request filed in SetUp. "Users" is left empty on purpose: the answer comes
        // from alice's entry, which is still there once she has left the queue.
        ASSERT_TRUE(PropertyList::write(
            world.requestPath(),
            QVariantMap{{"Users", QVariantList{}},
                        {"alice", QVariantMap{{"OpCode", test.code}, {"backupset", test.backupSet}}}}));
        EXPECT_EQ(world.controller().fileListService().shouldContinueAutoSyncForUser("alice"), test.asks)
            << test.code << " " << test.present;
    }
    // The folder is put back first, so that the missing request file is the only reason left for a
    // no.
    QDir().mkpath(machine);
    QFile::remove(world.requestPath());
    EXPECT_FALSE(world.controller().fileListService().shouldContinueAutoSyncForUser("alice"));
}

} // namespace
