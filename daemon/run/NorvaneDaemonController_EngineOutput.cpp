/*
 * Turns the text the two engines print into the run's counts, lists and progress window. Text
 * comes in through updateProgress; parseOutput splits it into records, and each record updates the
 * engine's counters, then the finished or in-sync lists, then the current-file line, and last the
 * overall figures. The helpers in the unnamed namespace keep no state of their own: they read and
 * write the controller's members, so the order of these steps matters. The window is rendered once
 * per piece of output, after its last record. Each piece of output, even an empty one, also ends
 * with a check of the cutoff time.
 */
#include "NorvaneDaemonController.h"

#include "ApplicationPreferences.h"
#include "Clock.h"
#include "DaemonTrace.h"
#include "EngineKind.h"
#include "EngineProgressRecord.h"
#include "Extention.h"
#include "NorvaneProcessLib.h"
#include "OnlineLogController.h"
#include "ProgressFigures.h"
#include "TSBackupProgressLogger.h"
#include "TSUtility.h"
#include "ThumbnailController.h"

#include <QFileInfo>
#include <QTimer>

namespace {

using Controller = NorvaneDaemonController;

using ProgressRecord = EngineProgressRecord;

const QString& kFullBackupLabel = EngineProgressRecord::kFullBackupLabel;
const QString& kSyncFileLabel = EngineProgressRecord::kSyncFileLabel;
// In-sync records put their file on the window only every this many.
constexpr int kSyncRecordsPerDisplay = 200;
// mUsedQuota is kept in megabytes while records carry bytes.
constexpr double kBytesPerMegabyte = 1048576.0;

// The size must be zero or more: a fraction of a byte is dropped, and a negative double has no
// defined value as quint64.
QString sizeText(double size) {
    return TSUtility::formatedFileSizeAsString(QVariant::fromValue(quint64(size)));
}

// Callers treat whatever is not engine one as engine two, so a null engine falls to engine two as
// long as engineOne() is set.
bool isEngineOne(const Controller& controller, const NorvaneProcessLib* engine) {
    return engine == controller.engineOne();
}

bool engineRuns(const NorvaneProcessLib* engine) {
    return engine && engine->isRunning();
}

// Returns the controller's own map by reference, so an insert into the result changes the run's
// list.
QVariantMap& finishedList(Controller& controller, const NorvaneProcessLib* engine) {
    return isEngineOne(controller, engine) ? controller.mEngineOneBackupFileList
                                           : controller.mEngineTwoBackupFileList;
}

// A file either engine already finished in this run: a repeated report of it is neither
// counted nor recorded again, so the counts never exceed the files backed up.
bool finishedInRun(const Controller& controller, const QString& path) {
    return controller.containsFileInBackupFileLists(path, controller.engineOne()) ||
           controller.containsFileInBackupFileLists(path, controller.engineTwo());
}

void logBackedUpFile(Controller& controller, const ProgressRecord& record) {
    const QString size = sizeText(record.size);
    OnlineLogController::SharedOnlineLogController().AppendOperationMessage(
        QString("Success: %1 Backed up file: %2 Size: %3").arg(record.label, record.path, size));
    if (controller.runEngineKind().makesThumbnails() && controller.mThumbnailController)
        controller.mThumbnailController->checkAndConstructSourceFiles(record.path);
    const QString line = QString("%1 Backed up file: %2 File Size: %3").arg(record.label, record.path, size);
    // The false in both calls leaves the line buffered; a later call with true writes the buffers
    // out.
    TSBackupProgressLogger::progressLogger().logDaemonSession(line, false);
    TSBackupProgressLogger::progressLogger().writeSessionLog(line, controller.mSessionFilePath, false);
}

// The inner limit makes a negative stored quota count as zero before the addition, the outer one
// keeps the sum from going below zero. With -1 stored, 5242880 bytes give 5.0, not 4.0.
void addToUsedQuota(Controller& controller, double bytes) {
    controller.mUsedQuota = std::max(0.0, std::max(0.0, controller.mUsedQuota) + bytes / kBytesPerMegabyte);
}

// A file the engine reports complete: in sync, it joins the in-sync list; transferred, it is
// logged, recorded for the local file-list database and counted, once per run.
void recordCompletedFile(Controller& controller, const ProgressRecord& record, NorvaneProcessLib* engine) {
    // The path is the key of the lists below, so a record without one cannot be kept or checked
    // for repeats.
    if (record.path.isEmpty())
        return;
    if (record.label == kSyncFileLabel) {
        // A file this engine transferred earlier in the run can come back as in sync, for instance
        // after a retry; it stays in the finished list alone.
        if (!controller.containsFileInBackupFileLists(record.path, engine))
            Extention::setSizeObject(controller.mTotalSyncFileList, record.size, record.path);
        return;
    }
    if (finishedInRun(controller, record.path))
        return;
    // These conditions govern the log lines only: a file with an unformattable size, or one
    // already in the in-sync list, is still recorded and counted below.
    if (TSUtility::formatedFileSize(record.size).isValid() && !controller.containsFileInSyncList(record.path))
        logBackedUpFile(controller, record);
    // Must follow the finishedInRun check above: inserted earlier, the file would look like a
    // repeat of itself and never be counted.
    finishedList(controller, engine).insert(record.path, record.size);
    // Only full-backup records add to the used quota, and they add the record's offset, not its
    // size.
    if (record.label == kFullBackupLabel)
        addToUsedQuota(controller, record.offset);
    controller.insertRecordForEngine(QVariantMap{{"LDBFilePath", record.path}, {"LDBFileSize", record.size}},
                                     engine, false);
    ++controller.mRun.mSuccessCount;
}

// The engineOne fields serve as the shared line, so records of engine two are written there as
// well.
void putOnCurrentFileLine(ProgressWindowState& shown, const ProgressRecord& record, const QString& mode) {
    shown.engineOne.name = QFileInfo(record.path).fileName();
    shown.engineOne.tip = record.path;
    shown.engineOne.size = sizeText(record.size);
    shown.engineOne.mode = mode;
}

// In-sync records come by the thousand: they show only now and then, and never hold up the main
// thread, which a million unchanged files would otherwise keep asleep for minutes.
void showSyncRecord(Controller& controller, const ProgressRecord& record) {
    // Counted before the test, so records 1 to 199 are passed over and the first one shown is
    // number 200, then 400.
    ++controller.mSyncFilesCountTheFly;
    if (controller.mSyncFilesCountTheFly % kSyncRecordsPerDisplay != 0)
        return;
    putOnCurrentFileLine(controller.mProgressState, record, kSyncFileLabel);
    controller.mProgressState.engineTwo.name.clear();
}

// The two engines share the current-file line, two records each in turn; an engine that is not
// running, or one whose retry is still shown, gives its turn to the other.
void showTransferRecord(Controller& controller, const ProgressRecord& record, NorvaneProcessLib* engine) {
    // Kept in the controller between records: 0 and 1 are engine one's turn, 2 and 3 engine two's.
    // With both running and swap at 0, two records of engine one move it to 2; further ones are
    // then not shown until two records of engine two bring it round to 0.
    unsigned& swap = controller.mSwapCount;
    const bool oneRuns = engineRuns(controller.engineOne());
    if (!oneRuns && swap == 0)
        swap = 2;
    if (oneRuns && !engineRuns(controller.engineTwo()) && swap == 2)
        swap = 0;
    // The else keeps one record from moving the turn twice: with both retries shown and swap at 0,
    // it goes to 2 and stays there for this record.
    if (swap <= 1 && controller.mProgressState.isEngineOneRetryShown())
        swap = 2;
    else if ((swap == 2 || swap == 3) && controller.mProgressState.isEngineTwoRetryShown())
        swap = 0;
    const bool engineOne = isEngineOne(controller, engine);
    const bool turn = engineOne ? swap <= 1 : (swap == 2 || swap == 3);
    // A record out of turn leaves swap as it is, so only records really shown use up a turn.
    if (!turn)
        return;
    putOnCurrentFileLine(controller.mProgressState, record, record.label);
    if (++swap >= 4)
        swap = 0;
}

void showCurrentFile(Controller& controller, const ProgressRecord& record, NorvaneProcessLib* engine) {
    if (record.label == kSyncFileLabel)
        showSyncRecord(controller, record);
    else
        showTransferRecord(controller, record, engine);
    // Progress after an error shows the engine got over it: no retry is due.
    if (isEngineOne(controller, engine)) {
        // Undoes the flag applyRetry sets; in-sync records do so too, not only transfers.
        controller.mRun.mEngineOneRetryFlag = false;
        controller.mProgressState.engineOneRetry.clear();
    } else {
        controller.mRun.mEngineTwoRetryFlag = false;
    }
}

// Measured from the start date to now, unlike the sum of ticks in updateBackupRestoreScreenTime,
// so the two can differ after a sleep. Zero until the timer has a start date; 1500 ms give 1.5.
double elapsedSecondsOfRun(const Controller& controller) {
    if (!controller.mElapsedTimerStartDate.isValid())
        return 0;
    return double(controller.mElapsedTimerStartDate.msecsTo(Clock::now())) / 1000.0;
}

ProgressFigures runFigures(const Controller& controller) {
    ProgressFigures::Input input;
    input.engineOne = ProgressFigures::EngineCounters::of(controller.engineOne());
    input.engineTwo = ProgressFigures::EngineCounters::of(controller.engineTwo());
    input.engineOnePreviousSizeTemp = controller.mEngineOnePreviousSizeTemp;
    input.inSyncTotal = Extention::totalSizeValue();
    input.totalSize = controller.mTotalSize;
    input.elapsedSeconds = elapsedSecondsOfRun(controller);
    // The estimate showProgressFigures stored for the previous record goes back in as input for
    // this one.
    input.estimatedTimeRequired = controller.mEstimatedTimeRequired;
    return ProgressFigures(input);
}

void showProgressFigures(Controller& controller, const ProgressRecord& record) {
    ProgressWindowState& shown = controller.mProgressState;
    // Reads the engines' counters, so handleProgressRecord has to set them first.
    const ProgressFigures figures = runFigures(controller);
    // Once the figures are complete neither engine is due a retry, whichever of them sent the
    // record.
    if (figures.isComplete()) {
        controller.mRun.mEngineOneRetryFlag = controller.mRun.mEngineTwoRetryFlag = false;
        shown.engineOneRetry.clear();
        shown.engineTwo.name.clear();
    }
    if (controller.mTotalSize != 0 && !record.rate.trimmed().isEmpty()) {
        // The sample is stored before the average is taken below, so the status text includes the
        // current rate. When no text comes back, the previous one stays on the window.
        ProgressFigures::storeSpeedSample(controller.mTransferSpeedValueArray,
                                          controller.transferSpeedAddCounter, record.rate);
        controller.indexValueTrans = controller.transferSpeedAddCounter % ProgressFigures::kSpeedSampleSlots;
        if (const std::optional<QString> status =
                figures.transferStatusText(controller.calulateAverageTransferSpeed()))
            shown.transferStatus = *status;
    }
    const ProgressFigures::RemainingTime remaining = figures.remainingTime();
    controller.mEstimatedTimeRequired = remaining.estimatedTimeRequired;
    // The fraction is cut off, not rounded: 99.9 percent shows as 99.
    shown.level = int(figures.percent());
    shown.progressText = figures.progressText();
    shown.estimatedTime = remaining.text;
}

void handleProgressRecord(Controller& controller, const ProgressRecord& record, NorvaneProcessLib* engine) {
    // Repeated reports of a file this engine has finished leave its counters alone. The check
    // comes before recordCompletedFile adds the path, so the record that completes a file still
    // updates them.
    if (engine && !controller.containsFileInBackupFileLists(record.path, engine)) {
        engine->setCumulativeSizeForSession(record.totalTransfer);
        engine->setCumalativeIncrimaentalSkipSize(record.cumulativeSize);
    }
    if (record.complete)
        recordCompletedFile(controller, record, engine);
    showCurrentFile(controller, record, engine);
    showProgressFigures(controller, record);
}

// Switches the window from enumerating to progress once; the flag makes later calls return at
// once, so parseOutput can call it for each piece of output.
void showProgressPage(Controller& controller) {
    if (controller.mBackupRestoreProgressDisplayed)
        return;
    controller.mProgressState.enumerating = false;
    controller.mProgressState.page = ProgressWindowState::Page::Progress;
    controller.mBackupRestoreProgressDisplayed = true;
}

// Asked on each updateProgress call, so the cutoff need not be fixed when the run starts. While
// the cutoff is off, cutOffTime keeps its old value, which updateProgress ignores because it tests
// the flag first.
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

void NorvaneDaemonController::updateProgress(const QString& text, NorvaneProcessLib* engine) {
    if (!text.isEmpty())
        parseOutput(text, engine);
    readCutoffSetting(*this);
    if (mEnableCutoffFlag && mIsBackupRunning && !mIsCutoffBackup && cutOffTime.isValid() &&
        isCutoffTimeReached(cutOffTime, Clock::now())) {
        trace("<<<< In Update Progress  >>>", false);
        // Set before the stop, so that output arriving while the run winds down does not stop it a
        // second time.
        mIsCutoffBackup = true;
        stopBackupDueToCutoff();
    }
}

void NorvaneDaemonController::parseOutput(const QString& text, NorvaneProcessLib* engine) {
    showProgressPage(*this);
    EngineProgressRecord::forEachLine(text, [this, engine](const std::optional<ProgressRecord>& record) {
        // Cleared for each line, even one that yields no record: classifyFor sets it when an error
        // says the account moved, and further output ends that state.
        specialErrorOnAccountMove = false;
        if (record)
            handleProgressRecord(*this, *record, engine);
        // A retry shown for an engine that is producing output again is over.
        mProgressState.clearRetryTexts();
    });
    // Outside the loop, so a piece of output with many lines costs one rendering.
    renderProgressWindow();
}

double NorvaneDaemonController::calulateAverageTransferSpeed() const {
    return ProgressFigures::calulateAverageTransferSpeed(mTransferSpeedValueArray);
}

// The elapsed time is the sum of the timer's ticks, so a run paused with the computer asleep
// does not count the sleep.
void NorvaneDaemonController::updateBackupRestoreScreenTime(const QTimer* timer) {
    // The interval is in milliseconds: a tick of 1000 adds one second. It has to be called once
    // per tick, as each call adds a full interval.
    timeElapsedSeconds += double(timer->interval()) / 1000.0;
    mProgressState.elapsedTime = ProgressFigures::elapsedTimeText(timeElapsedSeconds);
    renderProgressWindow();
}

double NorvaneDaemonController::getBackupsetSize(NorvaneProcessLib* engine) const {
    return mListFiles.getBackupsetSize(engine == engineOne() ? 1 : 2);
}

// Grades the run by its share of failures: 0 for none, 1 for up to and including 5 percent, 2
// above that. One failure with 19 successes is 5.0 percent and gives 1; with 9 successes it is 10
// percent and gives 2. Leaving early without failures also avoids dividing by zero when nothing
// was counted. Failures are counted by parseError, so the grade covers them only after it has run.
int NorvaneDaemonController::FindOperationStatus() const {
    if (mRun.mFailureCount <= 0)
        return 0;
    const double percent =
        double(mRun.mFailureCount) * 100.0 / double(mRun.mFailureCount + mRun.mSuccessCount);
    if (percent > 0 && percent <= 5.0)
        return 1;
    return percent > 5.0 ? 2 : 0;
}

bool NorvaneDaemonController::isJobsInProgress() const {
    return isRestore || mIsBackupRunning;
}

void NorvaneDaemonController::createEngines() {
    runForAccountKind();
}
