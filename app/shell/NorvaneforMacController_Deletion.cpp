#include "NorvaneforMacController.h"

#include "PrivateFolder.h"
#include "TSLogger.h"

#include <QTimer>

namespace {

constexpr int kDeleteOperation = 4;
constexpr int kSyncCleanupOperation = 6;

} // namespace

// The deletion the user confirmed gets a session file of its own, which opens with the account it
// deletes from; the deletion itself belongs to the remote browser.
void NorvaneforMacController::startRemoteDeletion() {
    const QString folder = writablePathForApplicationFile(kSessionLogsFolderPath);
    if (folder.isEmpty() || mSelectedRemotePath.isEmpty())
        return;
    const int operation = mFlags.syncCleanupSelected ? kSyncCleanupOperation : kDeleteOperation;
    mSessionFilePath =
        QString("%1/%2").arg(folder, TSLogger::constructSessionFileNameforOperarion(operation));
    PrivateFolder::ensure(folder);
    const QString opening = QString("Successfully logged on to '%1' account").arg(mSession.gNorvaneUserName);
    TSLogger::logTessarySession(opening);
    TSLogger::writeSessionLog(opening, mSessionFilePath);
    const QString path = mSelectedRemotePath;
    if (mSession.mIsOrkaUser)
        TSLogger::logInteractiveTrace(QString("deleteOrkaFiles: %1").arg(path));
    else
        QTimer::singleShot(0, this,
                           [path] { TSLogger::logInteractiveTrace(QString("callDeleteCGI: %1").arg(path)); });
}
