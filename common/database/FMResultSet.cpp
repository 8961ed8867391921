/*
 * Walks the rows of a prepared SQLite statement and converts the columns of the current row to Qt
 * types. Construction marks the shared statement as in use and registers the set with its
 * database; close() undoes both, whether it is reached from the caller, the destructor or next()
 * at the end of the rows. The typed accessors depend on mOnRow, which next() alone sets to true,
 * so a read before the first step or after the last row never reaches SQLite. Access by name finds
 * the index first and then goes the same way as access by index.
 */
#include "FMResultSet.h"

#include "FMDatabase.h"
#include "FMStatement.h"

#include <QObject>
#include <QVariant>

#include <sqlite3.h>

std::unique_ptr<FMResultSet> FMResultSet::resultSetWithStatement(std::shared_ptr<FMStatement> statement,
                                                                 FMDatabase* parentDB) {
    return std::make_unique<FMResultSet>(std::move(statement), parentDB);
}

FMResultSet::FMResultSet(std::shared_ptr<FMStatement> statement, FMDatabase* parentDB) {
    setStatement(std::move(statement));
    setParentDB(parentDB);
}

FMResultSet::~FMResultSet() {
    close();
}

// Leaves the old parent before joining the new one, so the set is registered with one database at
// a time. close() passes null, which just unregisters; a repeated close() finds no parent and does
// nothing here.
void FMResultSet::setParentDB(FMDatabase* parentDB) {
    if (mParentDB)
        mParentDB->unregisterResultSet(this);
    mParentDB = parentDB;
    if (mParentDB)
        mParentDB->registerResultSet(this);
}

void FMResultSet::setStatement(std::shared_ptr<FMStatement> statement) {
    if (mStatement)
        mStatement->setInUse(false);
    mStatement = std::move(statement);
    if (mStatement)
        mStatement->setInUse(true);
    // The row flag and the name map describe the statement just replaced. Kept, the map would send
    // a name to a column of the wrong query.
    mOnRow = false;
    mColumnNameToIndexMap.clear();
    mColumnNamesSetup = false;
}

bool FMResultSet::next() {
    mOnRow = false;
    sqlite3_stmt* statement = mStatement ? mStatement->statement() : nullptr;
    if (!statement) {
        close();
        return false;
    }
    FMDatabase* parent = mParentDB;
    if (parent) {
        parent->clearError();
        // The waiting budget starts anew for each step, so time lost on one row does not shorten
        // the wait for the next.
        parent->startBusyBudget(parent->busyRetryTimeout());
    }
    int rc = sqlite3_step(statement);
    // Without a parent there is no retry. When waitWhileBusy() gives up, rc is still SQLITE_BUSY
    // and is recorded below like any other error.
    while (rc == SQLITE_BUSY && parent && parent->waitWhileBusy())
        rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        mOnRow = true;
        return true;
    }
    if (rc != SQLITE_DONE && parent)
        parent->recordSqliteError(rc);
    close();
    return false;
}

void FMResultSet::close() {
    mOnRow = false;
    if (mStatement) {
        // Resetting may end an implicit transaction, which can wait for a lock.
        if (mParentDB)
            mParentDB->startBusyBudget(mParentDB->busyRetryTimeout());
        // Reset and marked free before the reference is dropped, because the statement may live on
        // in the database's cache and has to be ready for its next run.
        mStatement->reset();
        mStatement->setInUse(false);
        mStatement.reset();
    }
    // This comes last, since the busy budget above still needs the parent.
    setParentDB(nullptr);
}

int FMResultSet::numberOfColumns() const {
    sqlite3_stmt* statement = mStatement ? mStatement->statement() : nullptr;
    return statement ? sqlite3_column_count(statement) : 0;
}

void FMResultSet::setupColumnNames() {
    if (mColumnNamesSetup)
        return;
    sqlite3_stmt* statement = mStatement ? mStatement->statement() : nullptr;
    if (!statement)
        return;
    const int columnCount = sqlite3_column_count(statement);
    for (int columnIdx = 0; columnIdx < columnCount; ++columnIdx) {
        const char* name = sqlite3_column_name(statement, columnIdx);
        // insert() replaces an earlier entry, so of names that differ only in letter case the
        // rightmost column wins: with "id" at 0 and "ID" at 3, either spelling gives 3.
        if (name)
            mColumnNameToIndexMap.insert(QString::fromUtf8(name).toLower(), columnIdx);
    }
    mColumnNamesSetup = true;
}

int FMResultSet::columnIndexForName(const QString& columnName) {
    setupColumnNames();
    return mColumnNameToIndexMap.value(columnName.toLower(), -1);
}

// A missing statement makes numberOfColumns() 0, so a true result also means that mStatement can
// be dereferenced.
bool FMResultSet::hasColumn(int columnIdx) const {
    return mOnRow && columnIdx >= 0 && columnIdx < numberOfColumns();
}

// A column that cannot be read counts as NULL, which lets the text, date and blob accessors get by
// with this one test.
bool FMResultSet::isNullColumn(int columnIdx) const {
    return !hasColumn(columnIdx) || sqlite3_column_type(mStatement->statement(), columnIdx) == SQLITE_NULL;
}

// SQLite gives the lower 32 bits of a larger integer, so 2^32 reads as 0 here;
// int64ForColumnIndex() keeps the whole value.
int FMResultSet::intForColumnIndex(int columnIdx) const {
    return hasColumn(columnIdx) ? sqlite3_column_int(mStatement->statement(), columnIdx) : 0;
}

long FMResultSet::longForColumnIndex(int columnIdx) const {
    return long(int64ForColumnIndex(columnIdx));
}

qint64 FMResultSet::int64ForColumnIndex(int columnIdx) const {
    return hasColumn(columnIdx) ? sqlite3_column_int64(mStatement->statement(), columnIdx) : 0;
}

double FMResultSet::doubleForColumnIndex(int columnIdx) const {
    return hasColumn(columnIdx) ? sqlite3_column_double(mStatement->statement(), columnIdx) : 0.0;
}

// The whole 64-bit value is tested, so that 2^32 is not taken for false.
bool FMResultSet::boolForColumnIndex(int columnIdx) const {
    return int64ForColumnIndex(columnIdx) != 0;
}

QString FMResultSet::stringForColumnIndex(int columnIdx) const {
    if (isNullColumn(columnIdx))
        return QString();
    sqlite3_stmt* statement = mStatement->statement();
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, columnIdx));
    if (!text)
        return QString();
    // Asked after sqlite3_column_text(), which may convert the value, so that the length is that
    // of the UTF-8 text. Passing it on also keeps text that follows an embedded zero byte.
    const int length = sqlite3_column_bytes(statement, columnIdx);
    return length > 0 ? QString::fromUtf8(text, length) : QString(QLatin1String(""));
}

QDateTime FMResultSet::dateForColumnIndex(int columnIdx) const {
    if (isNullColumn(columnIdx))
        return QDateTime();
    const double seconds = sqlite3_column_double(mStatement->statement(), columnIdx);
    // Fractions survive as milliseconds: 1.25 becomes 1250. Rounding, rather than cutting off,
    // absorbs the small error of binary fractions.
    return QDateTime::fromMSecsSinceEpoch(qRound64(seconds * 1000.0), Qt::UTC);
}

QByteArray FMResultSet::dataForColumnIndex(int columnIdx) const {
    if (isNullColumn(columnIdx))
        return QByteArray();
    sqlite3_stmt* statement = mStatement->statement();
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, columnIdx));
    const int length = sqlite3_column_bytes(statement, columnIdx);
    // A zero-length blob has no bytes to point at; it is still an empty value, not NULL.
    return (bytes && length > 0) ? QByteArray(bytes, length) : QByteArray("", 0);
}

int FMResultSet::intForColumn(const QString& columnName) {
    return intForColumnIndex(columnIndexForName(columnName));
}

long FMResultSet::longForColumn(const QString& columnName) {
    return longForColumnIndex(columnIndexForName(columnName));
}

qint64 FMResultSet::int64ForColumn(const QString& columnName) {
    return int64ForColumnIndex(columnIndexForName(columnName));
}

double FMResultSet::doubleForColumn(const QString& columnName) {
    return doubleForColumnIndex(columnIndexForName(columnName));
}

bool FMResultSet::boolForColumn(const QString& columnName) {
    return boolForColumnIndex(columnIndexForName(columnName));
}

QString FMResultSet::stringForColumn(const QString& columnName) {
    return stringForColumnIndex(columnIndexForName(columnName));
}

QDateTime FMResultSet::dateForColumn(const QString& columnName) {
    return dateForColumnIndex(columnIndexForName(columnName));
}

QByteArray FMResultSet::dataForColumn(const QString& columnName) {
    return dataForColumnIndex(columnIndexForName(columnName));
}

void FMResultSet::kvcMagic(QObject* object) {
    if (!object || !mOnRow)
        return;
    const int columnCount = numberOfColumns();
    for (int columnIdx = 0; columnIdx < columnCount; ++columnIdx) {
        // A NULL column is passed over, so the object keeps whatever that property held before.
        if (isNullColumn(columnIdx))
            continue;
        const QByteArray name(sqlite3_column_name(mStatement->statement(), columnIdx));
        object->setProperty(name.constData(), stringForColumnIndex(columnIdx));
    }
}
