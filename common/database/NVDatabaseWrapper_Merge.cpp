#include "NVDatabaseWrapper.h"

#include "FMDatabase.h"
#include "FMResultSet.h"
#include "FileLock.h"
#include "NVDatabaseWrapperSupport.h"
#include "TraceSink.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

using namespace NVDatabaseWrapperSupport;

namespace {

// Another cleanup of the same master (another thread of the daemon) is merging the same
// journals; waiting longer than this gains nothing, it will have merged them.
constexpr std::chrono::seconds kCleanupLockWait{10};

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
