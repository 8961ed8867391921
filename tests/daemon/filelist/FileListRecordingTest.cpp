#include "Clock.h"
#include "DaemonTestApp.h"
#include "EngineFileJournal.h"
#include "EngineJournalWriter.h"
#include "EventWait.h"
#include "FMDatabase.h"
#include "FMResultSet.h"
#include "FileListService.h"
#include "FileListWorld.h"
#include "NVDatabaseWrapper.h"
#include "PropertyList.h"
#include "TSLocalizedString.h"
#include "TraceCapture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

constexpr char kChildVariable[] = "NORVANE_RECORDING_CHILD";

QVariantMap fileRecord(const QString& path, qint64 size) {
    return {{"LDBFilePath", path}, {"LDBFileSize", size}};
}

// FILEPATH and FILE_SIZE of a journal's rows, in path order.
QList<QStringList> journalRows(const QString& journal) {
    QList<QStringList> rows;
    FMDatabase db(journal);
    if (!db.open())
        return rows;
    std::unique_ptr<FMResultSet> rs =
        db.executeQuery("SELECT FILEPATH, FILE_SIZE FROM FILE_TABLE_TEMP ORDER BY 1");
    while (rs && rs->next())
        rows << QStringList{rs->stringForColumnIndex(0), rs->stringForColumnIndex(1)};
    return rows;
}

int rowCount(const QStringList& journals) {
    int rows = 0;
    for (const QString& journal : journals)
        rows += int(journalRows(journal).size());
    return rows;
}

class FileListRecording : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qEnvironmentVariableIsEmpty(kChildVariable))
            GTEST_SKIP() << "a child of another test";
        world.controller().createEngines();
    }
    NorvaneProcessLib* one() { return world.controller().engineOne(); }
    NorvaneProcessLib* two() { return world.controller().engineTwo(); }
    QStringList files(int count, const QString& stem = "home/alice/file") {
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths << world.makeFile(QString("%1%2.txt").arg(stem).arg(i));
        return paths;
    }
    FileListWorld world;
};

// An engine's thousandth record hands its batch to the writer's worker, which makes it a complete
// journal of its own; the flush writes the rest, and an engine without records makes no journal.
TEST_F(FileListRecording, EveryThousandRecordsOfAnEngineAreAJournalAndTheFlushWritesTheRest) {
    const QStringList paths = files(1001);
    for (int i = 0; i < 999; ++i)
        world.controller().insertRecordForEngine(fileRecord(paths.at(i), i), two(), false);
    EXPECT_TRUE(world.journals("alice", ".ibt").isEmpty() &&
                world.journals("alice", ".ibt.progress").isEmpty())
        << "the 999th record writes nothing";
    world.controller().insertRecordForEngine(fileRecord(paths.at(999), 999), two(), false);
    ASSERT_TRUE(EventWait::until([&] { return world.controller().mJournalWriter->isWritten(); }, 60000));
    const QStringList first = world.journals("alice", ".ibt");
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(rowCount(first), 1000);

    world.controller().insertRecordForEngine(fileRecord(paths.at(1000), 1000), two(), false);
    world.controller().insertRecordForEngine(std::nullopt, one(), true);
    EXPECT_TRUE(world.journals("alice", ".ibt.progress").isEmpty());
    const QStringList complete = world.journals("alice", ".ibt");
    ASSERT_EQ(complete.size(), 2);
    EXPECT_EQ(rowCount(complete), 1001);
}

// Journals are named by the second they are made in; the engines' two and one the update run
// makes in the same second are still three files, each completed and merged on its own.
TEST_F(FileListRecording, JournalsMadeInTheSameSecondNeverShareAFile) {
    Clock::setFixedNow(QDateTime(QDate(2026, 6, 10), QTime(12, 0, 0)));
    const QStringList paths = files(4);
    NVDatabaseWrapper runJournal;
    ASSERT_TRUE(runJournal.initializeDatabaseAtPath(world.databaseFolder("alice"), "alice", 0));
    ASSERT_TRUE(runJournal.deleteRecord("\\\\gone.txt", false, 0));
    world.controller().insertRecordForEngine(fileRecord(paths.at(0), 1), one(), false);
    world.controller().insertRecordForEngine(fileRecord(paths.at(1), 2), two(), false);
    world.controller().insertRecordForEngine(std::nullopt, one(), true);
    EXPECT_EQ(world.journals("alice", ".ibt").size(), 2);
    EXPECT_EQ(world.journals("alice", ".ibt.progress").size(), 1);
    ASSERT_TRUE(runJournal.unInitializeDatabase());
    // A second run within the same second.
    world.controller().insertRecordForEngine(fileRecord(paths.at(2), 3), one(), false);
    world.controller().insertRecordForEngine(fileRecord(paths.at(3), 4), two(), true);
    const QStringList complete = world.journals("alice", ".ibt");
    ASSERT_EQ(complete.size(), 5);
    EXPECT_EQ(rowCount(complete), 5);

    world.writeDetails("alice");
    world.makeMaster("alice", {"\\\\gone.txt"});
    world.controller().fileListService().updateDatabase("alice");
    QStringList stored;
    for (const QStringList& row : world.masterRows("alice"))
        stored << row.at(0);
    QStringList expected;
    for (const QString& path : paths)
        expected << world.controller().ldbWindowsPathWithString(path, true);
    expected.sort();
    EXPECT_EQ(stored, expected);
}

// Names that SQL quoting, LIKE patterns or escapes would change reach the master as they are.
TEST_F(FileListRecording, ApostrophesBackslashesUnderscoresAndPercentsRoundTripThroughJournalAndMerge) {
    const QStringList names{"it's.txt",        "O''Brien's",      "back\\slash.txt",
                            "under_score.txt", "underXscore.txt", "per%cent.txt",
                            "perXXcent.txt",   "tab\there",       "ünïcødé ✓.txt"};
    QStringList paths;
    for (const QString& name : names)
        paths << world.makeFile("home/alice/odd/" + name, name.toUtf8());
    world.writeDetails("alice");
    world.makeMaster("alice", {world.controller().ldbWindowsPathWithString(paths.at(3), true)});
    for (int i = 0; i < paths.size(); ++i)
        world.controller().insertRecordForEngine(fileRecord(paths.at(i), names.at(i).toUtf8().size()),
                                                 i % 2 ? one() : two(), false);
    world.controller().insertRecordForEngine(std::nullopt, one(), true);

    QList<QStringList> expected;
    for (int i = 0; i < paths.size(); ++i)
        expected << QStringList{world.controller().ldbWindowsPathWithString(paths.at(i), true),
                                QString::number(names.at(i).toUtf8().size())};
    std::sort(expected.begin(), expected.end());
    QList<QStringList> journaled;
    for (const QString& journal : world.journals("alice", ".ibt"))
        journaled += journalRows(journal);
    std::sort(journaled.begin(), journaled.end());
    EXPECT_EQ(journaled, expected);

    world.controller().fileListService().updateDatabase("alice");
    QList<QStringList> merged;
    for (const QStringList& row : world.masterRows("alice"))
        merged << row.mid(0, 2);
    EXPECT_EQ(merged, expected);
    EXPECT_TRUE(std::any_of(merged.cbegin(), merged.cend(), [](const QStringList& row) {
        return row.at(0).endsWith("\\odd\\it's.txt");
    })) << "bound, never doubled";
}

TEST_F(FileListRecording, TheStoredFormPutsTheComputerFolderInFrontAndUsesBackslashes) {
    EXPECT_EQ(world.controller().ldbWindowsPathWithString("/home/alice/it's", true), "\\\\home\\alice\\it's");
    EXPECT_EQ(world.controller().ldbWindowsPathWithString("/", true), "\\\\");
    ASSERT_TRUE(
        PropertyList::write(TSLocalizedString("MultiplePCStateFilePath"),
                            QVariantMap{{"alice", QVariantMap{{"EnableMultipleMacBackupKey", "1"}}}}));
    EXPECT_EQ(world.controller().ldbWindowsPathWithString("/home/a", true), "\\\\home\\a")
        << "no folder name, no prefix";
    world.controller().mFolderNameForMultiplePCBackup = "DESK_MAC";
    EXPECT_EQ(world.controller().ldbWindowsPathWithString("/home/a", true), "\\\\DESK_MAC\\home\\a");
    EXPECT_EQ(world.controller().ldbWindowsPathWithString("/home/a", false), "\\\\home\\a");
    world.writeDetails("alice", {{"Subaccount Path", "/team"}});
    EXPECT_EQ(world.controller().ldbWindowsPathWithString("/home/a", true), "\\\\DESK_MAC\\home\\a")
        << "a sub-account is brand B's";
}

TEST(FileListRecordingBrandB, ASubAccountsRootGoesInFrontOfTheStoredPath) {
    FileListWorld world("tessary");
    world.writeDetails("alice", {{"Subaccount Path", "/team"}});
    EXPECT_EQ(world.controller().ldbWindowsPathWithString("/home/a", true), "\\\\team\\home\\a");
    EXPECT_EQ(world.controller().ldbWindowsPathWithString("/home/a", false), "\\\\home\\a");
}

// A daemon killed in a run leaves the batches its worker wrote as complete journals and loses
// the records still queued; the files of those batches are on the account, so the next update
// after the restart merges their rows into the master with the journals of earlier runs, and no
// journal is left over.
TEST_F(FileListRecording, AfterAKillTheBatchesTheWorkerWroteAreMergedAndTheQueuedRecordsAreLost) {
    const QStringList paths = files(1500);
    world.writeDetails("alice");
    world.makeMaster("alice", {"\\\\home\\alice\\listed.txt"});
    world.writeJournal("alice", {"\\\\home\\alice\\earlier.txt"});

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildVariable, "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QFileInfo("/proc/self/exe").canonicalFilePath(),
                {"--gtest_filter=FileListRecordingChild.RecordsUntilKilled"});
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray output;
    QDeadlineTimer ready(60000);
    // A quiet second is not the end: a slow start (a sanitizer build, a busy machine) says nothing
    // for a while.
    while (!output.contains("recorded\n") && !ready.hasExpired() && child.state() == QProcess::Running) {
        child.waitForReadyRead(1000);
        output += child.readAll();
    }
    ASSERT_TRUE(output.contains("recorded\n")) << output.toStdString();
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));

    EXPECT_TRUE(world.journals("alice", ".ibt.progress").isEmpty());
    const QStringList written = world.journals("alice", ".ibt");
    ASSERT_EQ(written.size(), 2) << "the earlier run's and the batch the worker wrote";
    EXPECT_EQ(rowCount(written), 1001);
    world.restartController();
    world.controller().fileListService().initLDB();
    world.controller().fileListService().updateDatabase("alice");
    EXPECT_TRUE(world.journals("alice", ".ibt.progress").isEmpty());
    EXPECT_TRUE(world.journals("alice", ".ibt").isEmpty()) << "every journal was merged";
    QSet<QString> stored;
    for (const QStringList& row : world.masterRows("alice"))
        stored.insert(row.at(0));
    EXPECT_EQ(stored.size(), 1002);
    EXPECT_TRUE(stored.contains("\\\\home\\alice\\earlier.txt"));
    EXPECT_TRUE(stored.contains(EngineFileJournal::databasePath(paths.at(0), QString())));
    EXPECT_TRUE(stored.contains(EngineFileJournal::databasePath(paths.at(999), QString())));
    EXPECT_FALSE(stored.contains(EngineFileJournal::databasePath(paths.at(1000), QString())))
        << "the batch still queued was never committed";
}

// The state a kill in the middle of a commit leaves: the journal with the pages of the cut-off
// batch already written into it, and SQLite's rollback file beside it, copied while the
// transaction is open.
void copyJournalCutOffInACommit(const QString& folder, const QString& copy) {
    NVDatabaseWrapper writer;
    ASSERT_TRUE(writer.initializeDatabaseAtPath(folder, "alice", 0));
    const QString journal = writer.tempFilePath();
    ASSERT_TRUE(writer.beginTransaction());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writer.insertRecord(
            {QString("\\\\home\\alice\\committed%1").arg(i), "lmd", 3, "NA", "NA", false, "journal", "NA"},
            false, 0));
    ASSERT_TRUE(writer.commitTransaction());
    ASSERT_TRUE(writer.performUpdate("PRAGMA cache_size = 10"));
    ASSERT_TRUE(writer.beginTransaction());
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(writer.insertRecord({QString("\\\\home\\alice\\cut%1-").arg(i) + QString(200, 'x'), "lmd",
                                         3, "NA", "NA", false, "journal", "NA"},
                                        false, 0));
    ASSERT_TRUE(QFileInfo(journal + "-journal").size() > 0) << "the batch has not reached the file yet";
    ASSERT_TRUE(QFile::copy(journal, copy));
    ASSERT_TRUE(QFile::copy(journal + "-journal", copy + "-journal"));
    writer.closeDatabase();
    QFile::remove(journal);
    QFile::remove(journal + "-journal");
}

// A journal cut off in the middle of a commit gives the rows it had committed, never those of
// the cut-off batch; one that is no database at all is set aside and named in the trace, and
// the start goes on.
TEST_F(FileListRecording, AtStartAJournalCutOffInACommitKeepsItsCommittedRowsAndADamagedOneIsSetAside) {
    world.writeDetails("alice");
    world.makeMaster("alice", {"\\\\home\\alice\\listed.txt"});
    const QString folder = world.databaseFolder("alice");
    const QString cutOff = folder + "/2026-01-01 00:00:00 +0000.ibt.progress";
    copyJournalCutOffInACommit(folder, cutOff);
    const QString damaged = folder + "/2026-01-02 00:00:00 +0000.ibt.progress";
    const QByteArray garbage = QByteArray("what a crash left, not a database\n").repeated(200);
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }

    // The journals' lines go to the program's trace sink, which the daemon sends to its trace log.
    TraceCapture trace;
    world.restartController();
    world.controller().fileListService().initLDB();
    QStringList stored;
    for (const QStringList& row : world.masterRows("alice"))
        stored << row.at(0);
    EXPECT_EQ(stored, (QStringList{"\\\\home\\alice\\committed0", "\\\\home\\alice\\committed1",
                                   "\\\\home\\alice\\committed2", "\\\\home\\alice\\listed.txt"}));
    EXPECT_TRUE(world.journals("alice", ".ibt.progress").isEmpty());
    EXPECT_TRUE(world.journals("alice", ".ibt").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(cutOff + "-journal"));
    QFile aside(damaged + ".damaged");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), garbage);
    EXPECT_TRUE(trace.contains("The unfinished journal " + damaged + " cannot be read"));
}

TEST(FileListRecordingChild, RecordsUntilKilled) {
    if (qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP() << "only run as the child of another test";
    daemonTestApp();
    NorvaneDaemonController controller;
    controller.createEngines();
    controller.gNorvaneUserName = "alice";
    controller.guserName = "alice";
    const QString root = qEnvironmentVariable("NORVANE_ROOT");
    for (int i = 0; i < 1500; ++i)
        controller.insertRecordForEngine(fileRecord(QString("%1/home/alice/file%2.txt").arg(root).arg(i), i),
                                         controller.engineOne(), false);
    while (!controller.mJournalWriter->isWritten())
        QThread::msleep(1);
    std::printf("recorded\n");
    std::fflush(stdout);
    QThread::sleep(60);
}

} // namespace
