/*
 * Records file operations in SQLite, either directly in a main table or in a journal whose file
 * ends in ".progress" until it is complete. initializeDatabaseAtPath() picks one of the two by
 * listingCGI and leaves the connection open. The record calls then add one row each through
 * recordRow() and insertRow(), and unInitializeDatabase() closes the connection and gives the
 * journal its final name. The record calls need the same listingCGI as the start, because it
 * selects the table and the row length. mDatabase and mTempFilePath carry the state from call to
 * call.
 */
#include "NVDatabaseWrapper.h"

#include "Clock.h"
#include "Directiry_Creation.h"
#include "FMDatabase.h"
#include "FMResultSet.h"
#include "NVDatabaseWrapperSupport.h"
#include "TraceSink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace NVDatabaseWrapperSupport;

namespace {

// FILEPATH is the primary key and rows arrive by plain INSERT, so a journal takes each path once;
// a second operation on the same path fails with a constraint error.
constexpr char kCreateTempTable[] =
    "CREATE TABLE FILE_TABLE_TEMP(FILEPATH char(1024) primary key,FILE_LMD char(256),FILE_SIZE __int64, "
    "ENC_METHOD char(3), ENC_PSWD char(300), FILE_OR_FOLDER bool, OPERATION_TYPE char(32),BKSET_LMD "
    "char(50), SYNC_DATE char(50))";

constexpr char kProgressExtension[] = ".progress";

// The date part of a journal's name: now, in UTC, as "2026-12-09 08:30:02 +0000".
QString journalDateText() {
    return Clock::now().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
}

// A table name cannot be bound as a parameter, so it is quoted into the SQL, with inner quotes
// doubled: a"b becomes "a""b".
QString quotedIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The shift works on characters, not UTF-16 units, and skips the surrogate block: a unit
// shifted into or out of that block would leave half a pair that SQLite's UTF-8 conversion
// replaces, so the path could never be read back. Characters below U+D7C1 shift exactly as
// before, and the plane-0 wrap (U+FFC1 to U+0000) is kept, so stored paths stay readable.
constexpr char32_t kSurrogateFirst = 0xD800;
constexpr char32_t kSurrogateCount = 0x800;
// 65536 less the 2048 surrogates leaves 63488 characters to rotate among.
constexpr char32_t kPlaneZeroCount = 0x10000 - kSurrogateCount;
constexpr char32_t kAstralFirst = 0x10000;
constexpr char32_t kAstralCount = 0x110000 - kAstralFirst;

// Rotates an index within 0 to count - 1. The sum is signed because % keeps the sign of a negative
// value: index 10 shifted by -63 gives -53, which becomes count - 53.
char32_t shiftedWithin(char32_t index, char32_t count, int shift) {
    const qint64 moved = (qint64(index) + shift) % qint64(count);
    return char32_t(moved < 0 ? moved + count : moved);
}

// Closes the surrogate gap before the shift and opens it again afterwards. U+D7C1 plus 63 gives
// index 0xD800, which comes out as U+E000; shifting U+E000 by -63 leads back to U+D7C1.
char32_t shiftedPlaneZero(char32_t c, int shift) {
    const char32_t index = c < kSurrogateFirst ? c : c - kSurrogateCount;
    const char32_t moved = shiftedWithin(index, kPlaneZeroCount, shift);
    return moved < kSurrogateFirst ? moved : moved + kSurrogateCount;
}

QString shiftedPath(const QString& path, int shift) {
    QString shifted;
    shifted.reserve(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        // Separators and the apostrophe stay in place, so the folder structure remains visible:
        // "a/b" shifted by 63 is U+00A0, "/", U+00A1.
        if (c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char('\'')) {
            shifted += c;
        } else if (c.isHighSurrogate() && i + 1 < path.size() && path.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, path.at(i + 1));
            // Characters above plane 0 rotate among themselves, so a pair stays a pair and the
            // text keeps its length: U+10FFFF shifted by 63 wraps round to U+1003E.
            const char32_t moved = kAstralFirst + shiftedWithin(code - kAstralFirst, kAstralCount, shift);
            shifted += QChar(QChar::highSurrogate(moved));
            shifted += QChar(QChar::lowSurrogate(moved));
            ++i;
        } else if (c.isSurrogate()) {
            // Half a pair names no character; it is kept as found rather than made worse.
            shifted += c;
        } else {
            shifted += QChar(char16_t(shiftedPlaneZero(c.unicode(), shift)));
        }
    }
    return shifted;
}

// lstat() looks at the name itself, so a symbolic link whose target is gone still counts as
// existing and its name is not taken for a free one.
bool existsWithoutFollowing(const QString& path) {
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// The statement that inserts one row into a table: the 8 columns of FILE_TABLE, the 9 of any
// other.
QString insertStatement(const QString& table) {
    // Values are bound by position, so the order of columns here is the order in which callers
    // must build their rows. The layouts part at index 6, where a journal has OPERATION_TYPE and
    // the main table goes on with BKSET_LMD.
    return table == QLatin1String(kMainTable)
               ? QStringLiteral("INSERT INTO %1 (FILEPATH, FILE_LMD, FILE_SIZE, ENC_METHOD, ENC_PSWD, "
                                "FILE_OR_FOLDER, BKSET_LMD, SYNC_DATE) VALUES(?,?,?,?,?,?,?,?)")
                     .arg(quotedIdentifier(table))
               : QStringLiteral("INSERT INTO %1  ( FILEPATH, FILE_LMD, FILE_SIZE, ENC_METHOD, ENC_PSWD, "
                                "FILE_OR_FOLDER, OPERATION_TYPE, BKSET_LMD, SYNC_DATE ) "
                                "VALUES(?,?,?,?,?,?,?,?,?)")
                     .arg(quotedIdentifier(table));
}

// The two tables' statements are made once: a journal takes one per recorded operation.
const QString& mainTableInsert() {
    static const QString sql = insertStatement(QString::fromLatin1(kMainTable));
    return sql;
}

const QString& journalInsert() {
    static const QString sql = insertStatement(QString::fromLatin1(kTempTable));
    return sql;
}

// Runs the caller's own SQL without the statement cache, so that statements built per call do
// not pile up in it; the wrapper's fixed statements are cached again afterwards.
class UncachedCalls {
public:
    explicit UncachedCalls(FMDatabase& database) : mDatabase(database) {
        mDatabase.setShouldCacheStatements(false);
    }
    // Caching is switched on rather than put back to an earlier setting; that fits because
    // openConnection() turns it on for every connection it makes.
    ~UncachedCalls() { mDatabase.setShouldCacheStatements(true); }
    UncachedCalls(const UncachedCalls&) = delete;
    UncachedCalls& operator=(const UncachedCalls&) = delete;

private:
    FMDatabase& mDatabase;
};

} // namespace

NVDatabaseWrapper::NVDatabaseWrapper() = default;

NVDatabaseWrapper::~NVDatabaseWrapper() {
    closeConnection();
}

bool NVDatabaseWrapper::initializeDatabaseAtPath(const QString& folder, const QString& mainDBName,
                                                 int listingCGI, QString* error) {
    closeConnection();
    if (!Directiry_Creation::createDirectoryHierarchyAtPath(folder)) {
        setError(error, QStringLiteral("Unable to create the folder %1").arg(folder));
        return false;
    }
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    // A main database has its final name from the start. A journal gets mTempFilePath as well,
    // which is what makes unInitializeDatabase() rename it.
    if (listingCGI)
        return createTable(fileInFolder(folder, mainDBName + QLatin1String(kMasterExtension)),
                           kCreateMainTable, error);
    if (!createJournal(folder, error))
        return false;
    if (createJournalTable(error))
        return true;
    // A journal that could not be set up holds nothing; it must not linger as "in progress".
    closeConnection();
    QFile::remove(mTempFilePath);
    // Cleared so that a later unInitializeDatabase() does not try to rename the file just removed.
    mTempFilePath.clear();
    return false;
}

// For a journal, the path handed out is the one ending in ".progress"; it no longer names the file
// once unInitializeDatabase() has renamed it.
bool NVDatabaseWrapper::initializeDatabaseAtPathFor1000(const QString& folder, const QString& mainDBName,
                                                        int listingCGI, QString* error, QString* atFilePath) {
    if (!initializeDatabaseAtPath(folder, mainDBName, listingCGI, error))
        return false;
    if (atFilePath)
        *atFilePath = mTempFilePath;
    return true;
}

// The journal's file is made here, exclusively, before SQLite opens it: two writers starting
// within the same second (threads or programs) never share one journal, and a name whose
// complete ".ibt" exists already is not reused.
bool NVDatabaseWrapper::createJournal(const QString& folder, QString* error) {
    const QString base = fileInFolder(QDir::cleanPath(folder), journalDateText());
    for (int counter = 1; counter < 1000000; ++counter) {
        // The first try has no number. The second journal of the same second ends in
        // "+0000_2.ibt.progress", the third in "+0000_3.ibt.progress".
        const QString stem = counter == 1 ? base : base + QLatin1Char('_') + QString::number(counter);
        const QString progress = stem + QLatin1String(kJournalExtension) + QLatin1String(kProgressExtension);
        // O_CREAT with O_EXCL tests and creates in one step, so the writer that comes second sees
        // EEXIST and moves on to the next number. Mode 0600 leaves access to the file's owner
        // alone.
        const int fd = ::open(QFile::encodeName(progress).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            // Only a taken name is worth another try; a missing folder or a denied permission
            // would fail in the same way for every number.
            if (errno == EEXIST)
                continue;
            setError(error, QStringLiteral("Unable to create %1: %2")
                                .arg(progress, QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        ::close(fd);
        // Tested only once the ".progress" name is held. Tested earlier, another writer could
        // rename its journal to this ".ibt" name between the test and the open, and the rename at
        // the end would find the name taken.
        if (existsWithoutFollowing(stem + QLatin1String(kJournalExtension))) {
            QFile::remove(progress);
            continue;
        }
        // The file is still empty, which SQLite opens as a new database.
        mTempFilePath = progress;
        return true;
    }
    setError(error, QStringLiteral("Unable to find a free journal name in %1").arg(folder));
    return false;
}

bool NVDatabaseWrapper::createTable(const QString& databasePath, const char* createStatement,
                                    QString* error) {
    if (!openConnection(databasePath, error))
        return false;
    if (mDatabase->executeUpdate(QString::fromLatin1(createStatement)))
        return true;
    setError(error, mDatabase->lastErrorMessage());
    return false;
}

// A journal is written once, in key order, and read once by its merge: pages of 16 KiB, set
// while the file is still empty, make both cheaper than SQLite's default of 4 KiB. The page size
// changes nothing of how a transaction commits or rolls back.
bool NVDatabaseWrapper::createJournalTable(QString* error) {
    if (!openConnection(mTempFilePath, error))
        return false;
    // The order matters: CREATE TABLE writes the first pages, and the page size is settled by
    // then.
    if (mDatabase->executeUpdate(QStringLiteral("PRAGMA page_size = 16384")) &&
        mDatabase->executeUpdate(QString::fromLatin1(kCreateTempTable)))
        return true;
    setError(error, mDatabase->lastErrorMessage());
    return false;
}

// Carries on after a failure: a close that fails still lets go of the connection, and the rename
// is tried all the same. False means that at least one of the steps failed.
bool NVDatabaseWrapper::unInitializeDatabase(QString* error) {
    bool ok = true;
    if (mDatabase) {
        // An open result set holds a statement of this connection, so it goes before the
        // connection does.
        mSearchResultSet.reset();
        if (!mDatabase->close()) {
            setError(error, mDatabase->lastErrorMessage());
            ok = false;
        }
        mDatabase.reset();
    }
    if (!mTempFilePath.isEmpty()) {
        // Without its last extension: "<date>.ibt.progress" becomes "<date>.ibt".
        const QString complete = mTempFilePath.left(mTempFilePath.lastIndexOf(QLatin1Char('.')));
        if (!QFile::rename(mTempFilePath, complete)) {
            setError(error, QStringLiteral("Unable to rename %1 to %2").arg(mTempFilePath, complete));
            TraceSink::trace(QStringLiteral("NVDatabaseWrapper: unable to rename the journal %1 to %2")
                                 .arg(mTempFilePath, complete));
            ok = false;
        }
    }
    // Cleared even when the rename failed, so a second call does not try again; the file then
    // stays under its ".progress" name.
    mTempFilePath.clear();
    return ok;
}

// A null name means the current journal, while an empty one does not: QString() opens
// mTempFilePath, but "" is joined to the folder like any other name.
bool NVDatabaseWrapper::openDatabaseAtPath(const QString& folder, const QString& mainDBName, QString* error) {
    return openConnection(mainDBName.isNull() ? mTempFilePath : fileInFolder(folder, mainDBName), error);
}

// Unlike unInitializeDatabase(), this keeps the mDatabase object, so lastErrorMessage() can still
// be asked, and leaves the journal under its ".progress" name.
bool NVDatabaseWrapper::closeDatabase(QString* error) {
    if (!mDatabase)
        return true;
    mSearchResultSet.reset();
    if (mDatabase->close())
        return true;
    setError(error, mDatabase->lastErrorMessage());
    return false;
}

bool NVDatabaseWrapper::openConnection(const QString& path, QString* error) {
    closeConnection();
    std::unique_ptr<FMDatabase> database = FMDatabase::databaseWithPath(path);
    if (!database->open()) {
        setError(error, database->lastErrorMessage());
        return false;
    }
    database->setShouldCacheStatements(true);
    // Set only after open() has succeeded. As the old connection was closed at the top, a failed
    // open leaves mDatabase null.
    mDatabase = std::move(database);
    return true;
}

// Questions and merges never create the file they read.
bool NVDatabaseWrapper::openExistingConnection(const QString& path, QString* error) {
    // Done before the test, so the previous connection is gone even when the new path turns out
    // not to be a file.
    closeConnection();
    if (!QFileInfo(path).isFile()) {
        setError(error, cantOpenMessage());
        return false;
    }
    return openConnection(path, error);
}

// Leaves mTempFilePath alone, so a journal closed here can be opened again by openDatabaseAtPath()
// with a null name.
void NVDatabaseWrapper::closeConnection() {
    mSearchResultSet.reset();
    if (mDatabase) {
        mDatabase->close();
        mDatabase.reset();
    }
}

// Takes the 8 values of the main table in either case. For a journal the operation type is slipped
// in at index 6, which moves BKSET_LMD and SYNC_DATE from 6 and 7 to 7 and 8.
bool NVDatabaseWrapper::insertRecord(const QVariantList& row, bool shouldEncrypt, int listingCGI,
                                     QString* error) {
    if (listingCGI)
        return recordRow(row, shouldEncrypt, listingCGI, error);
    if (row.size() != 8)
        return false;
    static const QVariant insertOperation(QString::fromLatin1(kOperationTypeInsert));
    QVariantList journalRow;
    journalRow.reserve(9);
    for (qsizetype column = 0; column < row.size(); ++column) {
        if (column == 6)
            journalRow.append(insertOperation);
        journalRow.append(row.at(column));
    }
    return recordRow(std::move(journalRow), shouldEncrypt, listingCGI, error);
}

// Nothing is added to the row here, in contrast to insertRecord(): for a journal the caller passes
// all 9 values, with the operation type at index 6.
bool NVDatabaseWrapper::updateRecord(const QVariantList& row, bool shouldEncrypt, int listingCGI,
                                     QString* error) {
    return recordRow(row, shouldEncrypt, listingCGI, error);
}

// In a rename, index 1 (the FILE_LMD column) carries a path as well. It is shifted here, while the
// path at index 0 is left to recordRow(), so each of them is shifted once.
bool NVDatabaseWrapper::renameRecord(const QVariantList& row, bool shouldEncrypt, int listingCGI,
                                     QString* error) {
    QVariantList renamed = row;
    // The new path is a path too: a scrambled master stays scrambled after the rename.
    if (shouldEncrypt && renamed.size() > 1)
        renamed[1] = encryptPath(renamed.at(1).toString());
    return recordRow(renamed, shouldEncrypt, listingCGI, error);
}

// A delete needs only the path; the other columns get fillers. The nine values follow the
// journal's layout, and insertRow() refuses them when listingCGI selects the main table with its 8
// columns.
bool NVDatabaseWrapper::deleteRecord(const QString& path, bool shouldEncrypt, int listingCGI,
                                     QString* error) {
    const QVariantList row = {path,
                              QString::fromLatin1(kNotApplicable),
                              0,
                              QString(QLatin1String("")),
                              QString(QLatin1String("")),
                              false,
                              QString::fromLatin1(kOperationTypeDelete),
                              QString(QLatin1String("")),
                              QString(QLatin1String(""))};
    return recordRow(row, shouldEncrypt, listingCGI, error);
}

// The row is taken by value, so the shift does not touch the caller's list. Callers pass the path
// at index 0 unshifted, since a second shift would store a different path.
bool NVDatabaseWrapper::recordRow(QVariantList row, bool shouldEncrypt, int listingCGI, QString* error) {
    if (shouldEncrypt && !row.isEmpty())
        row[0] = encryptPath(row.at(0).toString());
    return listingCGI ? insertRow(row, mainTableInsert(), 8, error)
                      : insertRow(row, journalInsert(), 9, error);
}

// Stores the path exactly as given, without the shift that recordRow() can apply. A table other
// than the two known ones gets its statement built on each call and must have the journal's 9
// columns.
bool NVDatabaseWrapper::insertValues(const QVariantList& row, const QString& table, QString* error) {
    if (table == QLatin1String(kMainTable))
        return insertRow(row, mainTableInsert(), 8, error);
    if (table == QLatin1String(kTempTable))
        return insertRow(row, journalInsert(), 9, error);
    return insertRow(row, insertStatement(table), 9, error);
}

bool NVDatabaseWrapper::insertRow(const QVariantList& row, const QString& sql, qsizetype columns,
                                  QString* error) {
    // A row of the wrong length is refused before any SQL runs and leaves error untouched, so the
    // return value is what tells the caller.
    if (row.size() != columns)
        return false;
    if (!mDatabase) {
        setError(error, QString::fromLatin1(kNotOpen));
        return false;
    }
    if (mDatabase->executeUpdate(sql, row))
        return true;
    setError(error, mDatabase->lastErrorMessage());
    return false;
}

bool NVDatabaseWrapper::performUpdate(const QString& sql, const QVariantList& arguments) {
    if (!mDatabase)
        return false;
    UncachedCalls uncached(*mDatabase);
    return mDatabase->executeUpdate(sql, arguments);
}

std::unique_ptr<FMResultSet> NVDatabaseWrapper::performQuery(const QString& sql,
                                                             const QVariantList& arguments) {
    if (!mDatabase)
        return nullptr;
    // The guard ends with this method, so caching is on again by the time the caller steps through
    // the result set.
    UncachedCalls uncached(*mDatabase);
    return mDatabase->executeQuery(sql, arguments);
}

int NVDatabaseWrapper::intForQuery(const QString& sql, const QVariantList& arguments) {
    // No connection gives the same 0 as a query without rows; a caller who has to tell them apart
    // asks isGoodConnection() first.
    if (!mDatabase)
        return 0;
    UncachedCalls uncached(*mDatabase);
    return mDatabase->intForQuery(sql, arguments);
}

double NVDatabaseWrapper::doubleForQuery(const QString& sql, const QVariantList& arguments) {
    if (!mDatabase)
        return 0;
    UncachedCalls uncached(*mDatabase);
    return mDatabase->doubleForQuery(sql, arguments);
}

QString NVDatabaseWrapper::lastErrorMessage() const {
    return mDatabase ? mDatabase->lastErrorMessage() : QString();
}

bool NVDatabaseWrapper::beginTransaction() {
    return mDatabase && mDatabase->beginTransaction();
}

bool NVDatabaseWrapper::commitTransaction() {
    return mDatabase && mDatabase->commit();
}

bool NVDatabaseWrapper::isGoodConnection() {
    return mDatabase && mDatabase->goodConnection();
}

void NVDatabaseWrapper::writeTrace(const QString&) {}

void NVDatabaseWrapper::updateWithCGIListingForSourcePath(const QString&, const QString&) {}

void NVDatabaseWrapper::dummyReadOperation() {}

// The shift is a fixed 63 places, so "A" (U+0041) is stored as U+0080. Another number would make
// paths already stored unreadable to decryptPath().
QString NVDatabaseWrapper::encryptPath(const QString& path) {
    return shiftedPath(path, 63);
}

// The same walk in the other direction: U+0080 turns back into "A", and U+0000 wraps round to
// U+FFC1.
QString NVDatabaseWrapper::decryptPath(const QString& path) {
    return shiftedPath(path, -63);
}
