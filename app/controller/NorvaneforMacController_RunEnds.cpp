#include "NorvaneforMacController.h"

#include "DaemonPreferences.h"
#include "InteractiveRunHost.h"
#include "RemoteBrowser.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"

#include <QTimer>

#include <algorithm>

namespace {

const QString kCompleted = QStringLiteral("Successfully completed backup");
const QString kQuotaReached = QStringLiteral(
    "You have exceeded the allocated quota limit. For further backups you have to upgrade your account.");

// The report of a run whose engines used up their retries; the session line ends with a full stop.
QString connectionFailed(bool restore) {
    return QString("Unable to continue  %1 operation. Reason: Connection Failed. Unable to connect to the "
                   "server. Try later")
        .arg(restore ? QStringLiteral("restore") : QStringLiteral("backup"));
}

// FindOperationStatus's grade of a run with more than five per cent of its files failed.
constexpr int kFailedStatus = 2;

// The outcome report by the run's outcome class, as FindOperationStatus grades it.
QString outcomeReport(int status) {
    switch (status) {
    case 0:
        return QStringLiteral("Interactive backup completed successfully.");
    case 1:
        return QStringLiteral("Interactive backup completed successfully*.");
    default:
        return QStringLiteral("Interactive backup failed.");
    }
}

} // namespace

// A run that failed has had its end taken already, with the reason; one that got here without
// it is reported failed all the same.
void NorvaneforMacController::endInteractiveRun(const TwoEngineRun::Result& result) {
    using Outcome = TwoEngineRun::Result::Outcome;
    if (!takeRunEnd(result.outcome == Outcome::Cancelled ? QStringLiteral("Closing window.8")
                                                         : QStringLiteral("Closing window.6")))
        return;
    if (result.outcome == Outcome::Completed)
        accountForFilesNotBackedUp(result);
    recordRunCounts(result);
    if (result.outcome == Outcome::Cancelled)
        endCancelledRun();
    else if (result.outcome == Outcome::Failed)
        sendNotificationReports(outcomeReport(kFailedStatus));
    else
        endCompletedRun(result);
    finishRunEnd();
    showStoredTreeAfterBackup();
}

// Every listed file that the engines neither sent nor found in sync failed, also when its engine
// ended without naming it: an engine that exited on its exit status alone, or on one error for
// its whole list, has not sent its list, and the run must not end as a success.
void NorvaneforMacController::accountForFilesNotBackedUp(const TwoEngineRun::Result& result) {
    const TwoEngineRun* run = mRunHost->run();
    if (!run)
        return;
    const int inSync = static_cast<int>(run->outputState().mTotalSyncFileList.size());
    const int notBackedUp = result.filesListed - result.filesSent - inSync;
    mRun.mFailureCount = std::max(mRun.mFailureCount, notBackedUp);
}

RunReport::Files NorvaneforMacController::runFiles(const TwoEngineRun::Result& result) const {
    const TwoEngineRun* run = mRunHost->run();
    return {.failed = mRun.mFailureCount,
            .sent = result.filesSent,
            .inSync = run ? static_cast<int>(run->outputState().mTotalSyncFileList.size()) : 0,
            .leftOut = mRun.unlistedFileCount()};
}

// A run stopped before its own end counts what its engines did so far: what they did not send
// failed.
void NorvaneforMacController::recordCountsSoFar() {
    const TwoEngineRun* run = mRunHost->run();
    if (!run)
        return;
    TwoEngineRun::Result result;
    result.filesListed = run->filesListed();
    result.filesSent = run->filesSent();
    result.bytesSent = run->bytesSent();
    accountForFilesNotBackedUp(result);
    recordRunCounts(result);
}

// The session log says why the run could not go on, and so does its report; what it sent is
// filed for the daemon's merge. A restore's end is a restore's: the reason names a restore and
// its files are filed as restored.
void NorvaneforMacController::endFailedRun(const QString& reason) {
    const bool restore = mFlags.restoreRunning;
    if (!takeRunEnd(QStringLiteral("Closing window.4")))
        return;
    logRunLine(reason);
    trace(reason);
    fileRunForDaemon(restore);
    sendNotificationReports(reason);
    finishRunEnd();
    showRunFailedSheet(restore, reason);
}

// Both engines used up their retries: the run ends as a connection failure, whatever it sent.
void NorvaneforMacController::endRunForConnectionFailure() {
    const bool restore = mFlags.restoreRunning;
    if (!takeRunEnd(QStringLiteral("Closing window.4")))
        return;
    const QString reason = connectionFailed(restore);
    logRunLine(reason + '.');
    trace(reason + '.');
    recordCountsSoFar();
    fileRunForDaemon(restore);
    sendNotificationReports(reason);
    finishRunEnd();
    showRunFailedSheet(restore, reason + '.');
}

// The quota ran out while the engines were sending: the quota's own line and sheet say so, after
// the count lines of what the run did send, which this end takes before the run's own end could.
void NorvaneforMacController::stopRunForQuota() {
    if (!takeRunEnd(QStringLiteral("Closing Window 022")))
        return;
    recordCountsSoFar();
    trace(QStringLiteral("Stopped Backup from Normal condition qouta exceed part."));
    writeQuotaExcededDetailsToLogSendnotification();
    fileRunForDaemon();
    sendNotificationReports(QStringLiteral("Quota Exceeded"));
    finishRunEnd();
    showStoredTreeAfterBackup();
}

// Every end of a run is taken once, whichever comes first: the engines' last end, a connection
// failure, the quota or the run's own end after them. Whichever it is, no job of the run is in
// progress after it, so that the next backup, restore or search can start.
bool NorvaneforMacController::takeRunEnd(const QString& traceLine) {
    if (mRun.ended)
        return false;
    mRun.ended = true;
    mRun.endedRestore = mFlags.restoreRunning;
    trace(traceLine);
    closeRunWindow();
    mFlags.backupRunning = false;
    mFlags.restoreRunning = false;
    return true;
}

// The files a cancelled run sent are recorded as well; only the ends that ask the daemon for its
// merge at once file the request. Each run's session log closes with its own logout line.
void NorvaneforMacController::finishRunEnd() {
    insertRecordForEngine(std::nullopt, 1, true);
    // A run a disconnect stopped has its files taken into the daemon's file list all the same.
    if (mFlags.isDisconnecting || mRun.updateLdbOnDisconnectFlag) {
        mRun.updateLdbOnDisconnectFlag = false;
        notifyDaemonWithOpCode(QStringLiteral("dscn"));
    }
    cleanExecutables();
    deleteProcessFileList();
    logRunLine(QString("%1 has logged out").arg(mSession.gNorvaneUserName));
    askUsedQuotaAfterBackup();
}

// What a backup sent is known for sure only to the account: the used space shown, stored and
// uploaded after it is the account's own figure, not the run's sum. The question goes out once
// the run's end is done, as the quota's own job.
void NorvaneforMacController::askUsedQuotaAfterBackup() {
    if (mRun.endedRestore || mFlags.isDisconnecting)
        return;
    QTimer::singleShot(0, this, [this] { recalculateQuota(false); });
}

// The account's tree lists what the backup stored; an account under maintenance is not asked.
void NorvaneforMacController::showStoredTreeAfterBackup() {
    if (!mRun.mAccountUnderMaintananceErrFlag)
        mBrowser->refreshRemoteServer();
}

// The run's journals are complete before the daemon is asked to merge them.
void NorvaneforMacController::fileRunForDaemon(bool restore) {
    insertRecordForEngine(std::nullopt, 1, true);
    notifyDaemonWithOpCode(restore ? QStringLiteral("rstr") : QStringLiteral("bckp"));
}

// The window's frame is kept for the next run, and the application's own tools read their stop.
// The daemon and the monitor no longer see an interactive backup; a restore's window in the
// monitor is told to close.
void NorvaneforMacController::closeRunWindow() {
    closeProgressWindow();
    stopRSyncOperation();
    if (mFlags.restoreRunning)
        postNotification(QStringLiteral("HideRestoreProgress"));
    else
        clearInteractiveBackupStatus();
    mRunWindow.resetAfterClose();
    mThrottleInfoTimer.stop();
    mRunElapsedTimer.stop();
    mFlags.rowDragged = false;
}

// The ends say what happened in sheets, never in modal alerts: they come from an engine's end,
// where no nested loop may run.
void NorvaneforMacController::showRunEndSheet(const SheetRequest& request) {
    if (!mWindows)
        return;
    mSheets.sheetBegan(request.context);
    mWindows->beginSheet(request);
}

// A run that could not go on says why in a sheet as well as in its session log, which the user
// may never open: the run's window has closed, and nothing else would tell him it failed.
void NorvaneforMacController::showRunFailedSheet(bool restore, const QString& reason) {
    const QString title = restore ? QStringLiteral("Restore could not be completed")
                                  : QStringLiteral("Backup could not be completed");
    showRunEndSheet(
        SheetRequest::notice(restore ? QStringLiteral("Restore Failed") : QStringLiteral("Backup Failed"),
                             TSLocalizedString(title), reason));
}

// Only the user's own cancel is answered with the cancel alert: a disconnect was asked for too,
// an account under maintenance has its own sheet, once the run's end is logged, and a run the
// tool's text stopped (a refused account, a full disk) gives that reason, which the session log
// told when it stopped.
void NorvaneforMacController::endCancelledRun() {
    QString sessionLine = QStringLiteral("Backup operation canceled by user");
    QString traceLine = sessionLine;
    QString reason = QStringLiteral("Operation canceled by user.");
    if (mRun.mAccountUnderMaintananceErrFlag || !mRun.stopReason.isEmpty()) {
        reason = mRun.mAccountUnderMaintananceErrFlag ? QStringLiteral("Account is under maintenance.")
                                                      : QString(mRun.stopReason).replace('\n', ' ');
        sessionLine = QStringLiteral("Backup operation stopped");
        traceLine = "Backup operation stopped. Reason: " + reason;
    } else if (mRun.mIsBackupCancel && !mFlags.isDisconnecting && !mRun.updateLdbOnDisconnectFlag) {
        showRunEndSheet(SheetRequest::notice(
            QStringLiteral("Backup canceled"), TSLocalizedString(QStringLiteral("Backup canceled!")),
            TSLocalizedString(
                QStringLiteral("Some files selected for backup may not have been backed up as "
                               "the operation was manually canceled, while it was underway."))));
    }
    logRunLine(sessionLine);
    TSLogger::logInteractiveTrace(traceLine);
    sendNotificationReports(QString("Interactive backup could not be completed. Reason: %1").arg(reason));
    if (mRun.mAccountUnderMaintananceErrFlag)
        showRunEndSheet(SheetRequest::notice(
            QStringLiteral("Remote Error"), applicationName(),
            TSLocalizedString(QStringLiteral("Your account is under maintenance. Try later."))));
}

// A run that reached the quota says so in the quota's own notice, not in a report; a run with
// failed files has no success line, and its report grades the share that failed. What the walk
// left out (links, pipes, names a list cannot carry) is named and counted in its own lines: a run
// whose listed files all went or were in sync completed, and its report says so with the
// asterisk of its outcome class.
void NorvaneforMacController::endCompletedRun(const TwoEngineRun::Result& result) {
    trace(QStringLiteral("Entered successful part."));
    if (mFlags.isDisconnecting)
        showRunEndSheet(SheetRequest::notice(
            QStringLiteral("Backup completed"), TSLocalizedString(QStringLiteral("Backup completed!")),
            TSLocalizedString(
                QStringLiteral("Files in backup set have been successfully transferred to your account"))));
    // A list cut to the free quota left files unsent: that run reached the quota too.
    if (isQuotaExceeded() || mRun.mOrkaQuotaExceeded || mRunHost->outputState().bNoBackup2GBLimit) {
        trace(kQuotaReached);
        if (mRun.mOrkaQuotaExceeded)
            writeHardLimitDetailsToLogSendnotification();
        else
            writeQuotaExcededDetailsToLogSendnotification();
        // The run's record says why it did not send everything, as the daemon's does.
        sendNotificationReports(kQuotaReached);
    } else {
        if (mRun.mFailureCount == 0) {
            logRunLine(kCompleted);
            trace(kCompleted);
        }
        // A run whose engines retried more than ten times is not reported: its retries told the
        // user already.
        if (mRunHost->engineEnds().decisions().retriesAllowReport())
            sendNotificationReports(outcomeReport(FindOperationStatus(runFiles(result))));
    }
    fileRunForDaemon();
}

// From the second retry the tunnel is taken as the failure's cause: this program's own tunnel
// stops (the daemon's goes on), and the session log tells the user why the run goes on without.
void NorvaneforMacController::leaveRunTunnel() {
    logRunLine(
        QStringLiteral("Primary connection has failed. Switching to alternate connection. Reason : "
                       "Connection may fail if the firewall settings do not allow necessary privileges "
                       "for the application to run."));
    cleanExecutables();
}

// The fall-back holds for the later runs of both programs, as the user's SSL setting; the daemon
// changes the same file, so it is changed under its lock. The session log says how to undo it.
void NorvaneforMacController::turnRunTunnelOff() {
    const bool wasOn = mRun.mIsSSL;
    mRun.mIsSSL = false;
    setSSLFlag(false);
    const QString path = writablePathForApplicationFile(kDeamonPreferencePath);
    if (path.isEmpty() || !DaemonPreferences(path).setUseSSL(false))
        trace(QStringLiteral("The tunnel setting could not be stored in the daemon preference file"));
    // Each later retry turns it off again; the user is told once.
    if (wasOn)
        logRunLine(
            QStringLiteral("The secure (SSL) connection has been switched off for this and the next backups. "
                           "It can be switched on again in the preferences."));
}
