#include "NorvaneforMacController.h"

#include "DictionaryFile.h"
#include "SubaccountRoot.h"
#include "SynchronousWrapper.h"
#include "TSLogger.h"
#include "tessaryExtension.h"

#include <QThread>

// The daemon keeps a classic account's file-list database once it has listed the account; the
// details file is written at every login (initializeListing), so only the master tells that there
// is a database to read. The application reads it and changes the details file, never the master.
bool NorvaneforMacController::shouldUseLDB() const {
    return !mSession.mIsOrkaUser && localFileList().hasMaster();
}

QVariant NorvaneforMacController::ldbDetailForKey(const QString& key) const {
    const QString path = pathForApplicationFile(kLDBDetailsFilePath);
    return path.isEmpty() ? QVariant() : DictionaryFile(path).read().value(key);
}

// The daemon's runs change the same file: the value is set under its lock on what it holds then.
void NorvaneforMacController::setLDBDetail(const QVariant& value, const QString& key) {
    const QString path = writablePathForApplicationFile(kLDBDetailsFilePath);
    if (path.isEmpty() || !DictionaryFile(path).exists())
        return;
    DictionaryFile(path).change([&](QVariantMap& values) {
        values.insert(key, value);
        return true;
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

// The daemon stores the used quota it sums from its database at the end of each update run (a
// "quta" request starts one); the window shows what is stored.
void NorvaneforMacController::updateQuotaDetailsFromLDB() {
    reloadQuotaDetails();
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
