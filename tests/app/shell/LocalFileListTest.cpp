#include "LocalFileList.h"

#include "FMDatabase.h"
#include "FMResultSet.h"
#include "NVDatabaseWrapper.h"
#include "RemoteFolderSizeJob.h"
#include "ShellWorld.h"
#include "TempRoot.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// An account's master as the daemon keeps it, and a journal of a later backup not merged yet.
class LocalFileListFixture : public testing::Test {
protected:
    void SetUp() override {
        NVDatabaseWrapper master;
        ASSERT_TRUE(master.initializeDatabaseAtPath(folder(), "alice", 1));
        for (const auto& [path, size] : QList<std::pair<QString, qint64>>{{"\\\\docs\\a_b.txt", 100},
                                                                          {"\\\\docs\\aXb.txt", 200},
                                                                          {"\\\\docs\\50%.txt", 300},
                                                                          {"\\\\docs2\\it's.txt", 400}})
            ASSERT_TRUE(
                master.insertRecord({path, "2012-01-05", size, "NA", "NA", false, "NA", "NA"}, false, 1));
        master.closeDatabase();
        NVDatabaseWrapper journal;
        ASSERT_TRUE(journal.initializeDatabaseAtPath(folder(), "alice", 0));
        ASSERT_TRUE(journal.insertRecord(
            {"\\\\docs\\new.txt", "2012-01-06", 1024, "NA", "NA", false, "NA", "NA"}, false, 0));
        ASSERT_TRUE(journal.unInitializeDatabase());
    }

    QString folder() const { return root.path("FileList/alice"); }
    QString scratch() const { return root.path("FileList/scratch"); }
    LocalFileList list() const { return LocalFileList(folder(), scratch(), "alice"); }
    QStringList masterPaths() const {
        QStringList paths;
        FMDatabase db(folder() + "/alice.ib");
        if (!db.open())
            return paths;
        std::unique_ptr<FMResultSet> rs = db.executeQuery("SELECT FILEPATH FROM FILE_TABLE ORDER BY 1");
        while (rs && rs->next())
            paths << rs->stringForColumnIndex(0);
        return paths;
    }

    TempRoot root;
};

QStringList pathsOf(const QList<SearchRow>& found) {
    QStringList paths;
    for (const SearchRow& record : found)
        paths << record.path;
    return paths;
}

// "_" and "%" are what the user typed, not wildcards; a file the daemon has not merged yet is
// found all the same.
TEST_F(LocalFileListFixture, ASearchFindsWhatWasTyped) {
    const struct {
        const char* typed;
        QStringList found;
    } cases[] = {
        {"a_b", {"/docs/a_b.txt"}},
        {"50%", {"/docs/50%.txt"}},
        {"it's", {"/docs2/it's.txt"}},
        {"new", {"/docs/new.txt"}},
        {"*\\docs\\a*", {"/docs/aXb.txt", "/docs/a_b.txt"}},
        {"  ", {}},
    };
    const std::atomic<bool> running{false};
    for (const auto& each : cases)
        EXPECT_EQ(pathsOf(list().search(each.typed, running)), each.found) << each.typed;

    const std::atomic<bool> stopped{true};
    EXPECT_TRUE(list().search("docs", stopped).isEmpty());
}

// The sizes count the files of the journal too; reading leaves the master and the journal for
// the daemon's merge, and no copy behind.
TEST_F(LocalFileListFixture, SizesCountTheUnmergedFilesAndLeaveTheMasterAsItWas) {
    const QStringList before = masterPaths();
    qint64 count = 0;
    EXPECT_DOUBLE_EQ(list().folderSizeKilobytes("/docs", &count), (100 + 200 + 300 + 1024) / 1024.0);
    EXPECT_EQ(count, 4);
    EXPECT_DOUBLE_EQ(list().usedQuotaMegabytes().value_or(-1), (100 + 200 + 300 + 400 + 1024) / 1048576.0);

    EXPECT_EQ(masterPaths(), before);
    EXPECT_EQ(QDir(folder()).entryList({"*.ibt"}, QDir::Files).size(), 1);
    EXPECT_TRUE(QDir(scratch()).isEmpty());
}

TEST_F(LocalFileListFixture, WithoutAMasterNothingIsRead) {
    const LocalFileList other(folder(), scratch(), "bob");
    qint64 count = 0;
    EXPECT_TRUE(list().hasRecords());
    EXPECT_FALSE(other.hasMaster());
    EXPECT_FALSE(other.hasRecords());
    EXPECT_TRUE(other.search("docs", std::atomic<bool>{false}).isEmpty());
    EXPECT_EQ(other.folderSizeKilobytes("/docs", &count), 0);
    EXPECT_EQ(other.usedQuotaMegabytes(), std::nullopt) << "no figure rather than none used";

    // A master the daemon made but has not filled yet holds no record: the journal beside it is
    // not the account's listing.
    NVDatabaseWrapper empty;
    ASSERT_TRUE(empty.initializeDatabaseAtPath(folder(), "bob", 1));
    empty.closeDatabase();
    EXPECT_TRUE(other.hasMaster());
    EXPECT_FALSE(other.hasRecords());
}

// A folder's size comes from the database with its file count, the "%" of its name left out; a
// snapshot folder is never in the database and is asked of the server, here one that is not there.
TEST_F(LocalFileListFixture, TheFolderSizeJobReadsTheDatabaseButNotForASnapshot) {
    appCoreTestApp();
    RemoteAccount account;
    account.accountUser = "alice";
    account.storageUser = "alice";
    account.webDavServer = "127.0.0.1:1";
    const struct {
        const char* path;
        bool failed;
        QString alert;
    } cases[] = {
        {"/docs", false, "Size of folder '/docs'  is 1.6 KB.\nContains : 4  file(s)"},
        {"/docs2", false, "Size of folder '/docs2'  is 400 bytes.\nContains : 1  file(s)"},
        {"/d%ocs", false, "Size of folder '/docs'  is 0 bytes.\nContains : 0  file(s)"},
        {"/BackUp_nightly.3_store7/docs", true, RemoteFolderSizeJob::kFailureAlert},
    };
    for (const auto& c : cases) {
        RemoteFolderSizeJob::Folder folder;
        folder.path = c.path;
        RemoteFolderSizeJob job(account, folder);
        job.readDatabase(list());
        QSignalSpy finished(&job, &RemoteFolderSizeJob::finished);
        job.start();
        ASSERT_TRUE(finished.wait(60000)) << c.path;
        const auto result = finished.first().first().value<RemoteFolderSizeJob::Result>();
        EXPECT_EQ(result.failed, c.failed) << c.path;
        EXPECT_EQ(result.alert, c.alert) << c.path;
    }
    EXPECT_TRUE(QDir(scratch()).isEmpty());
}

} // namespace
