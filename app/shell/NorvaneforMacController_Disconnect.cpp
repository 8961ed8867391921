#include "NorvaneforMacController.h"

#include "AccountChangeJob.h"
#include "DataTransferRateController.h"
#include "EmptyTrashSearchJob.h"
#include "LoginController.h"
#include "QuotaDisplay.h"
#include "QuotaRecalculation.h"
#include "TSLogger.h"

void NorvaneforMacController::closeBandwidthTestWindow() {
    mRateTest->closeWindow();
}

// A running job ends only when the user agrees; the scheduler window must agree too.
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
    }
    mFlags.rowDragged = false;
    TSLogger::logInteractiveTrace(QStringLiteral("BS7"));
    return true;
}

void NorvaneforMacController::cancelWebRequests() {
    trace(QStringLiteral("cancelWebRequests"));
    mQuota->stop();
}

// The session ends: the change stops its own child or request, and what the account had done
// until then still leaves the database; nothing else of its end is shown to a session that is over.
void NorvaneforMacController::cancelDeleteRequest() {
    trace(QStringLiteral("cancelDeleteRequest"));
    delete mEmptyTrashListing.data();
    AccountChangeJob* job = mAccountChange.data();
    if (!job)
        return;
    disconnect(job, &AccountChangeJob::finished, this, nullptr);
    connect(job, &AccountChangeJob::finished, this, [this, job](const AccountChangeResult& result) {
        job->deleteLater();
        if (mAccountChange == job)
            mAccountChange = nullptr;
        if (!result.deleted.isEmpty() && recordDeletedPaths(result.deleted))
            notifyDaemonWithOpCode(QStringLiteral("delt"));
    });
    job->cancel();
}

// The delete's question, its list and its busy sheet go without an answer.
void NorvaneforMacController::closeDeletionSheets() {
    trace(QStringLiteral("closeDeletionSheets"));
    setRemoteBusySheet({});
    for (const QString context : {"Delete", "Sync List", "Sync Confirm"}) {
        mSheets.sheetDidEnd(0, context);
        if (mWindows)
            mWindows->endSheets(context);
    }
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
