#include "NorvaneDaemonController.h"

#include "ApplicationPreferences.h"
#include "DaemonRequestFile.h"
#include "DaemonTrace.h"
#include "EngineFileJournal.h"
#include "FileListPaths.h"
#include "FileLock.h"
#include "NVDatabaseWrapper.h"
#include "PropertyList.h"
#include "TSLocalizedString.h"
#include "TSUtility.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <chrono>

namespace {

constexpr int kPollIntervalMs = 30000;

// A details plist is written by the application at login as well; each change is made under
// its lock on what it holds at that moment. Nothing is written for a user without one.
void writeDetail(const QString& path, const QVariant& value, const QString& key) {
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    FileLock lock(path);
    QString error;
    if (lock.lock(std::chrono::seconds(10), nullptr, &error) != FileLock::Result::Acquired) {
        trace(
            QString("The file-list details %1 stay locked; \"%2\" is not written %3").arg(path, key, error));
        return;
    }
    const QVariant contents = PropertyList::read(path);
    if (contents.typeId() != QMetaType::QVariantMap) {
        if (QFileInfo::exists(path))
            trace(QString("The file-list details %1 cannot be read; \"%2\" is not written").arg(path, key));
        return;
    }
    QVariantMap details = contents.toMap();
    if (value.isValid())
        details[key] = value;
    else
        details.remove(key);
    if (!PropertyList::write(path, details, PropertyList::Format::Xml, &error))
        trace(QString("The file-list details %1 could not be written: %2").arg(path, error));
}

// The user whose file-list folder holds the journal; empty for a file anywhere else, and for a
// link, which is no journal of ours.
QString journalOwner(const QString& path) {
    if (!path.endsWith(QLatin1String(".ibt.progress")) || QFileInfo(path).isSymLink())
        return QString();
    const QString folder = QFileInfo(path).path();
    const FileListPaths files(QFileInfo(folder).fileName());
    return files.isValid() && files.databaseFolder() == QDir::cleanPath(folder) ? files.user() : QString();
}

QVariant readDetail(const QString& path, const QString& key) {
    if (path.isEmpty())
        return {};
    const QVariant contents = PropertyList::read(path);
    return contents.typeId() == QMetaType::QVariantMap ? contents.toMap().value(key) : QVariant();
}

} // namespace

void NorvaneDaemonController::initLDB() {
    trace("Start of initLDB");
    setLDBUserName(QString());
    isLDBOperationInProgress = false;
    deleteProgressFiles();
    if (!mLDBPollTimer) {
        mLDBPollTimer = new QTimer(this);
        mLDBPollTimer->setInterval(kPollIntervalMs);
        connect(mLDBPollTimer, &QTimer::timeout, this, &NorvaneDaemonController::poll);
    }
    mLDBPollTimer->start();
}

void NorvaneDaemonController::uninitializeLDB() {
    if (mLDBPollTimer)
        mLDBPollTimer->stop();
    if (!mLDBWorker)
        return;
    if (mLDBWorker->isRunning())
        stopLDBListing();
    mLDBWorker->wait();
    mLDBWorker.reset();
}

// A journal still being written when the daemon stopped holds the files its engines had sent,
// in the batches it committed: those files are on the account, so they are merged into the file
// list rather than lost with the journal. Anything else left as "*.progress" is not finished
// and goes.
void NorvaneDaemonController::deleteProgressFiles() {
    const QString root = TSLocalizedString("ApplicationRootFolderPath");
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return;
    QStringList unfinished;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().endsWith(QLatin1String(".progress")))
            unfinished << path;
    }
    QSet<QString> usersWithJournals;
    for (const QString& path : std::as_const(unfinished)) {
        const QString user = journalOwner(path);
        if (!user.isEmpty()) {
            if (EngineFileJournal::recoverUnfinished(path) == EngineFileJournal::Recovery::Completed)
                usersWithJournals.insert(user);
        } else if (QFile::remove(path)) {
            trace("Removed the unfinished file " + path);
        } else {
            trace("The unfinished file " + path + " could not be removed");
        }
    }
    for (const QString& user : std::as_const(usersWithJournals))
        mergeRecoveredJournals(user);
}

void NorvaneDaemonController::mergeRecoveredJournals(const QString& user) {
    const FileListPaths files(user);
    if (!QFileInfo::exists(files.masterPath())) {
        trace(QString("The completed journals of %1 wait for the first listing of the account").arg(user));
        return;
    }
    NVDatabaseWrapper database;
    QString error;
    if (database.cleanupDatabaseAtPath(files.databaseFolder(), user, &error))
        trace(QString("The completed journals of %1 were merged into the file list").arg(user));
    else if (!error.isEmpty())
        trace(QString("The completed journals of %1 were not merged, they wait for the next update: %2")
                  .arg(user, error));
}

QString NorvaneDaemonController::ldbUserName() const {
    std::lock_guard locker(mLDBUserLock);
    return mLDBUserName;
}

void NorvaneDaemonController::setLDBUserName(const QString& user) {
    std::lock_guard locker(mLDBUserLock);
    mLDBUserName = user;
}

QVariant NorvaneDaemonController::ldbDetailForKey(const QString& key) const {
    return readDetail(FileListPaths(ldbUserName()).detailsPath(), key);
}

void NorvaneDaemonController::setLDBDetail(const QVariant& value, const QString& key) {
    writeDetail(FileListPaths(ldbUserName()).detailsPath(), value, key);
}

QVariant NorvaneDaemonController::backupUserDetailForKey(const QString& key) const {
    return readDetail(FileListPaths(ldbRunUserName()).detailsPath(), key);
}

void NorvaneDaemonController::setBackupUserDetail(const QVariant& value, const QString& key) {
    writeDetail(FileListPaths(ldbRunUserName()).detailsPath(), value, key);
}

QString NorvaneDaemonController::subAccountPathForUser(const QString& user) const {
    return readDetail(FileListPaths(user).detailsPath(), "Subaccount Path").toString();
}

QString NorvaneDaemonController::ldbRunUserName() const {
    return isNorvaneApplication() ? gNorvaneUserName : guserName;
}

bool NorvaneDaemonController::isAutosyncEnabledForUser(const QString& user) const {
    return ApplicationPreferences(pathForApplicationFile(kApplicationPreferenceFile))
        .readOrDefaults()
        .user(user)
        .isAutomaticSyncEnabled();
}

bool NorvaneDaemonController::shouldContinueAutoSyncForUser(const QString& user) const {
    const DaemonRequestFile::Request request =
        DaemonRequestFile(FileListPaths::requestFilePath()).entryForUser(user);
    if (request.opCode != QLatin1String("bckp") && request.opCode != QLatin1String("dscn"))
        return false;
    return TSUtility::isTimeMachineFolderPresentLocallyAndInBackupSet(request.backupSet);
}
