/*
 * Gathers the session's server details into one RemoteAccount and passes remote listing and search
 * requests on to the browser. The busy sheet is plain state in mWindow, shown by redrawing the
 * main window, and the end of a session stops the pending server work before clearing that sheet.
 */
#include "NorvaneforMacController.h"

#include "LoginController.h"
#include "ProxyController.h"
#include "RemoteAccount.h"
#include "RemoteBrowser.h"
#include "SnapshotChildrenJob.h"
#include "SyncController.h"
#include "TSLocalizedString.h"
#include "TSUtility.h"

RemoteAccount NorvaneforMacController::remoteAccount() const {
    // The account is a fresh copy of the session as it stands now, so one kept across a new login
    // or a proxy change would hold old values.
    RemoteAccount account;
    account.isOrka = mSession.mIsOrkaUser;
    account.accountUser = currentNorvaneUserName();
    account.storageUser = currentTessaryUserName();
    account.storagePassword = currentTessaryUserPassword();
    account.quotaServer = mSession.gQuotaServerName;
    account.webDavServer = mSession.gWebDAVServerName;
    account.olderScripts = mSession.gMainServerName.startsWith(QLatin1String("www."));
    account.tool.toolPath = TSLocalizedString(QStringLiteral("ExecuterPathOrka"));
    // The tool logs in with the storage user and password set above, not with the account user, so
    // those two have to be filled in first.
    account.tool.user = account.storageUser;
    account.tool.password = account.storagePassword;
    account.tool.server = mSession.gServerName;
    account.tool.port = mLogin->portNumber();
    account.tool.proxyArgument =
        ProxyController::initWithProxyDetailsFilePath(pathForApplicationFile(kProxySetting)).proxyArgument();
    // The flag is the reverse of the session's: a default key set gives false here, and a key of
    // the user's own gives true.
    account.tool.privateKey = !mSession.isDefaultKeySet;
    account.showHiddenFiles = TSUtility::showHiddenFiles();
    return account;
}

void NorvaneforMacController::setRemoteBusySheet(const QString& title, const QString& cancelAction,
                                                 const QString& detail) {
    mWindow.remoteBusySheet = title;
    // An empty title means no sheet, and the cancel action and detail are emptied with it so that
    // neither is left over for the next one.
    mWindow.remoteBusyCancelAction = title.isEmpty() ? QString() : cancelAction;
    mWindow.remoteBusyDetail = title.isEmpty() ? QString() : detail;
    renderMainWindow();
}

void NorvaneforMacController::fetchFilesFromServer(const QString& remotePath) {
    mBrowser->startRemoteListing(remotePath, false);
}

void NorvaneforMacController::startRemoteListing(const QString& path, bool refresh) {
    mBrowser->startRemoteListing(path, refresh);
}

// The session ends: nothing it asked of the server is waited for any longer.
void NorvaneforMacController::stopRemoteListing() {
    mBrowser->cancelRemoteListing();
    mSync->cancelSyncOperation();
    mBrowser->stopServerJobs();
    // A restore that waits for its snapshot roots' listing does not start for a session that ends.
    delete mSnapshotChildren.data();
    // The empty title takes the sheet down and redraws the window, once the listing, the sync and
    // the other server jobs have been told to stop.
    setRemoteBusySheet({});
}

void NorvaneforMacController::showSearchPanel() {
    mBrowser->showSearchPanel();
}

void NorvaneforMacController::closeSearchPanel() {
    mBrowser->closeSearchPanel();
}

void NorvaneforMacController::removeTickedSearchRows() {
    mBrowser->removeTickedSearchRows();
}

void NorvaneforMacController::updateSearchMenu() {
    mBrowser->updateSearchMenu();
}
