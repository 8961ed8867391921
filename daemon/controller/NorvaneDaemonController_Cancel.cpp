/*
 * Ends a backup early, either on a cancel or at the schedule's cut-off time, in two stages. The
 * stop methods raise mIsBackupCancel or mIsCutoffBackup, mark the file listing as done and stop
 * the engines. The outcome methods then close the run: they write its last log lines, send the
 * report, flush its records and lower the flag again. The flags link the two stages, and while
 * either is up OperationSUcessFailure() sends no ordinary verdict.
 */
#include "NorvaneDaemonController.h"

#include "Clock.h"
#include "DaemonTrace.h"
#include "FailureNoticeService.h"
#include "NorvaneProcessLib.h"
#include "TSBackupProgressLogger.h"

namespace {

// What the seven-day failure notice says of a run stopped at the user's cut-off time.
const QString kCutoffFailureReason =
    QStringLiteral("Reason : The backup was stopped at the cut-off time set by you.");

} // namespace

// Only stops: the engines' ends take the cancel outcome once both have stopped.
void NorvaneDaemonController::cancelBackupProcess() {
    stopElapsedTimer();
    trace("Start of cancelBackups  ");
    TSBackupProgressLogger::progressLogger().logDaemonSession("Backup canceled", true);
    if (!isAnyEngineRunning()) {
        stopRSyncOperation();
        trace("Close Progress window.2");
        closeBackupProgressWindow();
        mIsBackupCancel = mAccountUnderMaintananceErrFlag = false;
        mRun.mFilesEnumerationDone = true;
        clearRetryState();
        mIsBackupRunning = mISCDPBackupRunning = false;
    }
    endRetriesForStop("Close Progress window.3");
    // Raised before the engines are stopped, so that an engine ending at once already counts as
    // cancelled and not as finished or failed.
    mIsBackupCancel = true;
    mRun.mFilesEnumerationDone = true;
    stopRunningEngines();
    mRunHost->publishWalkState();
    trace("End of CancelBackupProcess  ");
}

// Cut-off applies to scheduled runs only: for a continuous run, which starts with
// mISScheduleBackup false, the request is dropped and its flag lowered.
void NorvaneDaemonController::stopBackupDueToCutoff() {
    if (!mISScheduleBackup) {
        mIsCutoffBackup = false;
        return;
    }
    trace("Start of stopBackupDueToCutoff  ");
    // A cut-off set after the run started was never read by it; the monitor asks for the stop
    // when the cut-off time is reached, so that time is now.
    if (!cutOffTime.isValid())
        cutOffTime = Clock::now();
    TSBackupProgressLogger::progressLogger().logDaemonSession("Backup stopped due to cut off", true);
    // With no engine running the window is closed and the run flag lowered here; the steps after
    // this block follow in both cases.
    if (!isAnyEngineRunning()) {
        trace("Close Progress window in cutoff when engines stopped");
        closeBackupProgressWindow();
        mIsCutoffBackup = mIsBackupCancel = mAccountUnderMaintananceErrFlag = false;
        clearRetryState();
        mIsBackupRunning = false;
    }
    endRetriesForStop("Close Progress window while retrying during cutoff time");
    mIsCutoffBackup = true;
    mRun.mFilesEnumerationDone = true;
    stopRunningEngines();
    stopRSyncOperation();
    mRunHost->publishWalkState();
    // The schedule item is optional, so it is tested before use. The failure is written before the
    // notification check for the same item.
    if (gCurrentSchedule) {
        failureNotices().writeBackupFailureCountToFile(*gCurrentSchedule, kCutoffFailureReason);
        failureNotices().checkBackupFailurNotification(*gCurrentSchedule);
    }
    trace("End of stopBackupDueToCutoff  ");
}

// A stop during a retry's wait: no retry starts after it, and its progress window closes.
void NorvaneDaemonController::endRetriesForStop(const QString& traceLine) {
    // One engine's count is enough: with counts 0 and 3 both return to 0 and the window closes,
    // while 0 and 0 changes nothing.
    if (mRun.mRetryCountEngine1 == 0 && mRun.mRetryCountEngine2 == 0)
        return;
    mRun.mRetryCountEngine1 = mRun.mRetryCountEngine2 = 0;
    trace(traceLine);
    closeBackupProgressWindow();
}

void NorvaneDaemonController::takeCancelOutcome(NorvaneProcessLib* engine) {
    mRun.firstTimeCancel = false;
    // Taken on entry, so the log line below depends on the kind of run that was cancelled,
    // whatever the closing steps change.
    const bool scheduled = mISScheduleBackup;
    trace("In  (mIsBackupCancel )");
    trace("Close Progress window.9");
    closeBackupProgressWindow();
    deleteProcessFileList();
    postScheduleSettings();
    markRunEnded();
    mRun.mOperationStopedMidle = true;
    logFileTransferCounts();
    clearRetryState();
    parseError();
    clearSchedulerBackupStatus();
    cleanExecutables();
    // Maintenance takes precedence over the user's cancel as the logged reason. A cancelled run
    // that is neither under maintenance nor scheduled gets no line here.
    if (mAccountUnderMaintananceErrFlag)
        logRunLine("Backup operation stopped. Reason: Account is under maintenance");
    else if (scheduled)
        logRunLine("Backup operation canceled by user");
    sendNotificationReports(" The scheduled backup has been canceled.");
    trace("sendNotificationReports 12");
    flushRunRecords(engine);
    stopRunningEngines();
    killFileManagers();
    logoutStr();
    mIsBackupCancel = mAccountUnderMaintananceErrFlag = false;
    clearRunLists();
    // These are the last steps of closeRun() without checkForSystemShutdown(), so a cancelled run
    // does not go on to the user's power action here.
    mISCDPBackupRunning = false;
    recordTransferProcesses();
}

void NorvaneDaemonController::takeCutoffOutcome(NorvaneProcessLib* engine) {
    mRun.firstTimeCutOFF = false;
    trace("In  (mIsCutoffBackup )");
    trace("Close Progress window in mIsCutoffBackup of process finished engine");
    closeBackupProgressWindow();
    deleteProcessFileList();
    postScheduleSettings();
    markRunEnded();
    mRun.mOperationStopedMidle = true;
    logFileTransferCounts();
    clearRetryState();
    mIsBackupCancel = mAccountUnderMaintananceErrFlag = false;
    parseError();
    clearSchedulerBackupStatus();
    cleanExecutables();
    // One text serves both the session logs and the report, so the two name the same cut-off time.
    const QString line = cutoffStopLine(cutOffTime);
    logRunLine(line);
    trace(
        QString(" Backup stopped due to cut-off time (%1) set by you").arg(cutOffTime.toString(Qt::ISODate)));
    mIsShuttingDown = true;
    sendNotificationReports(line + ".");
    trace("sendNotificationReports 13");
    flushRunRecords(engine);
    stopRunningEngines();
    killFileManagers();
    stopRSyncOperation();
    mRun.isBothEnginesStoped = true;
    logoutStr();
    mIsCutoffBackup = false;
    clearRunLists();
    // Unlike a cancel, a cut-off ends through closeRun(), so the chosen power action is still
    // considered.
    closeRun();
}
