#include "NorvaneforMacController.h"

#include "DictionaryFile.h"
#include "QuotaFile.h"
#include "RemoteTreeModel.h"
#include "SubaccountRoot.h"
#include "SynchronousWrapper.h"
#include "TSLogger.h"
#include "UsedQuotaJob.h"
#include "tessaryExtension.h"

#include <QThread>

#include <utility>

// The daemon keeps a classic account's file-list database once it has listed the account; the
// details file is written at every login (initializeListing), so only the master tells that there
// is a database to read. A master without a record is the truth only for an account that shows
// nothing either; otherwise its listing is not there yet, and the server is asked. The
// application reads the master and changes the details file, never the master.
bool NorvaneforMacController::shouldUseLDB() const {
    if (mSession.mIsOrkaUser)
        return false;
    const LocalFileList list = localFileList();
    if (!list.hasMaster())
        return false;
    return list.hasRecords() || !mRemoteTree || mRemoteTree->rowCount() == 0;
}

QVariant NorvaneforMacController::ldbDetailForKey(const QString& key) const {
    const QString path = pathForApplicationFile(kLDBDetailsFilePath);
    return path.isEmpty() ? QVariant() : DictionaryFile(path).read().value(key);
}

// The daemon's runs change the same file: the value is set under its lock on what it holds then,
// once the lock is had, after the shared-file changes asked for before it.
void NorvaneforMacController::setLDBDetail(const QVariant& value, const QString& key) {
    const QString path = writablePathForApplicationFile(kLDBDetailsFilePath);
    if (path.isEmpty() || !DictionaryFile(path).exists())
        return;
    mSharedFileChanges.enqueue(
        [path, key, value](QString* error) {
            return DictionaryFile(path).tryChange(
                [&](QVariantMap& values) {
                    values.insert(key, value);
                    return true;
                },
                DictionaryFile::Damaged::Refuse, error);
        },
        [this, path, key](LockAttempt outcome, const QString& error) {
            sharedFileChangeEnded(outcome, error,
                                  QString("The listing detail \"%1\" was not stored").arg(key), path);
        });
}

// The daemon lists the account for its file-list database with what the details file says of it,
// the password scrambled, and the file is private for that. The file is written before the
// "list" request is filed, so the daemon never takes the request with the account's earlier
// details; a damaged file is set aside and written afresh.
void NorvaneforMacController::initializeListing() {
    const QString path = writablePathForApplicationFile(kLDBDetailsFilePath);
    if (path.isEmpty())
        return;
    DictionaryFile(path).change(
        [this](QVariantMap& details) {
            details.insert("User Name", currentTessaryUserName());
            details.insert("Password", tessaryExtension::encryptedString(currentTessaryUserPassword()));
            details.insert("Server Address", mSession.gQuotaServerName);
            details.insert("WebDAVServer", mSession.gWebDAVServerName);
            details.insert("Server IP", mSession.gServerName);
            details.insert("Account Type", mSession.mIsOrkaUser);
            if (mSession.mIsOrkaUser)
                details.insert("Encryption Key", mSession.isDefaultKeySet
                                                     ? QStringLiteral("NA")
                                                     : pathForApplicationFile(kEncryptionKeyPath));
            details.insert("Should perform listing for recalculate", true);
            details.insert("Is listing done for recalculate", false);
            if (!mLDBSubaccountPath.isEmpty())
                details.insert("Subaccount Path", mLDBSubaccountPath);
            return true;
        },
        DictionaryFile::Damaged::StartAfresh);
    notifyDaemonWithOpCode(QStringLiteral("list"));
}

// The total stays as stored: a database knows only what is used. A database not in use (none, or
// one without the account's listing yet) or one that could not be read leaves the stored figure.
void NorvaneforMacController::updateQuotaDetailsFromLDB() {
    if (mSession.mIsOrkaUser)
        return;
    // The stored figures are shown at once, and the sum once it comes.
    reloadQuotaDetails();
    if (!shouldUseLDB())
        return;
    const LocalFileList list = localFileList();
    if (mUsedQuota) {
        mUsedQuotaAgain = true;
        return;
    }
    // The figure belongs to the account it was summed for, whoever is logged in when it comes.
    const QString path = writablePathForApplicationFile(kUserDetailsPath);
    auto* job = new UsedQuotaJob(list, this);
    mUsedQuota = job;
    connect(job, &UsedQuotaJob::finished, this, [this, job, path](std::optional<double> megabytes) {
        job->deleteLater();
        mUsedQuota = nullptr;
        if (megabytes && !path.isEmpty())
            QuotaFile(path).store(std::nullopt, *megabytes);
        reloadQuotaDetails();
        if (std::exchange(mUsedQuotaAgain, false))
            updateQuotaDetailsFromLDB();
    });
    job->start();
}

// The root is asked for off the windows' thread; until it comes, and when the service cannot
// tell it, the account's paths have none. A request that runs is not asked again.
void NorvaneforMacController::fetchSubaccountPath() {
    mLDBSubaccountPath.clear();
    if (mSubaccountRequestThread && mSubaccountRequestThread->isRunning())
        return;
    const QUrl url = SubaccountRoot::url(mSession.gWebDAVServerName, mSession.gNorvaneUserName);
    auto wrapper = std::make_shared<SynchronousWrapper>();
    auto root = std::make_shared<QString>();
    mSubaccountRequest = wrapper;
    mSubaccountRequestThread = QThread::create([wrapper, root, url] {
        SynchronousWrapper::Request request;
        request.url = url;
        SynchronousWrapper::Error error;
        const QByteArray reply = wrapper->sendSynchronousRequest(request, &error);
        if (error.isNull())
            *root = SubaccountRoot::fromReply(reply);
        else
            TSLogger::logInteractiveTrace(
                QString("The sub-account root could not be asked for: %1").arg(error.localizedDescription));
    });
    connect(mSubaccountRequestThread, &QThread::finished, mSubaccountRequestThread, &QObject::deleteLater);
    connect(mSubaccountRequestThread, &QThread::finished, this, [this, root] {
        mLDBSubaccountPath = *root;
        if (!root->isEmpty())
            setLDBDetail(*root, QStringLiteral("Subaccount Path"));
        emit subaccountPathFetched();
    });
    mSubaccountRequestThread->start();
}

void NorvaneforMacController::stopSubaccountRequest() {
    if (!mSubaccountRequestThread)
        return;
    if (const std::shared_ptr<SynchronousWrapper> wrapper = mSubaccountRequest.lock())
        wrapper->stop();
    mSubaccountRequestThread->wait();
}
