/*
 * Decides what follows when a transfer engine ends: a retry, the next file list, or the end of the
 * run. Control enters at processFinishedOfEngine and goes through engineEnded to
 * decideAfterEngineEnd, which tries those three in that order. Waits and retries come back into
 * engineEnded without reading the error file again, so its steps may run several times for one
 * end. The steps share the counters and retry flags in mRun, the stop flags and the retry texts of
 * mProgressState. The last part prepares an engine's command line and environment and starts it on
 * its list.
 */
#include "NorvaneDaemonController.h"

#include "Clock.h"
#include "DaemonPreferences.h"
#include "DaemonTrace.h"
#include "EngineKind.h"
#include "Extention.h"
#include "NorvaneProcessLib.h"
#include "ProxyController.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace {

constexpr double kPauseAfterStopSeconds = 2;

const QString kSwitchingConnection = QStringLiteral(
    "Primary connection has failed. Switching to alternate connection. Reason : Connection may fail if the "
    "firewall settings do not allow necessary privileges for the application to run.");

// Flags arrive as int, so a set mIsBackupCancel is traced as "mIsBackupCancel is (1)".
QString flagLine(const char* name, int value) {
    return QString("%1 is (%2)").arg(QLatin1String(name)).arg(value);
}

// Moves the finished session's sizes into the totals before zeroing them. With 500 from earlier
// sessions and 200 from this one, the total becomes 700 and the session starts again at 0; zeroing
// first would lose the 200.
void rollOverSessionCounters(NorvaneProcessLib* engine) {
    engine->setCumulativeSizeTillPrevSession(engine->cumulativeSizeTillPrevSession() +
                                             engine->cumulativeSizeForSession());
    engine->SetCumulativeIncrimaentalSkipSizeTillPrevSession(
        engine->cumulativeIncrimaentalSkipSizeTillPrevSession() + engine->cumalativeIncrimaentalSkipSize());
    engine->setCumulativeSizeForSession(0);
    engine->setCumalativeIncrimaentalSkipSize(0);
}

} // namespace

// The result is 1 or 2 for the run's engines. Code that picks a field by number tests for 1 and
// treats the rest as engine two, so a caller that may hold a foreign engine has to check for 0
// first, as continueBackupOrRestoreForEngine does.
int NorvaneDaemonController::engineNumber(const NorvaneProcessLib* engine) const {
    return mRunEngines.numberOf(engine);
}

bool NorvaneDaemonController::isAnyEngineRunning() const {
    return mRunEngines.isAnyRunning();
}

// The four reasons a run is stopped from outside its normal course. engineEnded tests the same
// four flags, so a new reason has to be added in both places.
bool NorvaneDaemonController::isRunStopRequested() const {
    return mIsBackupCancel || mAccountUnderMaintananceErrFlag || mOrkaQuotaExceeded || mIsCutoffBackup;
}

bool NorvaneDaemonController::isRetryTextShown(int engine) const {
    return engine == 1 ? mProgressState.isEngineOneRetryShown() : mProgressState.isEngineTwoRetryShown();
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

// Once the daemon is terminating, an engine's end is ignored, so nothing new is started. An
// encryption failure is dealt with before the guarded step, and then neither a retry nor a next
// list is considered.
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
    if (mIsBackupCancel || mAccountUnderMaintananceErrFlag || mOrkaQuotaExceeded || mIsCutoffBackup) {
        trace(mIsCutoffBackup ? "In top ( mCutoffFlag )" : "In top ( mIsBackupCancel )");
        if (mIsCutoffBackup)
            stopRSyncOperation();
        // A stopped engine's own end comes back here; the last one goes on.
        if (stopRunningEngines())
            return;
        // The lists are deleted after the pause and before the decision. With a stop flag still
        // set, takeNormalEnd refuses the engine, so no further list is handed over from the
        // deleted set.
        afterRunWait(kPauseAfterStopSeconds, [this, engine] {
            deleteProcessFileList();
            decideAfterEngineEnd(engine);
        });
        return;
    }
    decideAfterEngineEnd(engine);
}

// Runs on each pass through engineEnded, including the passes after a wait, so a step added here
// must bear being repeated for the same engine end.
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

// The order matters: a retry keeps the engine on its present list, and only an engine without one
// may take the next list. What neither step claims goes to the end of the run.
void NorvaneDaemonController::decideAfterEngineEnd(NorvaneProcessLib* engine) {
    if (scheduleRetry(engine))
        return;
    if (takeNormalEnd(engine))
        return;
    endPartOfEngineEnd(engine);
}

bool NorvaneDaemonController::scheduleRetry(NorvaneProcessLib* engine) {
    return mRunController.scheduleRetry(engine, isRunStopRequested());
}

// The cut-off time may have come while the engine ran: the retry then finds the run stopped.
void NorvaneDaemonController::checkBeforeRetry() {
    if (mEnableCutoffFlag && mIsBackupRunning && cutOffTime.isValid() &&
        isCutoffTimeReached(cutOffTime, Clock::now())) {
        // Set before the stop is carried out, because retryMayStart asks isRunStopRequested, which
        // reads this flag, and so takes the stop's outcome instead of starting the engine.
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

void NorvaneDaemonController::leaveTunnelForRetries(NorvaneProcessLib* other) {
    mRunController.leaveTunnelForRetries(other);
}

void NorvaneDaemonController::leaveTunnel() {
    logToScheduleSessions(kSwitchingConnection);
    logToScheduleSessions(directConnectionNotice());
    cleanExecutables();
}

// The application changes the same preference file; the change is made on what it holds then.
void NorvaneDaemonController::turnTunnelOff() {
    // The field changes first and stays changed even if the preference cannot be stored, so the
    // current run goes on without the tunnel either way.
    mIsUseSSL = false;
    if (!DaemonPreferences(pathForApplicationFile(kDeamonPreferencePath)).setUseSSL(false))
        trace("The tunnel setting could not be stored in the daemon preference file");
}

// Returns true when this end is fully dealt with: a list handed over, a wait begun or the run
// stopped for quota. False leaves the decision to endPartOfEngineEnd.
bool NorvaneDaemonController::takeNormalEnd(NorvaneProcessLib* engine) {
    if (isRunStopRequested() || !mIsBackupRunning || mRun.mEngineOneRetryFlag || mRun.mEngineTwoRetryFlag ||
        mRun.mBackupsetFileCount <= 1)
        return false;
    // The counter passes the number of lists once one more was asked for than exists. With 4
    // lists, a counter of 5 after the walk is done means none is left; a counter of 4 still goes
    // on, and continueBackupOrRestoreForEngine finds the end.
    if (mRun.mBackupsetCountOnTheFly > mRun.mBackupsetFileCount && mRun.mFilesEnumerationDone)
        return false;
    // While the writer is still producing the next list, the engine waits and this end is gone
    // through again later. The false keeps its error file from being counted twice.
    if (mRunController.recheckWhileWriting(RunController::waitsForNextList(mRun.mBackupsetCountOnTheFly,
                                                                           mRun.mBackupsetFileCount,
                                                                           mRun.mFilesEnumerationDone),
                                           [this, engine] { engineEnded(engine, false); }))
        return true;
    // A retry that is shown but not yet taken comes before new lists; retryOrGiveUp picks it up.
    if (isRetryTextShown(1) || isRetryTextShown(2))
        return false;
    // From here the list counts as finished without a pending retry, so the engine's retry count
    // goes back to 0 and the next list has its full number of retries.
    trace("Entered normal condition");
    trace(
        "In  ( !mIsBackupCancel && !mIsFectchFromServer && !mISProcessFailed && !mEngineOneRetryFlag && "
        "!mEngineTwoRetryFlag && (mBackupsetFileCount > 1) && (mRetryCount==0) && (mBackupsetCountOnTheFly < "
        "mBackupsetFileCount))");
    (engineNumber(engine) == 1 ? mRun.mRetryCountEngine1 : mRun.mRetryCountEngine2) = 0;
    mRun.mFileInSyncCount = static_cast<int>(mTotalSyncFileList.size());
    if (!isQuotaExceededforUser(gNorvaneUserName)) {
        handOverNextList(engine);
        return true;
    }
    // Over quota, the first engine to end leaves the other one running and returns false;
    // endPartOfEngineEnd then returns early too. The quota stop is made when no engine runs any
    // more.
    if (!isQuotaExceededforUser(gNorvaneUserName) || isAnyEngineRunning())
        return false;
    stopNormalEndForQuota(engine);
    return true;
}

void NorvaneDaemonController::handOverNextList(NorvaneProcessLib* engine) {
    trace("In  ( ! bNoBackup2GBLimit )");
    trace("Process will switch to next engine...");
    // The call advances the list counter even when it returns false, so it must be made once per
    // hand-over.
    if (continueBackupOrRestoreForEngine(engine))
        processLoadSharingForEngine(engine);
    else if (!isAnyEngineRunning() && !mRun.isCleanUpCalledOnce)
        cleanUpSection();
    OperationSUcessFailure(engine);
    // Asked after the start, as the start may have failed, for instance on a missing list. With no
    // engine running the run is over, and clearing these flags also makes the walk's state read as
    // not running.
    if (!isAnyEngineRunning()) {
        cleanUpSection();
        mIsBackupRunning = mIsRunning = mISCDPBackupRunning = false;
    }
}

void NorvaneDaemonController::endPartOfEngineEnd(NorvaneProcessLib* engine) {
    OperationSUcessFailure(engine);
    updateUIforSyncFiles();
    // While the other engine runs or the walk is unfinished, the run's outcome is still open. The
    // engine that ends last, with the walk done, goes on from here.
    if (isAnyEngineRunning() || !mRun.mFilesEnumerationDone) {
        trace("End of processFinishedOfEngine NorvaneDaemonController");
        return;
    }
    trace(QString(" From Process finished of Engine one Status:%1\n   Engine two Status:%2").arg(0).arg(0));
    trace("In  ( (![mEngineOne isRunning]) &&  (![mEngineTwo isRunning]) )");
    stopElapsedTimer();
    mRun.mFileInSyncCount = static_cast<int>(mTotalSyncFileList.size());
    updateUIforSyncFiles();
    mEngineOneBackupFileList.clear();
    mEngineTwoBackupFileList.clear();
    const bool stopped = mIsBackupCancel || mAccountUnderMaintananceErrFlag || mIsCutoffBackup;
    // Both engines must be past 14 retries: 15 and 15 end the run, 15 and 14 do not. DaemonRunHost
    // uses the same limit to tell the walk that retries are exhausted, so the two have to change
    // together.
    if (!stopped && mRun.mRetryCountEngine1 > 14 && mRun.mRetryCountEngine2 > 14)
        endRunForConnectionFailure(true);
    else if ((mIsBackupCancel || mAccountUnderMaintananceErrFlag) && mRun.firstTimeCancel)
        takeCancelOutcome(engine);
    else if (mIsCutoffBackup && mRun.firstTimeCutOFF)
        takeCutoffOutcome(engine);
    else if (mIsBackupRunning && !mRun.mEngineOneRetryFlag && !mRun.mEngineTwoRetryFlag &&
             !isRetryTextShown(1) && !isRetryTextShown(2))
        takeCompletedOutcome(engine);
    else
        retryOrGiveUp();
}

// An engine whose retry was shown but not yet taken is retried now; engines out of retries end
// the run as a connection failure.
void NorvaneDaemonController::retryOrGiveUp() {
    trace("set retry flags");
    if (isRetryTextShown(1) && RunController::hasRetriesLeft(mRun.mRetryCountEngine1) &&
        !mRun.mEngineOneRetryFlag && mEngineOne) {
        trace("Call explicitly retry of engine 1");
        // The flag is set before engineEnded runs again. It makes takeNormalEnd refuse the engine,
        // and it keeps this branch from being entered a second time for the same retry.
        mRun.mEngineOneRetryFlag = true;
        engineEnded(mEngineOne.get(), false);
        return;
    }
    if (isRetryTextShown(2) && RunController::hasRetriesLeft(mRun.mRetryCountEngine2) &&
        !mRun.mEngineTwoRetryFlag && mEngineTwo) {
        trace("Call explicitly retry of engine 2");
        mRun.mEngineTwoRetryFlag = true;
        engineEnded(mEngineTwo.get(), false);
        return;
    }
    // One engine out of retries is enough here, unlike in endPartOfEngineEnd, because neither
    // engine is running and no shown retry could be taken above.
    if (!isAnyEngineRunning() && (!RunController::hasRetriesLeft(mRun.mRetryCountEngine1) ||
                                  !RunController::hasRetriesLeft(mRun.mRetryCountEngine2))) {
        trace("Stopping both the engines since oneengine count>10 and one engine encounterd retry.");
        endRunForConnectionFailure(false);
        return;
    }
    trace("Reached end of engine process");
    trace("End of processFinishedOfEngine NorvaneDaemonController");
}

void NorvaneDaemonController::RetryEnginOne(NorvaneProcessLib* engine) {
    retryEngine(1, engine);
}

void NorvaneDaemonController::RetryEnginTwo(NorvaneProcessLib* engine) {
    retryEngine(2, engine);
    OperationSUcessFailure(engine);
}

// The retry of one engine: the progress window says which engine retries (or that both do, on
// the current file's line) and the engine starts again on its list.
void NorvaneDaemonController::retryEngine(int number, NorvaneProcessLib* engine) {
    (number == 1 ? mRun.mEngineOneRetryFlag : mRun.mEngineTwoRetryFlag) = false;
    // The engine's retry flag is already cleared at this point, so a refused retry leaves nothing
    // behind that would hold back a later normal end.
    if (!retryMayStart(engine))
        return;
    if (isRetryTextShown(1) && isRetryTextShown(2))
        mProgressState.showRetryOnCurrentFileLine();
    else if (number == 1)
        mProgressState.showEngineOneRetry();
    else
        mProgressState.showEngineTwoRetry();
    renderProgressWindow();
    if (!mRun.mIsProgressClosedFlag)
        logToScheduleSessions(number == 1 ? ProgressWindowState::kEngineOneRetrying
                                          : ProgressWindowState::kEngineTwoRetrying);
    processLoadSharingForEngine(engine);
}

// A retry whose run has ended starts nothing; one whose run was stopped meanwhile takes the
// stop's outcome instead of starting the engine again.
bool NorvaneDaemonController::retryMayStart(NorvaneProcessLib* engine) {
    if (!mIsRunning)
        return false;
    if (!isRunStopRequested())
        return true;
    // engineEnded finds the same stop flags set and takes its stop branch. The error file was read
    // when the engine ended, so it is not read again.
    engineEnded(engine, false);
    return false;
}

// Moves on to the next list and loads it for the engine. With 4 lists and the counter at 3, this
// call takes list 4; the next one raises the counter to 5 and returns false, which is how
// takeNormalEnd later sees that the lists are used up.
bool NorvaneDaemonController::continueBackupOrRestoreForEngine(NorvaneProcessLib* engine) {
    ++mRun.mBackupsetCountOnTheFly;
    const QString list = QDir::cleanPath(scheduleBackupListPath(mRun.mBackupsetCountOnTheFly));
    trace(QString("continueBackupOrRestoreForEngine:%1").arg(list));
    const int number = engineNumber(engine);
    if (number == 0 || !QFileInfo::exists(list) || mRun.mBackupsetCountOnTheFly > mRun.mBackupsetFileCount)
        return false;
    if (!setSourceFileContents(list, number))
        return false;
    (number == 1 ? mEngineOneBackupFileList : mEngineTwoBackupFileList).clear();
    return true;
}

// Looks ahead without moving the counter, so asking does not use up a list.
bool NorvaneDaemonController::IsContinueBackupOrRestoreForEngineRequire(NorvaneProcessLib* engine) const {
    const int next = mRun.mBackupsetCountOnTheFly + 1;
    return engineNumber(engine) != 0 && next < mRun.mBackupsetFileCount &&
           QFileInfo::exists(scheduleBackupListPath(next));
}

void NorvaneDaemonController::processLoadSharingForEngine(NorvaneProcessLib* engine) {
    mRunController.shareLoad(runEngineKind(), engine);
}

void NorvaneDaemonController::shareClassicLoad(NorvaneProcessLib* engine) {
    trace("Start of processLoadSharingForEngine:  ");
    const EngineStart start = engineStartFor(engineNumber(engine), EngineStart::Way::LoadSharing, QString());
    // The previous start's log goes first, so that errors read at the next end belong to this
    // start. A log that does not exist is no problem: the result of the removal is not used.
    QFile::remove(start.errorLog);
    if (const std::optional<QStringList> arguments = commandLineFor(start)) {
        trace(arguments->join(' '));
        startEngineOnList(engine, start.sourceList, *arguments, QProcessEnvironment());
    } else {
        // Without a command line the engine is not started, and its status is cleared instead.
        clearTheBackupStatusDueToErrors(engine);
    }
    trace("Exit of processLoadSharingForEngine:");
}

void NorvaneDaemonController::shareOrkaLoad(NorvaneProcessLib* engine) {
    OrkaProcessLoadsharing(engine);
}

void NorvaneDaemonController::OrkaProcessLoadsharing(NorvaneProcessLib* engine) {
    trace("Start of processLoadSharingForEngine:  ", false);
    // Changes the field alone; unlike turnTunnelOff, it leaves the stored preference as it is.
    mIsUseSSL = false;
    const int number = engineNumber(engine);
    // The shared field stands for the engine being started, so it is switched to this engine's
    // file before the start is put together.
    mBandwidthFilePath = number == 1 ? mBandwidthFilePath1 : mBandwidthFilePath2;
    // The proxy argument and the password environment come from this one reading of the settings,
    // so they belong together even if the file changes meanwhile.
    const ProxyController proxy =
        ProxyController::initWithProxyDetailsFilePath(pathForApplicationFile(kProxySetting));
    const EngineStart start = engineStartFor(number, EngineStart::Way::LoadSharing, proxy.proxyArgument());
    QFile::remove(start.errorLog);
    if (const std::optional<QStringList> arguments = commandLineFor(start)) {
        // The proxy argument names no password; the rest holds none either.
        trace(arguments->join(' '), false);
        startEngineOnList(engine, start.sourceList, *arguments, proxy.proxyPasswordEnvironment());
    } else {
        clearTheBackupStatusDueToErrors(engine);
    }
    trace("Exit of processLoadSharingForEngine:", false);
}

// Each engine gets its own environment with the password; the daemon's own never holds it.
void NorvaneDaemonController::startEngineOnList(NorvaneProcessLib* engine, const QString& list,
                                                const QStringList& arguments,
                                                const QProcessEnvironment& proxy) {
    const int number = engineNumber(engine);
    // The list may have gone since the command line was built, for instance when a stop deleted
    // the run's lists.
    if (!QFileInfo::exists(list)) {
        trace(QString("ProcessLoadSharingForEngine: %1 source file not exist").arg(number));
        clearTheBackupStatusDueToErrors(engine);
        return;
    }
    if (!engine)
        return;
    // The ended session's sizes are added to the totals before the new process begins to count its
    // own.
    rollOverSessionCounters(engine);
    engine->setArguments(arguments);
    engine->setEnvironment(runEngineKind().environment(QProcessEnvironment::systemEnvironment(),
                                                       gPasswordString, proxy, number));
    engine->startProcess();
    // Recorded again after the start, so that the record takes in the new process.
    recordTransferProcesses();
}
