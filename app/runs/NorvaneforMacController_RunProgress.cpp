#include "NorvaneforMacController.h"

#include "Clock.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"

#include <algorithm>

namespace {

const QString kCanceledByUser = QStringLiteral("Backup operation canceled by user");
const QString kCompleted = QStringLiteral("Successfully completed backup");
const QString kQuotaReached = QStringLiteral(
    "You have exceeded the allocated quota limit. For further backups you have to upgrade your account.");

// The outcome report by the share of failed files, as FindOperationStatus grades it.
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

// The run's figures are measured from its start; the first second counts whole, so that the
// first records give no speed out of a near-zero time.
double NorvaneforMacController::runElapsedSeconds() const {
    const qint64 milliseconds =
        mRun.scheduleStartTime.isValid() ? mRun.scheduleStartTime.msecsTo(Clock::now()) : 0;
    return std::max(1.0, milliseconds / 1000.0);
}

void NorvaneforMacController::feedRunProgress(const QString& text, int engine) {
    if (text.isEmpty() || mRun.ended || (engine != 1 && engine != 2))
        return;
    mRunWindow.progressBoxShown = true;
    mRun.feed.totalSize = mRun.mTotalSize;
    mRun.feed.feed(engine == 1 ? ProgressFeed::EngineOne : ProgressFeed::EngineTwo, text, runElapsedSeconds(),
                   mRunWindow);
    if (mWindows)
        mWindows->renderProgressWindow(mRunWindow);
}

// Each run ends once, whichever way: a second end of the same run changes nothing.
void NorvaneforMacController::endInteractiveRun(const TwoEngineRun::Result& result) {
    if (mRun.ended)
        return;
    mRun.ended = true;
    const bool cancelled = result.outcome == TwoEngineRun::Result::Outcome::Cancelled;
    trace(cancelled ? QStringLiteral("Closing window.8") : QStringLiteral("Closing window.6"));
    closeRunWindow();
    mFlags.backupRunning = false;
    if (cancelled)
        endCancelledRun();
    else
        endCompletedRun(result);
    cleanExecutables();
    deleteProcessFileList();
    logoutStr();
}

// The window's frame is kept for the next run; the daemon and the monitor no longer see an
// interactive backup, and the application's own tools read their stop.
void NorvaneforMacController::closeRunWindow() {
    closeProgressWindow();
    stopRSyncOperation();
    clearInteractiveBackupStatus();
    mRunWindow.resetAfterClose();
    mThrottleInfoTimer.stop();
    mFlags.rowDragged = false;
}

// A user's cancel is said in a sheet, never in a modal alert: the end comes from an engine's end,
// where no nested loop may run. A disconnect says nothing, as the user asked for it.
void NorvaneforMacController::endCancelledRun() {
    if (mWindows && mRun.mIsBackupCancel && !mFlags.isDisconnecting) {
        SheetRequest request;
        request.context = QStringLiteral("Backup canceled");
        request.title = TSLocalizedString(QStringLiteral("Backup canceled!"));
        request.text = TSLocalizedString(
            QStringLiteral("Some files selected for backup may not have been backed up as the operation was "
                           "manually canceled, while it was underway."));
        request.defaultButton = QStringLiteral("OK");
        mSheets.sheetBegan(request.context);
        mWindows->beginSheet(request);
    }
    logRunLine(kCanceledByUser);
    TSLogger::logInteractiveTrace(kCanceledByUser);
    sendNotificationReports(
        QStringLiteral("Interactive backup could not be completed. Reason: Operation canceled by user."));
}

// A run that reached the quota says so in the quota's own notice, not in a report; a run with
// failed files has no success line, and its report grades the share that failed.
void NorvaneforMacController::endCompletedRun(const TwoEngineRun::Result& result) {
    trace(QStringLiteral("Entered successful part."));
    if (isQuotaExceeded()) {
        trace(kQuotaReached);
    } else {
        if (mRun.mFailureCount == 0) {
            logRunLine(kCompleted);
            trace(kCompleted);
        }
        sendNotificationReports(outcomeReport(FindOperationStatus(mRun.mFailureCount, result.filesSent)));
    }
    notifyDaemonWithOpCode(QStringLiteral("bckp"));
}

// The run's report; its upload to the account comes with the session record.
void NorvaneforMacController::sendNotificationReports(const QString& message) {
    trace(QString("sendNotificationReports: %1").arg(message));
}
