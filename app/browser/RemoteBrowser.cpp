/*
 * Runs the server jobs behind the remote tree: folder listings, the snapshot switch and the folder
 * size. A job with a busy sheet is held in a guarded pointer that doubles as its "running" mark,
 * and its finished handler clears that pointer and the sheet before the result is shown. Listings
 * end in the tree model, and a listing of the top folder is also announced by a signal. Menu and
 * toolbar commands arrive as action strings and are matched one by one at the end.
 */
#include "RemoteBrowser.h"

#include "AccountSession.h"
#include "ApplicationPreferences.h"
#include "LocalFileList.h"
#include "LoginOutcome.h"
#include "MenuState.h"
#include "RemoteAccount.h"
#include "RemoteBrowserAlerts.h"
#include "RemoteBrowserServices.h"
#include "RemoteFolderSizeJob.h"
#include "RemoteListingJob.h"
#include "RemoteMenuModel.h"
#include "RemotePaths.h"
#include "RemoteTreeModel.h"
#include "ShellFlags.h"
#include "ShellWindows.h"
#include "SnapshotSwitchJob.h"
#include "TSLocalizedString.h"
#include "TSUtility.h"
#include "UserDefaults.h"

#include <QFile>

#include <algorithm>

namespace {

const QString kRemoteErrorContext = QStringLiteral("Remote Error");
const QString kListingTitle = QStringLiteral("Loading files...");
// The busy sheet is given this string and performRemoteBrowserAction compares against it, so both
// must keep using the same constant, spelling included.
const QString kCancelListingAction = QStringLiteral("CancelFectchFromServer:");
const QString kFolderSizeTitle = QStringLiteral("Calculating folder size...");

// The context menu's actions this application carries out; the others stay greyed.
const QSet<QString>& availableRemoteActions() {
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

// The five references are kept, not copied, so their objects must outlive the browser. The windows
// come later through setWindows, which is why mWindows is tested before use.
RemoteBrowser::RemoteBrowser(RemoteBrowserServices& services, const AccountSession& session,
                             ShellFlags& flags, RemoteTreeModel& remoteTree, AccountChangeController& changes)
    : mServices(services), mSession(session), mFlags(flags), mRemoteTree(remoteTree), mChanges(changes) {}

void RemoteBrowser::applyHiddenFilesPreference() {
    // The stored preference is copied into TSUtility's switch, so a changed preference has no
    // effect on that switch until this runs again.
    TSUtility::setShowHiddenFiles(
        UserDefaults(UserDefaults::path()).objectForKey(ApplicationPreferences::kShowHiddenFiles).toBool());
}

bool RemoteBrowser::isRemoteBrowserBusy() const {
    // The silent switch-off held in mSnapshotDisable is not counted, as it runs without a busy
    // sheet.
    return mListing || mSnapshotSwitch || mFolderSize;
}

void RemoteBrowser::startRemoteListing(const QString& path, bool refresh) {
    // Which server name tells that an account is there depends on its kind: the storage server for
    // Orka, the quota server for a classic account.
    const bool noAccount =
        mSession.mIsOrkaUser ? mSession.gServerName.isEmpty() : mSession.gQuotaServerName.isEmpty();
    if (noAccount)
        return;
    if (mServices.isJobsInProgress() || mSnapshotSwitch) {
        mServices.trace("The listing of a remote folder waits for the job that runs: " + path);
        // The tree is told that no rows will come for this request, the same answer it gets when a
        // listing fails.
        mRemoteTree.childrenNotListed(path);
        return;
    }
    cancelRemoteListing();
    auto* job = new RemoteListingJob(mServices.remoteAccount(), path, this);
    mListing = job;
    connect(
        job, &RemoteListingJob::finished, this, [this, job, refresh](const RemoteListingJob::Result& result) {
            job->deleteLater();
            // A superseded job must not disturb its successor. If listing A was cancelled and B
            // now runs, mListing holds B, so a late finish of A leaves B's pointer and busy sheet
            // as they are.
            if (mListing == job) {
                mListing = nullptr;
                mServices.setRemoteBusySheet({});
            }
            if (result.outcome == RemoteListingJob::Outcome::Listed) {
                remoteListed(result.path, result.names, result.rows, refresh);
                // A classic account's quota is looked at after each listing the server answered.
                if (!mSession.mIsOrkaUser)
                    mServices.displayQuotaExceedOnLogin();
                return;
            }
            mRemoteTree.childrenNotListed(result.path);
            // After a key failure the key file is removed before the alert is shown, so the next
            // attempt does not find the same file there.
            if (result.outcome == RemoteListingJob::Outcome::KeyFailure)
                QFile::remove(mServices.writablePathForApplicationFile(kEncKeyPath));
            if (result.outcome == RemoteListingJob::Outcome::ProtocolMismatch)
                endForOlderToolVersion();
            else
                mServices.showAlertSheet(kRemoteErrorContext, RemoteBrowserAlerts::ofListing(result.outcome));
        });
    // The sheet goes up before the job starts. Were the job to finish inside start(), its handler
    // would then still find the sheet to take down.
    mServices.setRemoteBusySheet(kListingTitle, kCancelListingAction);
    job->start();
}

// The tool refuses to talk to this version: the application ends once the user has read why.
void RemoteBrowser::endForOlderToolVersion() {
    mServices.trace(RemoteBrowserAlerts::kOlderVersion);
    LoginOutcome alert;
    alert.alertTitle = mServices.applicationName();
    alert.alert = RemoteBrowserAlerts::kOlderVersion;
    alert.buttons = {QStringLiteral("OK")};
    alert.exitStatus = 0;
    // With a window the alert carries the exit status; without one nobody could dismiss it, so the
    // quit is requested directly.
    if (mWindows)
        mWindows->showLoginAlert(alert);
    else
        emit quitRequested(0);
}

// The top folder replaces the whole tree and tells whether this computer's folder is there; a
// folder below fills its row.
void RemoteBrowser::remoteListed(const QString& path, const QStringList& names,
                                 const QList<TreeNode::Ptr>& rows, bool refresh) {
    // Only "/" goes on to the code below. A folder such as "/Photos" changes its own children and
    // leaves the remembered top-level names alone, and no signal is sent.
    if (path != QLatin1String("/")) {
        mRemoteTree.setChildRowsOfPath(path, rows, refresh);
        return;
    }
    // The names are stored before rootListed is emitted, so a receiver that asks rootNames() gets
    // the new list.
    mRemoteFoldersList = names;
    // The kind of user is set first, so the model already knows it when the rows arrive.
    mRemoteTree.setIsNewUser(mSession.mIsNewUser);
    mRemoteTree.setIsOrkaUser(mSession.mIsOrkaUser);
    mRemoteTree.setRootRows(rows);
    emit rootListed(names);
}

// The listing's own request or tool child stops; the folder stays unlisted, to be listed again
// when it is next opened.
void RemoteBrowser::cancelRemoteListing() {
    if (RemoteListingJob* job = mListing.data()) {
        // The pointer is cleared before cancel(), so a finished signal sent from within it no
        // longer matches mListing. The sheet is taken down here instead, and only if a listing
        // ran, as it may otherwise belong to another job.
        mListing = nullptr;
        job->cancel();
        mServices.setRemoteBusySheet({});
    }
}

void RemoteBrowser::stopServerJobs() {
    // Deleting a null pointer does nothing, and the guarded pointers read null afterwards, so the
    // busy test stops counting these jobs. A running listing is not touched; cancelRemoteListing
    // stops that.
    delete mSnapshotSwitch.data();
    delete mFolderSize.data();
}

void RemoteBrowser::refreshRemoteServer() {
    if (mServices.isJobsInProgress())
        return;
    startRemoteListing(QStringLiteral("/"), false);
}

void RemoteBrowser::refreshSelectedRemoteFolder() {
    const QString selected = mServices.selectedRemotePath();
    // No selection and the top folder both mean a listing of the whole tree. A selected "/Photos"
    // is listed alone, with the refresh flag that is passed on to the tree model.
    if (selected.isEmpty() || selected == QLatin1String("/")) {
        refreshRemoteServer();
        return;
    }
    startRemoteListing(selected, true);
}

void RemoteBrowser::onSnapshotButtonClick(SnapshotSender sender) {
    // Only classic accounts get past this line, and only one switch runs at a time.
    if (mServices.isJobsInProgress() || mSnapshotSwitch || mSession.mIsOrkaUser)
        return;
    // A listing under way could bring rows from before the switch, so it is dropped first.
    cancelRemoteListing();
    auto* job = new SnapshotSwitchJob(mServices.remoteAccount(), UserDefaults::path(), this);
    mSnapshotSwitch = job;
    connect(job, &SnapshotSwitchJob::finished, this, [this, job](const SnapshotSwitchJob::Result& result) {
        job->deleteLater();
        // This must be cleared by hand, since deleteLater() keeps the job alive until the event
        // loop runs again. startRemoteListing refuses while the pointer is set, so the refresh at
        // the end of this handler would otherwise list nothing.
        mSnapshotSwitch = nullptr;
        mServices.setRemoteBusySheet({});
        mServices.showAlertSheet(
            QStringLiteral("Snapshot"),
            RemoteBrowserAlerts::ofSnapshotSwitch(result, mServices.isNorvaneApplication(),
                                                  TSLocalizedString(QStringLiteral("SupportEmailAddress"))));
        mServices.setupToolbar();
        // The tree is listed again only after a successful switch; any other outcome leaves its
        // rows as they were.
        if (result.outcome == SnapshotSwitchJob::Outcome::Switched)
            refreshRemoteServer();
    });
    job->start(sender == SnapshotSender::Toolbar ? SnapshotSwitchJob::Sender::Toolbar
                                                 : SnapshotSwitchJob::Sender::Preferences);
    // The setting is read after start(), so the sheet's wording follows the value that holds once
    // the job has begun.
    const bool enabling =
        UserDefaults(UserDefaults::path()).objectForKey(UserDefaults::kShowSnapshots).toBool();
    mServices.setRemoteBusySheet(enabling ? QStringLiteral("Loading File Snapshots...")
                                          : QStringLiteral("Hiding File Snapshots..."));
}

// The setting says the server shows them, or the tree shows a snapshot folder at the top.
bool RemoteBrowser::isSnapshotEnabled() const {
    if (UserDefaults(UserDefaults::path()).objectForKey(UserDefaults::kShowSnapshots).toBool())
        return true;
    // Only the top rows are looked at. Before the first listing there are none to match, and the
    // answer is then false.
    const QList<TreeNode::Ptr> rows = mRemoteTree.root()->children();
    return std::any_of(rows.cbegin(), rows.cend(), [](const TreeNode::Ptr& row) {
        return row->nodePath().startsWith(RemotePaths::kSnapshotPrefix);
    });
}

// No window: the outcome goes to the trace and the setting is off whatever the server says. The
// job outlives the session, which it has its own copy of.
void RemoteBrowser::disableSnapshot() {
    // A second call while the first switch-off still exists does nothing, so the server is not
    // asked twice.
    if (mSession.mIsOrkaUser || mSnapshotDisable || !isSnapshotEnabled())
        return;
    auto* job = new SnapshotSwitchJob(mServices.remoteAccount(), UserDefaults::path(), this);
    mSnapshotDisable = job;
    // The job cleans up after itself, with no handler of the browser involved. Its deletion also
    // empties mSnapshotDisable.
    connect(job, &SnapshotSwitchJob::finished, job, &QObject::deleteLater);
    job->startSilentDisable();
}

SnapshotSwitchJob* RemoteBrowser::silentSnapshotDisable() const {
    // Null means that no switch-off was started or that its job is already gone, so a caller has
    // to test the result.
    return mSnapshotDisable.data();
}

void RemoteBrowser::showRemoteFolderSize() {
    const QString selected = mServices.selectedRemotePath();
    // A second request is ignored while a size is being calculated.
    if (selected.isEmpty() || mServices.isJobsInProgress() || mFolderSize)
        return;
    RemoteFolderSizeJob::Folder folder;
    folder.path = selected;
    folder.brandA = mServices.isNorvaneApplication();
    auto* job = new RemoteFolderSizeJob(mServices.remoteAccount(), folder, this);
    // The local file list is handed over before start(), and only if the local database is in use.
    if (mServices.shouldUseLDB())
        job->readDatabase(mServices.localFileList());
    mFolderSize = job;
    connect(job, &RemoteFolderSizeJob::finished, this,
            [this, job](const RemoteFolderSizeJob::Result& result) {
                job->deleteLater();
                // Clearing the pointer now lets the next request through at once, before the
                // deferred deletion has taken place.
                mFolderSize = nullptr;
                mServices.setRemoteBusySheet({});
                // The same field carries the text in both cases: the error for the alert sheet, or
                // the size for the message.
                if (result.failed)
                    mServices.showAlertSheet(kRemoteErrorContext, result.alert);
                else
                    mServices.showFolderSizeMessage(result.alert);
            });
    mServices.setRemoteBusySheet(kFolderSizeTitle);
    job->start();
}

MenuModel RemoteBrowser::remoteContextMenu(const RemoteSelection& selection) const {
    // The menu is built in two steps: the selection and the menu state give the outline's menu,
    // which is then adapted to the kind of account, the application and the available actions.
    return RemoteMenuModel::build(mSession.mIsOrkaUser, mServices.isNorvaneApplication(),
                                  availableRemoteActions(),
                                  ViewMenus::remoteOutlineMenu(selection, mServices.menuState()));
}

// The result tells whether the action was recognised, not whether it did anything: a refresh
// refused because a job runs still returns true. "onTrash:" counts as recognised for Orka accounts
// only, so with a classic account it returns false.
bool RemoteBrowser::performRemoteBrowserAction(const QString& action) {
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
    else if (action == QLatin1String("searchSelectedRemoteFolder:"))
        orderFrontSearchPanelForWindow(QStringLiteral("*"), false, true);
    else if (action == QLatin1String("onTrash:") && mSession.mIsOrkaUser)
        orderFrontSearchPanelForWindow(QStringLiteral("*"), true, false);
    else
        return false;
    return true;
}
