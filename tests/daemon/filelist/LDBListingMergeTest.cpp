/*
 * Tests how a new server listing replaces an account's master database. The fixture writes an old
 * master, runs the merge in its required order (create the fresh database, write the records,
 * finish it, replace the master) and reads the rows back as strings. Some tests compare the merged
 * rows, the counts and the handling of a damaged master. The last one runs the merge in a forked
 * child that is killed at a chosen step, then checks from the parent what is left on disk.
 */
#include "LDBListingMerge.h"

#include "FMDatabase.h"
#include "FMResultSet.h"
#include "NVDatabaseWrapper.h"
#include "TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Record = LDBListingParser::Record;
using Row = QStringList;

// An account's master and a listing folder under a temporary root.
class ListingMergeFixture : public testing::Test {
protected:
    QString listingFolder() const { return mRoot.path("FileList/Listing"); }
    QString masterFolder() const { return mRoot.path("FileList/alice"); }
    QString masterPath() const { return masterFolder() + "/alice.ib"; }

    // Rows: FILEPATH, FILE_LMD, FILE_SIZE, ENC_PSWD, BKSET_LMD, SYNC_DATE.
    void writeMaster(const QList<QVariantList>& rows) {
        // ASSERT_TRUE in a void helper returns from the helper alone, so after a failed insert the
        // calling test still runs on, without the committed rows.
        NVDatabaseWrapper master;
        ASSERT_TRUE(master.initializeDatabaseAtPath(masterFolder(), "alice", 1));
        master.beginTransaction();
        for (const QVariantList& row : rows)
            ASSERT_TRUE(master.insertRecord(row, false, 1));
        master.commitTransaction();
        master.closeDatabase();
    }

    QList<Row> masterRows() const {
        QList<Row> rows;
        // The existence check comes before open(), so a missing master is not opened. A missing
        // and an unopenable master both come back as no rows.
        FMDatabase db(masterPath());
        if (!QFileInfo::exists(masterPath()) || !db.open())
            return rows;
        std::unique_ptr<FMResultSet> rs = db.executeQuery("SELECT FILEPATH, FILE_LMD, FILE_SIZE, ENC_PSWD, "
                                                          "BKSET_LMD, SYNC_DATE FROM FILE_TABLE ORDER BY 1");
        while (rs && rs->next()) {
            Row row;
            for (int column = 0; column < 6; ++column)
                row << rs->stringForColumnIndex(column);
            rows << row;
        }
        return rows;
    }

    // Writes the records into a fresh database and makes it the master.
    bool mergeListing(const QList<Record>& records, LDBListingMerge* merge) {
        QString error;
        if (!merge->createFreshDatabase(&error) || !merge->writeCGIListedFiles(records) ||
            !merge->finishFreshDatabase(&error))
            return false;
        return merge->replaceMaster(&error);
    }

    TempRoot mRoot;
};

} // namespace

// The listing's /docs/it's.txt is matched to the master's \\docs\it's.txt. A row with a value in a
// local column keeps its old date and size: backed up.txt stays at old-lmd and 10 although the
// listing says 2012-01-05 and 100. Where those columns are all NA, as for only listed.txt, the
// listing wins (103 replaces 13). A path the listing lacks is dropped, even if it has a backup
// time.
TEST_F(ListingMergeFixture, LocalColumnsOfTheOldMasterAreCarriedOverToTheListedFiles) {
    writeMaster(
        {{"\\\\docs\\backed up.txt", "old-lmd", 10, "NA", "NA", false, "bkp-time", "NA"},
         {"\\\\docs\\missing since.txt", "old-lmd", 11, "NA", "NA", false, "NA", "2026-11-01 10:00:00 +0000"},
         {"\\\\docs\\it's.txt", "old-lmd", 12, "NA", "NA", false, "bkp-time", "NA"},
         {"\\\\docs\\only listed.txt", "old-lmd", 13, "NA", "NA", false, "NA", "NA"},
         {"\\\\docs\\encrypted.txt", "old-lmd", 14, "NA", "secret", false, "NA", "NA"},
         {"\\\\docs\\gone from the account.txt", "old-lmd", 15, "NA", "NA", false, "bkp-time", "NA"}});
    LDBListingMerge merge(listingFolder(), "alice", masterPath());
    ASSERT_TRUE(mergeListing({{"/docs/backed up.txt", "2012-01-05", 100},
                              {"/docs/missing since.txt", "2012-01-05", 101},
                              {"/docs/it's.txt", "2012-01-05", 102},
                              {"/docs/only listed.txt", "2012-01-05", 103},
                              {"/docs/encrypted.txt", "2012-01-05", 104},
                              {"/docs/new on the server.txt", "2012-01-05", 105}},
                             &merge));
    EXPECT_EQ(
        masterRows(),
        (QList<Row>{{"\\\\docs\\backed up.txt", "old-lmd", "10", "NA", "bkp-time", "NA"},
                    {"\\\\docs\\encrypted.txt", "old-lmd", "14", "NA", "NA", "NA"},
                    {"\\\\docs\\it's.txt", "old-lmd", "12", "NA", "bkp-time", "NA"},
                    {"\\\\docs\\missing since.txt", "old-lmd", "11", "NA", "NA", "2026-11-01 10:00:00 +0000"},
                    {"\\\\docs\\new on the server.txt", "2012-01-05", "105", "NA", "NA", "NA"},
                    {"\\\\docs\\only listed.txt", "2012-01-05", "103", "NA", "NA", "NA"}}));
    EXPECT_FALSE(QFileInfo::exists(merge.freshPath()));
    EXPECT_EQ(QFileInfo(masterPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST_F(ListingMergeFixture, APathListedTwiceKeepsItsFirstRowAndIsCounted) {
    LDBListingMerge merge(listingFolder(), "alice", masterPath());
    // No old master exists here, so the merge has to work without one. Three records give 2
    // inserted and 1 duplicate, and /a keeps size 1 from its first record.
    ASSERT_TRUE(mergeListing({{"/a", "first", 1}, {"/a", "second", 2}, {"/b", "d", 3}}, &merge));
    EXPECT_EQ(merge.insertedCount(), 2);
    EXPECT_EQ(merge.duplicateCount(), 1);
    EXPECT_EQ(masterRows().first(), (Row{"\\\\a", "first", "1", "NA", "NA", "NA"}));
}

TEST_F(ListingMergeFixture, AMasterThatIsNoDatabaseIsReplacedWhole) {
    QDir().mkpath(masterFolder());
    QFile damaged(masterPath());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // These bytes lack the header that an SQLite file begins with, so there are no old rows to
    // carry over. The merge must still succeed with the one listed row.
    damaged.write(QByteArray(8192, 'x'));
    damaged.close();
    LDBListingMerge merge(listingFolder(), "alice", masterPath());
    ASSERT_TRUE(mergeListing({{"/a", "d", 1}}, &merge));
    EXPECT_EQ(masterRows().size(), 1);
}

// The master after a kill at any moment of the listing's merge: it opens, passes SQLite's
// check, and holds either all the old rows (with their local columns) or all the new ones.
class ListingMergeKill : public ListingMergeFixture, public testing::WithParamInterface<const char*> {};

TEST_P(ListingMergeKill, LeavesTheOldMasterOrTheNewOneWhole) {
    constexpr int kRows = 3000;
    QList<QVariantList> old;
    for (int i = 0; i < kRows; ++i)
        old << QVariantList{QString("\\\\f\\%1").arg(i), "old", i, "NA", "NA", false, "local", "NA"};
    writeMaster(old);
    QList<Record> listing;
    for (int i = 0; i < kRows + 500; ++i)
        listing << Record{QString("/f/%1").arg(i), "new", i};

    const QByteArray step = GetParam();
    // SIGKILL cannot be caught, so the merge needs a process of its own: it ends without running
    // destructors or cleanup, and the parent survives to inspect the files.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LDBListingMerge merge(listingFolder(), "alice", masterPath());
        merge.onStep = [&step](const char* name) {
            if (step == name)
                ::raise(SIGKILL);
        };
        QString error;
        merge.createFreshDatabase(&error);
        merge.writeCGIListedFiles(listing.mid(0, kRows / 2));
        // A kill here comes after 1500 of the 3500 records, before the fresh database is finished
        // and before replaceMaster is called.
        if (step == "writing")
            ::raise(SIGKILL);
        merge.writeCGIListedFiles(listing.mid(kRows / 2));
        merge.finishFreshDatabase(&error);
        // The _exit that follows keeps the child from returning into the test runner, where it
        // would run the parent's checks and the fixture's teardown a second time.
        merge.replaceMaster(&error);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    // A step name the merge does not report would let the child exit normally and fail here, so a
    // case cannot pass without the kill it names.
    EXPECT_EQ(killed, step != "never");

    FMDatabase db(masterPath());
    ASSERT_TRUE(db.open());
    EXPECT_EQ(db.stringForQuery("PRAGMA integrity_check"), "ok");
    const int rows = db.intForQuery("SELECT count(*) FROM FILE_TABLE");
    // Carried rows keep their old FILE_LMD, so a complete new master also counts 3000 of these.
    // The total tells the two apart: 3000 rows before the swap, 3500 after.
    const int oldRows = db.intForQuery("SELECT count(*) FROM FILE_TABLE WHERE FILE_LMD = 'old'");
    const int keptLocal = db.intForQuery("SELECT count(*) FROM FILE_TABLE WHERE BKSET_LMD = 'local'");
    const bool isOld = rows == kRows && oldRows == kRows;
    // In the new master the files the old one knew keep their local columns.
    const bool isNew = rows == kRows + 500 && oldRows == kRows && keptLocal == kRows;
    // Until the rename the old master is the master; from the rename on, the new one.
    const bool newExpected = step == "done" || step == "never";
    EXPECT_TRUE(newExpected ? isNew : isOld) << "rows " << rows << ", old " << oldRows;
}

INSTANTIATE_TEST_SUITE_P(Steps, ListingMergeKill,
                         testing::Values("writing", "lock", "carry", "durable", "rename", "done", "never"));
