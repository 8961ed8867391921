/*
 * Builds a replacement SQLite file list and swaps it in for the master. The calls form a fixed
 * sequence: createFreshDatabase() opens the scratch file and one transaction,
 * writeCGIListedFiles() adds batches to it, finishFreshDatabase() commits and closes it, and
 * replaceMaster() then works on the finished file by its path. The carry-over therefore uses a
 * second connection of its own, with the scratch file as its main database and the old master
 * attached to it. Up to the rename a failure costs only the scratch file.
 */
#include "LDBListingMerge.h"

#include "DaemonTrace.h"
#include "EngineFileJournal.h"
#include "FMDatabase.h"
#include "FMResultSet.h"
#include "FileLock.h"
#include "NVDatabaseWrapper.h"
#include "PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// New rows are filled with this mark, and the carry-over tests old rows against it, so both uses
// must keep the same text.
const QString kNotApplicable = QStringLiteral("NA");
constexpr std::chrono::seconds kMasterLockWait{30};

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// The flags let the same helper sync a directory, which is how a rename inside it is made to last.
bool syncPath(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool copyDurably(const QString& from, const QString& to, QString* error) {
    // QFile::copy() refuses to overwrite, so a copy left by an interrupted run would block this
    // one.
    QFile::remove(to);
    if (!QFile::copy(from, to)) {
        setError(error, QStringLiteral("Unable to copy %1 to %2").arg(from, to));
        return false;
    }
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return syncPath(to, O_RDONLY);
}

// The carry-over as one statement over both files: old rows that hold local knowledge give
// their columns to the fresh row of the same path. An older master without the backup-set and
// sync columns can only give its dates and sizes.
QString carryOverStatement(int oldColumns) {
    // SQLite would refuse a statement naming columns that the six-column table lacks, so here
    // ENC_PSWD alone decides which rows count.
    if (oldColumns == 6)
        return QStringLiteral(
            "UPDATE main.FILE_TABLE SET FILE_LMD = o.FILE_LMD, FILE_SIZE = o.FILE_SIZE "
            "FROM old.FILE_TABLE AS o WHERE main.FILE_TABLE.FILEPATH = o.FILEPATH AND o.ENC_PSWD <> 'NA'");
    // An UPDATE adds no rows: a path found only in the old master is dropped, and a listed path
    // with no old row keeps the server's values.
    return QStringLiteral(
        "UPDATE main.FILE_TABLE SET FILE_LMD = o.FILE_LMD, FILE_SIZE = o.FILE_SIZE, BKSET_LMD = o.BKSET_LMD, "
        "SYNC_DATE = o.SYNC_DATE FROM old.FILE_TABLE AS o WHERE main.FILE_TABLE.FILEPATH = o.FILEPATH AND "
        "(o.ENC_PSWD <> 'NA' OR o.BKSET_LMD <> 'NA' OR o.SYNC_DATE <> 'NA')");
}

} // namespace

LDBListingMerge::LDBListingMerge(const QString& listingFolder, const QString& user, const QString& masterPath)
    : mListingFolder(listingFolder), mUser(user), mMasterPath(masterPath),
      mFresh(std::make_unique<NVDatabaseWrapper>()) {}

LDBListingMerge::~LDBListingMerge() = default;

QString LDBListingMerge::freshPath() const {
    return mListingFolder + "/" + mUser + ".ib";
}

bool LDBListingMerge::createFreshDatabase(QString* error) {
    QFile::remove(freshPath());
    // SQLite would take a journal left under this name for the new file's own and try to roll it
    // back into it.
    QFile::remove(freshPath() + "-journal");
    mInserted = 0;
    mDuplicates = 0;
    if (!mFresh->initializeDatabaseAtPath(mListingFolder, mUser, 1, error))
        return false;
    FMDatabase* db = mFresh->dataBaseHandle();
    db->executeQuery("PRAGMA journal_mode = MEMORY");
    db->executeUpdate("PRAGMA synchronous = OFF");
    // A negative size is in KiB, so this allows a page cache of 64 MiB.
    db->executeUpdate("PRAGMA cache_size = -65536");
    db->setShouldCacheStatements(true);
    // One transaction spans all batches until finishFreshDatabase(); without it each insert would
    // be a commit of its own.
    if (!db->beginTransaction()) {
        setError(error, db->lastErrorMessage());
        return false;
    }
    return true;
}

// Serves as the parser's sink: false ends the parse, while a path listed twice is only counted.
bool LDBListingMerge::writeCGIListedFiles(const QList<LDBListingParser::Record>& records) {
    FMDatabase* db = mFresh->dataBaseHandle();
    if (!db)
        return false;
    // One row is reused for all records; the loop replaces only its path, date and size.
    QVariantList row{QString(),      QString(), qint64(0),      kNotApplicable,
                     kNotApplicable, false,     kNotApplicable, kNotApplicable};
    for (const LDBListingParser::Record& record : records) {
        row[0] = EngineFileJournal::databasePath(record.path, QString());
        row[1] = record.date;
        row[2] = record.size;
        if (mFresh->insertRecord(row, false, 1)) {
            ++mInserted;
        } else if ((db->lastErrorCode() & 0xff) == SQLITE_CONSTRAINT) {
            // The low byte of an extended SQLite code is its primary code: 2067 (a unique
            // constraint) & 0xff gives 19, SQLITE_CONSTRAINT.
            ++mDuplicates;
        } else {
            return false;
        }
    }
    return true;
}

bool LDBListingMerge::finishFreshDatabase(QString* error) {
    FMDatabase* db = mFresh->dataBaseHandle();
    if (!db || !db->commit()) {
        setError(error, db ? db->lastErrorMessage() : QStringLiteral("The fresh file list is not open"));
        return false;
    }
    return mFresh->closeDatabase(error);
}

bool LDBListingMerge::mergeDatabaseAtPath(const QString& oldPath, const QString& newPath, QString* error,
                                          int* code) {
    FMDatabase db(newPath);
    auto fail = [&] {
        setError(error, db.lastErrorMessage());
        if (code)
            *code = db.lastErrorCode();
        return false;
    };
    if (!db.open() || !db.executeUpdate("ATTACH DATABASE ? AS old", {oldPath}))
        return fail();
    // The count is 0 when the old file has no FILE_TABLE; that is a success with nothing to carry.
    const int oldColumns = db.intForQuery("SELECT count(*) FROM pragma_table_info('FILE_TABLE', 'old')");
    if (db.hadError())
        return fail();
    bool carried = true;
    if (oldColumns > 0) {
        carried = db.beginTransaction() && db.executeUpdate(carryOverStatement(oldColumns)) && db.commit();
        if (!carried) {
            // The error is taken before the rollback, which as a later call on the same connection
            // could replace it.
            fail();
            db.rollback();
        }
    }
    // SQLite does not detach inside a transaction, so this waits for the commit or the rollback.
    db.executeUpdate("DETACH DATABASE old");
    return carried;
}

void LDBListingMerge::step(const char* name) const {
    if (onStep)
        onStep(name);
}

bool LDBListingMerge::replaceMaster(QString* error) {
    step("lock");
    FileLock lock(mMasterPath);
    if (lock.lock(kMasterLockWait, nullptr, error) != FileLock::Result::Acquired) {
        // A message that the lock itself has left is kept.
        if (error && error->isEmpty())
            *error = QStringLiteral("The file list %1 is being merged by another program").arg(mMasterPath);
        return false;
    }
    step("carry");
    if (QFileInfo::exists(mMasterPath)) {
        int code = 0;
        QString carryError;
        if (!mergeDatabaseAtPath(mMasterPath, freshPath(), &carryError, &code)) {
            const int primary = code & 0xff;
            // Only a master that SQLite cannot read as a database is given up, for instance code
            // 779, whose low byte is 11, SQLITE_CORRUPT. After any other failure, such as a busy
            // file, it may still hold good local columns and must stay.
            if (primary != SQLITE_NOTADB && primary != SQLITE_CORRUPT) {
                setError(error, carryError);
                return false;
            }
            trace(QStringLiteral("The old file list %1 could not be read (%2); the listing replaces it whole")
                      .arg(mMasterPath, carryError),
                  false);
        }
    }
    step("durable");
    const QString masterFolder = QFileInfo(mMasterPath).path();
    PrivateFolder::ensure(masterFolder);
    ::chmod(QFile::encodeName(masterFolder).constData(), 0700);
    QString source = freshPath();
    // The listing was written with synchronous off, so its pages may not be on disk yet. Renaming
    // first could leave the master's name on an incomplete file after a power cut.
    if (!syncPath(source, O_RDONLY)) {
        setError(error, QStringLiteral("Unable to write %1 to disk").arg(source));
        return false;
    }
    // A journal left beside the old master would be played into the new one when it opens; the
    // lock and the carry-over's read have settled the old master, so what is left is stale.
    QFile::remove(mMasterPath + "-journal");
    step("rename");
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(mMasterPath).constData()) != 0) {
        // rename() cannot cross file systems and reports EXDEV; only that error leads to the copy.
        if (errno != EXDEV) {
            setError(error, QStringLiteral("Unable to replace %1: %2").arg(mMasterPath, strerror(errno)));
            return false;
        }
        // The listing folder is on another file system: the copy is made beside the master.
        const QString copy = mMasterPath + ".new";
        if (!copyDurably(source, copy, error))
            return false;
        if (::rename(QFile::encodeName(copy).constData(), QFile::encodeName(mMasterPath).constData()) != 0) {
            setError(error, QStringLiteral("Unable to replace %1: %2").arg(mMasterPath, strerror(errno)));
            QFile::remove(copy);
            return false;
        }
        QFile::remove(source);
    }
    // Syncs the directory entry, so that the rename itself outlasts a power cut. The new master is
    // already in place, so the result does not change the outcome.
    syncPath(masterFolder, O_RDONLY | O_DIRECTORY);
    step("done");
    return true;
}
