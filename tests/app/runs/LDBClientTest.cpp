#include "DaemonRequestFile.h"
#include "DeletionJournalJob.h"
#include "FMDatabase.h"
#include "FMResultSet.h"
#include "LDBListingMerge.h"
#include "NVDatabaseWrapper.h"
#include "RunShell.h"
#include "TestTime.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

namespace {

using Outcome = TwoEngineRun::Result::Outcome;

QStringList rowsOf(const QString& database, const QString& table) {
    QStringList paths;
    FMDatabase db(database);
    if (!db.open())
        return paths;
    std::unique_ptr<FMResultSet> rs =
        db.executeQuery(QString("SELECT FILEPATH FROM %1 ORDER BY 1").arg(table));
    while (rs && rs->next())
        paths << rs->stringForColumnIndex(0);
    return paths;
}

// The run's files as the daemon's file-list database sees them: its folder of journals beside
// the account's master, and the request file.
class LDBClient : public RunShell {
protected:
    QString databaseFolder() {
        return QDir::cleanPath(controller().pathForApplicationFile(NorvaneforMacController::kLDBFolder));
    }
    QStringList journals() {
        QStringList found;
        for (const QString& name : QDir(databaseFolder()).entryList({"*.ibt"}, QDir::Files))
            found << QDir(databaseFolder()).filePath(name);
        return found;
    }
    QString requests() { return controller().pathForApplicationFile(NorvaneforMacController::kBGFilePath); }
    void record(const QString& path, int engine) {
        controller().insertRecordForEngine(QVariantMap{{"LDBFilePath", path}, {"LDBFileSize", 7}}, engine,
                                           false);
    }
};

// 2,500 files the engines sent become journals of at most a thousand records each, all of them
// recorded, and the run's end asks the daemon once, with the backup set, to merge them.
TEST_F(LDBClient, TheFilesARunSentBecomeJournalsAndOneRequestWithTheBackupSet) {
    // The daemon has taken the listing the login asked for.
    ASSERT_TRUE(DaemonRequestFile(requests()).removeUser(controller().ldbUserName()));
    QStringList sent;
    for (int i = 0; i < 2500; ++i) {
        const QString path = root.path(QString("home/alice/Documents/f%1.txt").arg(i, 4, 10, QChar('0')));
        writeBytes(path, "a file\n");
        sent << path;
        record(path, i % 5 == 0 ? 2 : 1);
    }
    controller().endInteractiveRun({Outcome::Completed, 2500, 2500, 17500});

    QStringList journaled;
    for (const QString& journal : journals()) {
        const QStringList rows = rowsOf(journal, "FILE_TABLE_TEMP");
        EXPECT_LE(rows.size(), 1000) << journal.toStdString();
        journaled << rows;
    }
    EXPECT_GE(journals().size(), 3);
    QStringList expected;
    for (const QString& path : sent)
        expected << controller().ldbBackupPath(path);
    journaled.sort();
    expected.sort();
    EXPECT_EQ(journaled, expected);

    DaemonRequestFile file(requests());
    EXPECT_EQ(file.pendingUsers(), QStringList{controller().ldbUserName()});
    const DaemonRequestFile::Request request = file.entryForUser(controller().ldbUserName());
    EXPECT_EQ(request.opCode, "bckp");
    EXPECT_EQ(request.backupSet, QStringList{this->file});
}

// A run a disconnect stopped still has the files it sent merged: its journal is complete, and the
// daemon is asked with the disconnect's code and the backup set.
TEST_F(LDBClient, ARunADisconnectStoppedFilesItsJournalWithTheDisconnectsCode) {
    ASSERT_TRUE(DaemonRequestFile(requests()).removeUser(controller().ldbUserName()));
    const QString path = root.path("home/alice/Documents/sent before the disconnect.txt");
    writeBytes(path, "a file\n");
    record(path, 2);
    controller().flags().isDisconnecting = true;
    controller().CancelBackupProcess();
    controller().endInteractiveRun({Outcome::Cancelled, 2, 1, 7});
    controller().flags().isDisconnecting = false;

    ASSERT_EQ(journals().size(), 1);
    EXPECT_EQ(rowsOf(journals().first(), "FILE_TABLE_TEMP"), QStringList{controller().ldbBackupPath(path)});
    const DaemonRequestFile::Request request =
        DaemonRequestFile(requests()).entryForUser(controller().ldbUserName());
    EXPECT_EQ(request.opCode, "dscn");
    EXPECT_EQ(request.backupSet, QStringList{this->file});
}

// The user's first request stays in force until the daemon has handled it: a second one leaves
// the file as it was, byte for byte.
TEST_F(LDBClient, ASecondRequestWhileTheUserIsListedLeavesTheFileAsItWas) {
    controller().notifyDaemonWithOpCode("bckp");
    const QByteArray first = bytesOf(requests());
    ASSERT_FALSE(first.isEmpty());
    controller().backupSet().setSelectedFilePaths({root.path("home/alice/other")});
    controller().notifyDaemonWithOpCode("dscn");
    EXPECT_EQ(bytesOf(requests()), first);
}

// A name with an apostrophe, "_" and "%" is recorded by the application as the daemon's listing
// stores the same file: the merge finds one row for it, not two.
TEST_F(LDBClient, ASentFileIsRecordedAsTheDaemonsListingStoresIt) {
    const QString path = root.path("home/alice/Documents/it's_50%.txt");
    writeBytes(path, "a file\n");
    record(path, 1);
    controller().insertRecordForEngine(std::nullopt, 1, true);
    ASSERT_EQ(journals().size(), 1);

    const QString master = root.path("master/alice.ib");
    LDBListingMerge merge(root.path("listing"), "alice", master);
    QString error;
    ASSERT_TRUE(merge.createFreshDatabase(&error)) << error.toStdString();
    ASSERT_TRUE(merge.writeCGIListedFiles({{path, "2012-01-05", 7}}));
    ASSERT_TRUE(merge.finishFreshDatabase(&error)) << error.toStdString();
    ASSERT_TRUE(merge.replaceMaster(&error)) << error.toStdString();

    const QStringList recorded = rowsOf(journals().first(), "FILE_TABLE_TEMP");
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded, rowsOf(master, "FILE_TABLE"));
}

// A file the run sent is found by a search and counted in its folder's size before the daemon
// has merged it.
TEST_F(LDBClient, TheAccountsDatabaseIsReadWithTheRunsJournals) {
    NVDatabaseWrapper master;
    ASSERT_TRUE(master.initializeDatabaseAtPath(databaseFolder(), controller().ldbUserName(), 1));
    master.closeDatabase();
    record(file, 1);
    controller().insertRecordForEngine(std::nullopt, 1, true);

    const QList<SearchRow> found = controller().localFileList().search("a.txt", std::atomic<bool>{false});
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().path, file);
    qint64 count = 0;
    EXPECT_DOUBLE_EQ(controller().localFileList().folderSizeKilobytes(QFileInfo(file).path(), &count),
                     7 / 1024.0);
    EXPECT_EQ(count, 1);
}

// A deletion is recorded for the daemon's merge by a job: the daemon is asked ("delt") once the
// journal is complete, and then the deleted folder's files are gone and the rest stays.
TEST_F(LDBClient, DeletedPathsAreGoneOnceMerged) {
    ASSERT_TRUE(DaemonRequestFile(requests()).removeUser(controller().ldbUserName()));
    NVDatabaseWrapper master;
    ASSERT_TRUE(master.initializeDatabaseAtPath(databaseFolder(), controller().ldbUserName(), 1));
    for (const char* path : {"\\\\docs\\a.txt", "\\\\docs\\sub\\b.txt", "\\\\docs2\\c.txt"})
        ASSERT_TRUE(
            master.insertRecord({QString(path), "2012-01-05", 10, "NA", "NA", false, "NA", "NA"}, false, 1));
    master.closeDatabase();

    DeletionJournalJob* job = controller().recordDeletedPaths({"/docs/"});
    ASSERT_NE(job, nullptr);
    QSignalSpy recorded(job, &DeletionJournalJob::finished);
    EXPECT_TRUE(DaemonRequestFile(requests()).pendingUsers().isEmpty())
        << "asked before the journal is whole";
    ASSERT_TRUE(recorded.wait(TestTime::scaled(20000)));
    EXPECT_TRUE(recorded.first().first().toBool());
    EXPECT_EQ(DaemonRequestFile(requests()).pendingUsers(), QStringList{controller().ldbUserName()});
    const QList<SearchRow> left = controller().localFileList().search("txt", std::atomic<bool>{false});
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().path, "/docs2/c.txt");
}

} // namespace
