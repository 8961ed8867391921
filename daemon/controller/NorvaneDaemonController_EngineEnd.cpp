#include "NorvaneDaemonController.h"

#include "Clock.h"
#include "DaemonTrace.h"
#include "EngineKind.h"
#include "Extention.h"
#include "NorvaneProcessLib.h"
#include "TwoEngineRun.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace {

QString flagLine(const char* name, int value) {
    return QString("%1 is (%2)").arg(QLatin1String(name)).arg(value);
}

} // namespace

int NorvaneDaemonController::engineNumber(const NorvaneProcessLib* engine) const {
    return mRunEngines.numberOf(engine);
}

bool NorvaneDaemonController::isAnyEngineRunning() const {
    return mRunEngines.isAnyRunning();
}

RunController::RunView NorvaneDaemonController::runView() const {
    RunController::RunView view;
    view.running = mIsRunning;
    view.backupRunning = mIsBackupRunning;
    view.cancelled = mIsBackupCancel || mAccountUnderMaintananceErrFlag;
    view.cutOff = mIsCutoffBackup;
    view.quotaStopped = mOrkaQuotaExceeded;
    view.listsWritten = mRun.mBackupsetFileCount;
    view.listHandedOver = mRun.mBackupsetCountOnTheFly;
    view.writerDone = mRun.mFilesEnumerationDone;
    view.retryShown[0] = mProgressState.isEngineOneRetryShown();
    view.retryShown[1] = mProgressState.isEngineTwoRetryShown();
    return view;
}

void NorvaneDaemonController::afterRunWait(double seconds, const std::function<void()>& step) {
    mRunController.afterRunWait(seconds, step);
}

// A failure inside the engine-end logic commits the backed-up files' records and ends the
// daemon, which the service manager starts again.
void NorvaneDaemonController::guardEngineStep(const std::function<void()>& step) {
    try {
        step();
    } catch (const std::exception& failure) {
        trace("[LMode]: Statement 6");
        trace(QString("The end of an engine failed: %1").arg(QString::fromLocal8Bit(failure.what())));
        if (mIsBackupRunning)
            insertRecordForEngine(std::nullopt, engineOne(), true);
        endProcessAfterFailure("processFinishedOfEngine");
    }
}

void NorvaneDaemonController::processFinishedOfEngine(NorvaneProcessLib* engine) {
    if (mStoppingForTermination)
        return;
    recordTransferProcesses();
    if (stopForEncryptionFailure())
        return;
    guardEngineStep([this, engine] { engineEnded(engine, true); });
}

// The engine's error file is read once per end: a wait for the writer comes back here without
// reading it again, so its errors are not counted twice.
void NorvaneDaemonController::engineEnded(NorvaneProcessLib* engine, bool readErrorFile) {
    noteEngineEnd();
    if (readErrorFile && !(mIsBackupCancel && mAccountUnderMaintananceErrFlag && mIsCutoffBackup))
        parseErrorFileforEngine(engine);
    mRunController.takeEngineEnd(engine);
}

void NorvaneDaemonController::stopForRequest() {
    if (mIsCutoffBackup)
        stopRSyncOperation();
}

void NorvaneDaemonController::noteEngineEnd() {
    storeUsedQuota();
    mRun.isEngine1EnumerationChecked = false;
    mRun.isEngine2EnumerationChecked = false;
    mEngineOnePreviousSizeTemp = Extention::totalSizeValue();
    trace("Start of processFinishedOfEngine NorvaneDaemonController");
    trace(QString(" From process finished of start: Engine one Status:%1\n   Engine two Status:%2")
              .arg(mEngineOne && mEngineOne->isRunning())
              .arg(mEngineTwo && mEngineTwo->isRunning()));
    trace(flagLine("mBackupsetCountOnTheFly", mRun.mBackupsetCountOnTheFly), false);
    trace(flagLine("mBackupsetFileCount", mRun.mBackupsetFileCount), false);
    trace(flagLine("mIsBackupCancel", mIsBackupCancel), false);
    trace(flagLine("mEngineOneRetryFlag", mRun.mEngineOneRetryFlag), false);
    trace(flagLine("mRetryCountEngine1", mRun.mRetryCountEngine1), false);
    trace(flagLine("mEngineTwoRetryFlag", mRun.mEngineTwoRetryFlag), false);
    trace(flagLine("mRetryCountEngine2", mRun.mRetryCountEngine2), false);
    trace(flagLine("mIsBackupRunning", mIsBackupRunning), false);
    trace(flagLine("mIsCutoffBackup", mIsCutoffBackup), false);
    trace(flagLine("mFilesEnumerationDone", mRun.mFilesEnumerationDone), true);
    updateUIforSyncFiles();
}

// The cut-off time may have come while the engine ran: the retry then finds the run stopped.
void NorvaneDaemonController::checkBeforeRetry() {
    if (mEnableCutoffFlag && mIsBackupRunning && cutOffTime.isValid() &&
        isCutoffTimeReached(cutOffTime, Clock::now())) {
        mIsCutoffBackup = true;
        stopBackupDueToCutoff();
    }
}

void NorvaneDaemonController::retryEngineAfterWait(NorvaneProcessLib* engine) {
    if (engineNumber(engine) == 1)
        RetryEnginOne(engine);
    else
        RetryEnginTwo(engine);
}

void NorvaneDaemonController::settleRunFigures() {
    stopElapsedTimer();
    mRun.mFileInSyncCount = inSyncFileCount();
    updateUIforSyncFiles();
    mEngineOneBackupFileList.clear();
    mEngineTwoBackupFileList.clear();
}

void NorvaneDaemonController::RetryEnginOne(NorvaneProcessLib* engine) {
    mRunController.retryEngine(engine);
}

void NorvaneDaemonController::RetryEnginTwo(NorvaneProcessLib* engine) {
    mRunController.retryEngine(engine);
}

// The progress window says which engine retries (or that both do, on the current file's line).
void NorvaneDaemonController::showRetry(int engine) {
    if (mProgressState.isEngineOneRetryShown() && mProgressState.isEngineTwoRetryShown())
        mProgressState.showRetryOnCurrentFileLine();
    else if (engine == 1)
        mProgressState.showEngineOneRetry();
    else
        mProgressState.showEngineTwoRetry();
    renderProgressWindow();
    if (!mRun.mIsProgressClosedFlag)
        logToScheduleSessions(engine == 1 ? ProgressWindowState::kEngineOneRetrying
                                          : ProgressWindowState::kEngineTwoRetrying);
}

bool NorvaneDaemonController::continueBackupOrRestoreForEngine(NorvaneProcessLib* engine) {
    ++mRun.mBackupsetCountOnTheFly;
    const QString list = QDir::cleanPath(scheduleBackupListPath(mRun.mBackupsetCountOnTheFly));
    trace(QString("continueBackupOrRestoreForEngine:%1").arg(list));
    const int number = engineNumber(engine);
    if (number == 0 || !QFileInfo::exists(list) || mRun.mBackupsetCountOnTheFly > mRun.mBackupsetFileCount)
        return false;
    if (!runForAccountKind().takeList(number, list))
        return false;
    (number == 1 ? mEngineOneBackupFileList : mEngineTwoBackupFileList).clear();
    return true;
}

bool NorvaneDaemonController::IsContinueBackupOrRestoreForEngineRequire(NorvaneProcessLib* engine) const {
    const int next = mRun.mBackupsetCountOnTheFly + 1;
    return engineNumber(engine) != 0 && next < mRun.mBackupsetFileCount &&
           QFileInfo::exists(scheduleBackupListPath(next));
}

void NorvaneDaemonController::processLoadSharingForEngine(NorvaneProcessLib* engine) {
    mRunController.shareLoad(runEngineKind(), engine);
}

// Every list a classic engine takes is measured, and trimmed to the free quota, before it starts,
// as its first one was; a retry starts on its list as it was trimmed.
void NorvaneDaemonController::shareClassicLoad(NorvaneProcessLib* engine) {
    trace("Start of processLoadSharingForEngine:  ");
    if (runForAccountKind().isLaunchAwaited(engineNumber(engine)))
        calculateBackupDataSizeForEngine(engine, [this, engine] { launchLoadSharing(engine, true); });
    else
        launchLoadSharing(engine, true);
    trace("Exit of processLoadSharingForEngine:");
}

void NorvaneDaemonController::shareOrkaLoad(NorvaneProcessLib* engine) {
    OrkaProcessLoadsharing(engine);
}

void NorvaneDaemonController::OrkaProcessLoadsharing(NorvaneProcessLib* engine) {
    trace("Start of processLoadSharingForEngine:  ", false);
    mIsUseSSL = false;
    mBandwidthFilePath = engineNumber(engine) == 1 ? mBandwidthFilePath1 : mBandwidthFilePath2;
    launchLoadSharing(engine, false);
    trace("Exit of processLoadSharingForEngine:", false);
}

// The engine starts again on its list with the run's command line and its own environment; an
// engine whose list is gone closes the run. A run made for another engine kind is made anew
// while idle, so the engine is named by its number.
void NorvaneDaemonController::launchLoadSharing(NorvaneProcessLib* engine, bool flushTrace) {
    const int number = engineNumber(engine);
    if (number == 0)
        return;
    TwoEngineRun& run = runForAccountKind();
    if (!run.launchEngine(number, EngineStart::Way::LoadSharing)) {
        clearTheBackupStatusDueToErrors(run.engine(number));
        return;
    }
    // The command line holds no secret: the passwords travel in the engine's environment.
    trace(run.engine(number)->arguments().join(' '), flushTrace);
}
