#include "NorvaneDaemonController.h"

#include "ApplicationPreferences.h"
#include "Clock.h"
#include "CompletedFileRecorder.h"
#include "DaemonTrace.h"
#include "EngineKind.h"
#include "EngineOutputChunk.h"
#include "EngineProgressRecord.h"
#include "NorvaneProcessLib.h"
#include "ProgressFigures.h"
#include "RunReport.h"
#include "TSBackupProgressLogger.h"
#include "TSUtility.h"
#include "ThumbnailController.h"

#include <QFileInfo>
#include <QTimer>

namespace {

using Controller = NorvaneDaemonController;

using ProgressRecord = EngineProgressRecord;
using OutputLine = EngineOutputChunk::Line;

const QString& kSyncFileLabel = EngineProgressRecord::kSyncFileLabel;

QString sizeText(double size) {
    return TSUtility::formatedFileSizeAsString(QVariant::fromValue(quint64(size)));
}

bool isEngineOne(const Controller& controller, const NorvaneProcessLib* engine) {
    return engine == controller.engineOne();
}

bool engineRuns(const NorvaneProcessLib* engine) {
    return engine && engine->isRunning();
}

// The files the run took as backed up: named in the daemon's logs, recorded for the local
// file-list database as the engine's.
CompletedFileRecorder completedFiles(Controller& controller, NorvaneProcessLib* engine) {
    CompletedFileRecorder::Sinks sinks;
    sinks.sessionLine = [&controller](const QString& text) {
        TSBackupProgressLogger::progressLogger().logDaemonSessionAndWrite(text, controller.mSessionFilePath);
    };
    if (controller.runEngineKind().makesThumbnails() && controller.mThumbnailController)
        sinks.preview = [&controller](const QString& path) {
            controller.mThumbnailController->checkAndConstructSourceFiles(path);
        };
    sinks.journal = [&controller, engine](const QVariantMap& record) {
        controller.insertRecordForEngine(record, engine, false);
    };
    return CompletedFileRecorder(std::move(sinks));
}

void putOnCurrentFileLine(ProgressWindowState& shown, const ProgressRecord& record, const QString& mode) {
    shown.engineOne.name = QFileInfo(record.path).fileName();
    shown.engineOne.tip = record.path;
    shown.engineOne.size = sizeText(record.size);
    shown.engineOne.mode = mode;
}

// In-sync records come by the thousand: they show only now and then, and never hold up the main
// thread, which a million unchanged files would otherwise keep asleep for minutes.
void showSyncRecord(Controller& controller, const OutputLine& line) {
    if (!line.syncShown)
        return;
    putOnCurrentFileLine(controller.mProgressState, *line.record, kSyncFileLabel);
    controller.mProgressState.engineTwo.name.clear();
}

// The two engines share the current-file line, two records each in turn; an engine that is not
// running, or one whose retry is still shown, gives its turn to the other.
void showTransferRecord(Controller& controller, const ProgressRecord& record, NorvaneProcessLib* engine) {
    unsigned& swap = controller.mSwapCount;
    const bool oneRuns = engineRuns(controller.engineOne());
    if (!oneRuns && swap == 0)
        swap = 2;
    if (oneRuns && !engineRuns(controller.engineTwo()) && swap == 2)
        swap = 0;
    if (swap <= 1 && controller.mProgressState.isEngineOneRetryShown())
        swap = 2;
    else if ((swap == 2 || swap == 3) && controller.mProgressState.isEngineTwoRetryShown())
        swap = 0;
    const bool engineOne = isEngineOne(controller, engine);
    const bool turn = engineOne ? swap <= 1 : (swap == 2 || swap == 3);
    if (!turn)
        return;
    putOnCurrentFileLine(controller.mProgressState, record, record.label);
    if (++swap >= 4)
        swap = 0;
}

// The run cleared the engine's retry flag; its label goes with it.
void showCurrentFile(Controller& controller, const OutputLine& line, NorvaneProcessLib* engine) {
    if (line.record->label == kSyncFileLabel)
        showSyncRecord(controller, line);
    else
        showTransferRecord(controller, *line.record, engine);
    if (isEngineOne(controller, engine))
        controller.mProgressState.engineOneRetry.clear();
}

void showProgressFigures(Controller& controller, const OutputLine& line) {
    ProgressWindowState& shown = controller.mProgressState;
    if (line.figures->isComplete()) {
        shown.engineOneRetry.clear();
        shown.engineTwo.name.clear();
    }
}

// The figures a chunk leaves are those of its last record and its last rate: the texts are
// written for those alone, not for each of the thousand records a chunk may hold.
void showLastFigures(Controller& controller, const OutputLine* lastRecord, const OutputLine* lastRate) {
    ProgressWindowState& shown = controller.mProgressState;
    if (const std::optional<QString> status = lastRate ? lastRate->transferStatus() : std::nullopt)
        shown.transferStatus = *status;
    if (!lastRecord)
        return;
    shown.level = int(lastRecord->figures->percent());
    shown.progressText = lastRecord->figures->progressText();
    shown.estimatedTime = lastRecord->remainingClock.text();
}

void showProgressPage(Controller& controller) {
    if (controller.mBackupRestoreProgressDisplayed)
        return;
    controller.mProgressState.enumerating = false;
    controller.mProgressState.page = ProgressWindowState::Page::Progress;
    controller.mBackupRestoreProgressDisplayed = true;
}

void readCutoffSetting(Controller& controller) {
    const ApplicationPreferences::UserSettings user =
        ApplicationPreferences(controller.pathForApplicationFile(Controller::kApplicationPreferenceFile))
            .readOrDefaults()
            .user(controller.gNorvaneUserName);
    controller.mEnableCutoffFlag = user.isCutoffEnabled();
    if (controller.mEnableCutoffFlag)
        controller.cutOffTime = user.cutoffTime();
}

} // namespace

// The run parses and counts the chunk once, then hands it back as taken (showEngineOutput).
void NorvaneDaemonController::updateProgress(const QString& text, NorvaneProcessLib* engine) {
    parseOutput(text, engine);
}

void NorvaneDaemonController::parseOutput(const QString& text, NorvaneProcessLib* engine) {
    runForAccountKind().output().parseOutput(text, engine);
}

void NorvaneDaemonController::showEngineOutput(const EngineOutputChunk& chunk, NorvaneProcessLib* engine) {
    if (chunk.hasText)
        showOutputLines(chunk, engine);
    readCutoffSetting(*this);
    if (mEnableCutoffFlag && mIsBackupRunning && !mIsCutoffBackup && cutOffTime.isValid() &&
        isCutoffTimeReached(cutOffTime, Clock::now())) {
        trace("<<<< In Update Progress  >>>", false);
        mIsCutoffBackup = true;
        stopBackupDueToCutoff();
    }
}

void NorvaneDaemonController::showOutputLines(const EngineOutputChunk& chunk, NorvaneProcessLib* engine) {
    showProgressPage(*this);
    if (!chunk.lines.isEmpty())
        specialErrorOnAccountMove = false;
    const CompletedFileRecorder recorder = completedFiles(*this, engine);
    const EngineOutputChunk::Line* lastRate = nullptr;
    const EngineOutputChunk::Line* lastRecord = nullptr;
    for (const EngineOutputChunk::Line& line : chunk.lines) {
        if (line.record) {
            recorder.take(line, false);
            showCurrentFile(*this, line, engine);
            showProgressFigures(*this, line);
            if (line.transferSpeed)
                lastRate = &line;
            lastRecord = &line;
        }
        // A retry shown for an engine that is producing output again is over.
        mProgressState.clearRetryTexts();
    }
    showLastFigures(*this, lastRecord, lastRate);
    renderProgressWindowForOutput();
}

double NorvaneDaemonController::calulateAverageTransferSpeed() const {
    return mTransfers ? mTransfers->output().calulateAverageTransferSpeed()
                      : ProgressFigures::calulateAverageTransferSpeed(mTransferSpeedValueArray);
}

// The elapsed time is the sum of the timer's ticks, so a run paused with the computer asleep
// does not count the sleep.
void NorvaneDaemonController::updateBackupRestoreScreenTime(const QTimer* timer) {
    timeElapsedSeconds += double(timer->interval()) / 1000.0;
    mProgressState.elapsedTime = ProgressFigures::elapsedTimeText(timeElapsedSeconds);
    renderProgressWindow();
}

double NorvaneDaemonController::getBackupsetSize(NorvaneProcessLib* engine) const {
    return mListFiles.getBackupsetSize(engine == engineOne() ? 1 : 2);
}

int NorvaneDaemonController::FindOperationStatus() {
    return RunReport::operationStatus({.failed = mRun.mFailureCount,
                                       .sent = mRun.mSuccessCount,
                                       .inSync = static_cast<int>(mTotalSyncFileList.size()),
                                       .leftOut = unlistedFileCount()});
}

bool NorvaneDaemonController::isJobsInProgress() const {
    return isRestore || mIsBackupRunning;
}

void NorvaneDaemonController::createEngines() {
    runForAccountKind();
}
