#include "AccountChangeController.h"

#include "AccountSession.h"
#include "ClassicDeleteJob.h"
#include "DeleteRunFiles.h"
#include "EmptyTrashSearchJob.h"
#include "InterruptedDeleteRecovery.h"
#include "MainWindowState.h"
#include "MoveBackJob.h"
#include "MultipleMacState.h"
#include "OnlineLogController.h"
#include "OrkaDeleteJob.h"
#include "PrivateFolder.h"
#include "QuotaFile.h"
#include "RemoteAccount.h"
#include "RemotePaths.h"
#include "RemoteTreeModel.h"
#include "RenameJob.h"
#include "RunReport.h"
#include "SheetEndDispatcher.h"
#include "ShellFlags.h"
#include "ShellWindows.h"
#include "SimpleNodeData.h"
#include "TSLogger.h"
#include "TreeNode.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

const QString kChangeErrorContext = QStringLiteral("Account Change Error");
const QString kDeletionListContext = QStringLiteral("Delete List");
const QString kDeletingTitle = QStringLiteral("Deleting...");
const QString kMovingTitle = QStringLiteral("Moving file(s) to original location");
const QString kRenamingTitle = QStringLiteral("Renaming...");
const QString kMaintenanceAlert = QStringLiteral("Your account is under maintenance. Try later.");
const QString kCancelDeletionAction = QStringLiteral("onCancelDeletion:");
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

} // namespace

AccountChangeController::AccountChangeController(AccountChangeServices& services,
                                                 const AccountSession& session, ShellFlags& flags,
                                                 const MainWindowState& window, SheetEndDispatcher& sheets,
                                                 RemoteTreeModel* remoteTree)
    : mServices(services), mSession(session), mFlags(flags), mWindow(window), mSheets(sheets),
      mRemoteTree(remoteTree) {}

// A new session file for the operation, opened with the account it changes.
QString AccountChangeController::openChangeSession(int operation) {
    const QString folder = mServices.writablePathForApplicationFile(kSessionLogsFolderPath);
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

// What a change works on, as the busy sheet names it: the account's side as the outline titles it
// and the first item as the user knows it.
QString AccountChangeController::busyDetailFor(const QString& path) const {
    if (path.isEmpty())
        return {};
    return mWindow.remoteRootTitle + " " + shownAccountPath(path);
}

// An item of the account as the user knows it: under the account's own name and without this
// computer's folder.
QString AccountChangeController::shownAccountPath(const QString& path) const {
    const QString computer = computerFolder();
    QString shown = path;
    if (!computer.isEmpty() && (path == computer || path.startsWith(computer + "/")))
        shown = RemotePaths::removeMachineNameInFilePath(path);
    // A snapshot's folder goes by the storage user's name; only a whole name is the user's.
    QStringList parts = shown.split('/');
    const QString storageUser = mServices.currentTessaryUserName();
    if (!storageUser.isEmpty() && !mSession.gNorvaneUserName.isEmpty())
        std::replace(parts.begin(), parts.end(), storageUser, mSession.gNorvaneUserName);
    return parts.join('/');
}

QString AccountChangeController::computerFolder() const {
    const QString name =
        MultipleMacState(MultipleMacState::path()).entryFor(mSession.gNorvaneUserName).folderName;
    return name.isEmpty() ? QString() : "/" + name;
}

// One change of the account at a time; its busy sheet stays until the job has said how it ended.
void AccountChangeController::startAccountChange(AccountChangeJob* job, const QString& busyTitle,
                                                 const QString& firstPath) {
    job->setSessionFile(mSessionFilePath);
    mAccountChange = job;
    mFlags.deleteRequestRunning = true;
    connect(job, &AccountChangeJob::finished, this, [this, job](const AccountChangeResult& result) {
        job->deleteLater();
        mAccountChange = nullptr;
        mFlags.deleteRequestRunning = false;
        mFlags.storagePlatformDeletion = false;
        mServices.setRemoteBusySheet({});
        job->keepFilesUntil(accountChangeFinished(result));
    });
    mServices.setRemoteBusySheet(busyTitle, kCancelDeletionAction, busyDetailFor(firstPath));
    job->start();
}

// The busy sheet's Cancel: the sheet goes at once and the window answers again; the job stops its
// own child or request and then ends as cancelled, naming what the account had done until then.
void AccountChangeController::cancelAccountChange() {
    if (!mAccountChange && !mEmptyTrashListing)
        return;
    if (EmptyTrashSearchJob* listing = mEmptyTrashListing.data())
        listing->cancel();
    if (AccountChangeJob* job = mAccountChange.data())
        job->cancel();
    mServices.setRemoteBusySheet({});
}

// What the account said is gone leaves the database through the daemon's merge, and the session
// log counts it.
DeletionJournalJob* AccountChangeController::recordDeletions(const QStringList& deleted, bool sync) {
    if (deleted.isEmpty())
        return nullptr;
    const QString count =
        QString(sync ? "[Synced File(s): %1]" : "Number of files deleted: %1").arg(deleted.size());
    TSLogger::logTessarySession(count);
    if (!mSessionFilePath.isEmpty())
        TSLogger::writeSessionLog(count, mSessionFilePath);
    OnlineLogController::SharedOnlineLogController().AppendOperationMessage(count);
    return mServices.recordDeletedPaths(deleted);
}

// What the account says is gone leaves the database (through the daemon's merge) and the used
// quota, also after a failure or a cancel: a row the account no longer holds must not stay, and
// one it still holds is never named here. The recording of what was deleted, if any, is given back.
DeletionJournalJob* AccountChangeController::accountChangeFinished(const AccountChangeResult& result) {
    const bool sync = std::exchange(mFlags.syncCleanupSelected, false);
    // The sync ends with its delete, before the listing and the quota reload that follow it.
    if (sync)
        mFlags.syncOperation = false;
    // The panel's rows of a change that was fully done leave it; after a partial one they stay, as
    // the account still holds some of them.
    if (std::exchange(mFlags.deletionFromSearchPanel, false) && !result.failed && !result.cancelled)
        mServices.removeTickedSearchRows();
    DeletionJournalJob* recording = recordDeletions(result.deleted, sync);
    if (!result.operationType.isEmpty()) {
        endChangeRecord(result);
        if (result.operationType == QLatin1String("Rename"))
            TSLogger::writeSessionLog(QString("%1 has logged out").arg(mSession.gNorvaneUserName),
                                      mSessionFilePath);
        mServices.sessionLogsUploadWithOperationsDetails({{QStringLiteral("opType"), result.operationType}});
    }
    quotaAfterAccountChange(result);
    // The listing below waits while the search panel, where a move back is asked, holds the account.
    if (result.operationType == QLatin1String("Move to Original") && !result.moved.isEmpty())
        mFlags.isAnyFileMoved = true;
    const QStringList changed = result.deleted + result.refreshed + result.moved;
    if (!changed.isEmpty())
        mServices.startRemoteListing(shownFolderAbove(changed.first()), true);
    if (result.quotaExceeded)
        showUpgradeSheet(result.alert);
    else
        mServices.showAlertSheet(kChangeErrorContext, result.cancelled ? cancelNotice(result) : result.alert);
    return recording;
}

// The folder of the tree nearest above a changed item: a file put back from the trash may go into a
// folder the tree no longer has (the delete that trashed it took its folder too), and the listing
// of a folder the tree lacks would show nothing of it.
QString AccountChangeController::shownFolderAbove(const QString& path) const {
    QString folder = parentOf(path);
    while (folder != QLatin1String("/") && mRemoteTree && !mRemoteTree->nodeAtPath(folder))
        folder = parentOf(folder);
    return folder;
}

// A classic account's used quota goes down by what the delete took; the storage platform's tool
// counts its account again after a delete that ran to its end and after every move back.
void AccountChangeController::quotaAfterAccountChange(const AccountChangeResult& result) {
    if (result.deletedBytes > 0 && !mSession.mIsOrkaUser) {
        const QString quotaPath = mServices.writablePathForApplicationFile(kUserDetailsPath);
        if (!quotaPath.isEmpty()) {
            QuotaFile(quotaPath).addUsed(-double(result.deletedBytes) / kBytesPerMegabyte);
            mServices.reloadQuotaDetails();
        }
    }
    const bool moveBack = result.operationType == QLatin1String("Move to Original");
    const bool orkaDelete = !result.deleted.isEmpty() && !result.failed && !result.cancelled;
    if (mSession.mIsOrkaUser && (moveBack || orkaDelete))
        mServices.recalculateOrkaQuota();
}

// A sync whose listing failed changed nothing, yet it is an operation of the account all the same:
// its session log and its failure record say what failed, as those of every other change do.
void AccountChangeController::recordFailedSyncListing(const QStringList& lines) {
    if (openChangeSession(kSyncCleanupOperation).isEmpty())
        return;
    for (const QString& line : lines)
        TSLogger::writeSessionLog(line, mSessionFilePath);
    beginChangeRecord(mServices.writablePathForApplicationFile(kRootUserFolder));
    AccountChangeResult failure;
    failure.failed = true;
    failure.sessionLines = lines;
    endChangeRecord(failure);
    mServices.sessionLogsUploadWithOperationsDetails({{QStringLiteral("opType"), QStringLiteral("Sync")}});
}

// A cancelled change says what the account had done until the stop.
QString AccountChangeController::cancelNotice(const AccountChangeResult& result) {
    if (result.operationType == QLatin1String("Move to Original"))
        return QString("%1\nNumber of files moved to original location: %2")
            .arg(result.alert)
            .arg(result.moved.size());
    return QString("%1\nNumber of files deleted: %2").arg(result.alert).arg(result.deleted.size());
}

// The move back ran out of quota: the alert offers the upgrade page.
void AccountChangeController::showUpgradeSheet(const QString& text) {
    if (!mWindows)
        return;
    SheetRequest request =
        SheetRequest::notice(QStringLiteral("Quota Exceeded"), mServices.applicationName(), text);
    request.defaultButton = QStringLiteral("Upgrade");
    request.alternateButton = QStringLiteral("Cancel");
    mSheets.sheetBegan(request.context);
    mWindows->beginSheet(request);
}

// A delete cut short by the application's end is completed before the account is changed again:
// what the tool had said it deleted leaves the database through the daemon's merge, as at the
// delete's own end. The browser is not listed again; the login lists it.
void AccountChangeController::recoverInterruptedDelete() {
    const QString folder = mServices.writablePathForApplicationFile(kUserFolder);
    // Two looks at the folder: a login after a delete that ended well starts no job at all.
    if (folder.isEmpty() || mAccountChange || !DeleteRunFiles(folder).anyLeft())
        return;
    auto* job = new InterruptedDeleteRecovery(folder, this);
    const QString logs = mServices.writablePathForApplicationFile(kSessionLogsFolderPath);
    if (!logs.isEmpty())
        job->setSessionFile(logs + "/" + TSLogger::constructSessionFileNameforOperarion(kDeleteOperation));
    mAccountChange = job;
    connect(job, &AccountChangeJob::finished, this, [this, job](const AccountChangeResult& result) {
        job->deleteLater();
        mAccountChange = nullptr;
        job->keepFilesUntil(mServices.recordDeletedPaths(result.deleted));
    });
    job->start();
}

// The session ends: the change stops its own child or request, and what the account had done
// until then still leaves the database; nothing else of its end is shown to a session that is over.
void AccountChangeController::endWithSession() {
    delete mEmptyTrashListing.data();
    mFlags.syncCleanupSelected = false;
    mFlags.syncOperation = false;
    AccountChangeJob* job = mAccountChange.data();
    if (!job)
        return;
    disconnect(job, &AccountChangeJob::finished, this, nullptr);
    connect(job, &AccountChangeJob::finished, this, [this, job](const AccountChangeResult& result) {
        job->deleteLater();
        if (mAccountChange == job)
            mAccountChange = nullptr;
        job->keepFilesUntil(mServices.recordDeletedPaths(result.deleted));
    });
    job->cancel();
}

// The browser's "Delete": the user confirms before anything leaves the account.
bool AccountChangeController::performAccountChangeAction(const QString& action) {
    if (action == QLatin1String("onRename:")) {
        if (mSession.mIsOrkaUser && !mServices.selectedRemotePath().isEmpty() && !mAccountChange && mWindows)
            mWindows->showRenameSheet(QFileInfo(mServices.selectedRemotePath()).fileName());
        return true;
    }
    if (action == kCancelDeletionAction) {
        cancelAccountChange();
        return true;
    }
    if (action != QLatin1String("deleteRemoteFolder:"))
        return false;
    if (mServices.selectedRemotePath().isEmpty() || mAccountChange || mServices.isJobsInProgress() ||
        !mWindows)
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

// The list names every item as the user knows it; the panel's rows leave it only when the delete
// its OK started was fully done. Cancel deletes nothing.
void AccountChangeController::showDeletionList(const QStringList& paths, bool fromTrash) {
    if (paths.isEmpty() || mAccountChange || !mWindows)
        return;
    QStringList shown;
    for (const QString& path : paths)
        shown << shownAccountPath(path);
    mSheets.setHandler(kDeletionListContext, [this, paths, fromTrash](int code) {
        if (code != 1 || mAccountChange)
            return;
        deleteRemotePaths(paths, fromTrash);
        mFlags.deletionFromSearchPanel = !mAccountChange.isNull();
    });
    SheetRequest request;
    request.context = kDeletionListContext;
    request.title = QStringLiteral("Deleting");
    request.text = shown.join('\n');
    request.defaultButton = QStringLiteral("OK");
    request.alternateButton = QStringLiteral("Cancel");
    mSheets.sheetBegan(kDeletionListContext);
    mWindows->beginSheet(request);
}

// The browser's delete moves an Orka account's items to its trash, never out of it for good.
void AccountChangeController::startRemoteDeletion() {
    if (!mServices.selectedRemotePath().isEmpty())
        deleteRemotePaths({mServices.selectedRemotePath()}, false);
}

// Only the trash view deletes for good, and only as the panel's opening says with the request: a
// mode left behind by an earlier opening never turns a browser delete into one for good.
void AccountChangeController::deleteRemotePaths(const QStringList& paths, bool fromTrash) {
    if (fromTrash) {
        deleteFromTrash(paths, false);
        return;
    }
    if (paths.isEmpty() || mAccountChange)
        return;
    if (openChangeSession(mFlags.syncCleanupSelected ? kSyncCleanupOperation : kDeleteOperation).isEmpty())
        return;
    if (mSession.mIsOrkaUser) {
        beginChangeRecord(mServices.writablePathForApplicationFile(kRootUserFolder));
        startAccountChange(new OrkaDeleteJob(mServices.remoteAccount(), paths, OrkaDeleteJob::Mode::ToTrash,
                                             mServices.writablePathForApplicationFile(kUserFolder), this),
                           kDeletingTitle, paths.first());
    } else {
        startAccountChange(classicDeleteJob(paths), kDeletingTitle, paths.first());
    }
}

// The used quota goes down by what the listing said the deleted files weigh and by what the
// account's size script says of each deleted folder.
ClassicDeleteJob* AccountChangeController::classicDeleteJob(const QStringList& paths) {
    auto* job = new ClassicDeleteJob(mServices.remoteAccount(), paths, this);
    QHash<QString, qint64> sizes;
    QStringList folders;
    for (const QString& path : paths) {
        const TreeNode* node = mRemoteTree ? mRemoteTree->nodeAtPath(path) : nullptr;
        const auto data = node ? std::dynamic_pointer_cast<SimpleNodeData>(node->nodeData()) : nullptr;
        if (data && data->isLeaf())
            sizes.insert(path, data->size().toLongLong());
        else if (data)
            folders << path;
    }
    job->setSizes(sizes);
    job->setFoldersToMeasure(folders);
    return job;
}

void AccountChangeController::deleteFromTrash(const QStringList& paths, bool emptyTrash) {
    if (paths.isEmpty() || mAccountChange || !mSession.mIsOrkaUser)
        return;
    const OrkaDeleteJob::Mode mode =
        emptyTrash ? OrkaDeleteJob::Mode::EmptyTrash : OrkaDeleteJob::Mode::Forever;
    if (openChangeSession(OrkaDeleteJob::sessionOperation(mode)).isEmpty())
        return;
    beginChangeRecord(mServices.writablePathForApplicationFile(kRootUserFolder));
    startAccountChange(new OrkaDeleteJob(mServices.remoteAccount(), paths, mode,
                                         mServices.writablePathForApplicationFile(kUserFolder), this),
                       kDeletingTitle, paths.first());
}

// Everything in the trash is listed with a pattern of its own, never the panel's last one, and
// then deleted for good.
void AccountChangeController::emptyTrashFromSearch() {
    if (mAccountChange || !mSession.mIsOrkaUser || mFlags.deleteRequestRunning)
        return;
    auto* listing = new EmptyTrashSearchJob(mServices.remoteAccount(), this);
    mEmptyTrashListing = listing;
    mFlags.deleteRequestRunning = true;
    connect(listing, &EmptyTrashSearchJob::finished, this,
            [this, listing](const EmptyTrashSearchJob::Result& result) {
                listing->deleteLater();
                mFlags.deleteRequestRunning = false;
                mServices.setRemoteBusySheet({});
                if (result.outcome == EmptyTrashSearchJob::Outcome::Found)
                    deleteFromTrash(result.paths, true);
                else if (result.outcome == EmptyTrashSearchJob::Outcome::Maintenance)
                    mServices.showAlertSheet(kChangeErrorContext, kMaintenanceAlert);
            });
    mServices.setRemoteBusySheet(kDeletingTitle, kCancelDeletionAction);
    listing->start();
}

void AccountChangeController::moveBackFromTrash(const QStringList& paths) {
    if (paths.isEmpty() || mAccountChange || !mSession.mIsOrkaUser ||
        openChangeSession(kPutBackOperation).isEmpty())
        return;
    beginChangeRecord(mServices.writablePathForApplicationFile(kRootUserFolder));
    startAccountChange(new MoveBackJob(mServices.remoteAccount(), paths,
                                       mServices.writablePathForApplicationFile(kUserFolder), this),
                       kMovingTitle, paths.first());
}

// The rename sheet's name: refused names never reach the tool.
void AccountChangeController::renameSelectedRemoteItem(const QString& typed) {
    const RenameRequest request(mServices.selectedRemotePath(), typed);
    if (request.kind() == RenameRequest::Kind::Nothing || mAccountChange || !mSession.mIsOrkaUser)
        return;
    if (request.kind() == RenameRequest::Kind::Refused) {
        mServices.showAlertSheet(kChangeErrorContext, RenameRequest::kRefusedAlert);
        return;
    }
    if (openChangeSession(kRenameOperation).isEmpty())
        return;
    beginChangeRecord(mServices.writablePathForApplicationFile(kRootUserFolder));
    startAccountChange(new RenameJob(mServices.remoteAccount(), request, this), kRenamingTitle,
                       mServices.selectedRemotePath());
}
