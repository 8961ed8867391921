#include "NVDatabaseWrapper.h"

#include "Clock.h"
#include "Directiry_Creation.h"
#include "FMDatabase.h"
#include "FMResultSet.h"
#include "FileLock.h"
#include "TraceSink.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr char kCreateMainTable[] =
    "CREATE TABLE FILE_TABLE(FILEPATH char(1024) primary key,FILE_LMD char(256),FILE_SIZE __int64, "
    "ENC_METHOD char(3), ENC_PSWD char(300), FILE_OR_FOLDER bool, BKSET_LMD char(50), SYNC_DATE char(50))";
constexpr char kCreateTempTable[] =
    "CREATE TABLE FILE_TABLE_TEMP(FILEPATH char(1024) primary key,FILE_LMD char(256),FILE_SIZE __int64, "
    "ENC_METHOD char(3), ENC_PSWD char(300), FILE_OR_FOLDER bool, OPERATION_TYPE char(32),BKSET_LMD "
    "char(50), SYNC_DATE char(50))";

constexpr char kMasterExtension[] = ".ib";
constexpr char kJournalExtension[] = ".ibt";
constexpr char kProgressExtension[] = ".progress";
constexpr char kNotApplicable[] = "NA";
constexpr char kNoRecords[] = "No Records";
constexpr char kNotOpen[] = "The database is not open";

// Another cleanup of the same master (another thread of the daemon) is merging the same
// journals; waiting longer than this gains nothing, it will have merged them.
constexpr std::chrono::seconds kCleanupLockWait{10};

// In LIKE patterns of the search, so that "%" and "_" of a name are plain characters. Not "\",
// which separates the components of every stored path.
constexpr QChar kLikeEscape = QLatin1Char('^');

void setError(QString* error, const QString& message) {
    if (error)
        *error = message;
}

QString cantOpenMessage() {
    return QString::fromUtf8(sqlite3_errstr(SQLITE_CANTOPEN));
}

// "<folder>/<fileName>", with exactly one separator between the two.
QString fileInFolder(const QString& folder, const QString& fileName) {
    if (folder.isEmpty())
        return fileName;
    return folder.endsWith(QLatin1Char('/')) ? folder + fileName : folder + QLatin1Char('/') + fileName;
}

QString masterFilePath(const QString& folder, const QString& mainDBName) {
    return fileInFolder(folder, mainDBName + QLatin1String(kMasterExtension));
}

// The date part of a journal's name: now, in UTC, as "2026-12-09 08:30:02 +0000".
QString journalDateText() {
    return Clock::now().toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
}

// A folder's path as the prefix of everything below it: ending with "\".
QString folderPrefix(const QString& folder) {
    return folder.endsWith(QLatin1Char('\\')) ? folder : folder + QLatin1Char('\\');
}

// The end of the range of texts that begin with a prefix ending in "\": the same text with
// that "\" raised to "]", the next character. Under SQLite's binary order (bytes of UTF-8) a
// text t satisfies prefix <= t < end exactly when it begins with the prefix, so the range is
// an exact prefix match that the FILEPATH key index answers directly; unlike LIKE it has no
// wildcards and does not ignore letter case.
QString prefixRangeEnd(const QString& prefix) {
    QString end = prefix;
    end[end.size() - 1] = QLatin1Char(']');
    return end;
}

// A search pattern for LIKE: "*" becomes "%"; "%", "_" and the escape character match
// themselves.
QString likePattern(const QString& pattern) {
    QString like;
    like.reserve(pattern.size() + 8);
    for (const QChar c : pattern) {
        if (c == QLatin1Char('*')) {
            like += QLatin1Char('%');
        } else {
            if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == kLikeEscape)
                like += kLikeEscape;
            like += c;
        }
    }
    return like;
}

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
constexpr char32_t kPlaneZeroCount = 0x10000 - kSurrogateCount;
constexpr char32_t kAstralFirst = 0x10000;
constexpr char32_t kAstralCount = 0x110000 - kAstralFirst;

char32_t shiftedWithin(char32_t index, char32_t count, int shift) {
    const qint64 moved = (qint64(index) + shift) % qint64(count);
    return char32_t(moved < 0 ? moved + count : moved);
}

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
        if (c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char('\'')) {
            shifted += c;
        } else if (c.isHighSurrogate() && i + 1 < path.size() && path.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, path.at(i + 1));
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

bool existsWithoutFollowing(const QString& path) {
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// Journals in the order they were made: by the date in the name, then by the counter that
// tells apart journals of one second ("<date>_2", "<date>_3", ...).
struct JournalOrder {
    QString dateText;
    qint64 counter;
    QString path;

    explicit JournalOrder(const QString& journalPath) : counter(1), path(journalPath) {
        static const QRegularExpression counted(QStringLiteral("^(.*)_(\\d{1,9})$"));
        QString stem = QFileInfo(journalPath).fileName();
        stem.chop(int(std::strlen(kJournalExtension)));
        const QRegularExpressionMatch match = counted.match(stem);
        if (match.hasMatch()) {
            dateText = match.captured(1);
            counter = match.captured(2).toLongLong();
        } else {
            dateText = stem;
        }
    }

    bool operator<(const JournalOrder& other) const {
        if (dateText != other.dateText)
            return dateText < other.dateText;
        if (counter != other.counter)
            return counter < other.counter;
        return path < other.path;
    }
};

QStringList completeJournals(const QString& folder) {
    std::vector<JournalOrder> found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().endsWith(QLatin1String(kJournalExtension)))
            found.emplace_back(path);
    }
    std::sort(found.begin(), found.end());
    QStringList journals;
    for (const JournalOrder& journal : found)
        journals << journal.path;
    return journals;
}

// The statement that inserts one row into a table: the 8 columns of FILE_TABLE, the 9 of any
// other.
QString insertStatement(const QString& table) {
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
    ~UncachedCalls() { mDatabase.setShouldCacheStatements(true); }
    UncachedCalls(const UncachedCalls&) = delete;
    UncachedCalls& operator=(const UncachedCalls&) = delete;

private:
    FMDatabase& mDatabase;
};

} // namespace

// One journal applied to one master. The journal is the wrapper's open connection; the master
// is opened here, with the journal attached to it, so that the INSERT pass, nearly all of any
// journal, runs as one statement inside SQLite. Everything happens inside one exclusive
// transaction on the master, so that readers, and a master reopened after a crash, see the
// state before or after the whole journal. SQLite's rollback journal (the file's default) gives
// that atomicity; it is kept rather than WAL because a big merge in one transaction copies into
// the rollback journal only the pages that existed before, while WAL writes every changed page
// twice (log, then checkpoint) and grows with the transaction.
class NVDatabaseWrapper::Merge {
public:
    Merge(FMDatabase& journal, const QString& masterPath) : mJournal(journal), mMasterPath(masterPath) {}

    MergeOutcome run(QString* error);

private:
    struct Row {
        QString path;
        QString fileLMD;
        qint64 fileSize = 0;
        QString encMethod;
        QString encEnabled;
        bool isFolder = false;
        QString backupsetLMD;
        QString syncDate;
    };

    // Column positions of the journal's rows, looked up once per pass.
    struct Columns {
        explicit Columns(FMResultSet& rs)
            : path(rs.columnIndexForName(kColumnFilePath)), fileLMD(rs.columnIndexForName(kColumnFileLMD)),
              fileSize(rs.columnIndexForName(kColumnFileSize)),
              encMethod(rs.columnIndexForName(kColumnEncMethod)),
              encEnabled(rs.columnIndexForName(kColumnEncEnabled)),
              isFolder(rs.columnIndexForName(kColumnFileType)),
              backupsetLMD(rs.columnIndexForName(kColumnBackupsetLMD)),
              syncDate(rs.columnIndexForName(kColumnSyncDate)) {}

        Row read(const FMResultSet& rs) const {
            Row row;
            row.path = rs.stringForColumnIndex(path);
            row.fileLMD = rs.stringForColumnIndex(fileLMD);
            row.fileSize = rs.int64ForColumnIndex(fileSize);
            row.encMethod = rs.stringForColumnIndex(encMethod);
            row.encEnabled = rs.stringForColumnIndex(encEnabled);
            row.isFolder = rs.boolForColumnIndex(isFolder);
            row.backupsetLMD = rs.stringForColumnIndex(backupsetLMD);
            if (row.backupsetLMD.isNull())
                row.backupsetLMD = QLatin1String(kNotApplicable);
            row.syncDate = rs.stringForColumnIndex(syncDate);
            if (row.syncDate.isNull())
                row.syncDate = QLatin1String(kNotApplicable);
            return row;
        }

        int path, fileLMD, fileSize, encMethod, encEnabled, isFolder, backupsetLMD, syncDate;
    };

    enum class JournalState { Readable, Empty, Unreadable };
    enum class RowResult { Done, RowFailed, Fatal };

    JournalState checkJournal();
    bool openMaster();
    bool prepareMasterTable();
    bool runInsertPass();
    bool operationsAfterInserts(QStringList* operations);
    bool runPass(const char* operation, bool (Merge::*apply)(const Row&));
    RowResult execute(const char* sql, const QVariantList& arguments);
    bool applyOrTrace(const char* operation, const Row& row, const char* sql, const QVariantList& arguments);
    void traceRowFailure(const char* operation, const QString& path) const;
    bool masterFailed();
    MergeOutcome fail(MergeOutcome outcome, QString* error);
    MergeOutcome failInTransaction(QString* error);

    bool applyDelete(const Row& row);
    bool applyUpdate(const Row& row);
    bool applyRename(const Row& row);

    FMDatabase& mJournal;
    QString mMasterPath;
    std::unique_ptr<FMDatabase> mMaster;
    QString mError;
};

namespace {

constexpr char kJournalColumns[] =
    "SELECT FILEPATH, FILE_LMD, FILE_SIZE, ENC_METHOD, ENC_PSWD, FILE_OR_FOLDER, OPERATION_TYPE, BKSET_LMD, "
    "SYNC_DATE FROM FILE_TABLE_TEMP LIMIT 0";
constexpr char kAttachJournal[] = "ATTACH DATABASE ? AS journal";
// An insert onto a path that the master holds already updates that row's dates and size
// instead: the effect of an INSERT that falls back to an UPDATE on the key's constraint. The
// values are taken as a row-by-row copy would read them: the size and the folder flag as
// numbers, a missing date as "NA".
constexpr char kMergeInserts[] =
    "INSERT INTO main.FILE_TABLE (FILEPATH, FILE_LMD, FILE_SIZE, ENC_METHOD, ENC_PSWD, FILE_OR_FOLDER, "
    "BKSET_LMD, SYNC_DATE ) SELECT FILEPATH, FILE_LMD, CAST(coalesce(FILE_SIZE, 0) AS INTEGER), ENC_METHOD, "
    "ENC_PSWD, CAST(coalesce(FILE_OR_FOLDER, 0) AS INTEGER) <> 0, coalesce(BKSET_LMD, 'NA'), "
    "coalesce(SYNC_DATE, 'NA') FROM journal.FILE_TABLE_TEMP WHERE OPERATION_TYPE = ? "
    "ON CONFLICT(FILEPATH) DO UPDATE SET FILE_LMD = excluded.FILE_LMD, FILE_SIZE = excluded.FILE_SIZE, "
    "BKSET_LMD = excluded.BKSET_LMD, SYNC_DATE = excluded.SYNC_DATE";
constexpr char kJournalOperations[] =
    "SELECT DISTINCT OPERATION_TYPE FROM journal.FILE_TABLE_TEMP WHERE OPERATION_TYPE <> ?";
constexpr char kJournalRows[] = "SELECT * FROM journal.FILE_TABLE_TEMP WHERE OPERATION_TYPE = ?";
constexpr char kMergePlainInsert[] =
    "INSERT INTO main.FILE_TABLE (FILEPATH, FILE_LMD, FILE_SIZE, ENC_METHOD, ENC_PSWD, FILE_OR_FOLDER, "
    "BKSET_LMD, SYNC_DATE ) VALUES(?,?,?,?,?,?,?,?)";
constexpr char kMergeDeleteFile[] = "DELETE FROM main.FILE_TABLE WHERE FILEPATH = ?";
constexpr char kMergeDeleteFolder[] = "DELETE FROM main.FILE_TABLE WHERE FILEPATH >= ? AND FILEPATH < ?";
constexpr char kMergeUpdate[] = "UPDATE main.FILE_TABLE SET FILE_LMD = ?, FILE_SIZE = ? WHERE FILEPATH = ?";
constexpr char kMergeRenameFile[] = "UPDATE main.FILE_TABLE SET FILEPATH = ? WHERE FILEPATH = ?";
// ?1 new folder path, ?2 old folder path, ?3..?4 the range of everything below the old folder:
// only the leading old path is replaced.
constexpr char kMergeRenameFolder[] =
    "UPDATE main.FILE_TABLE SET FILEPATH = ?1 || substr(FILEPATH, length(?2) + 1) "
    "WHERE FILEPATH = ?2 OR (FILEPATH >= ?3 AND FILEPATH < ?4)";

// Failures that concern one row only and leave the transaction sound; anything else (a full
// disk, an I/O error, a lock, a damaged file) may already have rolled the transaction back.
bool isRowFailure(int code) {
    switch (code & 0xff) {
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
        return true;
    default:
        return false;
    }
}

} // namespace

NVDatabaseWrapper::MergeOutcome NVDatabaseWrapper::Merge::run(QString* error) {
    switch (checkJournal()) {
    case JournalState::Unreadable:
        return fail(MergeOutcome::JournalUnreadable, error);
    case JournalState::Empty:
        return MergeOutcome::Merged; // a journal without its table records nothing
    case JournalState::Readable:
        break;
    }
    if (!openMaster())
        return fail(MergeOutcome::MasterUnavailable, error);
    if (!mMaster->executeUpdate(QString::fromLatin1(kAttachJournal), {mJournal.databasePath()}))
        return fail(masterFailed() ? MergeOutcome::MasterUnavailable : MergeOutcome::JournalUnreadable,
                    error);
    if (!mMaster->beginTransaction()) {
        mError = mMaster->lastErrorMessage();
        return fail(MergeOutcome::MasterUnavailable, error);
    }
    if (!prepareMasterTable() || !runInsertPass())
        return failInTransaction(error);
    QStringList operations;
    if (!operationsAfterInserts(&operations))
        return failInTransaction(error);
    const struct {
        const char* operation;
        bool (Merge::*apply)(const Row&);
    } passes[] = {
        {kOperationTypeDelete, &Merge::applyDelete},
        {kOperationTypeUpdate, &Merge::applyUpdate},
        {kOperationTypeRename, &Merge::applyRename},
    };
    for (const auto& pass : passes) {
        if (operations.contains(QLatin1String(pass.operation)) && !runPass(pass.operation, pass.apply))
            return failInTransaction(error);
    }
    if (!mMaster->commit()) {
        mError = mMaster->lastErrorMessage();
        return failInTransaction(error);
    }
    mMaster->close();
    return MergeOutcome::Merged;
}

// The journal must be a database whose FILE_TABLE_TEMP has every column the merge reads.
NVDatabaseWrapper::Merge::JournalState NVDatabaseWrapper::Merge::checkJournal() {
    std::unique_ptr<FMResultSet> rs = mJournal.executeQuery(
        QStringLiteral("select count(*) from sqlite_master where type='table' and name=?"),
        {QString::fromLatin1(kTempTable)});
    if (!rs || !rs->next()) {
        mError = mJournal.lastErrorMessage();
        return JournalState::Unreadable;
    }
    const bool hasTable = rs->intForColumnIndex(0) > 0;
    rs->close();
    if (!hasTable)
        return JournalState::Empty;
    if (!mJournal.executeQuery(QString::fromLatin1(kJournalColumns))) {
        mError = mJournal.lastErrorMessage();
        return JournalState::Unreadable;
    }
    return JournalState::Readable;
}

bool NVDatabaseWrapper::Merge::openMaster() {
    if (QFileInfo(mMasterPath).isFile())
        ::chmod(QFile::encodeName(mMasterPath).constData(), 0600);
    mMaster = FMDatabase::databaseWithPath(mMasterPath);
    if (!mMaster->open()) {
        mError = mMaster->lastErrorMessage();
        return false;
    }
    mMaster->setShouldCacheStatements(true);
    // Full sync: the commit of a merge is on the disk before its journal is deleted.
    if (!mMaster->executeUpdate(QStringLiteral("PRAGMA synchronous = FULL"))) {
        mError = mMaster->lastErrorMessage();
        return false;
    }
    return true;
}

bool NVDatabaseWrapper::Merge::prepareMasterTable() {
    std::unique_ptr<FMResultSet> rs = mMaster->executeQuery(
        QStringLiteral("select count(*) from main.sqlite_master where type='table' and name=?"),
        {QString::fromLatin1(kMainTable)});
    if (!rs || !rs->next()) {
        mError = mMaster->lastErrorMessage();
        return false;
    }
    const bool exists = rs->intForColumnIndex(0) > 0;
    rs->close();
    bool ok = true;
    if (!exists) {
        ok = mMaster->executeUpdate(QString::fromLatin1(kCreateMainTable));
    } else {
        std::unique_ptr<FMResultSet> columns =
            mMaster->executeQuery(QStringLiteral("select * from main.FILE_TABLE"));
        if (!columns) {
            mError = mMaster->lastErrorMessage();
            return false;
        }
        const int columnCount = columns->numberOfColumns();
        columns->close();
        if (columnCount == 6)
            ok = mMaster->executeUpdate(QStringLiteral(
                     "ALTER TABLE main.FILE_TABLE ADD COLUMN BKSET_LMD char(50) DEFAULT 'NA'")) &&
                 mMaster->executeUpdate(QStringLiteral(
                     "ALTER TABLE main.FILE_TABLE ADD COLUMN SYNC_DATE char(50) DEFAULT 'NA'"));
    }
    if (!ok)
        mError = mMaster->lastErrorMessage();
    return ok;
}

// No row of it can fail on its own: the only constraint, the path's key, is the upsert's
// conflict target. A failure is one of the whole statement.
bool NVDatabaseWrapper::Merge::runInsertPass() {
    if (mMaster->executeUpdate(QString::fromLatin1(kMergeInserts),
                               {QString::fromLatin1(kOperationTypeInsert)}))
        return true;
    mError = mMaster->lastErrorMessage();
    return false;
}

// The passes after the inserts run only for operations the journal holds, so that a journal of
// inserts alone is read once more, not three times.
bool NVDatabaseWrapper::Merge::operationsAfterInserts(QStringList* operations) {
    std::unique_ptr<FMResultSet> rs = mMaster->executeQuery(QString::fromLatin1(kJournalOperations),
                                                            {QString::fromLatin1(kOperationTypeInsert)});
    if (!rs) {
        mError = mMaster->lastErrorMessage();
        return false;
    }
    while (rs->next())
        *operations << rs->stringForColumnIndex(0);
    if (mMaster->hadError()) {
        mError = mMaster->lastErrorMessage();
        return false;
    }
    return true;
}

bool NVDatabaseWrapper::Merge::runPass(const char* operation, bool (Merge::*apply)(const Row&)) {
    std::unique_ptr<FMResultSet> rs =
        mMaster->executeQuery(QString::fromLatin1(kJournalRows), {QString::fromLatin1(operation)});
    if (!rs) {
        mError = mMaster->lastErrorMessage();
        return false;
    }
    const Columns columns(*rs);
    while (rs->next()) {
        if (!(this->*apply)(columns.read(*rs)))
            return false;
    }
    if (mMaster->hadError()) {
        mError = mMaster->lastErrorMessage();
        return false;
    }
    return true;
}

NVDatabaseWrapper::Merge::RowResult NVDatabaseWrapper::Merge::execute(const char* sql,
                                                                      const QVariantList& arguments) {
    if (mMaster->executeUpdate(QString::fromLatin1(sql), arguments))
        return RowResult::Done;
    mError = mMaster->lastErrorMessage();
    const bool stillInTransaction = sqlite3_get_autocommit(mMaster->sqliteHandle()) == 0;
    return isRowFailure(mMaster->lastErrorCode()) && stillInTransaction ? RowResult::RowFailed
                                                                        : RowResult::Fatal;
}

// A row that fails on its own is skipped (and traced); false only for a failure that ends the
// merge.
bool NVDatabaseWrapper::Merge::applyOrTrace(const char* operation, const Row& row, const char* sql,
                                            const QVariantList& arguments) {
    const RowResult result = execute(sql, arguments);
    if (result == RowResult::RowFailed)
        traceRowFailure(operation, row.path);
    return result != RowResult::Fatal;
}

void NVDatabaseWrapper::Merge::traceRowFailure(const char* operation, const QString& path) const {
    TraceSink::trace(QStringLiteral("NVDatabaseWrapper merge into %1: %2 of \"%3\" skipped: %4")
                         .arg(mMasterPath, QLatin1String(operation), path, mError));
}

// After a failure with the journal attached: the journal is to blame when it is damaged (it is
// then kept aside and the cleanup goes on), the master otherwise (the cleanup stops).
bool NVDatabaseWrapper::Merge::masterFailed() {
    std::unique_ptr<FMResultSet> rs = mJournal.executeQuery(QStringLiteral("PRAGMA quick_check"));
    return rs && rs->next() && rs->stringForColumnIndex(0) == QLatin1String("ok");
}

NVDatabaseWrapper::MergeOutcome NVDatabaseWrapper::Merge::fail(MergeOutcome outcome, QString* error) {
    setError(error, mError);
    if (mMaster)
        mMaster->close();
    return outcome;
}

NVDatabaseWrapper::MergeOutcome NVDatabaseWrapper::Merge::failInTransaction(QString* error) {
    mMaster->rollback();
    mMaster->close();
    return fail(masterFailed() ? MergeOutcome::MasterUnavailable : MergeOutcome::JournalUnreadable, error);
}

bool NVDatabaseWrapper::Merge::applyDelete(const Row& row) {
    if (row.path.endsWith(QLatin1Char('\\')))
        return applyOrTrace(kOperationTypeDelete, row, kMergeDeleteFolder,
                            {row.path, prefixRangeEnd(row.path)});
    return applyOrTrace(kOperationTypeDelete, row, kMergeDeleteFile, {row.path});
}

// An update that fails on its row records the row as an insert instead.
bool NVDatabaseWrapper::Merge::applyUpdate(const Row& row) {
    const RowResult result = execute(kMergeUpdate, {row.fileLMD, row.fileSize, row.path});
    if (result != RowResult::RowFailed)
        return result == RowResult::Done;
    traceRowFailure(kOperationTypeUpdate, row.path);
    return applyOrTrace(kOperationTypeInsert, row, kMergePlainInsert,
                        {row.path, row.fileLMD, row.fileSize, row.encMethod, row.encEnabled, row.isFolder,
                         row.backupsetLMD, row.syncDate});
}

// FILEPATH holds the old path, FILE_LMD the new one.
bool NVDatabaseWrapper::Merge::applyRename(const Row& row) {
    const QString& oldPath = row.path;
    const QString& newPath = row.fileLMD;
    if (oldPath.isEmpty() || newPath.isEmpty()) {
        mError = QStringLiteral("the old or the new path is empty");
        traceRowFailure(kOperationTypeRename, oldPath);
        return true;
    }
    if (!row.isFolder)
        return applyOrTrace(kOperationTypeRename, row, kMergeRenameFile, {newPath, oldPath});
    const QString prefix = folderPrefix(oldPath);
    return applyOrTrace(kOperationTypeRename, row, kMergeRenameFolder,
                        {newPath, oldPath, prefix, prefixRangeEnd(prefix)});
}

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
    mTempFilePath.clear();
    return false;
}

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
        const QString stem = counter == 1 ? base : base + QLatin1Char('_') + QString::number(counter);
        const QString progress = stem + QLatin1String(kJournalExtension) + QLatin1String(kProgressExtension);
        const int fd = ::open(QFile::encodeName(progress).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            setError(error, QStringLiteral("Unable to create %1: %2")
                                .arg(progress, QString::fromLocal8Bit(std::strerror(errno))));
            return false;
        }
        ::close(fd);
        if (existsWithoutFollowing(stem + QLatin1String(kJournalExtension))) {
            QFile::remove(progress);
            continue;
        }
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
    if (mDatabase->executeUpdate(QStringLiteral("PRAGMA page_size = 16384")) &&
        mDatabase->executeUpdate(QString::fromLatin1(kCreateTempTable)))
        return true;
    setError(error, mDatabase->lastErrorMessage());
    return false;
}

bool NVDatabaseWrapper::unInitializeDatabase(QString* error) {
    bool ok = true;
    if (mDatabase) {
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
    mTempFilePath.clear();
    return ok;
}

bool NVDatabaseWrapper::openDatabaseAtPath(const QString& folder, const QString& mainDBName, QString* error) {
    return openConnection(mainDBName.isNull() ? mTempFilePath : fileInFolder(folder, mainDBName), error);
}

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
    mDatabase = std::move(database);
    return true;
}

// Questions and merges never create the file they read.
bool NVDatabaseWrapper::openExistingConnection(const QString& path, QString* error) {
    closeConnection();
    if (!QFileInfo(path).isFile()) {
        setError(error, cantOpenMessage());
        return false;
    }
    return openConnection(path, error);
}

void NVDatabaseWrapper::closeConnection() {
    mSearchResultSet.reset();
    if (mDatabase) {
        mDatabase->close();
        mDatabase.reset();
    }
}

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

bool NVDatabaseWrapper::updateRecord(const QVariantList& row, bool shouldEncrypt, int listingCGI,
                                     QString* error) {
    return recordRow(row, shouldEncrypt, listingCGI, error);
}

bool NVDatabaseWrapper::renameRecord(const QVariantList& row, bool shouldEncrypt, int listingCGI,
                                     QString* error) {
    QVariantList renamed = row;
    // The new path is a path too: a scrambled master stays scrambled after the rename.
    if (shouldEncrypt && renamed.size() > 1)
        renamed[1] = encryptPath(renamed.at(1).toString());
    return recordRow(renamed, shouldEncrypt, listingCGI, error);
}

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

bool NVDatabaseWrapper::recordRow(QVariantList row, bool shouldEncrypt, int listingCGI, QString* error) {
    if (shouldEncrypt && !row.isEmpty())
        row[0] = encryptPath(row.at(0).toString());
    return listingCGI ? insertRow(row, mainTableInsert(), 8, error)
                      : insertRow(row, journalInsert(), 9, error);
}

bool NVDatabaseWrapper::insertValues(const QVariantList& row, const QString& table, QString* error) {
    if (table == QLatin1String(kMainTable))
        return insertRow(row, mainTableInsert(), 8, error);
    if (table == QLatin1String(kTempTable))
        return insertRow(row, journalInsert(), 9, error);
    return insertRow(row, insertStatement(table), 9, error);
}

bool NVDatabaseWrapper::insertRow(const QVariantList& row, const QString& sql, qsizetype columns,
                                  QString* error) {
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

bool NVDatabaseWrapper::cleanupDatabaseAtPath(const QString& folder, const QString& mainDBName,
                                              QString* error) {
    closeConnection();
    if (!QFileInfo(folder).isDir()) {
        setError(error, cantOpenMessage());
        return false;
    }
    const QString master = masterFilePath(folder, mainDBName);
    // Two cleanups of one master at once would both merge the same journals.
    FileLock lock(master);
    QString lockError;
    if (lock.lock(kCleanupLockWait, nullptr, &lockError) != FileLock::Result::Acquired) {
        setError(error, lockError.isEmpty() ? QStringLiteral("Another merge of %1 is running").arg(master)
                                            : lockError);
        return false;
    }
    bool merged = false;
    for (const QString& journal : completeJournals(folder)) {
        QString mergeError;
        switch (mergeJournal(journal, folder, mainDBName, &mergeError)) {
        case MergeOutcome::Merged:
            merged = true;
            if (!QFile::remove(journal))
                TraceSink::trace(
                    QStringLiteral("NVDatabaseWrapper: the merged journal %1 could not be deleted")
                        .arg(journal));
            break;
        case MergeOutcome::JournalUnreadable:
            // Its records would be lost with it: it stays for a later attempt or for support.
            setError(error, mergeError);
            TraceSink::trace(
                QStringLiteral("NVDatabaseWrapper: the journal %1 cannot be read (%2); it is kept")
                    .arg(journal, mergeError));
            break;
        case MergeOutcome::MasterUnavailable:
            // Later journals must not overtake this one: all of them wait for the next cleanup.
            setError(error, mergeError);
            TraceSink::trace(
                QStringLiteral("NVDatabaseWrapper: the master %1 cannot take the journal %2 (%3); the "
                               "journals are kept")
                    .arg(master, journal, mergeError));
            return merged;
        }
    }
    return merged;
}

bool NVDatabaseWrapper::mergeDatabase(const QString& journalPath, const QString& masterDBPath,
                                      const QString& mainDBName, QString* error) {
    return mergeJournal(journalPath, masterDBPath, mainDBName, error) == MergeOutcome::Merged;
}

NVDatabaseWrapper::MergeOutcome NVDatabaseWrapper::mergeJournal(const QString& journalPath,
                                                                const QString& masterDBPath,
                                                                const QString& mainDBName, QString* error) {
    if (!openExistingConnection(journalPath, error))
        return MergeOutcome::JournalUnreadable;
    const MergeOutcome outcome = applyOpenJournal(masterDBPath, mainDBName, error);
    closeConnection();
    return outcome;
}

bool NVDatabaseWrapper::updateMasterDatabase(const QString& masterDBPath, const QString& mainDBName,
                                             QString* error) {
    return updateMasterDatabaseWorker(masterDBPath, mainDBName, error);
}

bool NVDatabaseWrapper::updateMasterDatabaseWorker(const QString& masterDBPath, const QString& mainDBName,
                                                   QString* error) {
    return applyOpenJournal(masterDBPath, mainDBName, error) == MergeOutcome::Merged;
}

NVDatabaseWrapper::MergeOutcome
NVDatabaseWrapper::applyOpenJournal(const QString& masterDBPath, const QString& mainDBName, QString* error) {
    if (!mDatabase || !mDatabase->sqliteHandle()) {
        setError(error, QString::fromLatin1(kNotOpen));
        return MergeOutcome::JournalUnreadable;
    }
    mSearchResultSet.reset();
    Merge merge(*mDatabase, masterFilePath(masterDBPath, mainDBName));
    return merge.run(error);
}

double NVDatabaseWrapper::usedQuotaForUser(const QString&, const QString& masterDBPath,
                                           const QString& mainDBName, const QString&, bool, QString* error) {
    if (!openExistingConnection(masterFilePath(masterDBPath, mainDBName), error))
        return 0;
    double used = 0;
    std::unique_ptr<FMResultSet> rs =
        mDatabase->executeQuery(QStringLiteral("SELECT SUM(FILE_SIZE) FROM FILE_TABLE"));
    if (rs && rs->next())
        used = rs->doubleForColumnIndex(0);
    else if (mDatabase->hadError())
        setError(error, mDatabase->lastErrorMessage());
    rs.reset();
    closeConnection();
    return used;
}

double NVDatabaseWrapper::getFolderSize(const QString& masterDBPath, const QString& folderPath,
                                        qint64* filesCount, const QString& mainDBName, bool, QString* error) {
    if (filesCount)
        *filesCount = 0;
    if (!openExistingConnection(masterFilePath(masterDBPath, mainDBName), error))
        return 0;
    const QString prefix = folderPrefix(folderPath);
    double size = 0;
    std::unique_ptr<FMResultSet> rs = mDatabase->executeQuery(
        QStringLiteral(
            "SELECT SUM(FILE_SIZE), COUNT(FILEPATH) FROM FILE_TABLE WHERE FILEPATH >= ? AND FILEPATH < ?"),
        {prefix, prefixRangeEnd(prefix)});
    if (rs && rs->next()) {
        size = rs->doubleForColumnIndex(0);
        if (filesCount)
            *filesCount = rs->int64ForColumnIndex(1);
    } else if (mDatabase->hadError()) {
        setError(error, mDatabase->lastErrorMessage());
    }
    rs.reset();
    closeConnection();
    return size;
}

bool NVDatabaseWrapper::vacuum(const QString& subFolder, const QString& masterDBPath,
                               const QString& mainDBName, QString* error) {
    const QString path = masterDBPath + QLatin1Char('/') + subFolder + QLatin1Char('/') + mainDBName +
                         QLatin1String(kMasterExtension);
    if (!openExistingConnection(path, error))
        return false;
    const bool ok = mDatabase->executeUpdate(QStringLiteral("VACUUM"));
    if (!ok)
        setError(error, mDatabase->lastErrorMessage());
    closeConnection();
    return ok;
}

bool NVDatabaseWrapper::findFirst(const QString& pattern, const QString&, QString* itemPath,
                                  QString* lstModifiedDate, QString* size, bool* fileTypeFlag, bool,
                                  QString* error) {
    mSearchResultSet.reset();
    if (!mDatabase || !mDatabase->sqliteHandle()) {
        setError(error, QString::fromLatin1(kNotOpen));
        return false;
    }
    mSearchResultSet = mDatabase->executeQuery(
        QStringLiteral("SELECT * FROM FILE_TABLE WHERE FILEPATH LIKE ? ESCAPE '%1' ORDER BY 1")
            .arg(kLikeEscape),
        {likePattern(pattern)});
    if (!mSearchResultSet) {
        setError(error, mDatabase->lastErrorMessage());
        return false;
    }
    return searchRow(itemPath, lstModifiedDate, size, fileTypeFlag, error);
}

bool NVDatabaseWrapper::findNext(const QString&, const QString&, QString* itemPath, QString* lstModifiedDate,
                                 QString* size, bool* fileTypeFlag, bool, QString* error) {
    return searchRow(itemPath, lstModifiedDate, size, fileTypeFlag, error);
}

bool NVDatabaseWrapper::searchRow(QString* itemPath, QString* lstModifiedDate, QString* size,
                                  bool* fileTypeFlag, QString* error) {
    if (!mSearchResultSet || !mSearchResultSet->next()) {
        mSearchResultSet.reset();
        setError(error, QString::fromLatin1(kNoRecords));
        return false;
    }
    if (itemPath)
        *itemPath = mSearchResultSet->stringForColumnIndex(0);
    if (lstModifiedDate)
        *lstModifiedDate = mSearchResultSet->stringForColumnIndex(1);
    if (size)
        *size = mSearchResultSet->stringForColumnIndex(2);
    if (fileTypeFlag)
        *fileTypeFlag = mSearchResultSet->boolForColumnIndex(5);
    return true;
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
    UncachedCalls uncached(*mDatabase);
    return mDatabase->executeQuery(sql, arguments);
}

int NVDatabaseWrapper::intForQuery(const QString& sql, const QVariantList& arguments) {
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

QString NVDatabaseWrapper::encryptPath(const QString& path) {
    return shiftedPath(path, 63);
}

QString NVDatabaseWrapper::decryptPath(const QString& path) {
    return shiftedPath(path, -63);
}
