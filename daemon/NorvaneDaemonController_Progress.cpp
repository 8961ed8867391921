/*
 * Shows, hides and resets the progress window of a backup run. The window is made on first need by
 * backupProgressWindow, which gives null where there is no desktop session, so the callers test
 * the pointer. loadBackupDefaults clears the counts and starts the throttle refresh;
 * closeBackupProgressWindow closes the window and ends that refresh, and the next run makes a new
 * timer. showProgress and hideShowProgress also store the user's choice in the daemon preferences,
 * whether or not a window is on screen.
 */
#include "NorvaneDaemonController.h"

#include "BackupProgressWindow.h"
#include "DaemonPreferences.h"
#include "NorvaneProcessLib.h"
#include "SchedulesArchive.h"
#include "TSBackupProgressLogger.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <exception>

namespace {

void trace(const QString& message) {
    TSBackupProgressLogger::progressLogger().logDaemonTrace(message, true);
}

// Status 1 is the value the dispatcher stores in the archive for a job in progress, so such a job
// counts even when mIsRunning is not set.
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
        // The first entry with the user's name decides; later entries of the same name are not
        // looked at.
        return entry.value("BackupProgressState").toBool() && !entry.value("LoginState").toBool() &&
               !entry.value("LogoutState").toBool();
    }
    return false;
}

// The cast fails for an application object that is no QApplication, and a widget cannot be made
// without one.
bool hasDesktopSession() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen();
}

void bringToFront(BackupProgressWindow* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

// Engine pointers may be null, and such an engine is passed over.
void resetEngineCounters(NorvaneProcessLib* engine) {
    if (!engine)
        return;
    engine->setCumulativeSizeTillPrevSession(0);
    engine->setCumulativeSizeForSession(0);
    engine->SetCumulativeIncrimaentalSkipSizeTillPrevSession(0);
    engine->setCumalativeIncrimaentalSkipSize(0);
}

} // namespace

// The delete needs the complete window type, which is included above.
void NorvaneDaemonController::ProgressWindowDeleter::operator()(BackupProgressWindow* window) const {
    delete window;
}

BackupProgressWindow* NorvaneDaemonController::backupProgressWindow() {
    if (!mBackupProgressWindow && hasDesktopSession()) {
        mBackupProgressWindow.reset(new BackupProgressWindow);
        connect(mBackupProgressWindow.get(), &BackupProgressWindow::hideShowProgress, this,
                &NorvaneDaemonController::hideShowProgress);
        connect(mBackupProgressWindow.get(), &BackupProgressWindow::pauseResume, this,
                &NorvaneDaemonController::pauseResume);
        QSlider* slider = mBackupProgressWindow->bandwidthThrottingSlider;
        // sliderReleased comes once at the end of a drag, so the value is handed on once and not
        // for each step.
        connect(slider, &QSlider::sliderReleased, this, [this, slider] { getSliderValue(slider->value()); });
        connect(mBackupProgressWindow->enableBandwidthThrottingButton, &QCheckBox::clicked, this,
                &NorvaneDaemonController::enableBandwidthThroutingCheckBox);
    }
    return mBackupProgressWindow.get();
}

void NorvaneDaemonController::showProgress() {
    // The choice is stored before the tests below, so it holds even when no window can be shown
    // now.
    DaemonPreferences(pathForApplicationFile(kDeamonPreferencePath)).setShowProgressForScheduledJob(true);
    if (mIsRunning && !isProgressActivated) {
        if (mBackupProgressWindow && mBackupProgressWindow->isVisible())
            bringToFront(mBackupProgressWindow.get());
        isProgressActivated = true;
    }
    if (!mIsRunning && !anyScheduleInProgress())
        return;
    // Without a logout state file nobody is held back; with one, the user needs an entry that
    // allows progress.
    if (QFileInfo::exists(pathForApplicationFile(kLogoutStatePath)) &&
        !logoutStateAllowsProgress(readLogoutState(), currentUserName()))
        return;
    // No window for a continuous backup, and none while the console user name is reported as nil.
    if (isConsoleUserNameNIL() || mISCDPBackupRunning)
        return;
    if (BackupProgressWindow* window = backupProgressWindow())
        bringToFront(window);
}

void NorvaneDaemonController::hideShowProgress() {
    DaemonPreferences(pathForApplicationFile(kDeamonPreferencePath)).setShowProgressForScheduledJob(false);
    if (mBackupProgressWindow)
        mBackupProgressWindow->closeWindow();
    isProgressActivated = false;
}

// A failure of the window is written to the trace and the run goes on: the daemon is not ended
// for a window it could not tidy. The throttle refresh stops in any case.
void NorvaneDaemonController::closeBackupProgressWindow() {
    try {
        // The pointer is tested directly; backupProgressWindow would make a window just to close
        // it.
        if (mBackupProgressWindow) {
            mBackupProgressWindow->closeWindow();
            mBackupProgressWindow->resetAfterClose();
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
        // Null tells loadBackupDefaults to make a new timer for the next run.
        bandwidthThrottleTimer = nullptr;
    }
}

void NorvaneDaemonController::loadBackupDefaults() {
    mIsBackupRunning = false;
    bNoBackup2GBLimit = false;
    if (BackupProgressWindow* window = backupProgressWindow())
        window->resetForRun();

    mTotalSize = mIntermediateSize = mIndividualFileSize = 0;
    mNumberOfBackup = mSuccessCount = mFailureCount = 0;
    mRetryFlag = mIsErrorInTransferFlag = false;
    mEngineOneErrorStr.clear();
    mEngineTwoErrorStr.clear();
    resetEngineCounters(engineOne());
    resetEngineCounters(engineTwo());

    // A failure here costs only the display: it is traced and the timer below is still started.
    try {
        showThrottleSetting();
    } catch (const std::exception& failure) {
        trace(QString("The throttle setting could not be shown: %1")
                  .arg(QString::fromLocal8Bit(failure.what())));
    }
    // One refresh per run: closing the window ends it.
    if (!bandwidthThrottleTimer) {
        bandwidthThrottleTimer = new QTimer(this);
        connect(bandwidthThrottleTimer, &QTimer::timeout, this,
                &NorvaneDaemonController::updateBandwidthThrottleInfo);
        // Ticks every 3 seconds until closeBackupProgressWindow stops it.
        bandwidthThrottleTimer->start(3000);
    }
}

// With throttling on, the value for the time the computer is in use is the one shown.
void NorvaneDaemonController::showThrottleSetting() {
    BackupProgressWindow* window = backupProgressWindow();
    if (!window)
        return;
    const DaemonPreferences::Settings preferences =
        DaemonPreferences(pathForApplicationFile(kDeamonPreferencePath)).readOrDefaults();
    const bool enabled = preferences.isBandwidthThrottleEnabled();
    const int rate = preferences.bandwidthThrottle(true);
    window->showThrottle(enabled, rate);
}
