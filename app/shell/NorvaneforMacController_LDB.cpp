#include "NorvaneforMacController.h"

#include "DictionaryFile.h"
#include "SubaccountRoot.h"
#include "SynchronousWrapper.h"
#include "TSLogger.h"

#include <QThread>

// The daemon keeps the account's file-list database and writes its details file when it starts
// one; the application reads and changes the details file, never the database.
bool NorvaneforMacController::shouldUseLDB() const {
    const QString path = pathForApplicationFile(kLDBDetailsFilePath);
    return !path.isEmpty() && DictionaryFile(path).exists();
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
