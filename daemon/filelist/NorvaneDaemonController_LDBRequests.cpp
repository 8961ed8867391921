#include "NorvaneDaemonController.h"

#include "DaemonRequestFile.h"
#include "DaemonTrace.h"
#include "FileListPaths.h"
#include "PropertyList.h"

#include <QThread>

void NorvaneDaemonController::notifyDaemonWithOpCode(const QString& code) {
    DaemonRequestFile(FileListPaths::requestFilePath())
        .fileRequest(ldbRunUserName(), code, mSelectedFilePaths);
}

void NorvaneDaemonController::removeUser(const QString& user) {
    DaemonRequestFile(FileListPaths::requestFilePath()).removeUser(user);
}

// Serves the first user waiting. The flag is set here, on the main thread, before the worker
// starts, so that no later tick can start a second one; the run clears it as its last step.
void NorvaneDaemonController::poll() {
    if (isLDBOperationInProgress)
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
        PropertyList::readDictionary(FileListPaths(user).detailsPath()).value(QStringLiteral("Password"));
    if (password.typeId() == QMetaType::QString) {
        if (mLDBWorker) {
            mLDBWorker->wait();
            mLDBWorker.reset();
        }
        isLDBOperationInProgress = true;
        mLDBWorker.reset(QThread::create([this, user] { updateDatabase(user); }));
        mLDBWorker->start();
        return;
    }
    trace(QString("The file list of %1 has no details to work with; the request is dropped").arg(user));
    removeUser(user);
    setLDBUserName(QString());
}
