#include "NorvaneforMacController.h"

#include "ClassicDeleteJob.h"
#include "DeleteRunFiles.h"
#include "EmptyTrashSearchJob.h"
#include "InterruptedDeleteRecovery.h"
#include "MoveBackJob.h"
#include "OnlineLogController.h"
#include "OrkaDeleteJob.h"
#include "PrivateFolder.h"
#include "QuotaFile.h"
#include "RemoteTreeModel.h"
#include "RenameJob.h"
#include "RunReport.h"
#include "SearchPanel.h"
#include "SimpleNodeData.h"
#include "TSLogger.h"
#include "TreeNode.h"

#include <QDateTime>
#include <QFileInfo>

#include <utility>

namespace {

const QString kChangeErrorContext = QStringLiteral("Account Change Error");
const QString kDeletingTitle = QStringLiteral("Deleting...");
const QString kMovingTitle = QStringLiteral("Moving file(s) to original location");
const QString kRenamingTitle = QStringLiteral("Renaming...");
const QString kMaintenanceAlert = QStringLiteral("Your account is under maintenance. Try later.");
const QString kCancelDeletionAction = QStringLiteral("onCancelDeletion:");
const QString kMoveBackType = QStringLiteral("Move to Original");
constexpr int kDeleteOperation = 4;
constexpr int kSyncCleanupOperation = 6;
constexpr int kPutBackOperation = 7;
constexpr int kRenameOperation = 9;
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

QString parentOf(const QString& path) {
    const QString folder = QFileInfo(path).path();
    return folder.isEmpty() || folder == QLatin1String(".") ? QStringLiteral("/") : folder;
}

// The record the account keeps of a rename or a move back starts as a success, with an operation
// log of its own.
void beginChangeRecord(const QString& rootUserFolder) {
    OnlineLogController& online = OnlineLogController::SharedOnlineLogController();
    online.setOperationStartTime(RunReport::timeStamp(QDateTime::currentDateTime()));
    online.setOperationStatus(QStringLiteral("Success"));
    online.SetOperationSessionFile({});
    online.SetSessionPath(rootUserFolder + "/SessionUpload/Int");
}

// The change's session lines go into its operation log; one not done fails the record.
void endChangeRecord(const AccountChangeResult& result) {
    OnlineLogController& online = OnlineLogController::SharedOnlineLogController();
    for (const QString& line : result.sessionLines)
        online.AppendOperationMessage(line);
    if (result.failed || result.cancelled)
        online.setOperationStatus(QStringLiteral("Failure"));
}

// A cancelled change says how far it got: what the account had done by then stays done, and is
// recorded as done.
QString cancelNotice(const AccountChangeResult& result) {
    QStringList lines;
    for (const QString& line : result.sessionLines)
        if (line.endsWith(QLatin1String("canceled.")))
            lines = QStringList{line};
    if (result.operationType == kMoveBackType)
        lines << QString("Number of files moved to their original location: %1").arg(result.moved.size());
    else
        lines << QString("Number of files deleted: %1").arg(result.deleted.size());
    return lines.join('\n');
}

} // namespace

// A new session file for the operation, opened with the account it changes.
QString NorvaneforMacController::openChangeSession(int operation) {
    const QString folder = writablePathForApplicationFile(kSessionLogsFolderPath);
    if (folder.isEmpty())
        return {};
    PrivateFolder::ensure(folder);
    mSessionFilePath =
        QString("%1/%2").arg(folder, TSLogger::constructSessionFileNameforOperarion(operation));
    const QString opening = QString("Successfully logged on to '%1' account").arg(mSession.gNorvaneUserName);
    TSLogger::logTessarySession(opening);
    TSLogger::writeSessionLog(opening, mSessionFilePath);
    return mSessionFilePath;
}

// One change of the account at a time; its busy sheet stays until the job has said how it ended,
// or until the user cancels a change that can take long (a delete, a move back).
void NorvaneforMacController::startAccountChange(AccountChangeJob* job, const QString& busyTitle,
                                                 bool cancellable) {
    job->setSessionFile(mSessionFilePath);
    mAccountChange = job;
    mFlags.deleteRequestRunning = true;
    mFlags.syncCleanupDeleting = mFlags.syncCleanupSelected;
    connect(job, &AccountChangeJob::finished, this, [this, job](const AccountChangeResult& result) {
        job->deleteLater();
        mAccountChange = nullptr;
        mFlags.deleteRequestRunning = false;
        mFlags.storagePlatformDeletion = false;
        mFlags.syncCleanupDeleting = false;
        setRemoteBusySheet({});
        accountChangeFinished(result);
    });
    setRemoteBusySheet(busyTitle, cancellable ? kCancelDeletionAction : QString());
    job->start();
}

// The busy sheet's Cancel: the sheet goes at once; the job stops its own request or tool child and
// then ends as cancelled, with what the account had done until then.
void NorvaneforMacController::cancelAccountChange() {
    if (!mAccountChange && !mEmptyTrashListing)
        return;
    TSLogger::logInteractiveTrace(QStringLiteral("onCancelDeletion"));
    setRemoteBusySheet({});
    stopEmptyTrashListing();
    if (mAccountChange)
        mAccountChange->cancel();
}

// A trash listing that is stopped hands nothing on to delete, whatever it found before.
void NorvaneforMacController::stopEmptyTrashListing() {
    if (EmptyTrashSearchJob* listing = mEmptyTrashListing.data()) {
        mEmptyTrashListing = nullptr;
        listing->cancel();
    }
}

// The session ends under a change: it is stopped, and what the account had done by then is still
// recorded, with nothing shown.
void NorvaneforMacController::cancelDeleteRequest() {
    trace(QStringLiteral("cancelDeleteRequest"));
    stopEmptyTrashListing();
    AccountChangeJob* job = mAccountChange;
    if (!job)
        return;
    endAccountChangeQuietly(job);
    mFlags.syncCleanupDeleting = false;
    job->cancel();
}

void NorvaneforMacController::closeDeletionSheets() {
    trace(QStringLiteral("closeDeletionSheets"));
    if (mWindow.remoteBusyCancelAction == kCancelDeletionAction)
        setRemoteBusySheet({});
}

// The job's end only records what left the account: nothing is shown and nothing is listed again.
void NorvaneforMacController::endAccountChangeQuietly(AccountChangeJob* job) {
    disconnect(job, &AccountChangeJob::finished, this, nullptr);
    connect(job, &AccountChangeJob::finished, this, [this, job](const AccountChangeResult& result) {
        job->deleteLater();
        if (mAccountChange == job)
            mAccountChange = nullptr;
        recordDeletions(result);
    });
}

void NorvaneforMacController::recordDeletions(const AccountChangeResult& result) {
    if (!result.deleted.isEmpty() && recordDeletedPaths(result.deleted))
        notifyDaemonWithOpCode(QStringLiteral("delt"));
}

// What the account says is gone leaves the database (through the daemon's merge) and the used
// quota, also after a failure or a cancel: a row the account no longer holds must not stay, and
// one it still holds is never named here.
void NorvaneforMacController::accountChangeFinished(const AccountChangeResult& result) {
    // The panel's rows of a change that was fully done leave it; after a partial one they stay, as
    // the account still holds some of them.
    if (std::exchange(mFlags.deletionFromSearchPanel, false) && mSearchPanel && !result.failed &&
        !result.cancelled)
        mSearchPanel->model().removeTickedRows();
    if (!result.operationType.isEmpty()) {
        endChangeRecord(result);
        if (result.operationType == QLatin1String("Rename"))
            TSLogger::writeSessionLog(QString("%1 has logged out").arg(mSession.gNorvaneUserName),
                                      mSessionFilePath);
        sessionLogsUploadWithOperationsDetails({{QStringLiteral("opType"), result.operationType}});
    }
    recordDeletions(result);
    if (result.deletedBytes > 0) {
        const QString quotaPath = writablePathForApplicationFile(kUserDetailsPath);
        if (!quotaPath.isEmpty())
            QuotaFile(quotaPath).addUsed(-double(result.deletedBytes) / kBytesPerMegabyte);
    }
    const QStringList changed = result.deleted + result.refreshed + result.moved;
    if (!changed.isEmpty())
        startRemoteListing(parentOf(changed.first()), true);
    showAlertSheet(kChangeErrorContext,
                   result.cancelled && result.alert.isEmpty() ? cancelNotice(result) : result.alert);
}

// A delete cut short by the application's end is completed before the account is changed again:
// what the tool had said it deleted leaves the database through the daemon's merge, as at the
// delete's own end. The browser is not listed again; the login lists it.
void NorvaneforMacController::recoverInterruptedDelete() {
    const QString folder = writablePathForApplicationFile(kUserFolder);
    // Two looks at the folder: a login after a delete that ended well starts no job at all.
    if (folder.isEmpty() || mAccountChange || !DeleteRunFiles(folder).anyLeft())
        return;
    auto* job = new InterruptedDeleteRecovery(folder, this);
    const QString logs = writablePathForApplicationFile(kSessionLogsFolderPath);
    if (!logs.isEmpty())
        job->setSessionFile(logs + "/" + TSLogger::constructSessionFileNameforOperarion(kDeleteOperation));
    mAccountChange = job;
    endAccountChangeQuietly(job);
    job->start();
}

// The browser's "Delete": the user confirms before anything leaves the account.
bool NorvaneforMacController::performAccountChangeAction(const QString& action) {
    if (action == QLatin1String("onRename:")) {
        if (mSession.mIsOrkaUser && !mSelectedRemotePath.isEmpty() && !mAccountChange && mWindows)
            mWindows->showRenameSheet(QFileInfo(mSelectedRemotePath).fileName());
        return true;
    }
    if (action == QLatin1String("onSyncButtonClick:")) {
        onSync({mSelectedRemotePath});
        return true;
    }
    if (action == QLatin1String("cancelSyncOperation:")) {
        cancelSyncOperation();
        return true;
    }
    if (action == kCancelDeletionAction) {
        cancelAccountChange();
        return true;
    }
    if (action != QLatin1String("deleteRemoteFolder:"))
        return false;
    if (mSelectedRemotePath.isEmpty() || mAccountChange || isJobsInProgress() || !mWindows)
        return true;
    mFlags.storagePlatformDeletion = true;
    SheetRequest request;
    request.context = QStringLiteral("Delete");
    request.title = QStringLiteral("Deleting");
    request.text = QStringLiteral(
        " Selected file/folder will be deleted permanently from your account. Would you like to continue?");
    request.defaultButton = QStringLiteral("Yes");
    request.alternateButton = QStringLiteral("No");
    request.critical = true;
    mSheets.sheetBegan(request.context);
    mWindows->beginSheet(request);
    return true;
}

// The browser's delete moves an Orka account's items to its trash, never out of it for good.
void NorvaneforMacController::startRemoteDeletion() {
    if (!mSelectedRemotePath.isEmpty())
        deleteRemotePaths({mSelectedRemotePath}, false);
}

// Only the trash view deletes for good, and only as the panel's opening says with the request: a
// mode left behind by an earlier opening never turns a browser delete into one for good.
void NorvaneforMacController::deleteRemotePaths(const QStringList& paths, bool fromTrash) {
    if (fromTrash) {
        deleteFromTrash(paths, false);
        return;
    }
    if (paths.isEmpty() || mAccountChange)
        return;
    if (openChangeSession(mFlags.syncCleanupSelected ? kSyncCleanupOperation : kDeleteOperation).isEmpty())
        return;
    if (mSession.mIsOrkaUser)
        startAccountChange(new OrkaDeleteJob(remoteAccount(), paths, OrkaDeleteJob::Mode::ToTrash,
                                             writablePathForApplicationFile(kUserFolder), this),
                           kDeletingTitle, true);
    else
        startAccountChange(classicDeleteJob(paths), kDeletingTitle, true);
}

// The used quota goes down by what the listing said the deleted files weigh; a folder's listed
// size is not its content's, so it counts nothing here and the next quota refresh corrects it.
ClassicDeleteJob* NorvaneforMacController::classicDeleteJob(const QStringList& paths) {
    auto* job = new ClassicDeleteJob(remoteAccount(), paths, this);
    QHash<QString, qint64> sizes;
    for (const QString& path : paths) {
        const TreeNode* node = mRemoteTree ? mRemoteTree->nodeAtPath(path) : nullptr;
        const auto data = node ? std::dynamic_pointer_cast<SimpleNodeData>(node->nodeData()) : nullptr;
        if (data && data->isLeaf())
            sizes.insert(path, data->size().toLongLong());
    }
    job->setSizes(sizes);
    return job;
}

void NorvaneforMacController::deleteFromTrash(const QStringList& paths, bool emptyTrash) {
    if (paths.isEmpty() || mAccountChange || !mSession.mIsOrkaUser)
        return;
    const OrkaDeleteJob::Mode mode =
        emptyTrash ? OrkaDeleteJob::Mode::EmptyTrash : OrkaDeleteJob::Mode::Forever;
    if (openChangeSession(OrkaDeleteJob::sessionOperation(mode)).isEmpty())
        return;
    startAccountChange(
        new OrkaDeleteJob(remoteAccount(), paths, mode, writablePathForApplicationFile(kUserFolder), this),
        kDeletingTitle, true);
}

// Everything in the trash is listed with a pattern of its own, never the panel's last one, and
// then deleted for good.
void NorvaneforMacController::emptyTrashFromSearch() {
    if (mAccountChange || !mSession.mIsOrkaUser || mFlags.deleteRequestRunning)
        return;
    auto* listing = new EmptyTrashSearchJob(remoteAccount(), this);
    mEmptyTrashListing = listing;
    mFlags.deleteRequestRunning = true;
    connect(listing, &EmptyTrashSearchJob::finished, this,
            [this, listing](const EmptyTrashSearchJob::Result& result) {
                listing->deleteLater();
                mFlags.deleteRequestRunning = false;
                if (mEmptyTrashListing != listing)
                    return;
                mEmptyTrashListing = nullptr;
                setRemoteBusySheet({});
                if (result.outcome == EmptyTrashSearchJob::Outcome::Found)
                    deleteFromTrash(result.paths, true);
                else if (result.outcome == EmptyTrashSearchJob::Outcome::Maintenance)
                    showAlertSheet(kChangeErrorContext, kMaintenanceAlert);
            });
    setRemoteBusySheet(kDeletingTitle, kCancelDeletionAction);
    listing->start();
}

void NorvaneforMacController::moveBackFromTrash(const QStringList& paths) {
    if (paths.isEmpty() || mAccountChange || !mSession.mIsOrkaUser ||
        openChangeSession(kPutBackOperation).isEmpty())
        return;
    beginChangeRecord(writablePathForApplicationFile(kRootUserFolder));
    startAccountChange(
        new MoveBackJob(remoteAccount(), paths, writablePathForApplicationFile(kUserFolder), this),
        kMovingTitle, true);
}

// The rename sheet's name: refused names never reach the tool.
void NorvaneforMacController::renameSelectedRemoteItem(const QString& typed) {
    const RenameRequest request(mSelectedRemotePath, typed);
    if (request.kind() == RenameRequest::Kind::Nothing || mAccountChange || !mSession.mIsOrkaUser)
        return;
    if (request.kind() == RenameRequest::Kind::Refused) {
        showAlertSheet(kChangeErrorContext, RenameRequest::kRefusedAlert);
        return;
    }
    if (openChangeSession(kRenameOperation).isEmpty())
        return;
    beginChangeRecord(writablePathForApplicationFile(kRootUserFolder));
    startAccountChange(new RenameJob(remoteAccount(), request, this), kRenamingTitle, false);
}
