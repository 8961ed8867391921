#include "NorvaneforMacController.h"

#include "Clock.h"
#include "DaemonPreferences.h"
#include "InteractiveRunHost.h"
#include "LoginController.h"
#include "PrivateFolder.h"
#include "RemoteBrowser.h"
#include "RemoteTreeModel.h"
#include "RestoreSetModel.h"
#include "SnapshotChildrenJob.h"
#include "SnapshotRestoreList.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "TSUtility.h"

#include <QDateTime>
#include <QFile>

namespace {

constexpr int kRestoreOperation = 2;
const QString kRestoreInProgress = QStringLiteral("Restore is in progress...");
const QString kRestoreCompleted = QStringLiteral("Restore completed");
const QString kRestoreNotCompleted = QStringLiteral("Restore could not be completed");

const QString kRestoreUnderMaintenance = QStringLiteral(
    "Unable to continue restore operation. Reason: Your account is under maintenance. Try later");

// The record's message by FindOperationStatus's grade of the failed share.
QString restoreReport(int status) {
    switch (status) {
    case 0:
        return QStringLiteral("Interactive restore completed successfully.");
    case 1:
        return QStringLiteral("Interactive restore completed successfully*.");
    default:
        return QStringLiteral("Interactive restore failed.");
    }
}

} // namespace

// The set is kept until the folder is chosen; the window asks for it when this says so.
bool NorvaneforMacController::OnRestoreButton(const QStringList& restoreSet, bool fromSearchPanel) {
    if (isJobsInProgress())
        return false;
    mRestoreRequest = {restoreSet, fromSearchPanel};
    killPreviousTessaryIntRsyncExcutables();
    cleanupLogFiles();
    startRSyncOperation();
    return saveRestoreSet();
}

// The set is rebuilt from the boxes as they are now, whatever the clicks kept.
void NorvaneforMacController::onRestore() {
    const QStringList restoreSet =
        mRemoteTree ? RestoreSetModel(mRemoteTree.get()).fetchItemsSelectedForRestore() : QStringList();
    if (OnRestoreButton(restoreSet, false) && mWindows)
        mWindows->chooseRestoreFolder();
}

// No restore set outlives a restore start; an empty one starts nothing.
bool NorvaneforMacController::saveRestoreSet() {
    QFile::remove(
        QString("%1%2_nvRestoreSet.plist").arg(TSUtility::userPreferencePath(), currentNorvaneUserName()));
    if (!mRestoreRequest.mRestoreSelectedFiles.isEmpty())
        return true;
    showRunEndSheet(
        SheetRequest::notice(QStringLiteral("Empty Restore Set"), applicationName(),
                             TSLocalizedString(QStringLiteral("Select the file(s)/folder(s) for restore."))));
    return false;
}

// The folder the user chose, or none for Cancel, which starts nothing and gives back the search
// panel the rows were picked in. A folder the run could not write into starts nothing: the
// session says why.
void NorvaneforMacController::openPanelForRestoreDidEnd(const QString& folder) {
    if (folder.isEmpty()) {
        if (mRestoreRequest.mIsRestoreFromSearchPanel)
            mBrowser->orderFrontSearchPanelForWindow(QString(), false, false);
        return;
    }
    if (!TSUtility::isDirectory(folder) || !TSUtility::isWritableFileAtPath(folder)) {
        mRun = {};
        nameSessionFile(kRestoreOperation);
        logRunLine(QString("Successfully logged on to '%1' account").arg(currentNorvaneUserName()));
        logRunLine(QStringLiteral("The destination folder selected does not have write permission"));
        sendNotificationReports(QStringLiteral("Interactive restore could not be completed. Reason: The "
                                               "destination folder selected does not have write permission"));
        showPermissionDenied();
        return;
    }
    ExecuteRestore(mRestoreRequest.mRestoreSelectedFiles, folder);
}

// The server restores a snapshot from its children only: a snapshot root of the set is listed
// first, by a job, and the restore starts with its children in its place.
void NorvaneforMacController::ExecuteRestore(const QStringList& remotePaths, const QString& destination) {
    if (isJobsInProgress() || remotePaths.isEmpty())
        return;
    const QStringList roots = RestoreSetModel::snapshotRootsOf(remotePaths);
    if (roots.isEmpty()) {
        startRestoreRun(remotePaths, destination);
        return;
    }
    auto* job = new SnapshotChildrenJob(remoteAccount(), roots, this);
    mSnapshotChildren = job;
    connect(job, &SnapshotChildrenJob::finished, this,
            [this, job, remotePaths, destination](const SnapshotChildrenJob::Result& result) {
                job->deleteLater();
                mSnapshotChildren = nullptr;
                for (const QString& root : result.notListed)
                    trace("The snapshot folder could not be listed: " + root);
                if (!result.cancelled)
                    startRestoreRun(RestoreSetModel::withSnapshotRootsReplaced(remotePaths, *mRemoteTree,
                                                                               result.listedNames),
                                    destination);
            });
    job->start();
}

// Files of a snapshot are restored from the snapshot's own module, under their rebuilt "N/..."
// paths; the enumeration keys those folders' files by their paths inside the snapshot. The
// session log names them as the user chose them.
void NorvaneforMacController::startRestoreRun(const QStringList& remotePaths, const QString& destination) {
    if (isJobsInProgress())
        return;
    deleteProcessFileList();
    beginRestoreRun(destination, QStringLiteral("Start of ExecuteRestore  "));
    mRun.paths = remotePaths;
    afterRestoreTunnelStart([this, remotePaths, destination] {
        SnapshotRestoreList snapshots(currentNorvaneUserName(), currentTessaryUserName());
        const QStringList restoreSet = snapshots.reConstructFilesForSnapshot(remotePaths);
        RestoreJob::Setup setup = restoreSetup(destination);
        setup.enumeration.snapshotFolders = snapshots.snapshotNumbers();
        mRunHost->startRestore(setup, restoreSet, snapshots.chosenPaths(restoreSet),
                               {destination, mRestoreRequest.mIsRestoreFromSearchPanel, nullptr});
        trace(QStringLiteral("Exit of ExecuteRestore  "));
    });
}

// One stored version into the chosen folder: a restore run of its own on engine one, whose one
// list the version sheet wrote into the run's folder, which is therefore kept.
void NorvaneforMacController::executeVersionRestore(const QString& listPath, const QString& destination,
                                                    const QString& versionName) {
    if (isJobsInProgress())
        return;
    beginRestoreRun(destination, QStringLiteral("Start of version Restore "));
    logRunLine(QString("File selected for Restore: %1").arg(versionName));
    afterRestoreTunnelStart([this, listPath, versionName, destination] {
        mRunHost->startVersionRestore(listPath, versionName,
                                      {destination, mRestoreRequest.mIsRestoreFromSearchPanel, nullptr});
    });
}

// Through the tunnel a restore's tools start once the tunnel has started: the window's thread
// never waits for it. A restore the user left meanwhile goes no further.
void NorvaneforMacController::afterRestoreTunnelStart(const std::function<void()>& step) {
    if (!mRun.mIsSSL)
        return step();
    const QDateTime started = mRun.scheduleStartTime;
    mLogin->whenStunnelStarted(this, [this, started, step] {
        if (mRun.scheduleStartTime == started)
            step();
    });
}

// What every restore run does before its engines: a new session file, the progress window and,
// for a classic account that asks for it, the tunnel.
void NorvaneforMacController::beginRestoreRun(const QString& destination, const QString& traceLine) {
    mRestoreFilePath = destination;
    mRun = {};
    mRun.scheduleStartTime = Clock::now();
    mRun.firstTimeCancel = true;
    nameSessionFile(kRestoreOperation);
    trace(traceLine);
    startRSyncOperation();
    postNotification(QStringLiteral("ShowRestoreProgress"));
    loadRestoreDefaults();
    const std::optional<DaemonPreferences::Settings> preferences =
        DaemonPreferences(pathForApplicationFile(kDeamonPreferencePath)).read();
    mRun.mIsSSL = preferences && preferences->useSSL() && !mSession.mIsOrkaUser;
    if (mRun.mIsSSL)
        mLogin->launchStunnel();
}

RestoreJob::Setup NorvaneforMacController::restoreSetup(const QString& destination) {
    RestoreJob::Setup setup;
    RemoteEnumerationJob::Setup& enumeration = setup.enumeration;
    enumeration.account = remoteAccount();
    enumeration.classicToolPath = mSession.mTessaryExecutorPath;
    enumeration.classicUserAtServer =
        QString("%1@%2::tessary")
            .arg(currentTessaryUserName(), mRun.mIsSSL ? "localhost" : mSession.gServerName);
    enumeration.classicPassword = currentTessaryUserPassword();
    // Through the tunnel only to the port our own tunnel holds: none, and the listing runs no tool.
    const QString port = mRun.mIsSSL ? mLogin->stunnelPort() : TSLocalizedString("NonSSLPort");
    enumeration.classicPort = port.isEmpty() ? QString() : "--port=" + port;
    enumeration.chosenFolder = destination;
    enumeration.sessionFile = mRun.mSessionFilePath;
    setup.isFolder = &TSUtility::isRemoteDirectory;
    setup.log = [this](const QString& line) { logRunLine(line); };
    return setup;
}

void NorvaneforMacController::loadRestoreDefaults() {
    mRunWindow.progressBoxShown = false;
    mRunWindow.level = 0;
    mRunWindow.transferStatus = QStringLiteral(" Calculating ...");
    mRunWindow.estimatedTime.clear();
    mRunWindow.throttleEnabled = false;
    mRunWindow.throttleControlsEnabled = false;
    mRunWindow.throttleRate = 100;
    mRunWindow.bandwidthControlsShown = false;
    mRunWindow.pauseShown = false;
    mRunWindow.progressText = QStringLiteral("0%");
    mRunWindow.page = ProgressWindowState::Page::Enumeration;
    mRunWindow.enumerating = true;
    if (!mWindows)
        return;
    setProgressWindowPosition(QStringLiteral("Restore"));
    mWindows->setGlobalTitle(kRestoreInProgress);
    mWindows->renderProgressWindow(mRunWindow);
}

// Whatever was not restored makes the run one that could not be completed: a refused name, a
// folder that could not be enumerated, a list no engine could take, a file the engines failed, a
// run the tool's text stopped.
// The run's record counts them all, so the account never lists as restored what was not.
void NorvaneforMacController::endRestoreRun(const TwoEngineRun::Result& result) {
    const bool cancelled = result.outcome == TwoEngineRun::Result::Outcome::Cancelled;
    if (!takeRunEnd(cancelled ? QStringLiteral("Closing window.8") : QStringLiteral("Closing window.6")))
        return;
    const RestoreJob* job = mRunHost->restoreJob();
    mRun.mFailureCount += result.namesNotRestored;
    if (job)
        mRun.mFailureCount += job->outcome().failedNames + job->outcome().failedFolders;
    recordRunCounts(result);
    const bool maintenance = mRun.mAccountUnderMaintananceErrFlag || (job && job->outcome().maintenance);
    if (maintenance) {
        trace(kRestoreUnderMaintenance);
        logRunLine(kRestoreUnderMaintenance);
        sendNotificationReports(kRestoreUnderMaintenance);
        showRunEndSheet(SheetRequest::notice(
            QStringLiteral("Remote Error"), applicationName(),
            TSLocalizedString(QStringLiteral("Your account is under maintenance. Try later."))));
    } else if (!mRun.stopReason.isEmpty()) {
        const QString reason = QString(mRun.stopReason).replace('\n', ' ');
        trace("Unable to continue  restore operation. Reason: " + reason);
        logRunLine(kRestoreNotCompleted);
        sendNotificationReports("Interactive restore could not be completed. Reason: " + reason);
        showRunFailedSheet(true, "Unable to continue restore operation. Reason: " + reason + '.');
    } else if (cancelled) {
        logRunLine(QStringLiteral("Restore operation canceled by user"));
        sendNotificationReports(QStringLiteral(
            "Interactive restore could not be completed. Reason: Operation canceled by user."));
        // A disconnect or quit asked for the cancel: the session it would tell is over.
        if (!mFlags.isDisconnecting && !mRun.updateLdbOnDisconnectFlag)
            showRunEndSheet(SheetRequest::notice(
                QStringLiteral("Restore canceled"), TSLocalizedString(QStringLiteral("Restore canceled!")),
                TSLocalizedString(
                    QStringLiteral("Some files selected for restore may not have been restored as "
                                   "the operation was manually canceled, while it was underway."))));
    } else {
        logRunLine(mRun.mFailureCount > 0 ? kRestoreNotCompleted : kRestoreCompleted);
        if (mRunHost->engineEnds().decisions().retriesAllowReport())
            sendNotificationReports(
                restoreReport(FindOperationStatus({.failed = mRun.mFailureCount, .sent = result.filesSent})));
        if (mRun.mFailureCount == 0 && !mRestoreRequest.mIsRestoreFromSearchPanel)
            showRunEndSheet(restoredSheet());
        else if (mRun.mFailureCount > 0)
            showRunFailedSheet(true,
                               QString("%1 file(s) could not be restored. For details check the 'Error:' "
                                       "message in the session log.")
                                   .arg(mRun.mFailureCount));
    }
    finishRunEnd();
    // The search panel the files were picked in comes back once no job is in progress.
    if (mRestoreRequest.mIsRestoreFromSearchPanel)
        mBrowser->orderFrontSearchPanelForWindow(QString(), false, false);
}

// Its default button shows the folder the files went to in the desktop's file manager, and says so
// in the desktop's words.
SheetRequest NorvaneforMacController::restoredSheet() const {
    SheetRequest request =
        SheetRequest::notice(QStringLiteral("Restore"), applicationName(),
                             TSLocalizedString(QStringLiteral(
                                 "Your file(s)/folder(s) has been successfully restored to your computer.")));
    request.defaultButton = TSLocalizedString(QStringLiteral("Show in File Manager"));
    request.alternateButton = TSLocalizedString(QStringLiteral("OK"));
    return request;
}
