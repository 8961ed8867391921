#include "NorvaneforMacController.h"

// The progress window's cancel: the application's own tools read "3" in their cancel file and
// stop; the walk sees the cancel flag and leaves. With no engine running the window closes and
// the run's flags are reset at once.
void NorvaneforMacController::CancelBackupProcess() {
    trace(QStringLiteral("Start of CancelBackupProcess: "));
    logRunLine(QStringLiteral("Mac: Clicked on cancel\n"));
    stopRSyncOperation();
    trace(QStringLiteral("Closing window.5"));
    closeProgressWindow();
    mThrottleInfoTimer.stop();
    mFlags.backupRunning = false;
    mRun.mIsBackupCancel = true;
    trace(QStringLiteral("Exit of CancelBackupProcess: "));
}
