/*
 * Answers searches, folder sizes and the used quota from the account's file-list database. These
 * three go through a Reading, which settles the folder to open: the database folder itself, or a
 * temporary merged copy when journals are waiting. hasRecords opens the master directly. The
 * methods change no member, and each makes its own Reading and connection, so calls on different
 * threads share nothing here but the files on disk.
 */
#include "LocalFileList.h"

#include "EngineFileJournal.h"
#include "NVDatabaseWrapper.h"
#include "PrivateFolder.h"
#include "TSLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr double kBytesPerMegabyte = 1048576.0;

QString masterName(const QString& user) {
    return user + QStringLiteral(".ib");
}

} // namespace

// mFolder starts as the database folder and changes only once a copy has been made. If the scratch
// folder or the copy cannot be created, folder() still names the database folder, and the reading
// goes on without the rows waiting in the journals.
class LocalFileList::Reading {
public:
    explicit Reading(const LocalFileList& list) : mFolder(list.mDatabaseFolder) {
        const QDir database(list.mDatabaseFolder);
        const QStringList journals = database.entryList({QStringLiteral("*.ibt")}, QDir::Files);
        if (journals.isEmpty() || !PrivateFolder::ensure(list.mScratchFolder))
            return;
        mCopy = std::make_unique<QTemporaryDir>(
            QDir(list.mScratchFolder).filePath(QStringLiteral("merge-XXXXXX")));
        if (!mCopy->isValid()) {
            TSLogger::logInteractiveTrace(
                QString("No merged copy of the file list: %1").arg(mCopy->errorString()));
            return;
        }
        const QDir copy(mCopy->path());
        // The master is copied last. If the daemon merges a journal meanwhile, its rows are in the
        // master by the time that is copied; the other order could miss them in both. The
        // existence test covers a journal that has gone since the listing.
        for (const QString& name : journals + QStringList{masterName(list.mUser)})
            if (database.exists(name))
                QFile::copy(database.filePath(name), copy.filePath(name));
        QString error;
        NVDatabaseWrapper merger;
        if (!merger.cleanupDatabaseAtPath(mCopy->path(), list.mUser, &error))
            TSLogger::logInteractiveTrace(
                QString("The journals of the file list were not merged: %1").arg(error));
        // The copy is used even when the merge reported an error, which is only traced.
        mFolder = mCopy->path();
    }

    QString folder() const { return mFolder; }

private:
    QString mFolder;
    // Empty when no copy was needed; otherwise its destruction removes the folder with everything
    // in it.
    std::unique_ptr<QTemporaryDir> mCopy;
};

LocalFileList::LocalFileList(const QString& databaseFolder, const QString& scratchFolder, const QString& user)
    : mDatabaseFolder(QDir::cleanPath(databaseFolder)), mScratchFolder(QDir::cleanPath(scratchFolder)),
      mUser(user) {}

bool LocalFileList::hasMaster() const {
    // Without the test for an empty user the name looked for would be just ".ib".
    return !mUser.isEmpty() && QFileInfo::exists(QDir(mDatabaseFolder).filePath(masterName(mUser)));
}

bool LocalFileList::hasRecords() const {
    if (!hasMaster())
        return false;
    NVDatabaseWrapper database;
    if (!database.openDatabaseAtPath(mDatabaseFolder, masterName(mUser)))
        return false;
    QString path, date, size;
    bool isFolder = false;
    // One row is enough to answer, so the pattern matches everything and findNext is not called.
    const bool found =
        database.findFirst(QStringLiteral("*"), QString(), &path, &date, &size, &isFolder, false);
    database.closeDatabase();
    return found;
}

QList<SearchRow> LocalFileList::search(const QString& text, const std::atomic<bool>& stop) const {
    QList<SearchRow> found;
    const QString typed = text.trimmed();
    if (typed.isEmpty() || !hasMaster())
        return found;
    // " report " is trimmed and becomes "*report*", while "*.txt" is taken as typed and has to
    // match the whole path.
    const bool isPattern = typed.contains('*') || typed.contains('?');
    const QString pattern =
        EngineFileJournal::databasePath(isPattern ? typed : QString("*%1*").arg(typed), QString());
    // Declared before the database object so that it is destroyed after it: the copy must not
    // vanish while a connection may still use it. The other readings below keep the same order.
    const Reading reading(*this);
    NVDatabaseWrapper database;
    if (!database.openDatabaseAtPath(reading.folder(), masterName(mUser)))
        return found;
    QString path, date, size;
    bool isFolder = false;
    // stop is checked before each row is added, so a stopped search returns the rows found so far,
    // not an empty list.
    for (bool more = database.findFirst(pattern, QString(), &path, &date, &size, &isFolder, false);
         more && !stop.load();
         more = database.findNext(pattern, QString(), &path, &date, &size, &isFolder, false))
        found.append({remotePath(path), size, date, QString()});
    database.closeDatabase();
    return found;
}

double LocalFileList::folderSizeKilobytes(const QString& remoteFolder, qint64* count) const {
    // Here count is left untouched, so the caller should give it a starting value.
    if (!hasMaster())
        return 0;
    const Reading reading(*this);
    NVDatabaseWrapper database;
    return database.getFolderSize(reading.folder(), EngineFileJournal::databasePath(remoteFolder, QString()),
                                  count, mUser, false) /
           1024.0;
}

std::optional<double> LocalFileList::usedQuotaMegabytes() const {
    if (!hasMaster())
        return std::nullopt;
    const Reading reading(*this);
    NVDatabaseWrapper database;
    QString error;
    const double bytes = database.usedQuotaForUser(mUser, reading.folder(), mUser, QString(), false, &error);
    // The error text, not the number, marks a failure, because 0 is a valid quota for an empty
    // account.
    if (!error.isEmpty()) {
        TSLogger::logInteractiveTrace(
            QString("The used quota was not read from the file list: %1").arg(error));
        return std::nullopt;
    }
    // 5242880 bytes give 5.
    return bytes / kBytesPerMegabyte;
}

// The stored form puts "\" before the path and for "/"; the path shown is the path on the
// account, with one "/" in front.
QString LocalFileList::remotePath(const QString& databasePath) {
    // "\docs\a.txt" becomes "/docs/a.txt". If the database path begins with two separators, the
    // loop drops the surplus until one is left.
    QString path = QString(databasePath).replace('\\', '/');
    while (path.startsWith(QLatin1String("//")))
        path.remove(0, 1);
    return path;
}
