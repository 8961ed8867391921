/*
 * Exercises the SQLite wrapper from opening a file to closing it: error codes, argument binding,
 * typed column reads, statement caching, transactions and tracing. Most tests share a fixture with
 * an open database and one small table, while those about opening, closing or lifetime build their
 * own. Statements go in through executeUpdate or executeQuery, rows are read by stepping a result
 * set, and the one-value helpers do both in one call. The recurring rule is that a failed call
 * leaves SQLite's code and message on the connection and leaves the connection usable.
 */
#include "FMDatabase.h"
#include "FMResultSet.h"
#include "FMStatement.h"
#include "TempRoot.h"
#include "TraceCapture.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QRandomGenerator>
#include <QVariant>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <climits>

namespace {

// Opens a new database with table t before each test. Its UNIQUE name gives an easy constraint
// error, v has no declared type and so keeps values as bound, and id is the row id, counting 1, 2,
// 3 in insertion order.
class FMDatabaseTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(database.open()) << database.lastErrorMessage().toStdString();
        ASSERT_TRUE(database.executeUpdate("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT UNIQUE, v)"));
    }

    // Steps from the current position to the end, so on a set already standing on a row it gives
    // only the rows after that one.
    QStringList names(FMResultSet& rs) {
        QStringList result;
        while (rs.next())
            result << rs.stringForColumn("name");
        return result;
    }

    // root comes first because the database path is made from it.
    TempRoot root;
    FMDatabase database{root.path("test.db")};
};

} // namespace

TEST_F(FMDatabaseTest, NewFileIsPrivateToItsOwner) {
    // In Qt's permission flags the two low hex digits are group and others, so the mask 0x0077
    // picks every right of anyone but the owner.
    EXPECT_EQ(QFileInfo(database.databasePath()).permissions() & 0x0077, QFile::Permissions());
    EXPECT_EQ(QFileInfo(database.databasePath()).permissions() & (QFile::ReadOwner | QFile::WriteOwner),
              QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(database.goodConnection());
}

TEST(FMDatabase, OpenInAMissingFolderFailsWithSqlitesError) {
    TempRoot root;
    // SQLite creates a missing file but not missing folders, so this open fails at once and no
    // handle is kept.
    FMDatabase database(root.path("no/such/folder/test.db"));
    EXPECT_FALSE(database.open());
    EXPECT_EQ(database.lastErrorCode(), SQLITE_CANTOPEN);
    EXPECT_EQ(database.lastErrorMessage(), "unable to open database file");
    EXPECT_EQ(database.sqliteHandle(), nullptr);
    EXPECT_FALSE(database.goodConnection());
}

TEST(FMDatabase, FileThatIsNotADatabaseOpensThenFailsWithNotADatabase) {
    TempRoot root;
    const QString path = root.path("random.db");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray noise(8192, '\0');
    // A fixed seed makes the noise the same in each run, so the outcome cannot vary.
    QRandomGenerator generator(7);
    for (char& byte : noise)
        byte = char(generator.bounded(256));
    file.write(noise);
    file.close();

    FMDatabase database(path);
    // Opening succeeds because SQLite reads the file header only when the first statement needs
    // it; the error shows up in the query below.
    ASSERT_TRUE(database.open());
    EXPECT_EQ(database.executeQuery("SELECT * FROM sqlite_master"), nullptr);
    EXPECT_EQ(database.lastErrorCode(), SQLITE_NOTADB);
    EXPECT_EQ(database.lastErrorMessage(), "file is not a database");
    EXPECT_FALSE(database.executeUpdate("CREATE TABLE x(a)"));
    EXPECT_EQ(database.lastErrorCode(), SQLITE_NOTADB);
    // The helper gives 0 on failure too, so the zero says nothing about the content of the file.
    EXPECT_EQ(database.intForQuery("SELECT count(*) FROM sqlite_master"), 0);
    EXPECT_FALSE(database.goodConnection());
    EXPECT_TRUE(database.close());
    file.open(QIODevice::ReadOnly);
    // Comparing the bytes shows that neither the failed CREATE TABLE nor closing wrote to the
    // file.
    EXPECT_EQ(file.readAll(), noise);
}

// The connection is constructed but not opened. Calls report misuse or a neutral value, closing
// counts as success, and the last check shows that no file was created.
TEST(FMDatabase, StatementsOnAClosedConnectionFailWithoutTouchingSqlite) {
    TempRoot root;
    FMDatabase database(root.path("test.db"));
    EXPECT_EQ(database.executeQuery("SELECT 1"), nullptr);
    EXPECT_EQ(database.lastErrorCode(), SQLITE_MISUSE);
    EXPECT_FALSE(database.executeUpdate("CREATE TABLE x(a)"));
    EXPECT_FALSE(database.beginTransaction());
    EXPECT_FALSE(database.inTransaction());
    EXPECT_FALSE(database.goodConnection());
    EXPECT_EQ(database.lastInsertRowId(), 0);
    EXPECT_TRUE(database.close());
    EXPECT_FALSE(QFile::exists(database.databasePath()));
}

TEST_F(FMDatabaseTest, ArgumentCountMustMatchTheParameters) {
    // Three arguments for two placeholders. A wrong count is refused in both directions, too many
    // here and too few below.
    EXPECT_EQ(database.executeQuery("SELECT ?, ?", {1, 2, 3}), nullptr);
    EXPECT_EQ(database.lastErrorCode(), SQLITE_RANGE);
    EXPECT_TRUE(database.lastErrorMessage().startsWith("column index out of range"));
    EXPECT_TRUE(database.hadError());

    EXPECT_FALSE(database.executeUpdate("INSERT INTO t(name, v) VALUES(?, ?)", {"only one"}));
    EXPECT_EQ(database.lastErrorCode(), SQLITE_RANGE);
    EXPECT_FALSE(database.executeUpdate("INSERT INTO t(name, v) VALUES(?, ?)", {"a", 1, 2}));
    // Neither refused insert ran with part of its arguments: the table is still empty.
    EXPECT_EQ(database.intForQuery("SELECT count(*) FROM t"), 0);

    // A failed call leaves the connection free for the next one.
    EXPECT_FALSE(database.inUse());
    // A successful call clears the error state that the failed one left behind.
    EXPECT_TRUE(database.executeUpdate("INSERT INTO t(name, v) VALUES(?, ?)", {"a", 1}));
    EXPECT_FALSE(database.hadError());
    EXPECT_EQ(database.lastErrorCode(), SQLITE_OK);
}

TEST_F(FMDatabaseTest, SqliteErrorsKeepTheirCodeAndMessage) {
    ASSERT_TRUE(database.executeUpdate("INSERT INTO t(name) VALUES(?)", {"same"}));
    // Fails while stepping, since the statement itself is valid; the query on a missing table
    // below fails while preparing. The codes are the primary ones, without SQLite's extended
    // detail.
    EXPECT_FALSE(database.executeUpdate("INSERT INTO t(name) VALUES(?)", {"same"}));
    EXPECT_EQ(database.lastErrorCode(), SQLITE_CONSTRAINT);
    EXPECT_EQ(database.lastErrorMessage(), "UNIQUE constraint failed: t.name");

    EXPECT_EQ(database.executeQuery("SELECT * FROM missing"), nullptr);
    EXPECT_EQ(database.lastErrorCode(), SQLITE_ERROR);
    EXPECT_EQ(database.lastErrorMessage(), "no such table: missing");
}

TEST_F(FMDatabaseTest, AnUpdateThatReturnsARowIsReportedAsAnError) {
    ASSERT_TRUE(database.executeUpdate("INSERT INTO t(name) VALUES('a')"));
    EXPECT_FALSE(database.executeUpdate("SELECT name FROM t"));
    EXPECT_EQ(database.lastErrorCode(), SQLITE_MISUSE);
    // SQLite makes all changes of a RETURNING statement before it hands out the first row. So 'b'
    // is stored although the call reports an error, and the count below is 2.
    EXPECT_FALSE(database.executeUpdate("INSERT INTO t(name) VALUES('b') RETURNING id"));
    EXPECT_EQ(database.lastErrorCode(), SQLITE_MISUSE);
    // Blank text compiles to no statement at all, which is reported as misuse and not as success.
    EXPECT_FALSE(database.executeUpdate("   "));
    EXPECT_EQ(database.lastErrorCode(), SQLITE_MISUSE);
    // The connection is neither left in use nor holding a statement that blocks closing.
    EXPECT_EQ(database.intForQuery("SELECT count(*) FROM t"), 2);
    EXPECT_TRUE(database.close());
}

namespace {

// One value to bind, with the storage class SQLite should report for it. readBack stays empty for
// the null cases, where the test does not look at it.
struct BindingCase {
    const char* name;
    QVariant argument;
    const char* storedType;
    QVariant readBack; // as text for "text", as bytes for "blob", as a number otherwise
};

void PrintTo(const BindingCase& c, std::ostream* os) {
    *os << c.name;
}

class Binding : public testing::TestWithParam<BindingCase> {};

} // namespace

// Inserts one value and reads it back along with typeof(), which names the storage class. The
// column has no declared type, so SQLite does not convert the value, and the class seen is the one
// that was bound.
TEST_P(Binding, StoresEachTypeAsItsSqliteType) {
    TempRoot root;
    FMDatabase database(root.path("bind.db"));
    ASSERT_TRUE(database.open());
    ASSERT_TRUE(database.executeUpdate("CREATE TABLE b(v)"));
    const BindingCase& c = GetParam();
    ASSERT_TRUE(database.executeUpdate("INSERT INTO b(v) VALUES(?)", {c.argument}))
        << database.lastErrorMessage().toStdString();
    std::unique_ptr<FMResultSet> rs = database.executeQuery("SELECT typeof(v) AS kind, v FROM b");
    ASSERT_TRUE(rs && rs->next());
    EXPECT_EQ(rs->stringForColumn("kind"), c.storedType);
    const QString kind(c.storedType);
    // Each class is read with its matching getter. Text and blobs are also checked for not being
    // null, since an empty value must stay distinct from NULL.
    if (kind == "null") {
        EXPECT_TRUE(rs->stringForColumn("v").isNull());
        EXPECT_TRUE(rs->dataForColumn("v").isNull());
    } else if (kind == "text") {
        EXPECT_EQ(rs->stringForColumn("v"), c.readBack.toString());
        EXPECT_FALSE(rs->stringForColumn("v").isNull());
    } else if (kind == "blob") {
        EXPECT_EQ(rs->dataForColumn("v"), c.readBack.toByteArray());
        EXPECT_FALSE(rs->dataForColumn("v").isNull());
    } else if (kind == "integer") {
        EXPECT_EQ(rs->int64ForColumn("v"), c.readBack.toLongLong());
    } else {
        EXPECT_DOUBLE_EQ(rs->doubleForColumn("v"), c.readBack.toDouble());
    }
}

// The pairs mark the borders between classes. A null string or byte array becomes NULL, an empty
// one stays text or blob. An unsigned 2^62 fits a signed 64-bit integer, while
// 18446744073709551615 does not and is kept as text. Dates become seconds with a fraction:
// 1700000000123 ms is stored as 1700000000.123. The byte array has an explicit length of 4 because
// it contains a zero byte.
INSTANTIATE_TEST_SUITE_P(
    FMDatabase, Binding,
    testing::Values(BindingCase{"invalid", QVariant(), "null", {}},
                    BindingCase{"nullptr", QVariant::fromValue(nullptr), "null", {}},
                    BindingCase{"nullString", QVariant(QString()), "null", {}},
                    BindingCase{"emptyString", QVariant(QString("")), "text", QString("")},
                    BindingCase{"text", QVariant(QString("Bob's \u00e9 \u65e5\u672c \U0001F600")), "text",
                                QString("Bob's \u00e9 \u65e5\u672c \U0001F600")},
                    BindingCase{"nullData", QVariant(QByteArray()), "null", {}},
                    BindingCase{"emptyData", QVariant(QByteArray("")), "blob", QByteArray("")},
                    BindingCase{"data", QVariant(QByteArray("a\0b\xff", 4)), "blob",
                                QByteArray("a\0b\xff", 4)},
                    BindingCase{"boolTrue", QVariant(true), "integer", 1},
                    BindingCase{"boolFalse", QVariant(false), "integer", 0},
                    BindingCase{"int", QVariant(-42), "integer", -42},
                    BindingCase{"int64", QVariant(qint64(1) << 40), "integer", qint64(1) << 40},
                    BindingCase{"uint64", QVariant(quint64(1) << 62), "integer", qint64(1) << 62},
                    BindingCase{"uint64AboveSignedRange", QVariant(std::numeric_limits<quint64>::max()),
                                "text", QString("18446744073709551615")},
                    BindingCase{"double", QVariant(1.5), "real", 1.5},
                    BindingCase{"float", QVariant(0.25f), "real", 0.25},
                    BindingCase{"invalidDate", QVariant(QDateTime()), "null", {}},
                    BindingCase{"date", QVariant(QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC)),
                                "real", 1700000000.123},
                    BindingCase{"stringList", QVariant(QStringList{"x"}), "text", QString("x")}),
    [](const testing::TestParamInfo<BindingCase>& info) { return std::string(info.param.name); });

TEST_F(FMDatabaseTest, DatesAndBlobsRoundTrip) {
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(1765536000987, Qt::UTC);
    // One day and half a second before 1970, stored as -86400.5, so the sign and the fraction must
    // both survive.
    const QDateTime beforeEpoch = QDateTime::fromMSecsSinceEpoch(-86400500, Qt::UTC);
    QByteArray blob;
    // Multiples of 7 cut to one byte run through all 256 values within 256 steps, so zero bytes
    // and high bytes are both included.
    for (int i = 0; i < 1000; ++i)
        blob.append(char(i * 7));
    ASSERT_TRUE(database.executeUpdate("INSERT INTO t(name, v) VALUES(?, ?)", {"d", date}));
    ASSERT_TRUE(database.executeUpdate("INSERT INTO t(name, v) VALUES(?, ?)", {"e", beforeEpoch}));
    ASSERT_TRUE(database.executeUpdate("INSERT INTO t(name, v) VALUES(?, ?)", {"b", blob}));
    ASSERT_TRUE(database.executeUpdate("INSERT INTO t(name, v) VALUES(?, ?)", {"n", QVariant()}));

    // Ordering by name fixes the sequence of checks: b is the blob, d the date, e the date before
    // 1970 and n the NULL.
    std::unique_ptr<FMResultSet> rs = database.executeQuery("SELECT v FROM t ORDER BY name");
    ASSERT_TRUE(rs);
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->dataForColumn("v"), blob);
    EXPECT_EQ(rs->dataForColumnIndex(0), blob);
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->dateForColumn("v"), date);
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->dateForColumnIndex(0), beforeEpoch);
    ASSERT_TRUE(rs->next());
    // A NULL reads as an invalid date, a null string and the number 0, so a number alone cannot
    // tell NULL from zero.
    EXPECT_FALSE(rs->dateForColumn("v").isValid());
    EXPECT_TRUE(rs->stringForColumn("v").isNull());
    EXPECT_EQ(rs->intForColumn("v"), 0);
    EXPECT_FALSE(rs->next());
}

TEST_F(FMDatabaseTest, ColumnsAreFoundByNameInAnyCaseAndUnknownNamesGiveNothing) {
    std::unique_ptr<FMResultSet> rs =
        database.executeQuery("SELECT 7 AS Size, 'x\\y' AS FilePath, 4294967296 AS Big, 2.5 AS Ratio");
    ASSERT_TRUE(rs);
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->numberOfColumns(), 4);
    for (const char* name : {"Size", "size", "SIZE", "sIzE"})
        EXPECT_EQ(rs->intForColumn(name), 7) << name;
    EXPECT_EQ(rs->stringForColumn("FILEPATH"), "x\\y");
    // Indexes count from 0, so the second column is 1.
    EXPECT_EQ(rs->columnIndexForName("filepath"), 1);
    EXPECT_EQ(rs->int64ForColumn("big"), qint64(4294967296));
    EXPECT_EQ(rs->longForColumn("BIG"), 4294967296L);
    // 4294967296 is 2^32, whose low 32 bits are all zero; a bool made by way of a 32-bit int would
    // be false.
    EXPECT_TRUE(rs->boolForColumn("big"));
    EXPECT_DOUBLE_EQ(rs->doubleForColumn("ratio"), 2.5);

    // An unknown name maps to -1, and each getter then gives its empty value instead of failing.
    EXPECT_EQ(rs->columnIndexForName("nope"), -1);
    EXPECT_EQ(rs->intForColumn("nope"), 0);
    EXPECT_EQ(rs->int64ForColumn("nope"), 0);
    EXPECT_EQ(rs->doubleForColumn("nope"), 0.0);
    EXPECT_FALSE(rs->boolForColumn("nope"));
    EXPECT_TRUE(rs->stringForColumn("nope").isNull());
    EXPECT_TRUE(rs->dataForColumn("nope").isNull());
    EXPECT_FALSE(rs->dateForColumn("nope").isValid());
    // Index 4 is one past the last of four columns, and -1 lies before the first; both are handled
    // like an unknown name.
    EXPECT_TRUE(rs->stringForColumnIndex(4).isNull());
    EXPECT_EQ(rs->intForColumnIndex(-1), 0);
}

TEST_F(FMDatabaseTest, ColumnsReadWithoutACurrentRowGiveNothing) {
    ASSERT_TRUE(database.executeUpdate("INSERT INTO t(name) VALUES('a')"));
    std::unique_ptr<FMResultSet> rs = database.executeQuery("SELECT name FROM t");
    ASSERT_TRUE(rs);
    EXPECT_TRUE(rs->stringForColumn("name").isNull()); // before the first next()
    ASSERT_TRUE(rs->next());
    EXPECT_EQ(rs->stringForColumn("name"), "a");
    EXPECT_FALSE(rs->next());
    EXPECT_TRUE(rs->stringForColumn("name").isNull()); // after the end
    // Stepping past the last row closes the set, which drops its link to the database; a further
    // next() just returns false.
    EXPECT_EQ(rs->parentDB(), nullptr);
    EXPECT_FALSE(rs->next());
}

TEST_F(FMDatabaseTest, AdditionsGiveTheFirstColumnOfTheFirstRowOrNothing) {
    ASSERT_TRUE(database.executeUpdate("INSERT INTO t(name, v) VALUES('a', 5000000000)"));
    ASSERT_TRUE(database.executeUpdate("INSERT INTO t(name, v) VALUES('b', 2)"));
    // With "a" both rows match and the first one holds 5000000000, which needs more than 32 bits;
    // with "b" only the row holding 2 is left. The extra name column must be ignored.
    const QString first = "SELECT v, name FROM t WHERE name >= ? ORDER BY name";
    EXPECT_EQ(database.longForQuery(first, {"a"}), 5000000000L);
    EXPECT_EQ(database.intForQuery(first, {"b"}), 2);
    EXPECT_TRUE(database.boolForQuery(first, {"a"}));
    // The real divisor matters: 2 / 4.0 is 0.5, while 2 / 4 would be integer division and give 0.
    EXPECT_DOUBLE_EQ(database.doubleForQuery("SELECT v / 4.0 FROM t WHERE name = ?", {"b"}), 0.5);
    EXPECT_EQ(database.stringForQuery("SELECT name, v FROM t ORDER BY name DESC"), "b");
    EXPECT_EQ(database.dataForQuery("SELECT x'00ff'"), QByteArray("\0\xff", 2));

    const QString none = "SELECT v FROM t WHERE name = ?";
    EXPECT_EQ(database.intForQuery(none, {"zzz"}), 0);
    EXPECT_EQ(database.longForQuery(none, {"zzz"}), 0);
    EXPECT_FALSE(database.boolForQuery(none, {"zzz"}));
    EXPECT_EQ(database.doubleForQuery(none, {"zzz"}), 0.0);
    EXPECT_TRUE(database.stringForQuery(none, {"zzz"}).isNull());
    EXPECT_TRUE(database.dataForQuery(none, {"zzz"}).isNull());
    // Finding no row is not an error. The failing query below returns the same 0, so hadError() is
    // what tells the two apart.
    EXPECT_FALSE(database.hadError());

    EXPECT_EQ(database.intForQuery("SELECT nothing FROM nowhere"), 0);
    EXPECT_TRUE(database.hadError());
    EXPECT_TRUE(database.stringForQuery(none).isNull()); // one argument too few
    EXPECT_EQ(database.lastErrorCode(), SQLITE_RANGE);
    // No result set is left open behind the helpers.
    EXPECT_TRUE(database.close());
}

TEST_F(FMDatabaseTest, CachedStatementGivesTheSameRowsAsAFreshOneAndCountsItsUses) {
    for (const char* name : {"a", "b", "c", "d"})
        ASSERT_TRUE(database.executeUpdate("INSERT INTO t(name) VALUES(?)", {name}));
    const QString sql = "SELECT name FROM t WHERE id > ? ORDER BY id";

    // The expected rows come from a second connection without a cache, so a fault in reusing
    // statements could not affect both sides.
    FMDatabase fresh(database.databasePath());
    ASSERT_TRUE(fresh.open());
    std::unique_ptr<FMResultSet> freshRows = fresh.executeQuery(sql, {1});
    ASSERT_TRUE(freshRows);
    const QStringList expected = names(*freshRows);
    ASSERT_EQ(expected, QStringList({"b", "c", "d"}));

    database.setShouldCacheStatements(true);
    // The same SQL text finds the same cached statement in each round, so the use count equals the
    // round number: 1, 2, 3.
    for (int round = 1; round <= 3; ++round) {
        std::unique_ptr<FMResultSet> rs = database.executeQuery(sql, {1});
        ASSERT_TRUE(rs);
        EXPECT_EQ(names(*rs), expected) << "round " << round;
        std::shared_ptr<FMStatement> cached = database.cachedStatementForQuery(sql);
        ASSERT_TRUE(cached);
        EXPECT_EQ(cached->useCount(), round);
        EXPECT_EQ(cached->query(), sql);
        EXPECT_TRUE(cached->description().endsWith(QString(" %1 hit(s) for query %2").arg(round).arg(sql)));
    }
    // Rebinding the cached statement replaces the earlier argument.
    std::unique_ptr<FMResultSet> rs = database.executeQuery(sql, {3});
    ASSERT_TRUE(rs);
    EXPECT_EQ(names(*rs), QStringList({"d"}));
    EXPECT_EQ(database.cachedStatementForQuery(sql)->useCount(), 4);
}

TEST_F(FMDatabaseTest, CachedStatementStillSteppedByAnOpenResultSetIsNotResetUnderIt) {
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(database.executeUpdate("INSERT INTO t(name) VALUES(?)", {name}));
    database.setShouldCacheStatements(true);
    const QString sql = "SELECT name FROM t WHERE id >= ? ORDER BY id";

    // The set stays on its first row while the same SQL is run again, with the cached statement
    // still in use.
    std::unique_ptr<FMResultSet> outer = database.executeQuery(sql, {1});
    ASSERT_TRUE(outer && outer->next());
    EXPECT_EQ(outer->stringForColumn("name"), "a");
    std::unique_ptr<FMResultSet> inner = database.executeQuery(sql, {3});
    ASSERT_TRUE(inner);
    EXPECT_EQ(names(*inner), QStringList({"c"}));
    // Resetting or rebinding the outer set's statement would have lost its place; it carries on
    // after "a" with b and c.
    EXPECT_EQ(names(*outer), QStringList({"b", "c"}));
}

TEST_F(FMDatabaseTest, CachedUpdateStatementIsReusedAndCounted) {
    database.setShouldCacheStatements(true);
    const QString sql = "INSERT INTO t(name) VALUES(?)";
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(database.executeUpdate(sql, {name}));
    // The duplicate fails while the cached statement is stepping. The next insert works only if
    // the statement was reset after that failure.
    EXPECT_FALSE(database.executeUpdate(sql, {"a"}));
    EXPECT_EQ(database.lastErrorCode(), SQLITE_CONSTRAINT);
    EXPECT_TRUE(database.executeUpdate(sql, {"d"}));
    // The failed run counts as a use as well: three inserts, one failure and one more insert make
    // 5, while the table holds 4 rows.
    EXPECT_EQ(database.cachedStatementForQuery(sql)->useCount(), 5);
    EXPECT_EQ(database.intForQuery("SELECT count(*) FROM t"), 4);

    // Turning caching off also drops the statements cached so far, and later calls add none.
    database.setShouldCacheStatements(false);
    EXPECT_EQ(database.cachedStatementForQuery(sql), nullptr);
    EXPECT_TRUE(database.executeUpdate(sql, {"e"}));
    EXPECT_TRUE(database.cachedStatements().isEmpty());
}

TEST_F(FMDatabaseTest, TransactionsCommitAndRollBack) {
    ASSERT_TRUE(database.beginTransaction());
    EXPECT_TRUE(database.inTransaction());
    ASSERT_TRUE(database.executeUpdate("INSERT INTO t(name) VALUES('gone')"));
    ASSERT_TRUE(database.rollback());
    EXPECT_FALSE(database.inTransaction());
    EXPECT_EQ(database.intForQuery("SELECT count(*) FROM t"), 0);

    ASSERT_TRUE(database.beginDeferredTransaction());
    ASSERT_TRUE(database.executeUpdate("INSERT INTO t(name) VALUES('kept')"));
    // The rolled-back insert left the table empty, so the first row that is kept gets id 1.
    EXPECT_EQ(database.lastInsertRowId(), 1);
    ASSERT_TRUE(database.commit());
    EXPECT_FALSE(database.inTransaction());
    EXPECT_FALSE(database.commit()); // no transaction is active
    EXPECT_EQ(database.lastErrorCode(), SQLITE_ERROR);
    EXPECT_EQ(database.stringForQuery("SELECT name FROM t"), "kept");
}

TEST_F(FMDatabaseTest, ClosingTheDatabaseClosesItsOpenResultSets) {
    for (const char* name : {"a", "b"})
        ASSERT_TRUE(database.executeUpdate("INSERT INTO t(name) VALUES(?)", {name}));
    database.setShouldCacheStatements(true);
    // The same SQL runs twice with the first set still open, so close() has to deal with two live
    // result sets, one of them on a statement from the cache.
    std::unique_ptr<FMResultSet> cached = database.executeQuery("SELECT name FROM t");
    std::unique_ptr<FMResultSet> uncached = database.executeQuery("SELECT name FROM t");
    ASSERT_TRUE(cached && cached->next());
    ASSERT_TRUE(uncached && uncached->next());

    EXPECT_TRUE(database.close());
    EXPECT_EQ(database.sqliteHandle(), nullptr);
    // The sets outlive the connection as objects: they know no database, give null values and do
    // not step.
    for (FMResultSet* rs : {cached.get(), uncached.get()}) {
        EXPECT_EQ(rs->parentDB(), nullptr);
        EXPECT_TRUE(rs->stringForColumn("name").isNull());
        EXPECT_FALSE(rs->next());
    }
}

TEST(FMDatabase, ResultSetOutlivingItsDatabaseIsClosedNotDangling) {
    TempRoot root;
    auto database = FMDatabase::databaseWithPath(root.path("test.db"));
    ASSERT_TRUE(database->open());
    // The second row is left unread, so the false from next() below comes from the closing and not
    // from the end of the data.
    std::unique_ptr<FMResultSet> rs = database->executeQuery("SELECT 1 UNION ALL SELECT 2");
    ASSERT_TRUE(rs && rs->next());
    database.reset();
    EXPECT_EQ(rs->parentDB(), nullptr);
    EXPECT_EQ(rs->intForColumnIndex(0), 0);
    EXPECT_FALSE(rs->next());
    // Closing a set that its database has already closed must do no harm.
    rs->close();
}

TEST_F(FMDatabaseTest, OpenConnectionIsKeptWhenOpenedAgain) {
    // Opening again must return the same handle; a new one would orphan the statements and any
    // transaction of the first.
    sqlite3* handle = database.sqliteHandle();
    EXPECT_TRUE(database.open());
    EXPECT_EQ(database.sqliteHandle(), handle);
    EXPECT_FALSE(database.setKey("k"));
    EXPECT_FALSE(database.rekey("k"));
}

TEST_F(FMDatabaseTest, TraceLinesNameTheStatementAndErrorButNeverTheArguments) {
    // Created before tracing is switched on, so that it catches the lines of both statements.
    TraceCapture trace;
    database.setLogsErrors(true);
    database.setTraceExecution(true);
    ASSERT_TRUE(database.executeUpdate("INSERT INTO t(name, v) VALUES(?, ?)", {"unique", "secret-value"}));
    // The same name again breaks the UNIQUE rule and produces the error line; 19 is
    // SQLITE_CONSTRAINT. SQLite's message names the column and not the value, and the statement is
    // traced with its placeholders.
    EXPECT_FALSE(database.executeUpdate("INSERT INTO t(name, v) VALUES(?, ?)", {"unique", "secret-value"}));
    EXPECT_TRUE(trace.contains("executeUpdate: INSERT INTO t(name, v) VALUES(?, ?)"));
    EXPECT_TRUE(trace.contains("DB Error: 19 \"UNIQUE constraint failed: t.name\""));
    EXPECT_FALSE(trace.contains("secret-value"));
}

TEST_F(FMDatabaseTest, KvcMagicSetsTheTextOfEveryNonNullColumn) {
    ASSERT_TRUE(database.executeUpdate("INSERT INTO t(name, v) VALUES('a', 12)"));
    std::unique_ptr<FMResultSet> rs =
        database.executeQuery("SELECT id, name AS FilePath, v, NULL AS Missing FROM t");
    ASSERT_TRUE(rs && rs->next()) << database.lastErrorMessage().toStdString();
    QObject object;
    rs->kvcMagic(&object);
    EXPECT_EQ(object.property("FilePath").toString(), "a");
    EXPECT_EQ(object.property("v").toString(), "12");
    EXPECT_EQ(object.property("id").toString(), "1");
    // A NULL column sets no property at all, and asking a QObject for an unknown property gives an
    // invalid QVariant.
    EXPECT_FALSE(object.property("Missing").isValid());
}

TEST(FMDatabase, ClosingGivesUpOnAStatementItDidNotMakeAndKeepsTheConnection) {
    TempRoot root;
    FMDatabase database(root.path("test.db"));
    ASSERT_TRUE(database.open());
    // Bounds the retries in close(); a value of 0 would mean waiting without end for a statement
    // that does not go away.
    database.setBusyRetryTimeout(500);
    sqlite3_stmt* foreign = nullptr;
    // Prepared on the raw handle, so the wrapper has no record of it and cannot finalize it.
    // SQLite refuses to close a connection with unfinalized statements.
    ASSERT_EQ(sqlite3_prepare_v2(database.sqliteHandle(), "SELECT 1", -1, &foreign, nullptr), SQLITE_OK);
    EXPECT_FALSE(database.close());
    EXPECT_EQ(database.lastErrorCode(), SQLITE_BUSY);
    // The handle must survive the failed close, since the statement still belongs to it; once that
    // is finalized, closing again succeeds.
    EXPECT_NE(database.sqliteHandle(), nullptr);
    sqlite3_finalize(foreign);
    EXPECT_TRUE(database.close());
    EXPECT_EQ(database.sqliteHandle(), nullptr);
}
