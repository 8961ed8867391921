/*
 * Drives the journal writer with real files and reads back the SQLite journals it leaves in a
 * folder. Records go in through append() under an engine number, full batches are written in the
 * background, and flush() hands over the remainder. The tests cover batching per engine, records
 * lost to an impossible folder, and a process killed in the middle of writing. For the kill, the
 * test binary starts itself again with an environment variable that names the folder, and that
 * variable also decides which tests skip themselves.
 */
#include "EngineJournalWriter.h"
#include "DatabaseTestSupport.h"
#include "EventWait.h"
#include "TestChild.h"
#include "TraceCapture.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace dbtest;

namespace {

// Set only while the child is started; its value is the journal folder, and its presence makes the
// Writer tests skip and WriterChild run.
constexpr char kChildVariable[] = "NORVANE_JOURNAL_WRITER_CHILD";

QVariantMap fileRecord(const QString& path, qint64 size) {
    return {{"LDBFilePath", path}, {"LDBFileSize", size}};
}

// Files on disk, since a record of a file that has gone is not journaled.
QStringList makeFiles(const TempRoot& root, const QString& stem, int count) {
    QStringList paths;
    QDir().mkpath(root.path("files"));
    for (int i = 0; i < count; ++i) {
        // Five digits with leading zeros, such as one00042, make text order equal number order,
        // which journaledPaths and batchOf rely on.
        const QString path = root.path(QString("files/%1%2").arg(stem).arg(i, 5, 10, QChar('0')));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        paths << path;
    }
    return paths;
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Full paths of the files whose whole name matches the pattern, so "*.ibt" leaves out a name
// ending in ".ibt.progress". A missing folder gives an empty list, which lets callers poll before
// the writer has made it.
QStringList journalsIn(const QString& folder, const QString& pattern) {
    QStringList journals;
    for (const QString& name : QDir(folder).entryList({pattern}, QDir::Files))
        journals << QDir(folder).filePath(name);
    return journals;
}

// Paths in text order. A journal that cannot be opened or queried gives an empty list, so callers
// check for that before batchOf, which takes the first and last elements.
QStringList journaledPaths(const QString& journal) {
    QStringList paths;
    FMDatabase db(journal);
    if (!db.open())
        return paths;
    std::unique_ptr<FMResultSet> rs = db.executeQuery("SELECT FILEPATH FROM FILE_TABLE_TEMP ORDER BY 1");
    while (rs && rs->next())
        paths << rs->stringForColumnIndex(0);
    return paths;
}

// The batch a journal holds: one engine's stem and the first and last numbers of its files.
QString batchOf(const QStringList& journaled) {
    // The lazy stem stops at the first point where only digits remain: "one01000" splits into
    // "one" and "01000". A greedy stem would leave just the last digit. The backslashes match the
    // form in which paths are journaled.
    static const QRegularExpression name(R"(\\files\\(\w+?)(\d+)$)");
    const QRegularExpressionMatch first = name.match(journaled.first());
    const QRegularExpressionMatch last = name.match(journaled.last());
    return first.captured(1) + first.captured(2) + "-" + last.captured(2);
}

// Gives each test an application object and a temporary root. QCoreApplication keeps references to
// argc and argv, so these are members declared before it and outlive it.
struct Writer : testing::Test {
    void SetUp() override {
        if (!qEnvironmentVariableIsEmpty(kChildVariable))
            GTEST_SKIP() << "a child of another test";
    }
    int argc = 1;
    char name[14] = "test_database";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
    TempRoot root;
};

// 2,500 records of engine one and 7 of engine two: each engine's thousand records are a journal
// of their own, in the order they came, and the flush hands over what is left.
TEST_F(Writer, EachEnginesRecordsBecomeJournalsOfAtMostAThousandInOrder) {
    const QString folder = root.path("ldb");
    const QStringList one = makeFiles(root, "one", 2500);
    const QStringList two = makeFiles(root, "two", 7);
    {
        EngineJournalWriter writer(folder, kUser, {});
        // Engine two's seven records arrive between the first records of engine one, so batches
        // cut by arrival alone would mix the two.
        for (int i = 0; i < one.size(); ++i) {
            writer.append(0, fileRecord(one.at(i), i));
            if (i < two.size())
                writer.append(1, fileRecord(two.at(i), i));
        }
        // Waits for the full batches before counting: 2500 records give two of 1000, while 500 of
        // engine one and 7 of engine two stay pending until the flush.
        ASSERT_TRUE(EventWait::until([&] { return writer.isWritten(); }, 60000));
        EXPECT_EQ(journalsIn(folder, "*.ibt").size(), 2) << "two full batches of engine one";
        writer.flush();
        writer.finish();
        EXPECT_FALSE(writer.lostRecords());
    }
    EXPECT_TRUE(journalsIn(folder, "*.progress").isEmpty());
    QStringList batches;
    for (const QString& journal : journalsIn(folder, "*.ibt")) {
        const QStringList journaled = journaledPaths(journal);
        ASSERT_FALSE(journaled.isEmpty()) << journal.toStdString();
        EXPECT_LE(journaled.size(), 1000) << journal.toStdString();
        batches << batchOf(journaled);
    }
    batches.sort();
    // Sorted because the order of the journal file names is not what is tested; the ranges show
    // that no record was skipped or moved to another batch.
    EXPECT_EQ(batches, (QStringList{"one00000-00999", "one01000-01999", "one02000-02499", "two00000-00006"}));
}

// A folder that cannot be made: every record is named in the trace, the run goes on, and the
// writer tells that records were lost.
TEST_F(Writer, RecordsThatCannotBeJournaledAreNamedInTheTraceAndToldAsLost) {
    const QStringList paths = makeFiles(root, "file", 3);
    // An ordinary file stands where the parent folder would have to be, so the path below it
    // cannot be created.
    QFile blocker(root.path("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    TraceCapture trace;
    {
        EngineJournalWriter writer(root.path("not-a-folder/ldb"), kUser, {});
        for (const QString& path : paths)
            writer.append(0, fileRecord(path, 1));
        // Three records are far below a full batch, so without the flush nothing would be
        // attempted and no loss reported.
        writer.flush();
        ASSERT_TRUE(EventWait::until([&] { return writer.isWritten(); }, 60000));
        EXPECT_TRUE(writer.lostRecords());
    }
    const QStringList lines = trace.lines();
    for (const QString& path : paths)
        EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) {
            return line.startsWith("Not journaled") && line.endsWith(path);
        })) << path.toStdString();
}

// A writer killed while it writes: every journal it leaves opens as a database whose batches are
// whole or absent, and the master is as it was.
TEST_F(Writer, AKillBetweenInsertAndCommitLeavesReadableJournalsAndTheMasterUntouched) {
    const QString folder = root.path("ldb");
    {
        // The inner scope ends the wrapper's life before the master's bytes are read for
        // comparison.
        NVDatabaseWrapper master;
        ASSERT_TRUE(master.initializeDatabaseAtPath(folder, kUser, 1));
        ASSERT_TRUE(master.insertRecord(fileRow("\\\\home\\bob\\listed.txt"), false, 1));
    }
    const QString masterPath = folder + "/" + kUser + ".ib";
    const QByteArray masterBefore = bytesOf(masterPath);
    // The child only computes these names, so the files must exist before it starts, with the same
    // stem and padding.
    makeFiles(root, "file", 1000);
    qputenv(kChildVariable, folder.toUtf8());
    const QString self = QFileInfo("/proc/self/exe").canonicalFilePath();
    TestChild child(self, {self, "--gtest_filter=WriterChild.WritesUntilKilled"});
    // Removed right after the start: the child has its own copy, and later Writer tests in this
    // process would otherwise skip.
    qunsetenv(kChildVariable);
    ASSERT_TRUE(child.started());
    // Two finished journals prove the child is in its writing loop, so the kill lands during
    // ongoing work.
    ASSERT_TRUE(EventWait::until([&] { return journalsIn(folder, "*.ibt").size() >= 2; }, 60000));
    ::kill(child.pid(), SIGKILL);
    ASSERT_TRUE(child.waitForEnd().has_value());

    for (const QString& journal : journalsIn(folder, "*.ibt*")) {
        // SQLite's rollback journals are not databases themselves; SQLite uses them for recovery
        // when the database beside them is opened.
        if (journal.endsWith("-journal"))
            continue;
        FMDatabase db(journal);
        ASSERT_TRUE(db.open()) << journal.toStdString();
        EXPECT_EQ(db.stringForQuery("PRAGMA integrity_check"), "ok") << journal.toStdString();
        const int rows = db.intForQuery("SELECT count(*) FROM FILE_TABLE_TEMP");
        // Any count between 0 and 1000 would mean a batch was partly committed. A table not yet
        // created also reads as 0.
        EXPECT_TRUE(rows == 0 || rows == 1000) << journal.toStdString() << ": " << rows;
    }
    EXPECT_EQ(bytesOf(masterPath), masterBefore);
}

// The body of the killed process. It has no way out of its loop, so it must be ended from outside,
// and it skips itself in an ordinary run.
TEST(WriterChild, WritesUntilKilled) {
    if (qEnvironmentVariableIsEmpty(kChildVariable))
        GTEST_SKIP() << "only run as the child of another test";
    int argc = 1;
    char name[14] = "test_database";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
    const QString folder = qEnvironmentVariable(kChildVariable);
    const QString files = QFileInfo(folder).path() + "/files";
    QStringList paths;
    for (int i = 0; i < 1000; ++i)
        paths << files + QString("/file%1").arg(i, 5, 10, QChar('0'));
    EngineJournalWriter writer(folder, kUser, {});
    for (;;) {
        // Exactly 1000 records fill one batch, so each round yields a journal without a flush;
        // waiting for it keeps rounds from piling up.
        for (const QString& path : paths)
            writer.append(0, fileRecord(path, 1));
        while (!writer.isWritten())
            QThread::msleep(1);
    }
}

} // namespace
