/*
 * Takes a restore from the chosen set to its final message. OnRestoreButton keeps the request,
 * openPanelForRestoreDidEnd checks the folder picked for it, and ExecuteRestore resets the run
 * state and hands the job to the run host. endRestoreRun later reads that same run state, together
 * with the job's outcome, to choose what is logged and shown. The request is read again when the
 * restore starts, so it has to stay unchanged between the button and the folder.
 */
#include "NorvaneforMacController.h"

#include "DaemonPreferences.h"
#include "InteractiveRunHost.h"
#include "LoginController.h"
#include "PrivateFolder.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "TSUtility.h"

#include <QDateTime>
#include <QFile>

namespace {

constexpr int kRestoreOperation = 2;
const QString kRestoreInProgress = QStringLiteral("Restore is in progress...");
const QString kRestoreCompleted = QStringLiteral("Restore completed");
// Holds "could not be completed", one of the InteractiveRunReport::failureWords, and no "backup",
// so kindOf reads it as a restore. A rewording has to keep both.
const QString kRestoreNotCompleted = QStringLiteral("Restore could not be completed");

// Only the text is localized here; a title that needs it must come in localized, as the cancel
// sheet's does.
SheetRequest restoreSheet(const QString& context, const QString& title, const QString& text) {
    SheetRequest request;
    request.context = context;
    request.title = title;
    request.text = TSLocalizedString(text);
    request.defaultButton = QStringLiteral("OK");
    return request;
}

} // namespace

// The set is kept until the folder is chosen; the window asks for it when this says so.
bool NorvaneforMacController::OnRestoreButton(const QStringList& restoreSet, bool fromSearchPanel) {
    // Refused before the request is replaced, so a set kept earlier stays as it was.
    if (isJobsInProgress())
        return false;
    mRestoreRequest = {restoreSet, fromSearchPanel};
    killPreviousTessaryIntRsyncExcutables();
    cleanupLogFiles();
    startRSyncOperation();
    return saveRestoreSet();
}

// No restore set outlives a restore start; an empty one starts nothing.
bool NorvaneforMacController::saveRestoreSet() {
    // Removed before the emptiness test, so an empty selection clears the old file as well. For a
    // user named "anna" the file name ends in "anna_nvRestoreSet.plist".
    QFile::remove(
        QString("%1%2_nvRestoreSet.plist").arg(TSUtility::userPreferencePath(), currentNorvaneUserName()));
    if (!mRestoreRequest.mRestoreSelectedFiles.isEmpty())
        return true;
    showRunEndSheet(restoreSheet(QStringLiteral("Empty Restore Set"), applicationName(),
                                 QStringLiteral("Select the file(s)/folder(s) for restore.")));
    return false;
}

// The folder the user chose, or none for Cancel. A folder the run could not write into starts
// nothing: the session says why.
void NorvaneforMacController::openPanelForRestoreDidEnd(const QString& folder) {
    if (folder.isEmpty())
        return;
    if (!TSUtility::isDirectory(folder) || !TSUtility::isWritableFileAtPath(folder)) {
        // The reset drops the earlier run's state, its session file path included, so the session
        // is named after it and the lines below are logged last.
        mRun = {};
        nameSessionFile(kRestoreOperation);
        logRunLine(QString("Successfully logged on to '%1' account").arg(currentNorvaneUserName()));
        logRunLine(QStringLiteral("The destination folder selected does not have write permission"));
        showPermissionDenied();
        return;
    }
    ExecuteRestore(mRestoreRequest.mRestoreSelectedFiles, folder);
}

void NorvaneforMacController::ExecuteRestore(const QStringList& remotePaths, const QString& destination) {
    // Asked again because a job may have begun while the user was choosing the folder.
    if (isJobsInProgress() || remotePaths.isEmpty())
        return;
    mRestoreFilePath = destination;
    // Everything set on mRun for this restore has to come after this line, or the reset would wipe
    // it.
    mRun = {};
    mRun.scheduleStartTime = QDateTime::currentDateTime();
    mRun.firstTimeCancel = true;
    deleteProcessFileList();
    nameSessionFile(kRestoreOperation);
    trace(QStringLiteral("Start of ExecuteRestore  "));
    startRSyncOperation();
    postNotification(QStringLiteral("ShowRestoreProgress"));
    loadRestoreDefaults();
    const std::optional<DaemonPreferences::Settings> preferences =
        DaemonPreferences(pathForApplicationFile(kDeamonPreferencePath)).read();
    // Preferences that cannot be read mean no tunnel, and an Orka account goes without one
    // whatever they say.
    mRun.mIsSSL = preferences && preferences->useSSL() && !mSession.mIsOrkaUser;
    if (mRun.mIsSSL)
        mLogin->launchStunnel();
    // The setup is built only now because it reads the session file path and the tunnel choice,
    // both settled above.
    mRunHost->startRestore(restoreSetup(destination), remotePaths,
                           {destination, mRestoreRequest.mIsRestoreFromSearchPanel});
    trace(QStringLiteral("Exit of ExecuteRestore  "));
}

RestoreJob::Setup NorvaneforMacController::restoreSetup(const QString& destination) {
    RestoreJob::Setup setup;
    RemoteEnumerationJob::Setup& enumeration = setup.enumeration;
    enumeration.account = remoteAccount();
    enumeration.classicToolPath = mSession.mTessaryExecutorPath;
    // User "anna" on server "host1" gives "anna@host1::tessary", or "anna@localhost::tessary"
    // through the tunnel. This and the port below must follow the same mIsSSL value, since the
    // tunnel's local end has its own port.
    enumeration.classicUserAtServer =
        QString("%1@%2::tessary")
            .arg(currentTessaryUserName(), mRun.mIsSSL ? "localhost" : mSession.gServerName);
    enumeration.classicPassword = currentTessaryUserPassword();
    enumeration.classicPort = "--port=" + TSLocalizedString(mRun.mIsSSL ? "SSLPort" : "NonSSLPort");
    enumeration.chosenFolder = destination;
    enumeration.sessionFile = mRun.mSessionFilePath;
    setup.isFolder = &TSUtility::isRemoteDirectory;
    // The callback captures the controller itself, so the setup and its copies must not be used
    // after the controller is gone.
    setup.log = [this](const QString& line) { logRunLine(line); };
    return setup;
}

// Puts every field the last run may have changed back to its starting value before the window is
// drawn. The state is set even when there are no windows; only the drawing is skipped then.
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
// folder that could not be enumerated, a file the engines failed, a run the tool's text stopped.
void NorvaneforMacController::endRestoreRun(const TwoEngineRun::Result& result) {
    const bool cancelled = result.outcome == TwoEngineRun::Result::Outcome::Cancelled;
    // False means this run's end was already taken, and nothing below may run a second time.
    if (!takeRunEnd(cancelled ? QStringLiteral("Closing window.8") : QStringLiteral("Closing window.6")))
        return;
    // Null for a version restore, which has no listing; its outcome then rests on the run state
    // alone.
    const RestoreJob* job = mRunHost->restoreJob();
    // Either the engines or the listing may have met the maintenance notice. It is tested first,
    // so it wins over a stop reason or a cancel reported for the same run.
    const bool maintenance = mRun.mAccountUnderMaintananceErrFlag || (job && job->outcome().maintenance);
    if (maintenance) {
        trace(QStringLiteral("Unable to continue  restore operation"));
        // Tested before the cancel: a run stopped by the tool's text can also end as Cancelled,
        // and must not be told as the user's doing.
        showRunEndSheet(restoreSheet(QStringLiteral("Remote Error"), applicationName(),
                                     QStringLiteral("Your account is under maintenance. Try later.")));
    } else if (!mRun.stopReason.isEmpty()) {
        // The copy is flattened to keep the trace on one line; the stored reason keeps its line
        // breaks.
        trace("Unable to continue  restore operation. Reason: " +
              QString(mRun.stopReason).replace('\n', ' '));
        logRunLine(kRestoreNotCompleted);
    } else if (cancelled) {
        logRunLine(QStringLiteral("Restore operation canceled by user"));
        showRunEndSheet(restoreSheet(
            QStringLiteral("Restore canceled"), TSLocalizedString(QStringLiteral("Restore canceled!")),
            QStringLiteral("Some files selected for restore may not have been restored as "
                           "the operation was manually canceled, while it was underway.")));
    } else if (mRun.mFailureCount > 0 || (job && job->outcome().failed())) {
        logRunLine(kRestoreNotCompleted);
    } else {
        logRunLine(kRestoreCompleted);
    }
    // Cleared before the shared end, which writes the counts and expects the job flags to be down
    // by then.
    mFlags.restoreRunning = false;
    finishRunEnd();
}
