/*
 * Tests how a database connection behaves when another one holds the lock on the same file. One
 * test lets two processes write at once and counts the rows; the others let a second connection,
 * holder, keep a transaction open while a waiter tries to write. The waiter either gives up with
 * SQLITE_BUSY after its retry bound or, with a bound of zero, waits until the lock goes. The row
 * counts at the end depend on whether holder committed or rolled back.
 */
#include "FMDatabase.h"
#include "FMResultSet.h"
#include "TempRoot.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <future>

namespace {

constexpr int kRowsPerWriter = 300;

// Writes kRowsPerWriter rows tagged `who`: most in single statements, every tenth group of five
// inside an exclusive transaction, so that both plain and transaction locks meet the other writer.
bool writeRows(const QString& path, const QString& who) {
    FMDatabase database(path);
    if (!database.open() || !database.executeUpdate("PRAGMA synchronous=OFF"))
        return false;
    int row = 0;
    while (row < kRowsPerWriter) {
        // Rows 0-4 go in one transaction, rows 5-49 singly, and row 50 starts the next group. For
        // 300 rows that makes 6 transactions with 30 rows and 270 single inserts.
        const bool grouped = row % 50 == 0;
        if (grouped && !database.beginTransaction())
            return false;
        const int count = grouped ? 5 : 1;
        for (int i = 0; i < count; ++i, ++row)
            if (!database.executeUpdate("INSERT INTO rows(who, n) VALUES(?, ?)", {who, row}))
                return false;
        if (grouped && !database.commit())
            return false;
    }
    return database.close();
}

// Starts each test with a table holding one seed row, which the later counts include. The primary
// key over both columns makes a repeated row fail instead of being stored twice.
class FMDatabaseContention : public testing::Test {
protected:
    void SetUp() override {
        FMDatabase database(path);
        ASSERT_TRUE(database.open());
        ASSERT_TRUE(database.executeUpdate("CREATE TABLE rows(who TEXT, n INTEGER, PRIMARY KEY(who, n))"));
        ASSERT_TRUE(database.executeUpdate("INSERT INTO rows(who, n) VALUES('seed', 0)"));
    }

    // A second connection holding the whole database locked, readers included.
    void lockExclusively() {
        ASSERT_TRUE(holder.open());
        ASSERT_TRUE(holder.beginTransaction());
        ASSERT_TRUE(holder.executeUpdate("INSERT INTO rows(who, n) VALUES('holder', 0)"));
    }

    // The order matters: path is built from root, and holder from path.
    TempRoot root;
    QString path = root.path("shared.db");
    FMDatabase holder{path};
};

} // namespace

TEST_F(FMDatabaseContention, TwoProcessesWritingAtOnceBothKeepEveryRow) {
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    // SQLite connections must not be carried across a fork. Here SetUp's local database is already
    // gone and holder has not been opened, so each process opens its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With the child's copy of the write end closed, read() returns 0 if the parent ends
        // without sending the byte, and the child does not hang.
        close(go[1]);
        char byte = 0;
        const bool started = read(go[0], &byte, 1) == 1;
        // _exit skips destructors and exit handlers, so the child neither cleans up the parent's
        // objects nor goes on to run further tests.
        _exit(started && writeRows(path, "child") ? 0 : 1);
    }
    close(go[0]);
    // The byte releases the child just before the parent starts writing, so the two runs overlap.
    ASSERT_EQ(write(go[1], "x", 1), 1);
    close(go[1]);
    const bool parentWrote = writeRows(path, "parent");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    EXPECT_TRUE(parentWrote);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    FMDatabase database(path);
    ASSERT_TRUE(database.open());
    for (const char* who : {"child", "parent"}) {
        EXPECT_EQ(database.intForQuery("SELECT count(*) FROM rows WHERE who = ?", {who}), kRowsPerWriter)
            << who;
        // The numbers 0 to 299 add up to 300 * 299 / 2 = 44850; with the count, this shows that
        // the right rows are there.
        EXPECT_EQ(database.intForQuery("SELECT sum(n) FROM rows WHERE who = ?", {who}),
                  kRowsPerWriter * (kRowsPerWriter - 1) / 2)
            << who;
    }
}

namespace {

// Where the busy answer meets the caller: while preparing (a new connection must read the
// schema, which the lock holds back) or while stepping (the schema is already known).
struct LockedCase {
    const char* name;
    bool schemaKnown;
};

void PrintTo(const LockedCase& c, std::ostream* os) {
    *os << c.name;
}

class LockedDatabase : public FMDatabaseContention, public testing::WithParamInterface<LockedCase> {};

} // namespace

TEST_P(LockedDatabase, GivesBusyWithinTheRetryBoundThenWorksOnceReleased) {
    FMDatabase database(path);
    ASSERT_TRUE(database.open());
    if (GetParam().schemaKnown) {
        // Running any query makes this connection load the schema before the lock is taken. The 1
        // is the seed row.
        ASSERT_EQ(database.intForQuery("SELECT count(*) FROM rows"), 1);
    }
    lockExclusively();
    database.setBusyRetryTimeout(2000); // 2000 slices of 100 microseconds: 0.2 s

    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(database.executeUpdate("INSERT INTO rows(who, n) VALUES('waiter', 1)"));
    const qint64 waited = timer.elapsed();
    EXPECT_EQ(database.lastErrorCode(), SQLITE_BUSY);
    EXPECT_EQ(database.lastErrorMessage(), "database is locked");
    // The bound is 200 ms; 190 leaves room for timer rounding, and 5000 for a slow machine.
    EXPECT_GE(waited, 190);
    EXPECT_LT(waited, 5000);

    // A query meets the lock in executeQuery while preparing, in next() while stepping.
    std::unique_ptr<FMResultSet> rs = database.executeQuery("SELECT count(*) FROM rows");
    // With the schema known, preparing needs no file access and a result set comes back; otherwise
    // there is none.
    EXPECT_EQ(rs != nullptr, GetParam().schemaKnown);
    if (rs) {
        EXPECT_FALSE(rs->next());
        rs.reset();
    }
    EXPECT_EQ(database.lastErrorCode(), SQLITE_BUSY);
    EXPECT_FALSE(database.inUse());

    // Rolling back removes holder's row, so the final count is seed plus waiter, 2.
    ASSERT_TRUE(holder.rollback());
    EXPECT_TRUE(database.executeUpdate("INSERT INTO rows(who, n) VALUES('waiter', 1)"))
        << database.lastErrorMessage().toStdString();
    EXPECT_EQ(database.intForQuery("SELECT count(*) FROM rows"), 2);
}

INSTANTIATE_TEST_SUITE_P(FMDatabase, LockedDatabase,
                         testing::Values(LockedCase{"WhilePreparing", false},
                                         LockedCase{"WhileStepping", true}),
                         [](const testing::TestParamInfo<LockedCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(FMDatabaseContention, ZeroRetriesWaitsUntilTheDatabaseFrees) {
    lockExclusively();
    FMDatabase database(path);
    ASSERT_TRUE(database.open());
    database.setBusyRetryTimeout(0);
    // The explicit async policy puts the insert on its own thread; a deferred one would not start
    // until get(), and wait_for would not report a timeout.
    std::future<bool> inserted = std::async(std::launch::async, [&] {
        return database.executeUpdate("INSERT INTO rows(who, n) VALUES('waiter', 1)");
    });
    // Well past the bound a small retry count would have given, the call is still waiting.
    EXPECT_EQ(inserted.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // Committing keeps holder's row, so the count is 3: seed, holder and waiter.
    ASSERT_TRUE(holder.commit());
    EXPECT_TRUE(inserted.get()) << database.lastErrorMessage().toStdString();
    EXPECT_EQ(database.intForQuery("SELECT count(*) FROM rows"), 3);
}
