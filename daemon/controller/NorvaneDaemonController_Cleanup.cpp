#include "NorvaneDaemonController.h"

#include "DaemonTrace.h"
#include "FailureNoticeService.h"
#include "NorvaneProcessLib.h"
#include "PrivateFolder.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "TransferProcessRecord.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace {

const QString kConnectionFailed = QStringLiteral("Unable to continue  backup operation. Reason: Connection "
                                                 "Failed. Unable to connect to the server. Try later.");
const QString kQuotaExceeded = QStringLiteral(
    "You have exceeded the allocated quota limit. For further backups you have to upgrade your account.");
const QString kRecordsLost =
    QStringLiteral("Unable to write the record of this backup. Reason: The disk that holds "
                   "the application's data is full. Free some space and try again.");

// The run's verdict by its outcome class.
QString backupVerdict(int status) {
    switch (status) {
    case 0:
        return QStringLiteral("Backup completed successfully.");
    case 1:
        return QStringLiteral("Backup completed successfully*.");
    default:
        return QStringLiteral("Backup failed.");
    }
}

} // namespace

void NorvaneDaemonController::resetRunEndState() {
    mRunController.beginRun();
}

// --- Stopping the run's transfers ---

void NorvaneDaemonController::stopEngine(NorvaneProcessLib* engine) {
    mRunCleanup.stopEngine(engine);
}

bool NorvaneDaemonController::stopRunningEngines() {
    return mRunCleanup.stopRunningEngines();
}

void NorvaneDaemonController::stopElapsedTimer() {
    if (!backupRestoreElapsedTimer)
        return;
    backupRestoreElapsedTimer->stop();
    backupRestoreElapsedTimer->deleteLater();
    backupRestoreElapsedTimer = nullptr;
}

// --- Pieces shared by the run's endings ---

void NorvaneDaemonController::clearRetryState() {
    isRestore = false;
    mRunCleanup.clearRetryState();
}

void NorvaneDaemonController::markRunEnded() {
    mIsBackupRunning = mIsRunning = false;
    writeSchedulerState("0");
}

void NorvaneDaemonController::flushRunRecords(NorvaneProcessLib* engine) {
    mRunCleanup.flushRunRecords(engine, *mRunHost);
}

void NorvaneDaemonController::clearRunLists() {
    mRunCleanup.clearRunLists();
    mUnTransferredBackupFileList.clear();
}

void NorvaneDaemonController::logRunLine(const QString& message) {
    TSBackupProgressLogger::progressLogger().logDaemonSession(message, true);
    TSBackupProgressLogger::progressLogger().writeSessionLog(message, mSessionFilePath, true);
}

void NorvaneDaemonController::reportMaintenance() {
    logRunLine("Account is under maintenance");
    trace("Account is under maintenance");
    showDesktopNotification(notificationInfoForMessage("Account is under maintenance. Try later."));
}

int NorvaneDaemonController::unlistedFileCount() {
    const std::lock_guard<std::mutex> guard(mLock);
    return static_cast<int>(mSkippedFiles.size() + mSkippedLinks.size() + mSkippedSpecialFiles.size() +
                            mSkippedLargeFiles.size());
}

bool NorvaneDaemonController::nothingBackedUp() const {
    return mRun.mSuccessCount <= 0 && mTotalSyncFileList.isEmpty();
}

// Every listed file that the tool neither backed up nor found in sync failed, also when the tool
// ended without naming it in an error line.
void NorvaneDaemonController::accountForFilesNotBackedUp() {
    const int shortfall =
        mRun.mTotalFileCount - mRun.mSuccessCount - static_cast<int>(mTotalSyncFileList.size());
    mRun.mFailureCount = std::max({mRun.mFailureCount, shortfall, 0});
}

// Items the walk left out of the lists (links, pipes, names a list cannot hold) and the files a
// continuous run left out for their size are named and counted on their own: they are no failed files.
bool NorvaneDaemonController::hasFilesNotBackedUp() {
    return mRun.mFailureCount > 0 && mRun.mTotalFileCount > 0;
}

int NorvaneDaemonController::runOutcomeStatus() {
    const int named = mRun.mFailureCount;
    accountForFilesNotBackedUp();
    const int status = FindOperationStatus();
    mRun.mFailureCount = named;
    return status;
}

// --- The outcome report ---

void NorvaneDaemonController::OperationSUcessFailure(NorvaneProcessLib* engine) {
    NorvaneProcessLib* other = engine == mEngineOne.get() ? mEngineTwo.get() : mEngineOne.get();
    if (mLogOnce || !mRun.mFilesEnumerationDone || isQuotaExceededforUser(gNorvaneUserName) ||
        mIsBackupCancel || mIsCutoffBackup || mAccountUnderMaintananceErrFlag ||
        !mRunController.retriesAllowReport() || isAnyEngineRunning() ||
        (other && other->IsOperationIsRunning()) ||
        IsContinueBackupOrRestoreForEngineRequire(mEngineOne.get()))
        return;
    mLogOnce = true;
    const int status = runOutcomeStatus();
    if (status == 0)
        trace("\n\n\nSENDING THE REPORT\n\n\n");
    // The report's first step uploads the session record; for these texts it is the only one.
    sendNotificationReports(backupVerdict(status));
}

// --- The normal end ---

void NorvaneDaemonController::cleanUpSection() {
    if (!mRunController.takeRunEnd())
        return;
    trace("cleanUpSection.2010");
    closeBackupProgressWindow();
    parseError();
    accountForFilesNotBackedUp();
    postScheduleSettings();
    trace("sendNotificationReports 111");
    markRunEnded();
    isRestore = false;
    stopRSyncOperation();
    killFileManagers();
    clearSchedulerBackupStatus();
    flushRunRecords(engineOne());
    deleteProcessFileList();
    if (mRun.mTotalFileCount > 0 && nothingBackedUp() && gCurrentSchedule)
        failureNotices().writeBackupFailureCountToFile(*gCurrentSchedule, "Backup failed");
    const bool connectionFailed = mRun.mRetryCountEngine1 > 14 && mRun.mRetryCountEngine2 > 14;
    if (connectionFailed)
        reportConnectionFailureAtCleanUp();
    else
        reportCleanUpOutcome();
    clearRetryState();
    if (mRun.mFailureCount == 0 && !mAccountUnderMaintananceErrFlag && !connectionFailed && !recordsLost()) {
        logRunLine("Successfully completed backup");
        trace("Successfully completed backup");
    }
    cleanExecutables();
    logFileTransferCounts();
    logoutStr();
    deleteProcessFileList();
    mRun.isCleanUpCalledOnce = true;
    checkForSystemShutdown();
    mISCDPBackupRunning = false;
    recordTransferProcesses();
}

void NorvaneDaemonController::reportConnectionFailureAtCleanUp() {
    trace("Entered error part. Retry count of both the engines have exceeded 10");
    trace("Close Progress window.88");
    trace("In  ( !mIsBackupCancel && mRetryCount >= 15  && mISProcessFailed && !mIsFectchFromServer)");
    logRunLine(kConnectionFailed);
    showDesktopNotification(notificationInfoForMessage(kConnectionFailed));
}

void NorvaneDaemonController::reportCleanUpOutcome() {
    if (isQuotaExceededforUser(gNorvaneUserName)) {
        if (mAccountUnderMaintananceErrFlag)
            reportMaintenance();
        else
            writeQuotaExcededDetailsToLogSendnotification();
        return;
    }
    mIsShuttingDown = true;
    if (recordsLost()) {
        reportLostRecords();
    } else if (hasFilesNotBackedUp()) {
        reportFilesNotBackedUp();
        trace("sendNotificationReports 115");
    } else if (bNoBackup2GBLimit) {
        writeQuotaExcededDetailsToLogSendnotification();
    } else if (mAccountUnderMaintananceErrFlag) {
        reportMaintenance();
    } else if (mOrkaQuotaExceeded) {
        TSBackupProgressLogger::progressLogger().logInteractiveTrace(kQuotaExceeded, true);
        writeQuotaExcededDetailsToLogSendnotification();
    } else {
        reportCompletedRun();
    }
    trace("sendNotificationReports 116");
}

// A run that failed no file completed. One that left items out says so with the asterisk of its
// outcome class, in the session logs and in its record, beside the lines that name them.
void NorvaneDaemonController::reportCompletedRun() {
    if (unlistedFileCount() > 0) {
        const QString verdict = backupVerdict(runOutcomeStatus());
        logRunLine(verdict);
        uploadSessionLog(verdict);
    }
    sendNotificationReports("Completed Successfully");
}

// A run with failed files ends with the verdict of its outcome class, in the session logs and in
// its own record, which goes up now with the lines of this run: the report's "  " uploads none.
void NorvaneDaemonController::reportFilesNotBackedUp() {
    isFailureMessage = true;
    const QString verdict = backupVerdict(runOutcomeStatus());
    logRunLine(verdict);
    uploadSessionLog(verdict);
    sendNotificationReports("  ");
}

// Whether lines of the run's record were lost so far; once lost, the run's record stays not whole.
// The run's lines still buffered are written out first: only then is it known.
bool NorvaneDaemonController::recordsLost() {
    TSBackupProgressLogger& logger = TSBackupProgressLogger::progressLogger();
    logger.writeSessionLog(std::nullopt, mSessionFilePath, true);
    logger.flushDaemonSession();
    if (logger.takeLostSessionLines())
        noteRecordsLost();
    return mRecordsLost;
}

void NorvaneDaemonController::noteRecordsLost() {
    if (mRecordsLost)
        return;
    mRecordsLost = true;
    // The trace log may be on the same full disk: standard error hears it too.
    trace(kRecordsLost);
    std::fprintf(stderr, "%s\n", qPrintable(kRecordsLost));
}

// Files may have arrived, but what the run did is not all on record: the run fails and says why,
// to the user at once; its verdict reaches the session logs, and its record the account, once
// the disk takes them.
void NorvaneDaemonController::reportLostRecords() {
    isFailureMessage = true;
    showDesktopNotification(notificationInfoForMessage(kRecordsLost));
    writeVerdict({kRecordsLost, QStringLiteral("Backup failed.")});
    uploadSessionLog(kRecordsLost);
    sendNotificationReports("  ");
}

// The verdict follows the run's lines (recordsLost() wrote out those still buffered) in both
// session logs, now or once there is room for it.
void NorvaneDaemonController::writeVerdict(const QStringList& messages) {
    QString lines;
    for (const QString& message : messages)
        lines += TSLogger::sessionLine(TSLogger::Information, message);
    mHeldVerdicts.write(mSessionFilePath, lines);
    mHeldVerdicts.write(TSLocalizedString("ScheduledBackupLog"), lines);
}

// The end of a run whose last list ran through: the report, the database records, the state
// the other programs read.
void NorvaneDaemonController::takeCompletedOutcome(NorvaneProcessLib* engine) {
    trace("In  ( mIsBackupRunning )");
    markRunEnded();
    trace("Close Progress window.10");
    mNumberOfBackup = 0;
    clearRetryState();
    parseError();
    accountForFilesNotBackedUp();
    postScheduleSettings();
    const bool quotaStop =
        isQuotaExceededforUser(gNorvaneUserName) || bNoBackup2GBLimit || mOrkaQuotaExceeded;
    flushRunRecords(engine);
    stopRunningEngines();
    if (quotaStop) {
        stopRSyncOperation();
        isFailureMessage = true;
        writeQuotaExcededDetailsToLogSendnotification();
        trace("sendNotificationReports 14");
    } else if (recordsLost()) {
        reportLostRecords();
    } else if (mRun.mFailureCount == 0 && !mAccountUnderMaintananceErrFlag) {
        logFileTransferCounts();
        logRunLine("Successfully completed backup");
    }
    logoutStr();
    if (mRun.mTotalFileCount > 0 && nothingBackedUp() && gCurrentSchedule)
        failureNotices().writeBackupFailureCountToFile(*gCurrentSchedule, "Backup failed");
    closeBackupProgressWindow();
    clearSchedulerBackupStatus();
    cleanExecutables();
    deleteProcessFileList();
    if (!isQuotaExceededforUser(gNorvaneUserName))
        sendCompletedReport();
    logFileTransferCounts();
    clearRunLists();
    closeRun();
}

void NorvaneDaemonController::sendCompletedReport() {
    mIsShuttingDown = true;
    if (mRecordsLost)
        return;
    if (hasFilesNotBackedUp()) {
        if (!isUpdatedquotaDetailsMsg) {
            reportFilesNotBackedUp();
            trace("sendNotificationReports 15");
        }
        isFailureMessage = true;
        return;
    }
    reportCompletedRun();
    trace("sendNotificationReports 16");
}

// The closing steps every finished run takes: the power action the user chose, and the daemon
// is free for the next job.
void NorvaneDaemonController::closeRun() {
    checkForSystemShutdown();
    mISCDPBackupRunning = false;
    recordTransferProcesses();
}

// --- Endings of a run that could not finish ---

void NorvaneDaemonController::endRunForConnectionFailure(bool bothExhausted) {
    if (bothExhausted) {
        trace("Entered error part. Retry count of both the engines have exceeded 10");
        trace("Close Progress window.8");
        trace("In  ( !mIsBackupCancel && mRetryCount >= 10  && mISProcessFailed && !mIsFectchFromServer)");
    }
    endRunAsFailure(kConnectionFailed,
                    bothExhausted ? "showDesktopNotification 1" : "showDesktopNotification 2");
}

// The tool is not there or may not be run: the run fails, and the session log, the notice and the
// schedule's status say so; nothing it listed counts as backed up.
void NorvaneDaemonController::endRunForFailedStart(const QString& reason) {
    accountForFilesNotBackedUp();
    if (mRun.mTotalFileCount > 0 && gCurrentSchedule)
        failureNotices().writeBackupFailureCountToFile(*gCurrentSchedule, "Backup failed");
    endRunAsFailure(reason, "showDesktopNotification 3");
}

// A run that cannot go on: its engines stop, its records are kept, and the user is told why.
void NorvaneDaemonController::endRunAsFailure(const QString& reason, const char* noticeTrace) {
    closeBackupProgressWindow();
    clearRetryState();
    mIsBackupRunning = false;
    stopRunningEngines();
    killFileManagers();
    parseError();
    clearSchedulerBackupStatus();
    cleanExecutables();
    logRunLine(reason);
    flushRunRecords(engineOne());
    stopRSyncOperation();
    mRun.isBothEnginesStoped = true;
    markRunEnded();
    deleteProcessFileList();
    logFileTransferCounts();
    logoutStr();
    postScheduleSettings();
    showDesktopNotification(notificationInfoForMessage(reason));
    trace(noticeTrace);
    isFailureMessage = true;
    clearRunLists();
    closeRun();
}

// The writer has stopped and the quota is used up: the run ends with the quota report.
void NorvaneDaemonController::stopNormalEndForQuota(NorvaneProcessLib* engine) {
    closeBackupProgressWindow();
    logFileTransferCounts();
    postScheduleSettings();
    trace("Stopped Backup from Normal condition qouta exceed part.");
    writeQuotaExcededDetailsToLogSendnotification();
    trace("sendNotificationReports 11");
    markRunEnded();
    clearRetryState();
    stopRSyncOperation();
    clearSchedulerBackupStatus();
    flushRunRecords(engine);
    deleteProcessFileList();
    logoutStr();
    cleanExecutables();
    clearRunLists();
    mISCDPBackupRunning = false;
    recordTransferProcesses();
}

// The transfer tool could not prove the account's key: nothing more is sent with it.
bool NorvaneDaemonController::stopForEncryptionFailure() {
    if (mISEncFailedCount == 0 || mRun.encFailCalledOnce)
        return false;
    mRun.encFailCalledOnce = true;
    closeBackupProgressWindow();
    postScheduleSettings();
    const QString message = QStringLiteral("Encryption verification failed");
    logRunLine(message);
    trace(message);
    sendNotificationReports(message);
    markRunEnded();
    clearRetryState();
    stopRunningEngines();
    stopRSyncOperation();
    killFileManagers();
    clearSchedulerBackupStatus();
    // What was backed up before the failure is still recorded in the local file list.
    flushRunRecords(engineOne());
    deleteProcessFileList();
    logoutStr();
    cleanExecutables();
    clearRunLists();
    mISCDPBackupRunning = false;
    recordTransferProcesses();
    return true;
}

void NorvaneDaemonController::clearTheBackupStatusDueToErrors(NorvaneProcessLib* engine) {
    if (isAnyEngineRunning() || mRun.mIsProgressClosedFlag)
        return;
    // No engine is left to end and hand the run on: it is closed once the writer is done.
    if (mRunController.recheckWhileWriting(!mRun.mFilesEnumerationDone,
                                           [this, engine] { clearTheBackupStatusDueToErrors(engine); }))
        return;
    trace("Start of clearTheBackupStatusDueToErrors");
    parseError();
    postScheduleSettings();
    if (isQuotaExceededforUser(gNorvaneUserName)) {
        isFailureMessage = true;
        writeQuotaExcededDetailsToLogSendnotification();
        trace("sendNotificationReports 17");
    } else {
        logRunLine("Unable to continue backup operation. Verify the log information above for more details.");
    }
    logFileTransferCounts();
    markRunEnded();
    mNumberOfBackup = 0;
    clearRetryState();
    flushRunRecords(engine);
    logoutStr();
    closeBackupProgressWindow();
    clearSchedulerBackupStatus();
    cleanExecutables();
    deleteProcessFileList();
    mRun.mIsProgressClosedFlag = true;
    mISCDPBackupRunning = false;
    recordTransferProcesses();
    trace("End of clearTheBackupStatusDueToErrors");
}

// A run that cannot go on ends as a failure at once; the ends of its stopped engines find it
// over, and no second outcome is reported.
void NorvaneDaemonController::stopRun() {
    trace("The run is stopped: a list of files to transfer could not be written");
    mRun.mFilesEnumerationDone = true;
    mLogOnce = true;
    stopRunningEngines();
    cleanUpSection();
}

// --- Transfer processes left by a crash ---

QString NorvaneDaemonController::transferProcessesPath() const {
    return QFileInfo(pathForApplicationFile(kSchedulerState)).dir().filePath("TransferProcesses.txt");
}

void NorvaneDaemonController::recordTransferProcesses() {
    mRunCleanup.recordTransferProcesses(TransferProcessRecord(transferProcessesPath()));
}
