/*
 * Fills a small file database, closes it and searches it through a job that reports rows and its
 * end by signals. Each search waits on the event loop until the end signal sets a flag, and only
 * then compares the rows. A last job with a blank text checks that a refused start sends no end
 * signal.
 */
#include "DatabaseSearchJob.h"

#include "EventWait.h"
#include "NVDatabaseWrapper.h"
#include "ShellWorld.h"
#include "TempRoot.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The panel's search from the database the daemon keeps: what was typed is found literally, on a
// worker, and the rows arrive before the end.
TEST(DatabaseSearchJob, FindsWhatWasTypedLiterally) {
    appCoreTestApp();
    const TempRoot root;
    const QString folder = root.path("FileList/alice");
    NVDatabaseWrapper master;
    ASSERT_TRUE(master.initializeDatabaseAtPath(folder, "alice", 1));
    // The names come in pairs that differ only where a SQL LIKE pattern has a wildcard: unescaped,
    // "a_b" would also find aXb and "100%" would also find 100x. Paths are stored with backslashes
    // and come back with slashes.
    for (const QString path :
         {"\\\\docs\\a_b.txt", "\\\\docs\\aXb.txt", "\\\\docs\\100%.txt", "\\\\docs\\100x.txt"})
        ASSERT_TRUE(master.insertRecord({path, "2012-01-05", 10, "NA", "NA", false, "NA", "NA"}, false, 1));
    master.closeDatabase();
    const LocalFileList list(folder, root.path("FileList/scratch"), "alice");

    const struct {
        const char* typed;
        QStringList rows;
    } cases[] = {
        {"a_b", {"/docs/a_b.txt"}},
        {"100%", {"/docs/100%.txt"}},
        {"docs", {"/docs/100%.txt", "/docs/100x.txt", "/docs/aXb.txt", "/docs/a_b.txt"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.typed);
        DatabaseSearchJob job(list, test.typed);
        QStringList rows;
        bool rowsBeforeEnd = true;
        std::optional<bool> stopped;
        QObject::connect(&job, &DatabaseSearchJob::rowsFound, [&](const QList<SearchRow>& found) {
            // Only the end signal fills the optional, so a batch that came after it would turn
            // this flag false.
            rowsBeforeEnd = !stopped.has_value();
            for (const SearchRow& row : found)
                rows << row.path;
        });
        QObject::connect(&job, &DatabaseSearchJob::finished, [&](bool wasStopped) { stopped = wasStopped; });
        ASSERT_TRUE(job.start());
        ASSERT_TRUE(EventWait::until([&] { return stopped.has_value(); }, 30000));
        EXPECT_FALSE(*stopped);
        EXPECT_TRUE(rowsBeforeEnd);
        // Both lists are sorted because the order of the rows is not part of what is checked.
        rows.sort();
        QStringList expected = test.rows;
        expected.sort();
        EXPECT_EQ(rows, expected);
    }

    DatabaseSearchJob blank(list, "  ");
    QSignalSpy finished(&blank, &DatabaseSearchJob::finished);
    EXPECT_FALSE(blank.start());
    // The short wait gives a late end signal time to arrive before its absence is checked.
    EventWait::forMilliseconds(20);
    EXPECT_TRUE(finished.isEmpty());
}

} // namespace
