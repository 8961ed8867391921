#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;
class FMResultSet;
class FMStatement;

// A connection to one SQLite file: prepares, binds and runs statements, retrying while another
// connection holds the database locked, with an optional cache of prepared statements. The local
// file-list database wrapper (NVDatabaseWrapper) is its user.
//
// One connection is used by one thread at a time. inUse() turns away a call made while another
// call on the same connection is under way (the call fails at once with SQLITE_MISUSE).
//
// Arguments are bound to the "?" parameters in order, by type: an invalid or null QVariant, a
// null QString, a null QByteArray and an invalid QDateTime as NULL; a QByteArray as a blob; a
// QDateTime as a double of seconds since 1970; a bool as an integer 0/1; every integer type as a
// 64-bit integer (an unsigned value above the 64-bit signed range as its decimal text); float and
// double as a double; a QString and anything else as UTF-8 text (QVariant::toString()). The
// number of arguments must equal the statement's number of parameters.
//
// Busy retries: while SQLite answers "busy" (another connection holds a lock), a call keeps
// retrying - inside SQLite's lock waits through the connection's busy handler, and around
// prepare and step - with pauses growing from 100 microseconds to 5 milliseconds. The retry
// budget of one call is busyRetryTimeout() slices of 100 microseconds: with the default of
// 50000 a call waits at most about 5 seconds in all and then fails with SQLITE_BUSY and SQLite's
// message ("database is locked"). 0 retries without limit, until the database frees.
//
// Errors: lastErrorCode() and lastErrorMessage() describe the last call on the connection or on
// one of its result sets (next()): SQLite's code and message when it failed (kept even where
// finalising the statement afterwards resets SQLite's own state), SQLITE_OK and "not an error"
// when it succeeded. Failures this layer finds itself use SQLite's codes: SQLITE_MISUSE (not
// open, connection in use, no statement in the text, an update that returned a row) and
// SQLITE_RANGE (wrong number of arguments).
//
// A new database file is created with mode 0600 (an existing file keeps its mode); SQLite gives
// its journal files the same mode. A file that is not a database opens, and the first statement
// then fails with SQLITE_NOTADB ("file is not a database").
class FMDatabase {
public:
    static std::unique_ptr<FMDatabase> databaseWithPath(const QString& path);
    explicit FMDatabase(const QString& path);
    // Closes the connection; result sets still open are closed first.
    ~FMDatabase();
    FMDatabase(const FMDatabase&) = delete;
    FMDatabase& operator=(const FMDatabase&) = delete;

    static QString sqliteLibVersion();

    sqlite3* sqliteHandle() const { return db; }
    QString databasePath() const { return mDatabasePath; }

    // Opens (creating when missing) the file read-write; true exactly when SQLite reports
    // success. Opening an open connection does nothing and gives true.
    bool open();
    // Closes every result set still open, empties the statement cache and closes the connection.
    // While SQLite answers "busy" it retries every 10 milliseconds within the busy-retry bound
    // (with 0, within the default bound: what keeps a connection from closing is an unfinished
    // statement of this same thread, which waiting does not finish), then gives up and leaves
    // the connection open (false). True when closed or already closed.
    bool close();
    // False while closed; otherwise true when the list of tables can be read.
    bool goodConnection();

    // The rows of a query; nullptr on failure (see lastErrorMessage()).
    std::unique_ptr<FMResultSet> executeQuery(const QString& sql, const QVariantList& arguments = {});
    // Runs a statement that returns no rows; true on success. A statement that returns a row is
    // the caller's error: it is stopped after its first row and the call gives false with
    // SQLITE_MISUSE (changes the statement made in that first step stay, as with any statement
    // outside a transaction).
    bool executeUpdate(const QString& sql, const QVariantList& arguments = {});

    bool beginTransaction();         // "BEGIN EXCLUSIVE TRANSACTION;"
    bool beginDeferredTransaction(); // "BEGIN DEFERRED TRANSACTION;"
    bool commit();                   // "COMMIT TRANSACTION;"
    bool rollback();                 // "ROLLBACK TRANSACTION;"

    QString lastErrorMessage() const;
    int lastErrorCode() const;
    // The last error code is an error (not SQLITE_OK, SQLITE_ROW or SQLITE_DONE).
    bool hadError() const;
    // 0 while closed or in use.
    qint64 lastInsertRowId() const;

    // Database encryption is not available: both do nothing and give false.
    bool setKey(const QByteArray& key);
    bool rekey(const QByteArray& key);

    bool logsErrors() const { return mLogsErrors; }
    // When set, every failure is written to the trace log (code and message, never arguments).
    void setLogsErrors(bool flag) { mLogsErrors = flag; }
    // Kept for its accessors only: this layer reports errors, it never crashes on one.
    bool crashOnErrors() const { return mCrashOnErrors; }
    void setCrashOnErrors(bool flag) { mCrashOnErrors = flag; }
    bool inUse() const { return mInUse; }
    void setInUse(bool value) { mInUse = value; }
    bool inTransaction() const { return mInTransaction; }
    void setInTransaction(bool flag) { mInTransaction = flag; }
    // When set, the SQL text of every statement run is written to the trace log (never the
    // arguments).
    bool traceExecution() const { return mTraceExecution; }
    void setTraceExecution(bool flag) { mTraceExecution = flag; }
    bool checkedOut() const { return mCheckedOut; }
    void setCheckedOut(bool flag) { mCheckedOut = flag; }
    // See "Busy retries" above; negative values count as 0.
    int busyRetryTimeout() const { return mBusyRetryTimeout; }
    void setBusyRetryTimeout(int newBusyRetryTimeout);

    // Statement cache, keyed by the exact SQL text; off at creation.
    bool shouldCacheStatements() const { return mShouldCacheStatements; }
    // True starts an (empty) cache when there is none; false drops the cache.
    void setShouldCacheStatements(bool value);
    std::shared_ptr<FMStatement> cachedStatementForQuery(const QString& query) const;
    // Stores the statement under the query text and sets that text as its query.
    void setCachedStatement(std::shared_ptr<FMStatement> statement, const QString& query);
    // Finalises every cached statement, then empties the cache.
    void clearCachedStatements();
    const QHash<QString, std::shared_ptr<FMStatement>>& cachedStatements() const { return mCachedStatements; }

    // FMDatabaseAdditions: run the query, take column 0 of its first row converted as the
    // FMResultSet accessors do, close the result set. No row (or a failed query) gives 0, false,
    // a null QString or a null QByteArray.
    int intForQuery(const QString& sql, const QVariantList& arguments = {});
    long longForQuery(const QString& sql, const QVariantList& arguments = {});
    bool boolForQuery(const QString& sql, const QVariantList& arguments = {});
    double doubleForQuery(const QString& sql, const QVariantList& arguments = {});
    QString stringForQuery(const QString& sql, const QVariantList& arguments = {});
    QByteArray dataForQuery(const QString& sql, const QVariantList& arguments = {});

private:
    friend class FMResultSet;
    class UseGuard;
    // Holds the bytes of one update's text and blob arguments while they are bound without a
    // copy.
    class KeptBytes;

    // The busy-retry budget of the call under way: retries slices of 100 microseconds, 0 for
    // no limit.
    void startBusyBudget(int retries);
    // Pauses once (a growing pause) and gives true while the budget lasts; false when spent.
    bool waitWhileBusy();
    bool pauseWithinBudget(std::chrono::microseconds pause);
    static int busyHandler(void* database, int count);

    bool readyForStatement();
    sqlite3_stmt* prepareStatement(const QString& sql);
    std::shared_ptr<FMStatement> statementForQuery(const QString& sql, bool* fromCache);
    // Stores a statement just prepared in the cache, when caching is on and the text has none
    // yet; true when stored.
    bool cacheNewStatement(const std::shared_ptr<FMStatement>& statement, const QString& sql);
    // kept null: SQLite copies the bytes (a query's statement is stepped after the call returns).
    bool bindArguments(sqlite3_stmt* statement, const QVariantList& arguments, KeptBytes* kept);
    bool bindObject(const QVariant& object, int idx, sqlite3_stmt* statement, KeptBytes* kept);
    static int bindText(sqlite3_stmt* statement, int idx, const QString& text, KeptBytes* kept);
    static int bindBytes(sqlite3_stmt* statement, int idx, QByteArray bytes, bool blob, KeptBytes* kept);
    int stepWithRetries(sqlite3_stmt* statement);

    void clearError();
    void recordError(int code, const QString& message);
    void recordSqliteError(int rc);
    void traceStatement(const QString& call, const QString& sql) const;

    void registerResultSet(FMResultSet* resultSet) { mOpenResultSets.insert(resultSet); }
    void unregisterResultSet(FMResultSet* resultSet) { mOpenResultSets.remove(resultSet); }
    void closeOpenResultSets();

    sqlite3* db = nullptr;
    QString mDatabasePath;
    bool mLogsErrors = false;
    bool mCrashOnErrors = false;
    bool mInUse = false;
    bool mInTransaction = false;
    bool mTraceExecution = false;
    bool mCheckedOut = false;
    int mBusyRetryTimeout = 50000;
    bool mShouldCacheStatements = false;
    QHash<QString, std::shared_ptr<FMStatement>> mCachedStatements;

    QSet<FMResultSet*> mOpenResultSets;
    int mErrorCode = 0;
    QString mErrorMessage;
    bool mBudgetUnlimited = false;
    std::chrono::steady_clock::time_point mBudgetDeadline;
    std::chrono::microseconds mNextPause{0};
};
