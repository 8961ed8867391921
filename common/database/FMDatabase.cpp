/*
 * Runs SQL text on one SQLite connection and keeps the outcome of the last call. A query or update
 * first clears the old error, checks that the connection is open and free, marks it busy and
 * starts a fresh waiting budget. It then takes a statement from the cache or prepares one, binds
 * the arguments and parts ways: a query hands the unstepped statement to a result set, while an
 * update steps it on the spot and resets or closes it. That is why queries let SQLite copy their
 * arguments and updates lend theirs. The waits for locks in one such call, inside SQLite or around
 * it, draw on the same deadline.
 */
#include "FMDatabase.h"

#include "FMResultSet.h"
#include "FMStatement.h"
#include "TraceSink.h"

#include <QDateTime>
#include <QFile>
#include <QVariant>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <thread>

namespace {

// Used by close() when the timeout is 0, so that closing does not wait without limit: 50000 slices
// of 100 microseconds are 5 seconds.
constexpr int kDefaultBusyRetryTimeout = 50000;
constexpr std::chrono::microseconds kRetrySlice{100};
// Pauses double from one slice up to this cap: 100, 200, 400, 800, 1600, 3200, then 5000
// microseconds each time.
constexpr std::chrono::microseconds kLongestPause{5000};
constexpr std::chrono::microseconds kClosePause{10000};

QString sqliteText(const char* text) {
    return QString::fromUtf8(text ? text : "");
}

// SQLite creates a new database file with mode 0644; an empty file made first with 0600 is
// taken as a new database and keeps that mode, which SQLite also gives its journals.
void createPrivateFile(const QString& path) {
    // An empty path or ":memory:" gives a temporary or in-memory database, and a "file:" name may
    // be a URI, so no file is made under these names.
    if (path.isEmpty() || path == QLatin1String(":memory:") || path.startsWith(QLatin1String("file:")))
        return;
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes this fail on a file that already exists, which leaves its content and mode
    // alone. A failure is not reported here: the sqlite3_open_v2() that follows opens the existing
    // file or gives its own error.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        ::close(fd);
}

// With SQLITE_STATIC the bytes must stay in place until the binding is replaced or cleared; with
// SQLITE_TRANSIENT SQLite has its own copy before this returns.
int bindBytesAs(sqlite3_stmt* statement, int idx, QByteArrayView bytes, bool blob,
                sqlite3_destructor_type lifetime) {
    // Empty bytes bind as an empty value: a null pointer would bind NULL.
    const char* data = bytes.data() ? bytes.data() : "";
    // The length is passed explicitly because the views into KeptBytes have no terminating NUL;
    // text with a NUL inside is bound whole as well.
    const auto size = sqlite3_uint64(bytes.size());
    return blob ? sqlite3_bind_blob64(statement, idx, data, size, lifetime)
                : sqlite3_bind_text64(statement, idx, data, size, lifetime, SQLITE_UTF8);
}

} // namespace

// The bytes of one update's text and blob arguments, bound without a copy (SQLITE_STATIC): they
// stay here, unchanged, until the statement's bindings are cleared right after its step. Text of
// ASCII characters alone (nearly every path, date and name) is narrowed into one buffer reserved
// up front for all the call's text, so that binding it allocates nothing; other text is kept as
// QString::toUtf8() gives it.
class FMDatabase::KeptBytes {
public:
    // One byte per UTF-16 unit is enough for ASCII: "ab" and "cde" ask for 5 bytes. Only QString
    // arguments are counted, so text converted from another type may find no room left and goes to
    // keep().
    explicit KeptBytes(const QVariantList& arguments) {
        qsizetype textSize = 0;
        for (const QVariant& argument : arguments)
            if (argument.typeId() == QMetaType::QString)
                textSize += static_cast<const QString*>(argument.constData())->size();
        mAscii.reserve(textSize);
    }
    // Bound statements point into mAscii, whose first 1024 bytes lie within the object itself, so
    // it must stay where it was made.
    KeptBytes(const KeptBytes&) = delete;
    KeptBytes& operator=(const KeptBytes&) = delete;

    // The same bytes as text.toUtf8().
    QByteArrayView utf8(const QString& text) {
        const qsizetype start = mAscii.size();
        // Never past the reserved room: the text bound earlier must not move.
        if (text.size() > mAscii.capacity() - start)
            return keep(text.toUtf8());
        mAscii.resize(start + text.size());
        char* out = mAscii.data() + start;
        for (const QChar c : text) {
            if (c.unicode() >= 0x80) {
                // Gives back the room taken for this text. "aé" writes 'a', meets 'é', shrinks
                // mAscii to start and is kept as three UTF-8 bytes in mOther.
                mAscii.resize(start);
                return keep(text.toUtf8());
            }
            *out++ = char(c.unicode());
        }
        return QByteArrayView(mAscii.constData() + start, text.size());
    }

    // Taking the array by value shares the caller's buffer through its reference count, so a blob
    // argument is held here without copying its bytes.
    QByteArrayView keep(QByteArray bytes) {
        mOther.append(std::move(bytes));
        // The bytes live on the heap: moving the QByteArray within mOther does not move them.
        return QByteArrayView(mOther.back().constData(), mOther.back().size());
    }

private:
    QVarLengthArray<char, 1024> mAscii;
    QVarLengthArray<QByteArray, 4> mOther;
};

// Marks the connection busy for the length of one call, however the call ends.
class FMDatabase::UseGuard {
public:
    // Sets the flag without looking at it, so a guard is made only after readyForStatement() has
    // found it clear. Guards must not nest: the inner one's end would clear the flag for both.
    explicit UseGuard(FMDatabase& database) : mDatabase(database) { mDatabase.mInUse = true; }
    ~UseGuard() { mDatabase.mInUse = false; }
    UseGuard(const UseGuard&) = delete;
    UseGuard& operator=(const UseGuard&) = delete;

private:
    FMDatabase& mDatabase;
};

std::unique_ptr<FMDatabase> FMDatabase::databaseWithPath(const QString& path) {
    return std::make_unique<FMDatabase>(path);
}

FMDatabase::FMDatabase(const QString& path) : mDatabasePath(path) {}

FMDatabase::~FMDatabase() {
    // Result sets were made with a pointer to this connection, so they are closed while it still
    // exists, and before the cached statements they may share.
    closeOpenResultSets();
    clearCachedStatements();
    // Statements prepared by others on sqliteHandle() keep the connection alive until they
    // are finalised; the connection is never leaked nor closed under them.
    if (db)
        sqlite3_close_v2(db);
}

QString FMDatabase::sqliteLibVersion() {
    return QString::fromUtf8(sqlite3_libversion());
}

// db is set only on success, so a failed open leaves the object closed and open() can be called
// again.
bool FMDatabase::open() {
    clearError();
    if (db)
        return true;
    createPrivateFile(mDatabasePath);
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(mDatabasePath).constData(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually gives a handle even when opening fails. It carries the detailed message,
        // which must be read before the handle is closed; closing a null handle does nothing.
        recordError(rc, handle ? sqliteText(sqlite3_errmsg(handle)) : sqliteText(sqlite3_errstr(rc)));
        sqlite3_close(handle);
        return false;
    }
    db = handle;
    // Registers this object's address with SQLite, so the object must not move while the
    // connection is open.
    sqlite3_busy_handler(db, &FMDatabase::busyHandler, this);
    return true;
}

// Uses sqlite3_close(), which refuses with SQLITE_BUSY while a statement is unfinalised, where the
// destructor's sqlite3_close_v2() would defer the closing. After a failure db stays set and
// usable, but the result sets are closed and the cache is empty.
bool FMDatabase::close() {
    if (!db)
        return true;
    clearError();
    closeOpenResultSets();
    clearCachedStatements();
    // With a timeout of 50 the budget is 5 milliseconds, so the first 10 millisecond pause is cut
    // to what is left and the close is tried once more.
    startBusyBudget(mBusyRetryTimeout > 0 ? mBusyRetryTimeout : kDefaultBusyRetryTimeout);
    int rc = sqlite3_close(db);
    while (rc == SQLITE_BUSY && pauseWithinBudget(kClosePause))
        rc = sqlite3_close(db);
    if (rc != SQLITE_OK) {
        recordSqliteError(rc);
        return false;
    }
    db = nullptr;
    // SQLite rolls back a transaction still open when the connection closes.
    mInTransaction = false;
    return true;
}

bool FMDatabase::goodConnection() {
    if (!db)
        return false;
    // No row is read here: preparing the query makes SQLite load the schema if it has not yet, and
    // that is where a file that is not a database fails.
    std::unique_ptr<FMResultSet> rs =
        executeQuery(QStringLiteral("select name from sqlite_master where type='table'"));
    if (!rs)
        return false;
    rs->close();
    return true;
}

// The busy mark ends with this call, not with the result set, so other statements can run on the
// connection while rows are still being read.
std::unique_ptr<FMResultSet> FMDatabase::executeQuery(const QString& sql, const QVariantList& arguments) {
    clearError();
    if (!readyForStatement())
        return nullptr;
    UseGuard guard(*this);
    startBusyBudget(mBusyRetryTimeout);
    traceStatement(QStringLiteral("executeQuery"), sql);

    bool fromCache = false;
    std::shared_ptr<FMStatement> statement = statementForQuery(sql, &fromCache);
    if (!statement)
        return nullptr;
    if (!bindArguments(statement->statement(), arguments, nullptr)) {
        // A cached statement stays in the cache, so the values bound before the failure are
        // dropped from it. A new one was not cached yet and is not kept.
        if (fromCache)
            sqlite3_clear_bindings(statement->statement());
        return nullptr;
    }
    // Caching waits until binding has succeeded, so a statement called with the wrong arguments is
    // not stored.
    if (!fromCache) {
        statement->setQuery(sql);
        cacheNewStatement(statement, sql);
    }
    std::unique_ptr<FMResultSet> rs = FMResultSet::resultSetWithStatement(statement, this);
    rs->setQuery(sql);
    statement->setUseCount(statement->useCount() + 1);
    return rs;
}

bool FMDatabase::executeUpdate(const QString& sql, const QVariantList& arguments) {
    clearError();
    if (!readyForStatement())
        return false;
    UseGuard guard(*this);
    startBusyBudget(mBusyRetryTimeout);
    traceStatement(QStringLiteral("executeUpdate"), sql);

    bool fromCache = false;
    std::shared_ptr<FMStatement> statement = statementForQuery(sql, &fromCache);
    if (!statement)
        return false;
    // The statement is stepped within this call, so the arguments' bytes need no copy: they are
    // kept until the bindings are cleared (a cached statement) or the statement is finalised.
    KeptBytes kept(arguments);
    if (!bindArguments(statement->statement(), arguments, &kept)) {
        if (fromCache)
            sqlite3_clear_bindings(statement->statement());
        return false;
    }

    const int rc = stepWithRetries(statement->statement());
    // Recorded before the statement is reset or closed, while SQLite's message still describes
    // this step.
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        recordSqliteError(rc);

    // Decides how the statement ends: one held by the cache is reset for reuse, another is closed.
    // A new statement stays out of the cache when caching is off or when the text's cached
    // statement is busy with a result set.
    bool cached = fromCache;
    if (!fromCache) {
        statement->setQuery(sql);
        cached = cacheNewStatement(statement, sql);
    }
    int finished;
    if (cached) {
        statement->setUseCount(statement->useCount() + 1);
        // The reset ends the statement's run. The bindings are cleared next because they point
        // into kept, which is gone once this call returns.
        finished = statement->reset();
        sqlite3_clear_bindings(statement->statement());
    } else {
        finished = statement->close();
    }

    // Reached by a "SELECT" or an "INSERT ... RETURNING", for example. The statement has already
    // been reset or closed, so it holds no lock when the error is given.
    if (rc == SQLITE_ROW) {
        recordError(
            SQLITE_MISUSE,
            QStringLiteral("executeUpdate was given a statement that returns rows; use executeQuery"));
        return false;
    }
    // Resetting or closing repeats the error of a failed step, so its code is recorded only when
    // the step itself left none.
    if (finished != SQLITE_OK && mErrorCode == SQLITE_OK)
        recordSqliteError(finished);
    return rc == SQLITE_DONE && finished == SQLITE_OK;
}

// The exclusive lock is taken at once, so waiting for other connections happens here.
// mInTransaction follows these methods, not the SQL: a BEGIN passed straight to executeUpdate()
// does not set it.
bool FMDatabase::beginTransaction() {
    const bool b = executeUpdate(QStringLiteral("BEGIN EXCLUSIVE TRANSACTION;"));
    if (b)
        mInTransaction = true;
    return b;
}

// No lock is taken yet: the first read or write takes it, so that later statement is the one that
// may wait or fail as busy.
bool FMDatabase::beginDeferredTransaction() {
    const bool b = executeUpdate(QStringLiteral("BEGIN DEFERRED TRANSACTION;"));
    if (b)
        mInTransaction = true;
    return b;
}

// A commit that fails as busy leaves the transaction open in SQLite, and the flag stays set to
// match, so the commit can be tried again.
bool FMDatabase::commit() {
    const bool b = executeUpdate(QStringLiteral("COMMIT TRANSACTION;"));
    if (b)
        mInTransaction = false;
    return b;
}

bool FMDatabase::rollback() {
    const bool b = executeUpdate(QStringLiteral("ROLLBACK TRANSACTION;"));
    if (b)
        mInTransaction = false;
    return b;
}

QString FMDatabase::lastErrorMessage() const {
    return mErrorCode == SQLITE_OK ? sqliteText(sqlite3_errstr(SQLITE_OK)) : mErrorMessage;
}

int FMDatabase::lastErrorCode() const {
    return mErrorCode;
}

// Error codes lie between SQLITE_OK (0) and SQLITE_ROW (100): SQLITE_BUSY, 5, counts, while 100
// and 101 do not. This relies on SQLite's primary codes, which it returns unless extended ones are
// turned on.
bool FMDatabase::hadError() const {
    const int code = lastErrorCode();
    return code > SQLITE_OK && code < SQLITE_ROW;
}

// 0 also comes back when the connection is open but has not inserted a row yet.
qint64 FMDatabase::lastInsertRowId() const {
    if (!db || mInUse)
        return 0;
    return sqlite3_last_insert_rowid(db);
}

bool FMDatabase::setKey(const QByteArray&) {
    return false;
}

bool FMDatabase::rekey(const QByteArray&) {
    return false;
}

// The value is read when a budget starts, so a wait already under way keeps its deadline.
void FMDatabase::setBusyRetryTimeout(int newBusyRetryTimeout) {
    mBusyRetryTimeout = std::max(newBusyRetryTimeout, 0);
}

void FMDatabase::setShouldCacheStatements(bool value) {
    mShouldCacheStatements = value;
    // Only the cache's references are dropped, unlike in clearCachedStatements(): a result set
    // still reading a cached statement keeps it.
    if (!value)
        mCachedStatements.clear();
}

// The first statement stored for a text stays. A second one, prepared while the first was in use,
// gives false and remains the caller's to finish.
bool FMDatabase::cacheNewStatement(const std::shared_ptr<FMStatement>& statement, const QString& sql) {
    if (!mShouldCacheStatements || mCachedStatements.contains(sql))
        return false;
    setCachedStatement(statement, sql);
    return true;
}

std::shared_ptr<FMStatement> FMDatabase::cachedStatementForQuery(const QString& query) const {
    return mCachedStatements.value(query);
}

void FMDatabase::setCachedStatement(std::shared_ptr<FMStatement> statement, const QString& query) {
    if (!mShouldCacheStatements || !statement)
        return;
    statement->setQuery(query);
    mCachedStatements.insert(query, std::move(statement));
}

void FMDatabase::clearCachedStatements() {
    // Closes each statement instead of just letting go of it, since others may share the pointer
    // and an unfinalised statement would make sqlite3_close() answer busy.
    for (const std::shared_ptr<FMStatement>& statement : std::as_const(mCachedStatements))
        statement->close();
    mCachedStatements.clear();
}

void FMDatabase::startBusyBudget(int retries) {
    mBudgetUnlimited = retries <= 0;
    // A deadline on the steady clock, not a count of tries: time spent in prepare, in step and in
    // SQLite's own lock waits all counts, and changes of the system time do not matter.
    mBudgetDeadline = std::chrono::steady_clock::now() + qint64(retries) * kRetrySlice;
    mNextPause = kRetrySlice;
}

bool FMDatabase::waitWhileBusy() {
    const std::chrono::microseconds pause = mNextPause;
    mNextPause = std::min(mNextPause * 2, kLongestPause);
    return pauseWithinBudget(pause);
}

// Cuts the last pause to the time left. A budget of 30 slices, 3000 microseconds, allows pauses of
// 100, 200, 400 and 800, then 1500 in place of 1600; the next call gives false without sleeping.
// That trace ignores the time the tries themselves take.
bool FMDatabase::pauseWithinBudget(std::chrono::microseconds pause) {
    if (!mBudgetUnlimited) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= mBudgetDeadline)
            return false;
        pause = std::min(pause, std::chrono::duration_cast<std::chrono::microseconds>(mBudgetDeadline - now));
    }
    std::this_thread::sleep_for(pause);
    return true;
}

// SQLite calls this from inside the call under way while it waits for a lock. It only spends
// that call's budget: it never runs a statement on the connection and never touches inUse.
int FMDatabase::busyHandler(void* database, int) {
    // 1 makes SQLite try the lock again, 0 makes it give up, normally with SQLITE_BUSY. SQLite's
    // own count of calls is ignored because the budget keeps its state in the object.
    return static_cast<FMDatabase*>(database)->waitWhileBusy() ? 1 : 0;
}

// Only checks; the caller claims the connection with a UseGuard right after. A refusal records
// SQLITE_MISUSE without touching the budget of the call under way.
bool FMDatabase::readyForStatement() {
    if (!db) {
        recordError(SQLITE_MISUSE, QStringLiteral("The database is not open"));
        return false;
    }
    if (mInUse) {
        recordError(SQLITE_MISUSE, QStringLiteral("The database connection is in use by another call"));
        return false;
    }
    return true;
}

sqlite3_stmt* FMDatabase::prepareStatement(const QString& sql) {
    const QByteArray text = sql.toUtf8();
    // Leaves room for the NUL in the int length below: the longest text let through has INT_MAX -
    // 1 bytes and is passed as INT_MAX.
    if (text.size() >= INT_MAX) {
        recordError(SQLITE_TOOBIG, sqliteText(sqlite3_errstr(SQLITE_TOOBIG)));
        return nullptr;
    }
    sqlite3_stmt* statement = nullptr;
    // The terminating NUL is passed along so that SQLite need not copy the text.
    int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()) + 1, &statement, nullptr);
    // Preparing may have to read the schema from the file, so it can meet another connection's
    // lock just as a step can.
    while (rc == SQLITE_BUSY && waitWhileBusy())
        rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()) + 1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        recordSqliteError(rc);
        sqlite3_finalize(statement);
        return nullptr;
    }
    // SQLite reports success with a null statement for empty text or a comment alone. Only the
    // first statement of a text is compiled: of "a; b" just "a" would run.
    if (!statement)
        recordError(SQLITE_MISUSE, QStringLiteral("The SQL text holds no statement"));
    return statement;
}

// Gives a statement that is reset and has no bindings. A new one is not cached here; the callers
// do that once its arguments are bound.
std::shared_ptr<FMStatement> FMDatabase::statementForQuery(const QString& sql, bool* fromCache) {
    *fromCache = false;
    if (mShouldCacheStatements) {
        std::shared_ptr<FMStatement> cached = mCachedStatements.value(sql);
        // A statement that an open result set is still stepping through cannot be reset under
        // it: the caller gets a fresh statement for the same text instead.
        if (cached && cached->statement() && !cached->inUse()) {
            // SQLite refuses to bind to a statement that has not been reset. Clearing matters too,
            // since executeQuery() leaves its arguments bound.
            cached->reset();
            sqlite3_clear_bindings(cached->statement());
            *fromCache = true;
            return cached;
        }
    }
    sqlite3_stmt* prepared = prepareStatement(sql);
    if (!prepared)
        return nullptr;
    auto statement = std::make_shared<FMStatement>();
    statement->setStatement(prepared);
    return statement;
}

bool FMDatabase::bindArguments(sqlite3_stmt* statement, const QVariantList& arguments, KeptBytes* kept) {
    // This is the highest parameter number, not the count of marks: "a = ?1 or b = ?1" takes one
    // argument.
    const int queryCount = sqlite3_bind_parameter_count(statement);
    if (arguments.size() != queryCount) {
        recordError(SQLITE_RANGE, QStringLiteral("%1 (%2 arguments for %3 parameters)")
                                      .arg(sqliteText(sqlite3_errstr(SQLITE_RANGE)))
                                      .arg(arguments.size())
                                      .arg(queryCount));
        return false;
    }
    // SQLite numbers parameters from 1, the list from 0. A failure leaves the earlier arguments
    // bound, which is why callers clear a cached statement.
    for (int idx = 0; idx < queryCount; ++idx)
        if (!bindObject(arguments.at(idx), idx + 1, statement, kept))
            return false;
    return true;
}

// Text is bound as UTF-8 (QString::toUtf8()).
bool FMDatabase::bindObject(const QVariant& object, int idx, sqlite3_stmt* statement, KeptBytes* kept) {
    int rc = SQLITE_OK;
    // QVariant::isNull() does not look into a QString or QByteArray it holds, so those cases test
    // for null again below.
    if (!object.isValid() || object.isNull()) {
        rc = sqlite3_bind_null(statement, idx);
    } else {
        switch (object.typeId()) {
        case QMetaType::QByteArray: {
            const auto* data = static_cast<const QByteArray*>(object.constData());
            rc = data->isNull() ? sqlite3_bind_null(statement, idx)
                                : bindBytes(statement, idx, *data, true, kept);
            break;
        }
        case QMetaType::QDateTime: {
            const QDateTime date = object.toDateTime();
            // Counts from 1970 in UTC whatever the date's time zone, with milliseconds as the
            // fraction: 1500 ms is bound as 1.5.
            rc = date.isValid()
                     ? sqlite3_bind_double(statement, idx, double(date.toMSecsSinceEpoch()) / 1000.0)
                     : sqlite3_bind_null(statement, idx);
            break;
        }
        case QMetaType::Bool:
            rc = sqlite3_bind_int(statement, idx, object.toBool() ? 1 : 0);
            break;
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
            rc = sqlite3_bind_int64(statement, idx, object.toLongLong());
            break;
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong value = object.toULongLong();
            // A cast would turn 9223372036854775808, one above LLONG_MAX, into a negative number,
            // so it is bound as its digits instead.
            rc = value > qulonglong(LLONG_MAX)
                     ? bindBytes(statement, idx, QByteArray::number(value), false, kept)
                     : sqlite3_bind_int64(statement, idx, qint64(value));
            break;
        }
        case QMetaType::Float:
        case QMetaType::Double:
            rc = sqlite3_bind_double(statement, idx, object.toDouble());
            break;
        case QMetaType::QString: {
            const auto* string = static_cast<const QString*>(object.constData());
            rc = string->isNull() ? sqlite3_bind_null(statement, idx)
                                  : bindText(statement, idx, *string, kept);
            break;
        }
        default:
            // A type with no string conversion gives a null QString here and is bound as empty
            // text, not as NULL.
            rc = bindText(statement, idx, object.toString(), kept);
            break;
        }
    }
    if (rc != SQLITE_OK) {
        recordSqliteError(rc);
        return false;
    }
    return true;
}

// Without a keeper SQLite copies the bytes; with one, the keeper holds them and SQLite reads
// them in place.
int FMDatabase::bindText(sqlite3_stmt* statement, int idx, const QString& text, KeptBytes* kept) {
    // The temporary from toUtf8() lives until the bind call returns, by which time SQLite has
    // copied it.
    if (!kept)
        return bindBytesAs(statement, idx, text.toUtf8(), false, SQLITE_TRANSIENT);
    return bindBytesAs(statement, idx, kept->utf8(text), false, SQLITE_STATIC);
}

int FMDatabase::bindBytes(sqlite3_stmt* statement, int idx, QByteArray bytes, bool blob, KeptBytes* kept) {
    if (!kept)
        return bindBytesAs(statement, idx, bytes, blob, SQLITE_TRANSIENT);
    // The keeper takes over the array because SQLite reads it later, at the step: the digits made
    // for a large unsigned value have no other owner.
    return bindBytesAs(statement, idx, kept->keep(std::move(bytes)), blob, SQLITE_STATIC);
}

// SQLite can answer busy without calling the busy handler, for instance when waiting could
// deadlock two connections, and this loop covers that case. If the handler has already spent the
// budget, waitWhileBusy() gives false at once and the step is not tried again.
int FMDatabase::stepWithRetries(sqlite3_stmt* statement) {
    int rc = sqlite3_step(statement);
    while (rc == SQLITE_BUSY && waitWhileBusy())
        rc = sqlite3_step(statement);
    return rc;
}

void FMDatabase::clearError() {
    mErrorCode = SQLITE_OK;
    mErrorMessage.clear();
}

void FMDatabase::recordError(int code, const QString& message) {
    mErrorCode = code;
    mErrorMessage = message;
    if (mLogsErrors)
        TraceSink::trace(QStringLiteral("DB Error: %1 \"%2\"").arg(code).arg(message));
}

// The message is SQLite's own when the connection's state still describes this result.
void FMDatabase::recordSqliteError(int rc) {
    // SQLite's message belongs to its latest result, so when the codes differ the general text for
    // rc is used instead of one about another call.
    const bool current = db && sqlite3_errcode(db) == rc;
    recordError(rc, current ? sqliteText(sqlite3_errmsg(db)) : sqliteText(sqlite3_errstr(rc)));
}

void FMDatabase::traceStatement(const QString& call, const QString& sql) const {
    // The three values are filled in by a single arg() call, so a "%1" inside the SQL text is not
    // taken for a place marker.
    if (mTraceExecution)
        TraceSink::trace(QStringLiteral("%1 %2: %3").arg(mDatabasePath, call, sql));
}

void FMDatabase::closeOpenResultSets() {
    // Loops over a copy because closing a result set may take it out of mOpenResultSets, which
    // would upset a loop over the set itself.
    const QSet<FMResultSet*> openResultSets = mOpenResultSets;
    for (FMResultSet* rs : openResultSets)
        rs->close();
    mOpenResultSets.clear();
}
