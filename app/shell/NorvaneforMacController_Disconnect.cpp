#include "NorvaneforMacController.h"

#include "DataTransferRateController.h"
#include "LoginController.h"
#include "QuotaDisplay.h"
#include "QuotaRecalculation.h"
#include "TSLogger.h"

void NorvaneforMacController::closeBandwidthTestWindow() {
    mRateTest->closeWindow();
}

// A running job ends only when the user agrees; with none, the scheduler window must agree. A
// classic account's snapshots are then switched off at the server, as the session ends.
bool NorvaneforMacController::shoulQuit() {
    if (isJobsInProgress()) {
        const bool stop =
            mWindows &&
            mWindows->askYesNo(applicationName(),
                               QStringLiteral("Disconnect/Quit operation will stop the operation which is "
                                              "in progress. Do you wish to cancel the operation and then "
                                              "proceed?"));
        if (!stop) {
            mFlags.isDisconnecting = false;
            return false;
        }
        mFlags.isDisconnecting = true;
        if (mFlags.backupRunning || mFlags.restoreRunning)
            CancelBackupProcess();
        mFlags.applicationDisconnected = true;
    } else if (!canCloseAllWindows()) {
        return false;
    }
    mFlags.rowDragged = false;
    TSLogger::logInteractiveTrace(QStringLiteral("BS7"));
    disableSnapshot();
    return true;
}

void NorvaneforMacController::cancelWebRequests() {
    trace(QStringLiteral("cancelWebRequests"));
    mQuota->stop();
}

void NorvaneforMacController::cancelDeleteRequest() {
    trace(QStringLiteral("cancelDeleteRequest"));
}

void NorvaneforMacController::closeDeletionSheets() {
    trace(QStringLiteral("closeDeletionSheets"));
}

void NorvaneforMacController::resetQuotaDisplay() {
    trace(QStringLiteral("resetQuotaDisplay"));
    mWindow.quotaSpinning = false;
    updateQuotaUIWithInfo(QuotaDisplay::from(0, 0));
}

void NorvaneforMacController::closeProgressWindow() {
    trace(QStringLiteral("closeProgressWindow"));
    if (!mWindows)
        return;
    if (const std::optional<QRect> frame = mWindows->dismissProgressWindow())
        storeProgressWindowFrame(*frame);
}

void NorvaneforMacController::closeSessionWindows() {
    mWindow.visible = false;
    if (!mWindows)
        return;
    mWindows->closeMainWindow();
    mWindows->closeSessionWindows();
}

void NorvaneforMacController::loginWindowDefaults() {
    trace(QStringLiteral("loginWindowDefaults"));
}

// No sound system is part of the programs; the sound is named in the trace.
void NorvaneforMacController::playSound(const QString& name) {
    trace(QString("Sound: %1").arg(name));
}

void NorvaneforMacController::resetProgressWindow() {
    trace(QStringLiteral("loadBackupDefaults"));
    trace(QStringLiteral("loadRestoreDefaults"));
}

void NorvaneforMacController::showLoginWindow() {
    mFlags.isDisconnecting = false;
    mLoginShown = false;
    mLogin->onDisconnect();
}
