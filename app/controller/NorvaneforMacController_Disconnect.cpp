#include "NorvaneforMacController.h"

#include "AccountChangeController.h"
#include "BackupSet.h"
#include "BackupSetSizeListJob.h"
#include "DataTransferRateController.h"
#include "InteractiveRunHost.h"
#include "LoginController.h"
#include "QuotaDisplay.h"
#include "RemoteBrowser.h"
#include "Sound.h"
#include "TSLogger.h"

#include <QThread>

void NorvaneforMacController::closeBandwidthTestWindow() {
    mRateTest->closeWindow();
}

// A running job ends only when the user agrees; with none running, an open schedule sheet must
// be given up first. The set as the user left it is saved before the session's state goes, the
// size calculation's flag is emptied, so that no measurement of this session is taken as done,
// and a classic account's snapshots are switched off at the server, as the session ends.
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
        if (mFlags.backupRunning || mFlags.restoreRunning) {
            mRun.updateLdbOnDisconnectFlag = true;
            CancelBackupProcess();
        }
        mFlags.applicationDisconnected = true;
    } else if (!canCloseAllWindows()) {
        return false;
    }
    mFlags.rowDragged = false;
    TSLogger::logInteractiveTrace(QStringLiteral("BS7"));
    mBackupSet->saveBackupSet();
    // A size list still being written would ask for this session's sizes after the flag is emptied.
    mSizeList->flush();
    BackupSet::resetSizeCalcuationSettings(writablePathForApplicationFile(kBackupsetSizeFlagPath),
                                           [] { QThread::msleep(50); });
    mBrowser->disableSnapshot();
    return true;
}

void NorvaneforMacController::cancelWebRequests() {
    trace(QStringLiteral("cancelWebRequests"));
    mQuotaController->stop();
}

void NorvaneforMacController::cancelDeleteRequest() {
    trace(QStringLiteral("cancelDeleteRequest"));
    mChanges->endWithSession();
}

// The delete's question, the sync's explanation and lists, and the busy sheet go without an answer.
void NorvaneforMacController::closeDeletionSheets() {
    trace(QStringLiteral("closeDeletionSheets"));
    setRemoteBusySheet({});
    for (const QString context : {"Delete", "Delete List", "Sync", "Sync List", "Sync Confirm"}) {
        mSheets.sheetDidEnd(0, context);
        if (mWindows)
            mWindows->endSheets(context);
    }
}

void NorvaneforMacController::resetQuotaDisplay() {
    trace(QStringLiteral("resetQuotaDisplay"));
    mWindow.quotaSpinning = false;
    mQuotaController->updateQuotaUIWithInfo(QuotaDisplay::from(0, 0));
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
    mScheduler.closeAllWindows();
    if (!mWindows)
        return;
    mWindows->closeMainWindow();
    mWindows->closeSessionWindows();
}

// Nobody is logged in from here on: what arrives for the account that left (a notice of the
// web-management agent) finds no session to change. A run the disconnect cancelled keeps its stop
// until its engines' ends have taken it: without it the run would never end, and what it sent
// would never be filed for the daemon.
void NorvaneforMacController::loginWindowDefaults() {
    mFlags.userLoggedIn = false;
    if (mRunHost->run() && !mRun.ended)
        return;
    mRun.mIsBackupCancel = false;
    mRun.mAccountUnderMaintananceErrFlag = false;
    mRun.mOrkaQuotaExceeded = false;
    TSLogger::logInteractiveTrace(
        QStringLiteral("Set to retry counts zero called from login window defaults function"));
}

void NorvaneforMacController::playSound(const QString& name) {
    Sound::play(name);
}

// The next run's window starts from nothing of this session's runs; the restore chosen here is
// not the next account's.
void NorvaneforMacController::resetProgressWindow() {
    mRunWindow = {};
    mThrottleInfoTimer.stop();
    mRunElapsedTimer.stop();
    mRestoreRequest = {};
}

void NorvaneforMacController::showLoginWindow() {
    mFlags.isDisconnecting = false;
    mLoginShown = false;
    mLogin->onDisconnect();
}
