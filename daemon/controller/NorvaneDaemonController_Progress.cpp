#include "NorvaneDaemonController.h"

#include "DaemonPreferences.h"
#include "DaemonTrace.h"
#include "DaemonWindows.h"
#include "FileLock.h"
#include "NorvaneProcessLib.h"
#include "ProgressWindowView.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace {

bool anyScheduleInProgress() {
    const QList<NorvaneScheduleItem> items = SchedulesArchive::read();
    return std::any_of(items.cbegin(), items.cend(),
                       [](const NorvaneScheduleItem& item) { return item.status() == 1; });
}

// The window is for a user whose run is recorded as showing progress and who is neither logged
// out nor just back from a logout; a user without an entry has no such run.
bool logoutStateAllowsProgress(const QVariantList& entries, const QString& user) {
    for (const QVariant& value : entries) {
        const QVariantMap entry = value.toMap();
        if (entry.value("UserName").toString() != user)
            continue;
        return entry.value("BackupProgressState").toBool() && !entry.value("LoginState").toBool() &&
               !entry.value("LogoutState").toBool();
    }
    return false;
}

void resetEngineCounters(NorvaneProcessLib* engine) {
    if (!engine)
        return;
    engine->setCumulativeSizeTillPrevSession(0);
    engine->setCumulativeSizeForSession(0);
    engine->SetCumulativeIncrimaentalSkipSizeTillPrevSession(0);
    engine->setCumalativeIncrimaentalSkipSize(0);
}

} // namespace

ProgressWindowView* NorvaneDaemonController::progressWindowView() {
    return mWindows ? mWindows->progressWindow() : nullptr;
}

void NorvaneDaemonController::renderProgressWindow() {
    // The window itself is made at once, so that what its making resets is reset now.
    if (progressWindowView())
        mProgressRender.atNextTurn();
}

void NorvaneDaemonController::renderProgressWindowForOutput() {
    if (progressWindowView())
        mProgressRender.forOutput();
}

void NorvaneDaemonController::showProgress() {
    DaemonPreferences(pathForApplicationFile(kDeamonPreferencePath)).setShowProgressForScheduledJob(true);
    if (mIsRunning && !isProgressActivated) {
        if (ProgressWindowView* window = progressWindowView(); window && window->isShown())
            window->present();
        isProgressActivated = true;
    }
    if (!mIsRunning && !anyScheduleInProgress())
        return;
    if (QFileInfo::exists(pathForApplicationFile(kLogoutStatePath)) &&
        !logoutStateAllowsProgress(readLogoutState(), currentUserName()))
        return;
    if (isConsoleUserNameNIL() || mISCDPBackupRunning)
        return;
    if (ProgressWindowView* window = progressWindowView()) {
        window->render(mProgressState);
        window->present();
    }
}

void NorvaneDaemonController::hideShowProgress() {
    DaemonPreferences(pathForApplicationFile(kDeamonPreferencePath)).setShowProgressForScheduledJob(false);
    if (ProgressWindowView* window = progressWindowView())
        window->dismiss();
    isProgressActivated = false;
}

// A failure of the window is written to the trace and the run goes on: the daemon is not ended
// for a window it could not tidy. The throttle refresh stops in any case.
void NorvaneDaemonController::closeBackupProgressWindow() {
    mProgressState.resetAfterClose();
    try {
        if (ProgressWindowView* window = progressWindowView()) {
            window->dismiss();
            window->render(mProgressState);
        }
    } catch (const std::exception& failure) {
        trace("[LMode]: Statement 1");
        trace(QString("The progress window could not be closed: %1")
                  .arg(QString::fromLocal8Bit(failure.what())));
    }
    if (bandwidthThrottleTimer) {
        bandwidthThrottleTimer->stop();
        // The timer may be the one whose tick led here.
        bandwidthThrottleTimer->deleteLater();
        bandwidthThrottleTimer = nullptr;
    }
}

void NorvaneDaemonController::loadBackupDefaults() {
    mIsBackupRunning = false;
    bNoBackup2GBLimit = false;
    mProgressState.resetForRun();

    mTotalSize = mIntermediateSize = mIndividualFileSize = 0;
    mNumberOfBackup = mRun.mSuccessCount = mRun.mFailureCount = 0;
    mRetryFlag = mRun.mIsErrorInTransferFlag = false;
    mEngineOneErrorStr.clear();
    mEngineTwoErrorStr.clear();
    resetEngineCounters(engineOne());
    resetEngineCounters(engineTwo());

    try {
        showThrottleSetting();
    } catch (const std::exception& failure) {
        trace(QString("The throttle setting could not be shown: %1")
                  .arg(QString::fromLocal8Bit(failure.what())));
    }
    renderProgressWindow();
    // One refresh per run: closing the window ends it.
    if (!bandwidthThrottleTimer) {
        bandwidthThrottleTimer = new QTimer(this);
        connect(bandwidthThrottleTimer, &QTimer::timeout, this,
                &NorvaneDaemonController::updateBandwidthThrottleInfo);
        bandwidthThrottleTimer->start(3000);
    }
}

// With throttling on, the value for the time the computer is in use is the one shown.
void NorvaneDaemonController::showThrottleSetting() {
    const DaemonPreferences::Settings preferences =
        DaemonPreferences(pathForApplicationFile(kDeamonPreferencePath)).readOrDefaults();
    mProgressState.showThrottle(preferences.isBandwidthThrottleEnabled(),
                                preferences.bandwidthThrottle(true));
}
