/*
 * Leads a sync from the ticked folders to the delete, one sheet or job at a time. onSync settles
 * the selection, explainSync keeps the folders that can be compared and asks to go on,
 * startSyncListing runs the job, and showSyncList and confirmSyncDeletion ask before the paths go
 * to the account changes. Each step starts the next from a sheet handler or a finished signal, so
 * nothing here blocks. mFlags.syncOperation spans the whole chain, and a step that ends the sync
 * has to lower it; mSyncFolders carries the chosen folders from the first sheet to the last log
 * lines.
 */
#include "SyncController.h"

#include "AccountChangeController.h"
#include "AccountSession.h"
#include "LoginController.h"
#include "RemoteAccount.h"
#include "RemoteListingJob.h"
#include "RemotePaths.h"
#include "RemoteTreeModel.h"
#include "RestoreSetModel.h"
#include "SheetEndDispatcher.h"
#include "ShellFlags.h"
#include "ShellWindows.h"
#include "SimpleNodeData.h"
#include "SyncListingJob.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "TSUtility.h"
#include "TreeNode.h"

namespace {

const QString kSyncContext = QStringLiteral("Sync");
const QString kSyncListContext = QStringLiteral("Sync List");
const QString kSyncNoticeContext = QStringLiteral("Sync Notice");
const QString kSyncConfirmContext = QStringLiteral("Sync Confirm");
const QString kSyncInProgress = QStringLiteral("Sync is in progress...");
const QString kCancelSyncAction = QStringLiteral("cancelSyncOperation:");
const QString kExplanation = QStringLiteral("Sync deletes from your account the files and folders in the "
                                            "selected folder(s) that are no longer on this "
                                            "computer. Only folders present on this computer can be synced.");
const QString kNothingToSync =
    QStringLiteral("Select a folder of your account that is present on this computer.");
// The texts name the account by the install's brand (the application's name).
QString syncConfirmation(const QString& applicationName) {
    return QString("The files that are listed will be deleted from your %1 account permanently. Do you "
                   "want to proceed?")
        .arg(applicationName);
}

QString nothingBackedUp(const QString& applicationName) {
    return QString("No file/folder has been backed up to your %1 account yet or you have deleted all the "
                   "backed up data.")
        .arg(applicationName);
}

QString contentsMatch(const QString& applicationName) {
    return QString("The contents of the folder(s) selected for the sync operation in your %1 account match "
                   "that on your local computer.")
        .arg(applicationName);
}
const QString kListTitle = QStringLiteral("List of files/folders present in your Norvane account but not on "
                                          "your local computer. Click 'Sync' to delete them permanently from "
                                          "your account.");

} // namespace

SyncController::SyncController(AccountChangeServices& services, AccountChangeController& changes,
                               LoginController& login, const AccountSession& session, ShellFlags& flags,
                               SheetEndDispatcher& sheets, RemoteTreeModel* remoteTree)
    : mServices(services), mChanges(changes), mLogin(login), mSession(session), mFlags(flags),
      mSheets(sheets), mRemoteTree(remoteTree) {}

bool SyncController::performSyncAction(const QString& action) {
    if (action == QLatin1String("onSyncButtonClick:")) {
        onSync(mRemoteTree ? RestoreSetModel(mRemoteTree).fetchItemsSelectedForRestore() : QStringList());
        return true;
    }
    if (action == kCancelSyncAction) {
        cancelSyncOperation();
        return true;
    }
    return false;
}

// The folders of the selection that the account holds as folders and this computer has too: the
// path itself, or inside the multiple-computer folder the path without it.
QList<SyncPlanner::Folder> SyncController::syncFolders(const QStringList& selection) const {
    // Empty when there is no multiple-computer folder; the paths are then taken as local paths
    // unchanged.
    const QString computer = mChanges.computerFolder();
    QList<SyncPlanner::Folder> folders;
    for (const QString& path : selection) {
        const TreeNode* node = mRemoteTree ? mRemoteTree->nodeAtPath(path) : nullptr;
        const auto data = node ? std::dynamic_pointer_cast<SimpleNodeData>(node->nodeData()) : nullptr;
        // Skips paths the outline has no node for, nodes with another kind of data, and files.
        if (!data || data->isLeaf())
            continue;
        QString local = path;
        // The slash is part of the comparison so that with "/mac" as the computer's folder
        // "/mac/x" is inside it and "/mac2/x" is not.
        if (!computer.isEmpty() && (path == computer || path.startsWith(computer + "/")))
            local = RemotePaths::removeMachineNameInFilePath(path);
        // The root is a directory on this computer too, so it has to be left out by name;
        // otherwise ticking "/" would compare the whole disk.
        if (local != QLatin1String("/") && TSUtility::isDirectory(local))
            folders.append({path, local});
    }
    return folders;
}

// The toolbar's Sync of the folders ticked in the remote outline: they are explained first; nothing
// is listed before the user goes on. This computer's own folder stands for its children, which
// are listed from the server first when the outline has none yet.
void SyncController::onSync(const QStringList& selection) {
    // A click during a running job, listing or change is dropped without a notice. Without windows
    // there is nowhere to put the explanation, so the sync does not begin either.
    if (mServices.isJobsInProgress() || mSyncListing || mChanges.isChanging() || mSyncComputerListing ||
        !mWindows)
        return;
    mServices.cleanupLogFiles();
    if (!mRemoteTree || mRemoteTree->rowCount() == 0) {
        mServices.showAlertSheet(kSyncNoticeContext, nothingBackedUp(mServices.applicationName()));
        return;
    }
    TSLogger::logInteractiveTrace(QStringLiteral("onSync"));
    // Raised before the first listing or sheet. From here on every way out that ends the sync
    // lowers it again; only a delete that really started leaves it set when this class is done.
    mFlags.syncOperation = true;
    const QString computerFolder = mChanges.computerFolder();
    const TreeNode* computer = computerFolder.isEmpty() ? nullptr : mRemoteTree->nodeAtPath(computerFolder);
    // The extra listing is needed only when this computer's folder is in the outline, is ticked
    // and has no children yet. In the other cases withChildrenOf can work at once, and it returns
    // the selection unchanged for a null folder.
    if (!computer || !selection.contains(computerFolder) || computer->numberOfChildren() > 0) {
        explainSync(withChildrenOf(selection, computer));
        return;
    }
    auto* listing = new RemoteListingJob(mServices.remoteAccount(), computerFolder, this,
                                         RemoteListingJob::Purpose::Collect);
    // Not reset by hand in the handler: the QPointer turns null when deleteLater destroys the job,
    // and until then onSync refuses another sync.
    mSyncComputerListing = listing;
    connect(listing, &RemoteListingJob::finished, this,
            [this, listing, selection, computerFolder](const RemoteListingJob::Result& result) {
                listing->deleteLater();
                mServices.setRemoteBusySheet({});
                if (result.outcome == RemoteListingJob::Outcome::Cancelled || !mRemoteTree) {
                    mFlags.syncOperation = false;
                    return;
                }
                // A listing that failed does not end the sync. If the node still has no children,
                // withChildrenOf drops the folder, and with nothing else ticked the sheet tells
                // the user that there is nothing to sync.
                if (result.outcome == RemoteListingJob::Outcome::Listed)
                    mRemoteTree->setChildrenOfPath(computerFolder, result.entries, true);
                // The node is looked up again by its path, because the outline may have changed
                // while the listing ran.
                explainSync(withChildrenOf(selection, mRemoteTree->nodeAtPath(computerFolder)));
            });
    mServices.setRemoteBusySheet(kSyncInProgress, kCancelSyncAction);
    listing->start();
}

// The selection with the folder replaced by the paths of its children.
QStringList SyncController::withChildrenOf(const QStringList& selection, const TreeNode* folder) {
    if (!folder || !selection.contains(folder->nodePath()))
        return selection;
    QStringList replaced;
    for (const QString& path : selection) {
        if (path != folder->nodePath()) {
            replaced << path;
            continue;
        }
        // A child that already stands earlier in the list is not added twice: "/pc/a", "/pc" with
        // the children a and b becomes "/pc/a", "/pc/b". A folder without children simply
        // disappears from the selection.
        for (const TreeNode::Ptr& child : folder->children())
            if (!replaced.contains(child->nodePath()))
                replaced << child->nodePath();
    }
    return replaced;
}

void SyncController::explainSync(const QStringList& selection) {
    if (!mWindows) {
        mFlags.syncOperation = false;
        return;
    }
    // Settled before the sheet opens and kept, so that the answer, the listing and the final log
    // lines all work on the same folders.
    mSyncFolders = syncFolders(selection);
    // Code 1 alone is not enough to go on: without folders the same sheet is a mere notice, and
    // the sync ends however it is closed.
    mSheets.setHandler(kSyncContext, [this](int code) {
        if (code == 1 && !mSyncFolders.isEmpty())
            startSyncListing();
        else
            mFlags.syncOperation = false;
    });
    SheetRequest request = SheetRequest::notice(kSyncContext, mServices.applicationName(),
                                                mSyncFolders.isEmpty() ? kNothingToSync : kExplanation);
    if (!mSyncFolders.isEmpty()) {
        request.defaultButton = QStringLiteral("Continue");
        request.alternateButton = QStringLiteral("Close");
    }
    // The three sheets of the sync keep this order: handler set, context announced, sheet opened.
    // The handler is thus in place before an answer can come.
    mSheets.sheetBegan(kSyncContext);
    mWindows->beginSheet(request);
}

void SyncController::startSyncListing() {
    SyncListingJob::Setup setup;
    setup.account = mServices.remoteAccount();
    setup.classicToolPath = mSession.mTessaryExecutorPath;
    setup.storageServer = mSession.gServerName;
    setup.nonSslPort = TSLocalizedString(QStringLiteral("NonSSLPort"));
    // An Orka account never waits for the tunnel, even with SSL on: its listing takes another tool
    // with a port of its own.
    setup.useSSL = mSession.mIsSSL && !mSession.mIsOrkaUser;
    const QString folder = mServices.writablePathForApplicationFile(kUserFolder);
    setup.errorFile = folder + "/SyncErrors.txt";
    setup.outputFile = folder + "/SyncOutput.txt";
    // Without a folder the two file paths above would point into the root of the disk, so the sync
    // ends before they are used.
    if (folder.isEmpty()) {
        mFlags.syncOperation = false;
        return;
    }
    // Through the tunnel the listing starts once the tunnel has started, on its port.
    const auto run = [this](const SyncListingJob::Setup& listing) {
        auto* job = new SyncListingJob(listing, mSyncFolders, this);
        mSyncListing = job;
        connect(job, &SyncListingJob::finished, this, [this, job](const SyncListingJob::Result& result) {
            job->deleteLater();
            // Cleared at once and not left to deleteLater, so that isListing() is already false
            // when the sheets below are shown.
            mSyncListing = nullptr;
            // Its sheet went with the cancel, and a cancelled listing offers nothing.
            if (result.cancelled) {
                mFlags.syncOperation = false;
                return;
            }
            mServices.setRemoteBusySheet({});
            // Only a list to delete keeps the sync going.
            mFlags.syncOperation = result.alert.isEmpty() && !result.paths.isEmpty();
            if (!result.alert.isEmpty())
                mChanges.recordFailedSyncListing(result.sessionLines + QStringList{result.alert});
            // These two alerts appear under the remote error context; others, such as maintenance,
            // use the sync's own notice.
            if (result.alert == SyncListingJob::kRetrieveAlert ||
                result.alert == SyncListingJob::kSecureConnectionAlert)
                mServices.showAlertSheet(QStringLiteral("Remote Error"), result.alert);
            else if (!result.alert.isEmpty())
                mServices.showAlertSheet(kSyncNoticeContext, result.alert);
            else if (result.paths.isEmpty())
                mServices.showAlertSheet(kSyncNoticeContext, contentsMatch(mServices.applicationName()));
            else
                showSyncList(result.paths);
        });
        // Shown before the job starts, so that Cancel is there for the whole listing.
        mServices.setRemoteBusySheet(kSyncInProgress, kCancelSyncAction);
        job->start();
    };
    if (!setup.useSSL)
        return run(setup);
    mLogin.launchStunnel();
    // The callback runs later, so it holds copies of setup and run and not references to these
    // locals. It is mutable because the port is written into its own copy of setup, once the
    // tunnel has one.
    mLogin.whenStunnelStarted(this, [this, setup, run]() mutable {
        setup.sslPort = mLogin.stunnelPort();
        run(setup);
    });
}

// The busy sheet's Cancel, or the session's end: the sheet goes at once, while the job stops its
// own child and then ends as cancelled.
void SyncController::cancelSyncOperation() {
    mFlags.syncOperation = false;
    // Cancelling this listing is not the end of it: its finished handler still runs, sees the
    // Cancelled outcome and goes no further.
    if (RemoteListingJob* listing = mSyncComputerListing.data()) {
        listing->cancel();
        mServices.setRemoteBusySheet({});
    }
    if (!mSyncListing)
        return;
    // mSyncListing stays set until the job reports back, so onSync starts no second listing while
    // the first one's child is still being stopped.
    mSyncListing->cancel();
    TSLogger::logInteractiveTrace(QStringLiteral("Sync canceled"));
    mServices.setRemoteBusySheet({});
}

// The list to delete, each path whole, so that the user sees exactly what would leave the
// account; "Sync" asks once more before the list goes to the delete.
void SyncController::showSyncList(const QStringList& paths) {
    // The handler holds its own copy of the list, so what is confirmed and deleted is what the
    // sheet showed; nothing is listed again in between.
    mSheets.setHandler(kSyncListContext, [this, paths](int code) {
        if (code == 1) {
            confirmSyncDeletion(paths);
            return;
        }
        mFlags.syncOperation = false;
        TSLogger::logInteractiveTrace(QStringLiteral("Sync complete 3"));
    });
    SheetRequest request;
    request.context = kSyncListContext;
    request.title = kListTitle;
    request.text = paths.join('\n');
    request.defaultButton = QStringLiteral("Sync");
    request.alternateButton = QStringLiteral("Cancel");
    request.critical = true;
    mSheets.sheetBegan(kSyncListContext);
    mWindows->beginSheet(request);
}

// A deletion the user did not confirm twice never starts: "No" leaves the account as it is.
void SyncController::confirmSyncDeletion(const QStringList& paths) {
    // The first sheet only leads here. The delete is called from this handler alone, and only for
    // code 1.
    mSheets.setHandler(kSyncConfirmContext, [this, paths](int code) {
        if (code != 1) {
            mFlags.syncOperation = false;
            TSLogger::logInteractiveTrace(QStringLiteral("Sync complete 3"));
            return;
        }
        // Set before the call so that the delete finds it from its first step.
        mFlags.syncCleanupSelected = true;
        mChanges.deleteRemotePaths(paths, false);
        // Whether a delete is running afterwards tells if the call took the paths. If none is,
        // both flags are taken back, as no later step here would do it.
        if (!mChanges.isChanging()) {
            mFlags.syncCleanupSelected = false;
            mFlags.syncOperation = false;
            return;
        }
        QStringList lines{
            QStringLiteral("Listed below are the folder(s) selected for the 'Sync' operation:")};
        for (const SyncPlanner::Folder& folder : mSyncFolders)
            lines << folder.accountPath;
        // Written only once the delete has started, so a sync that was declined leaves no such
        // entry. Each line goes both to the session log and to the file of the running change.
        for (const QString& line : lines) {
            TSLogger::logTessarySession(line);
            TSLogger::writeSessionLog(line, mChanges.sessionFilePath());
        }
    });
    SheetRequest request = SheetRequest::notice(kSyncConfirmContext, mServices.applicationName(),
                                                syncConfirmation(mServices.applicationName()));
    request.defaultButton = QStringLiteral("Yes");
    request.alternateButton = QStringLiteral("No");
    request.critical = true;
    mSheets.sheetBegan(kSyncConfirmContext);
    mWindows->beginSheet(request);
}
