/*
 * Opens the browser's version and share sheets. Each sheet is created on first use with the
 * browser as its parent and is then kept, so its signals are connected only once. Alerts go to the
 * services, showing a sheet goes to the windows object if there is one, and a version ready to
 * restore leaves as the browser's own signal.
 */
#include "RemoteBrowser.h"

#include "AccountSession.h"
#include "RemoteAccount.h"
#include "RemoteBrowserServices.h"
#include "ShareSheet.h"
#include "ShellFlags.h"
#include "ShellWindows.h"
#include "TSUtility.h"
#include "VersionSheet.h"

namespace {

const QString kRemoteErrorContext = QStringLiteral("Remote Error");

} // namespace

// This entry takes the selected path and gives way to any job in progress, which is stricter than
// the check for runs in showVersionHistoryOf.
void RemoteBrowser::showVersionHistory() {
    if (!mServices.isJobsInProgress())
        showVersionHistoryOf(mServices.selectedRemotePath());
}

// The search panel keeps the application busy while it is open, yet its rows have versions to show:
// only a run keeps the sheet shut.
void RemoteBrowser::showVersionHistoryOf(const QString& path) {
    if (path.isEmpty() || mFlags.backupRunning || mFlags.restoreRunning)
        return;
    if (!mVersionSheet) {
        mVersionSheet = new VersionSheet(this);
        connect(mVersionSheet, &VersionSheet::alertRequested, this,
                [this](const QString& text) { mServices.showAlertSheet(kRemoteErrorContext, text); });
        connect(mVersionSheet, &VersionSheet::sheetRequested, this, [this] {
            if (mWindows)
                mWindows->showVersionSheet(*mVersionSheet);
        });
        connect(mVersionSheet, &VersionSheet::restoreReady, this,
                [this](const QString& list, const QString& destination, double, const QString& name) {
                    emit versionRestoreRequested(list, destination, name);
                });
    }
    // A request made while the sheet is still listing is dropped, not queued.
    if (mVersionSheet->isListing())
        return;
    mVersionSheet->open(mServices.remoteAccount(), path,
                        mServices.pathForApplicationFile(kInteractiveBackupFolderPath));
}

void RemoteBrowser::shareFiles(const QStringList& remotePaths) {
    if (!mShareSheet) {
        mShareSheet = new ShareSheet(this);
        connect(mShareSheet, &ShareSheet::alertRequested, this,
                [this](const QString& text) { mServices.showAlertSheet(QStringLiteral("Share"), text); });
    }
    QList<ShareRequest::Item> items;
    for (const QString& path : remotePaths)
        items.append({path, TSUtility::isRemoteDirectory(path)});
    // Login, server and brand are read again at each opening, because the kept sheet may outlast a
    // change of account.
    mShareSheet->open({mServices.currentTessaryUserName(), mServices.currentTessaryUserPassword(),
                       mSession.gMainServerName, mSession.mIsOrkaUser, mServices.isNorvaneApplication()},
                      items);
    if (mWindows)
        mWindows->showShareSheet(*mShareSheet);
}
