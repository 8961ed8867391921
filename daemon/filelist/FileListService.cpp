#include "FileListService.h"

#include "DaemonRequestFile.h"
#include "DaemonTrace.h"
#include "DictionaryFile.h"
#include "EngineFileJournal.h"
#include "FileListDetails.h"
#include "FileListPaths.h"
#include "NVDatabaseWrapper.h"
#include "TSLocalizedString.h"
#include "TSUtility.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <QTimer>

namespace {

constexpr int kPollIntervalMs = 30000;

// The user whose file-list folder holds the journal; empty for a file anywhere else, and for a
// link, which is no journal of ours.
QString journalOwner(const QString& path) {
    if (!path.endsWith(QLatin1String(".ibt.progress")) || QFileInfo(path).isSymLink())
        return QString();
    const QString folder = QFileInfo(path).path();
    const FileListPaths files(QFileInfo(folder).fileName());
    return files.isValid() && files.databaseFolder() == QDir::cleanPath(folder) ? files.user() : QString();
}

} // namespace

FileListService::FileListService(FileListHost& host) : mHost(host) {}

FileListService::~FileListService() {
    uninitializeLDB();
}

void FileListService::initLDB() {
    trace("Start of initLDB");
    setLDBUserName(QString());
    mOperationInProgress = false;
    deleteProgressFiles();
    if (!mPollTimer) {
        mPollTimer = std::make_unique<QTimer>();
        mPollTimer->setInterval(kPollIntervalMs);
        QObject::connect(mPollTimer.get(), &QTimer::timeout, mPollTimer.get(), [this] { poll(); });
    }
    mPollTimer->start();
}

void FileListService::uninitializeLDB() {
    if (mPollTimer)
        mPollTimer->stop();
    if (!mWorker)
        return;
    if (mWorker->isRunning())
        stopLDBListing();
    mWorker->wait();
    mWorker.reset();
}

// A journal still being written when the daemon stopped holds the files its engines had sent,
// in the batches it committed: those files are on the account, so they are merged into the file
// list rather than lost with the journal. Anything else left as "*.progress" is not finished
// and goes.
void FileListService::deleteProgressFiles() {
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

void FileListService::mergeRecoveredJournals(const QString& user) {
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

QString FileListService::ldbUserName() const {
    std::lock_guard locker(mUserLock);
    return mUserName;
}

void FileListService::setLDBUserName(const QString& user) {
    std::lock_guard locker(mUserLock);
    mUserName = user;
}

QVariant FileListService::ldbDetailForKey(const QString& key) const {
    return FileListDetails(ldbUserName()).value(key);
}

void FileListService::setLDBDetail(const QVariant& value, const QString& key) {
    FileListDetails(ldbUserName()).setValue(value, key);
}

QString FileListService::subAccountPathForUser(const QString& user) {
    return FileListDetails(user).value("Subaccount Path").toString();
}

bool FileListService::shouldContinueAutoSyncForUser(const QString& user) const {
    const DaemonRequestFile::Request request =
        DaemonRequestFile(FileListPaths::requestFilePath()).entryForUser(user);
    if (request.opCode != QLatin1String("bckp") && request.opCode != QLatin1String("dscn"))
        return false;
    return TSUtility::isTimeMachineFolderPresentLocallyAndInBackupSet(request.backupSet);
}

void FileListService::removeUser(const QString& user) {
    DaemonRequestFile(FileListPaths::requestFilePath()).removeUser(user);
}

// Serves the first user waiting. The flag is set here, on the main thread, before the worker
// starts, so that no later tick can start a second one; the run clears it as its last step.
void FileListService::poll() {
    if (mOperationInProgress)
        return;
    DaemonRequestFile requests(FileListPaths::requestFilePath());
    if (!requests.exists())
        return;
    const QStringList users = requests.pendingUsers();
    if (users.isEmpty())
        return;
    const QString user = users.first();
    setLDBUserName(user);
    const QVariant password =
        DictionaryFile(FileListPaths(user).detailsPath()).read().value(QStringLiteral("Password"));
    if (password.typeId() == QMetaType::QString) {
        if (mWorker) {
            mWorker->wait();
            mWorker.reset();
        }
        mOperationInProgress = true;
        mWorker.reset(QThread::create([this, user] { updateDatabase(user); }));
        mWorker->start();
        return;
    }
    trace(QString("The file list of %1 has no details to work with; the request is dropped").arg(user));
    removeUser(user);
    setLDBUserName(QString());
}
