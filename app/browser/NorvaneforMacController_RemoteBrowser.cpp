/*
 * Carries out the remote browser's actions by running jobs against the server and putting their
 * results in the tree, the busy sheet or an alert. performRemoteBrowserAction maps an action's
 * name to a method, which checks what already runs, makes a job from a new remoteAccount and keeps
 * it in a member while it lasts. The job's finished signal clears that member and the sheet before
 * the result is handled. A new listing or a snapshot switch cancels a running listing; the
 * session's end drops listing, switch and folder size alike.
 */
#include "NorvaneforMacController.h"

#include "AccountChangeController.h"
#include "ApplicationPreferences.h"
#include "ComputerName.h"
#include "LoginController.h"
#include "MultipleMacChoice.h"
#include "MultipleMacState.h"
#include "ProxyController.h"
#include "RemoteAccount.h"
#include "RemoteBrowserAlerts.h"
#include "RemoteFolderSizeJob.h"
#include "RemoteListingJob.h"
#include "RemoteMenuModel.h"
#include "RemotePaths.h"
#include "RemoteTreeModel.h"
#include "SnapshotChildrenJob.h"
#include "SnapshotSwitchJob.h"
#include "SyncController.h"
#include "TSLocalizedString.h"
#include "TSUtility.h"
#include "UserDefaults.h"

#include <QFile>

#include <algorithm>

namespace {

const QString kRemoteErrorContext = QStringLiteral("Remote Error");
const QString kListingTitle = QStringLiteral("Loading files...");
// Given to the busy sheet and compared in performRemoteBrowserAction, so both must use this
// constant, spelling included.
const QString kCancelListingAction = QStringLiteral("CancelFectchFromServer:");
const QString kFolderSizeTitle = QStringLiteral("Calculating folder size...");

// The context menu's actions this application carries out; the others stay greyed.
const QSet<QString>& availableRemoteActions() {
    // An action added here also needs someone to carry it out: a branch in
    // performRemoteBrowserAction, or mChanges or mSync behind it, where onRename: and
    // deleteRemoteFolder: end up.
    static const QSet<QString> actions{QStringLiteral("showRemoteFolderSize:"),
                                       QStringLiteral("refreshSelectedRemoteFolder:"),
                                       QStringLiteral("showVersionHistory:"),
                                       QStringLiteral("onShare:"),
                                       QStringLiteral("onRename:"),
                                       QStringLiteral("deleteRemoteFolder:"),
                                       RemoteMenuModel::kSearchInFolder};
    return actions;
}

} // namespace

// Put together anew for each job from the session as it stands, so a job made earlier does not see
// a later change of server or password.
RemoteAccount NorvaneforMacController::remoteAccount() const {
    RemoteAccount account;
    account.isOrka = mSession.mIsOrkaUser;
    account.accountUser = currentNorvaneUserName();
    account.storageUser = currentTessaryUserName();
    account.storagePassword = currentTessaryUserPassword();
    account.quotaServer = mSession.gQuotaServerName;
    account.webDavServer = mSession.gWebDAVServerName;
    account.olderScripts = mSession.gMainServerName.startsWith(QLatin1String("www."));
    account.tool.toolPath = TSLocalizedString(QStringLiteral("ExecuterPathOrka"));
    account.tool.user = account.storageUser;
    account.tool.password = account.storagePassword;
    account.tool.server = mSession.gServerName;
    account.tool.port = mLogin->portNumber();
    account.tool.proxyArgument =
        ProxyController::initWithProxyDetailsFilePath(pathForApplicationFile(kProxySetting)).proxyArgument();
    // Reversed on purpose: the session notes whether the default key is set, the tool is told
    // whether a private one is in use.
    account.tool.privateKey = !mSession.isDefaultKeySet;
    account.showHiddenFiles = TSUtility::showHiddenFiles();
    return account;
}

// The listings read the switch from here; it is taken at login and whenever the preferences
// change it.
void NorvaneforMacController::applyHiddenFilesPreference() {
    TSUtility::setShowHiddenFiles(
        UserDefaults(UserDefaults::path()).objectForKey(ApplicationPreferences::kShowHiddenFiles).toBool());
}

bool NorvaneforMacController::isRemoteBrowserBusy() const {
    // mSnapshotDisable is left out, since that job runs without a sheet and holds up nothing here
    // but a second one of its kind.
    return mListing || mSnapshotSwitch || mFolderSize;
}

void NorvaneforMacController::setRemoteBusySheet(const QString& title, const QString& cancelAction,
                                                 const QString& detail) {
    mWindow.remoteBusySheet = title;
    // An empty title takes the sheet down; action and detail are emptied with it, so that nothing
    // of an earlier job shows on the next sheet.
    mWindow.remoteBusyCancelAction = title.isEmpty() ? QString() : cancelAction;
    mWindow.remoteBusyDetail = title.isEmpty() ? QString() : detail;
    renderMainWindow();
}

void NorvaneforMacController::fetchFilesFromServer(const QString& remotePath) {
    startRemoteListing(remotePath, false);
}

// One listing at a time: a newer one supersedes the one that runs, whose result is then dropped.
void NorvaneforMacController::startRemoteListing(const QString& path, bool refresh) {
    // Which server name tells that there is an account depends on its kind. With that name empty
    // the call ends without a sheet or an alert.
    const bool noAccount =
        mSession.mIsOrkaUser ? mSession.gServerName.isEmpty() : mSession.gQuotaServerName.isEmpty();
    if (noAccount)
        return;
    if (isJobsInProgress() || mSnapshotSwitch) {
        trace("The listing of a remote folder waits for the job that runs: " + path);
        // The request is not queued: the tree learns that the folder was not listed, and a later
        // request has to ask again.
        mRemoteTree->childrenNotListed(path);
        return;
    }
    cancelRemoteListing();
    auto* job = new RemoteListingJob(remoteAccount(), path, this);
    mListing = job;
    connect(job, &RemoteListingJob::finished, this,
            [this, job, refresh](const RemoteListingJob::Result& result) {
                // The job is still sending the signal handled here, so it may be deleted only once
                // control is back in the event loop.
                job->deleteLater();
                // Only the current listing takes the sheet down; if a newer one has replaced this
                // job, the sheet belongs to that one.
                if (mListing == job) {
                    mListing = nullptr;
                    setRemoteBusySheet({});
                }
                if (result.outcome == RemoteListingJob::Outcome::Listed) {
                    remoteListed(result.path, result.names, result.rows, refresh);
                    // A classic account's quota is looked at after each listing the server answered.
                    if (!mSession.mIsOrkaUser)
                        displayQuotaExceedOnLogin();
                    return;
                }
                // Any outcome but Listed tells the tree first. After that a protocol mismatch ends
                // the application, and the others show their alert.
                mRemoteTree->childrenNotListed(result.path);
                // The stored key file goes, and the alert still follows, because a key failure is
                // no protocol mismatch.
                if (result.outcome == RemoteListingJob::Outcome::KeyFailure)
                    QFile::remove(writablePathForApplicationFile(kEncKeyPath));
                if (result.outcome == RemoteListingJob::Outcome::ProtocolMismatch)
                    endForOlderToolVersion();
                else
                    showAlertSheet(kRemoteErrorContext, RemoteBrowserAlerts::ofListing(result.outcome));
            });
    // After cancelRemoteListing, which would take this sheet down, and before start, so that a job
    // that ends at once finds it up.
    setRemoteBusySheet(kListingTitle, kCancelListingAction);
    job->start();
}

// The tool refuses to talk to this version: the application ends once the user has read why.
void NorvaneforMacController::endForOlderToolVersion() {
    trace(RemoteBrowserAlerts::kOlderVersion);
    LoginOutcome alert;
    alert.alertTitle = applicationName();
    alert.alert = RemoteBrowserAlerts::kOlderVersion;
    alert.buttons = {QStringLiteral("OK")};
    alert.exitStatus = 0;
    // Without windows nobody can read the alert, so the quit is requested straight away with the
    // same status of 0.
    if (mWindows)
        mWindows->showLoginAlert(alert);
    else
        emit quitRequested(0);
}

// The top folder replaces the whole tree and tells whether this computer's folder is there; a
// folder below fills its row.
void NorvaneforMacController::remoteListed(const QString& path, const QStringList& names,
                                           const QList<TreeNode::Ptr>& rows, bool refresh) {
    if (path != QLatin1String("/")) {
        mRemoteTree->setChildRowsOfPath(path, rows, refresh);
        return;
    }
    // From here on the path is the top folder; the kept names and the checks for several computers
    // are not touched by listings below it.
    mRemoteFoldersList = names;
    // Both flags are set before the rows, so that the tree has them when it takes its new root.
    mRemoteTree->setIsNewUser(mSession.mIsNewUser);
    mRemoteTree->setIsOrkaUser(mSession.mIsOrkaUser);
    mRemoteTree->setRootRows(rows);
    const QString computer = ComputerName::name();
    const MultipleMacState state(MultipleMacState::path());
    // The rule's answer only decides whether a folder is made; the folder itself is named after
    // the computer.
    if (!multipleMacRule().firstListingFolder(state.entryFor(mSession.gNorvaneUserName), computer).isEmpty())
        createFolderForMultiplePCBackup(computer);
    // Given the names as the server listed them, so a folder created just above is not yet among
    // them.
    checkForMultiplePCFlag(names);
}

// The listing's own request or tool child stops; the folder stays unlisted, to be listed again
// when it is next opened.
void NorvaneforMacController::cancelRemoteListing() {
    // With no listing running the sheet stays as it is, since it may belong to another job.
    if (RemoteListingJob* job = mListing.data()) {
        // Cleared before cancel, so that a finished signal sent from within it no longer finds its
        // job current.
        mListing = nullptr;
        job->cancel();
        setRemoteBusySheet({});
    }
}

// The session ends: nothing it asked of the server is waited for any longer.
void NorvaneforMacController::stopRemoteListing() {
    cancelRemoteListing();
    mSync->cancelSyncOperation();
    // Deleting a job ends its connections, so no handler runs for a session that is over. Deleting
    // null does nothing.
    delete mSnapshotSwitch.data();
    delete mFolderSize.data();
    // A restore that waits for its snapshot roots' listing does not start for a session that ends.
    delete mSnapshotChildren.data();
    // Needed again: cancelRemoteListing clears the sheet only if a listing ran, and the handlers
    // of the deleted jobs can no longer do it.
    setRemoteBusySheet({});
}

void NorvaneforMacController::refreshRemoteServer() {
    if (isJobsInProgress())
        return;
    // The refresh flag counts only below the top, where setChildRowsOfPath gets it; the top's rows
    // are replaced whole either way.
    startRemoteListing(QStringLiteral("/"), false);
}

void NorvaneforMacController::refreshSelectedRemoteFolder() {
    // No selection counts as the top folder, which is listed without the refresh flag.
    if (mSelectedRemotePath.isEmpty() || mSelectedRemotePath == QLatin1String("/")) {
        refreshRemoteServer();
        return;
    }
    startRemoteListing(mSelectedRemotePath, true);
}

void NorvaneforMacController::onSnapshotButtonClick(SnapshotSender sender) {
    if (isJobsInProgress() || mSnapshotSwitch || mSession.mIsOrkaUser)
        return;
    // A listing does not hold up the switch but is dropped, as its rows could date from before it.
    cancelRemoteListing();
    auto* job = new SnapshotSwitchJob(remoteAccount(), UserDefaults::path(), this);
    mSnapshotSwitch = job;
    connect(job, &SnapshotSwitchJob::finished, this, [this, job](const SnapshotSwitchJob::Result& result) {
        job->deleteLater();
        // No comparison with job is needed, as the check at the start lets only one switch run. It
        // must be null before refreshRemoteServer below, because startRemoteListing turns listings
        // away while a switch runs.
        mSnapshotSwitch = nullptr;
        setRemoteBusySheet({});
        showAlertSheet(
            QStringLiteral("Snapshot"),
            RemoteBrowserAlerts::ofSnapshotSwitch(result, isNorvaneApplication(),
                                                  TSLocalizedString(QStringLiteral("SupportEmailAddress"))));
        // The toolbar is set up again after a failure as well; the tree is listed anew only when
        // the switch went through.
        setupToolbar();
        if (result.outcome == SnapshotSwitchJob::Outcome::Switched)
            refreshRemoteServer();
    });
    job->start(sender == SnapshotSender::Toolbar ? SnapshotSwitchJob::Sender::Toolbar
                                                 : SnapshotSwitchJob::Sender::Preferences);
    // Read after start, so that the title follows the setting as the job's start left it: true
    // gives the loading title, false the hiding one.
    const bool enabling =
        UserDefaults(UserDefaults::path()).objectForKey(UserDefaults::kShowSnapshots).toBool();
    setRemoteBusySheet(enabling ? QStringLiteral("Loading File Snapshots...")
                                : QStringLiteral("Hiding File Snapshots..."));
}

// The setting says the server shows them, or the tree shows a snapshot folder at the top.
bool NorvaneforMacController::isSnapshotEnabled() const {
    // The setting alone is enough; the tree is asked only when it is off, and without a tree the
    // answer is then no.
    if (UserDefaults(UserDefaults::path()).objectForKey(UserDefaults::kShowSnapshots).toBool())
        return true;
    if (!mRemoteTree)
        return false;
    // Held in a variable, so that both iterators below come from the same list. Only the top rows
    // are looked at, not the folders under them.
    const QList<TreeNode::Ptr> rows = mRemoteTree->root()->children();
    return std::any_of(rows.cbegin(), rows.cend(), [](const TreeNode::Ptr& row) {
        return row->nodePath().startsWith(RemotePaths::kSnapshotPrefix);
    });
}

// No window: the outcome goes to the trace and the setting is off whatever the server says. The
// job outlives the session, which it has its own copy of.
void NorvaneforMacController::disableSnapshot() {
    // mSnapshotDisable turns away a second switch-off while one is known to run; with snapshots
    // already off the server is not asked at all.
    if (mSession.mIsOrkaUser || mSnapshotDisable || !isSnapshotEnabled())
        return;
    auto* job = new SnapshotSwitchJob(remoteAccount(), UserDefaults::path(), this);
    mSnapshotDisable = job;
    // The job is its own receiver, so nothing of the controller runs at its end: no sheet, no
    // alert and no new listing.
    connect(job, &SnapshotSwitchJob::finished, job, &QObject::deleteLater);
    job->startSilentDisable();
}

void NorvaneforMacController::showRemoteFolderSize() {
    if (mSelectedRemotePath.isEmpty() || isJobsInProgress() || mFolderSize)
        return;
    RemoteFolderSizeJob::Folder folder;
    folder.path = mSelectedRemotePath;
    folder.brandA = isNorvaneApplication();
    auto* job = new RemoteFolderSizeJob(remoteAccount(), folder, this);
    // Done before start: the job gets the local file list only when shouldUseLDB allows it.
    if (shouldUseLDB())
        job->readDatabase(localFileList());
    mFolderSize = job;
    connect(job, &RemoteFolderSizeJob::finished, this,
            [this, job](const RemoteFolderSizeJob::Result& result) {
                job->deleteLater();
                mFolderSize = nullptr;
                setRemoteBusySheet({});
                // The alert field carries the words either way: the error's when the job failed,
                // else the message with the size.
                if (result.failed)
                    showAlertSheet(kRemoteErrorContext, result.alert);
                else
                    showFolderSizeMessage(result.alert);
            });
    setRemoteBusySheet(kFolderSizeTitle);
    job->start();
}

MenuModel NorvaneforMacController::remoteContextMenu(const RemoteSelection& selection) const {
    return RemoteMenuModel::build(mSession.mIsOrkaUser, isNorvaneApplication(), availableRemoteActions(),
                                  ViewMenus::remoteOutlineMenu(selection, menuState()));
}

// True means that the name was recognised, even if the method then did nothing because a job runs.
// Other names go to mChanges and, if it declines, to mSync; so does onTrash: when the account is
// not an orka one.
bool NorvaneforMacController::performRemoteBrowserAction(const QString& action) {
    if (action == QLatin1String("onSnapshotButtonClick:"))
        onSnapshotButtonClick(SnapshotSender::Toolbar);
    else if (action == QLatin1String("refreshRemoteServer:"))
        refreshRemoteServer();
    else if (action == QLatin1String("onRemoteRefresh:")) {
        // The refresh button's listing does not warn of the used-up quota again.
        mFlags.mainWindowLaunched = false;
        refreshRemoteServer();
    } else if (action == kCancelListingAction)
        cancelRemoteListing();
    else if (action == QLatin1String("refreshSelectedRemoteFolder:"))
        refreshSelectedRemoteFolder();
    else if (action == QLatin1String("showRemoteFolderSize:"))
        showRemoteFolderSize();
    else if (action == QLatin1String("showVersionHistory:"))
        showVersionHistory();
    else if (action == QLatin1String("onShare:"))
        onShare(mSelectedRemotePath.isEmpty() ? QStringList() : QStringList{mSelectedRemotePath});
    else if (action == QLatin1String("searchSelectedRemoteFolder:"))
        orderFrontSearchPanelForWindow(QStringLiteral("*"), false, true);
    else if (action == QLatin1String("onTrash:") && mSession.mIsOrkaUser)
        orderFrontSearchPanelForWindow(QStringLiteral("*"), true, false);
    else
        return mChanges->performAccountChangeAction(action) || mSync->performSyncAction(action);
    return true;
}
