#include "NorvaneforMacController.h"

#include "InteractiveRunHost.h"

// The progress window's cancel: the application's own tools read "3" in their cancel file, and the
// run stops its walk and both engines. The window closes and the run's flags are reset at once.
void NorvaneforMacController::CancelBackupProcess() {
    trace(QStringLiteral("Start of CancelBackupProcess: "));
    logRunLine(QStringLiteral("Computer: Clicked on cancel\n"));
    stopRSyncOperation();
    trace(QStringLiteral("Closing window.5"));
    closeProgressWindow();
    mThrottleInfoTimer.stop();
    mFlags.backupRunning = false;
    mRun.mIsBackupCancel = true;
    mRunHost->cancel();
    trace(QStringLiteral("Exit of CancelBackupProcess: "));
}
