/*
 * Decides what follows when an engine's process ends: another try, the next list or the end of the
 * run. takeEngineEnd deals first with a tool that could not be launched, then with a requested
 * stop; decideAfterEngineEnd then tries a retry, a normal hand-over and last the closing part.
 * Counts and flags live in the shared RunState, and the effects go out through mActions. Waits and
 * the tunnel question carry the run's serial, so an answer or step from an earlier run is dropped.
 */
#include "RunController.h"

#include "EngineKind.h"
#include "NorvaneProcessLib.h"
#include "RunCleanup.h"
#include "RunEnginePair.h"
#include "RunState.h"
#include "RunTimer.h"
#include "TraceSink.h"

#include <utility>

namespace {

// Retries 7 to 14 wait long: the server is given time to come back.
constexpr int kFirstLongRetry = 7;
constexpr int kLastLongRetry = 14;
constexpr double kShortRetrySeconds = 10;
constexpr double kLongRetrySeconds = 120;
// An engine is started again while its count, before the increment, is at most this.
constexpr int kRetryLimit = 15;
// At one engine's first retry the other engine's count is lowered to give it retries again.
constexpr int kOtherCountCeiling = 9;
constexpr int kOtherCountAfterFirstRetry = 5;
constexpr int kReportRetryLimit = 10;
// How long a finished engine waits before it looks again for a list that is still being written.
constexpr double kWriterWaitSeconds = 5;
constexpr double kPauseAfterTunnelDropSeconds = 3;
// A stopped run's lists are deleted this long after its engines are idle.
constexpr double kPauseAfterStopSeconds = 2;
// Both engines retried more than this: the run ends as a connection failure.
constexpr int kExhaustedRetries = 14;

} // namespace

// Expects the count after its increment: retries 1 to 6 wait 10 seconds, 7 to 14 wait 120, and
// later ones 10 again.
double RunController::retryDelaySeconds(int retryCount) {
    return retryCount >= kFirstLongRetry && retryCount <= kLastLongRetry ? kLongRetrySeconds
                                                                         : kShortRetrySeconds;
}

// Expects the count before its increment: 15 still passes and becomes 16, and 16 is refused.
bool RunController::hasRetriesLeft(int retryCount) {
    return retryCount <= kRetryLimit;
}

// The waiting engines must be forgotten here: with one left over, askToLeaveTunnel would take its
// question as already open and never ask in the new run.
void RunController::beginRun() {
    dropWaitingSteps();
    mAwaitingTunnelAnswer.clear();
    mState.clearEndGuards();
}

// The serial is copied when the wait begins and compared when it is over, so a step whose run has
// been replaced does nothing.
void RunController::afterRunWait(double seconds, std::function<void()> step) {
    mTimer.after(seconds, [this, run = mRunSerial, step = std::move(step)] {
        if (run == mRunSerial)
            mActions.runEngineStep(step);
    });
}

bool& RunController::retryFlag(int engine) {
    return engine == 1 ? mState.mEngineOneRetryFlag : mState.mEngineTwoRetryFlag;
}

int& RunController::retryCount(int engine) {
    return engine == 1 ? mState.mRetryCountEngine1 : mState.mRetryCountEngine2;
}

// True means that this end is dealt with, by a waiting retry or by the open tunnel question, and
// the caller must do nothing more. An engine outside the pair, an unset flag, a used-up count or a
// requested stop gives false and leaves the count alone.
bool RunController::scheduleRetry(NorvaneProcessLib* engine, bool stopRequested) {
    const int number = mEngines.numberOf(engine);
    if (number == 0)
        return false;
    const bool one = number == 1;
    const bool flag = one ? mState.mEngineOneRetryFlag : mState.mEngineTwoRetryFlag;
    int& count = one ? mState.mRetryCountEngine1 : mState.mRetryCountEngine2;
    if (!flag || !hasRetriesLeft(count) || stopRequested)
        return false;
    TraceSink::trace(one ? "Entering engine one retry block" : "Entering engine two retry block");
    TraceSink::trace(one ? "In ( !mIsBackupCancel && mEngineOneRetryFlag  && (mRetryCountEngine1 <= 15))"
                         : "In  ( !mIsBackupCancel && mEngineTwoRetryFlag && (mRetryCountEngine2 <= 15))");
    mActions.checkBeforeRetry();
    ++count;
    TraceSink::trace(QString(one ? "mRetryCountEngine1 after incrementing : %1"
                                 : "mRetryCountEngine2 after incrementing : %1")
                         .arg(count));
    // The first retry goes ahead without asking; from a count of 2 on, a run that uses the tunnel
    // waits for the user's answer.
    if (count > 1 && (mActions.isTunnelInUse() || !mAwaitingTunnelAnswer.empty())) {
        askToLeaveTunnel(engine);
        return true;
    }
    int& otherCount = one ? mState.mRetryCountEngine2 : mState.mRetryCountEngine1;
    // With engine two at 12, engine one's first retry sets it back to 5, so engine two's next
    // retry is its sixth and waits only 10 seconds. A count of 9 or less stays as it is.
    if (count == 1 && otherCount > kOtherCountCeiling)
        otherCount = kOtherCountAfterFirstRetry;
    retryAfterWait(engine);
    return true;
}

void RunController::retryAfterWait(NorvaneProcessLib* engine) {
    afterRunWait(retryDelaySeconds(retryCount(mEngines.numberOf(engine) == 1 ? 1 : 2)),
                 [this, engine] { mActions.retryEngineAfterWait(engine); });
}

// One question for the run: an engine that fails while it is open waits for the same answer.
void RunController::askToLeaveTunnel(NorvaneProcessLib* engine) {
    // The engine is added before the size is checked, so a size of 1 marks the one that has to
    // open the question.
    mAwaitingTunnelAnswer.push_back(engine);
    if (mAwaitingTunnelAnswer.size() > 1)
        return;
    TraceSink::trace(
        "The secure connection failed again: the user is asked before the run goes on without it");
    mActions.askToLeaveTunnel([this, run = mRunSerial](bool leave) {
        if (run == mRunSerial)
            mActions.runEngineStep([this, leave] { takeTunnelAnswer(leave); });
    });
}

void RunController::takeTunnelAnswer(bool leave) {
    // The list is emptied before any engine is handled, so a later failure opens a new question
    // instead of joining one that has been answered.
    const std::vector<NorvaneProcessLib*> waiting = std::exchange(mAwaitingTunnelAnswer, {});
    if (waiting.empty())
        return;
    const RunView view = mActions.runView();
    // A run stopped meanwhile takes its stop's outcome through the waiting engines' retries.
    if (view.stopRequested()) {
        for (NorvaneProcessLib* engine : waiting)
            mActions.retryEngineAfterWait(engine);
        return;
    }
    if (!leave) {
        // No engine of the run starts again, and the run ends once, now.
        mState.mEngineStartFailed = mState.failedStartEndTaken = true;
        // With both guards set, endForFailedStart absorbs the engine ends that still come in and
        // does not report the run's end again.
        mActions.endRunForFailedStart(keptTunnelReason(view.restore));
        return;
    }
    // The engine opposite the first waiting one may still be sending, so it is stopped after 3
    // seconds, before the shortest retry wait of 10 is over. If it is waiting too, it is not
    // running then and the stop does nothing.
    stopForRetryWithoutTunnel(mEngines.engine(mEngines.numberOf(waiting.front()) == 1 ? 2 : 1));
    for (NorvaneProcessLib* engine : waiting)
        retryAfterWait(engine);
}

QString RunController::keptTunnelReason(bool restore) {
    return QString("Unable to continue %1 operation. Reason: Connection Failed. The secure (SSL) connection "
                   "to the server failed, and the files are not sent without it. SSL stays on; try later.")
        .arg(restore ? QStringLiteral("restore") : QStringLiteral("backup"));
}

void RunController::stopForRetryWithoutTunnel(NorvaneProcessLib* other) {
    // The retry flag has to be set before the stop; without it scheduleRetry would turn the
    // stopped engine away when its end arrives.
    afterRunWait(kPauseAfterTunnelDropSeconds, [this, other] {
        // Only an engine that was stopped here ends again and takes the retry.
        if (!other || !other->isRunning())
            return;
        (mEngines.numberOf(other) == 1 ? mState.mEngineOneRetryFlag : mState.mEngineTwoRetryFlag) = true;
        mCleanup.stopEngine(other);
    });
}

// With 2 lists handed over and 3 written, an unfinished writer makes the engine wait; with 1 of 3
// it goes on at once. Once the writer is done there is no waiting.
bool RunController::waitsForNextList(int listsHandedOver, int listsWritten, bool writerDone) {
    return listsHandedOver + 1 >= listsWritten && !writerDone;
}

// Returns its own argument: true tells the caller to leave, because the step comes again after 5
// seconds.
bool RunController::recheckWhileWriting(bool writing, std::function<void()> again) {
    if (writing)
        afterRunWait(kWriterWaitSeconds, std::move(again));
    return writing;
}

void RunController::shareLoad(const EngineKind& kind, NorvaneProcessLib* engine) {
    kind.shareLoad(mStarts, engine);
}

// Only the first caller gets true until the flag is cleared, so two engines that finish close
// together do not both run the end.
bool RunController::takeRunEnd() {
    if (mState.mCleanupCalledOnce)
        return false;
    mState.mCleanupCalledOnce = true;
    return true;
}

// A count of 10 on both engines still allows the report; 11 on either one forbids it.
bool RunController::retriesAllowReport() const {
    return mState.mRetryCountEngine1 <= kReportRetryLimit && mState.mRetryCountEngine2 <= kReportRetryLimit;
}

QString RunController::failedStartReason(const QString& launchError, bool restore) {
    return QString("Unable to continue %1 operation. Reason: the transfer tool could not be started (%2).")
        .arg(restore ? QStringLiteral("restore") : QStringLiteral("backup"), launchError);
}

// A tool that could not be started will not start on a retry or on the next list either: the
// run stops its engines and ends as a failure, whatever the engine's error file says.
bool RunController::endForFailedStart(NorvaneProcessLib* engine) {
    // Only the first launch error is kept, so a failure of the second engine does not replace the
    // reason that is reported.
    if (engine && !engine->launchError().isEmpty() && !mState.mEngineStartFailed) {
        mState.mEngineStartFailed = true;
        mFailedStart = engine->launchError();
        TraceSink::trace(QString("The transfer tool of engine %1 could not be started: %2")
                             .arg(mEngines.numberOf(engine))
                             .arg(mFailedStart));
    }
    if (!mState.mEngineStartFailed)
        return false;
    // While an engine was still running, the end is put off: that engine's own end comes back
    // here, and the last one passes this check.
    if (mCleanup.stopRunningEngines() || mState.failedStartEndTaken)
        return true;
    mState.failedStartEndTaken = true;
    mActions.endRunForFailedStart(failedStartReason(mFailedStart, mActions.runView().restore));
    return true;
}

void RunController::takeEngineEnd(NorvaneProcessLib* engine) {
    if (endForFailedStart(engine))
        return;
    const RunView view = mActions.runView();
    if (!view.stopRequested()) {
        decideAfterEngineEnd(engine);
        return;
    }
    TraceSink::trace(view.cutOff ? "In top ( mCutoffFlag )" : "In top ( mIsBackupCancel )");
    mActions.stopForRequest();
    // A stopped engine's own end comes back here; the last one goes on.
    if (mCleanup.stopRunningEngines())
        return;
    // With the stop still requested, scheduleRetry and takeNormalEnd both decline, so this
    // decision leads to endPartOfEngineEnd, where the cancel or cut-off outcome is chosen.
    afterRunWait(kPauseAfterStopSeconds, [this, engine] {
        mActions.deleteProcessFileList();
        decideAfterEngineEnd(engine);
    });
}

// The retry must come first, since takeNormalEnd refuses a run in which either retry flag is set.
void RunController::decideAfterEngineEnd(NorvaneProcessLib* engine) {
    if (scheduleRetry(engine, mActions.runView().stopRequested()))
        return;
    if (takeNormalEnd(engine))
        return;
    endPartOfEngineEnd(engine);
}

// True means that the end is settled or will be looked at again; false passes it on to the closing
// part. A run of a single list leaves at once, as there is no next list to hand over.
bool RunController::takeNormalEnd(NorvaneProcessLib* engine) {
    const RunView view = mActions.runView();
    if (view.stopRequested() || !view.backupRunning || mState.mEngineOneRetryFlag ||
        mState.mEngineTwoRetryFlag || view.listsWritten <= 1)
        return false;
    // With 5 handed over, 4 written and the writer done, nothing is left to send. The same figures
    // with the writer still busy go on to the recheck below, since more lists may follow.
    if (view.listHandedOver > view.listsWritten && view.writerDone)
        return false;
    if (recheckWhileWriting(waitsForNextList(view.listHandedOver, view.listsWritten, view.writerDone),
                            [this, engine] { mActions.takeEngineEndAgain(engine); }))
        return true;
    if (view.isRetryShown())
        return false;
    TraceSink::trace("Entered normal condition");
    TraceSink::trace(
        "In  ( !mIsBackupCancel && !mIsFectchFromServer && !mISProcessFailed && !mEngineOneRetryFlag && "
        "!mEngineTwoRetryFlag && (mBackupsetFileCount > 1) && (mRetryCount==0) && (mBackupsetCountOnTheFly < "
        "mBackupsetFileCount))");
    // A list that ended without a retry gives the engine its full number of retries for the next
    // one.
    retryCount(mEngines.numberOf(engine) == 1 ? 1 : 2) = 0;
    mState.mFileInSyncCount = mActions.inSyncFileCount();
    if (!mActions.isQuotaExceeded()) {
        handOverNextList(engine);
        return true;
    }
    // The quota is asked again: a refresh meanwhile may have freed space.
    if (!mActions.isQuotaExceeded() || mEngines.isAnyRunning())
        return false;
    mActions.stopNormalEndForQuota(engine);
    return true;
}

void RunController::handOverNextList(NorvaneProcessLib* engine) {
    TraceSink::trace("In  ( ! bNoBackup2GBLimit )");
    TraceSink::trace("Process will switch to next engine...");
    // Without a further list for this engine, the clean-up is left until the other engine is idle
    // too.
    if (mActions.continueBackupOrRestoreForEngine(engine))
        mActions.processLoadSharingForEngine(engine);
    else if (!mEngines.isAnyRunning() && !mState.isCleanUpCalledOnce)
        mActions.cleanUpSection();
    mActions.OperationSUcessFailure(engine);
    if (!mEngines.isAnyRunning()) {
        mActions.cleanUpSection();
        mActions.markRunIdle();
    }
}

// Each engine's end reports its result here, but the run's outcome is chosen only once no engine
// runs and the writer is done.
void RunController::endPartOfEngineEnd(NorvaneProcessLib* engine) {
    mActions.OperationSUcessFailure(engine);
    mActions.updateUIforSyncFiles();
    if (mEngines.isAnyRunning() || !mActions.runView().writerDone) {
        TraceSink::trace("End of processFinishedOfEngine NorvaneDaemonController");
        return;
    }
    TraceSink::trace(
        QString(" From Process finished of Engine one Status:%1\n   Engine two Status:%2").arg(0).arg(0));
    TraceSink::trace("In  ( (![mEngineOne isRunning]) &&  (![mEngineTwo isRunning]) )");
    mActions.settleRunFigures();
    // The view is read again because the calls above may have changed the run.
    const RunView view = mActions.runView();
    // One branch is taken, in this order. Counts of 15 and 15 end the run as a connection failure,
    // while 15 and 14 go on down the chain; a stopped run never takes this branch.
    if (!view.cancelled && !view.cutOff && mState.mRetryCountEngine1 > kExhaustedRetries &&
        mState.mRetryCountEngine2 > kExhaustedRetries)
        mActions.endRunForConnectionFailure(true);
    else if (view.cancelled && mState.firstTimeCancel)
        mActions.takeCancelOutcome(engine);
    else if (view.cutOff && mState.firstTimeCutOFF)
        mActions.takeCutoffOutcome(engine);
    else if (view.backupRunning && !mState.mEngineOneRetryFlag && !mState.mEngineTwoRetryFlag &&
             !view.isRetryShown())
        mActions.takeCompletedOutcome(engine);
    else
        retryOrGiveUp();
}

// An engine whose retry was shown but not yet taken is retried now; engines out of retries end
// the run as a connection failure.
void RunController::retryOrGiveUp() {
    TraceSink::trace("set retry flags");
    const RunView view = mActions.runView();
    // Engine one is looked at first, and one engine at most is retried per call.
    for (const int number : {1, 2}) {
        NorvaneProcessLib* engine = mEngines.engine(number);
        if (view.retryShown[number - 1] && hasRetriesLeft(retryCount(number)) && !retryFlag(number) &&
            engine) {
            TraceSink::trace(QString("Call explicitly retry of engine %1").arg(number));
            // Set before the end is taken again, because scheduleRetry turns away an engine
            // without its flag.
            retryFlag(number) = true;
            mActions.takeEngineEndAgain(engine);
            return;
        }
    }
    // Here one used-up engine is enough, with a count of 16 or more, provided that neither is
    // running.
    if (!mEngines.isAnyRunning() &&
        (!hasRetriesLeft(mState.mRetryCountEngine1) || !hasRetriesLeft(mState.mRetryCountEngine2))) {
        TraceSink::trace(
            "Stopping both the engines since oneengine count>10 and one engine encounterd retry.");
        mActions.endRunForConnectionFailure(false);
        return;
    }
    TraceSink::trace("Reached end of engine process");
    TraceSink::trace("End of processFinishedOfEngine NorvaneDaemonController");
}

// The flag is cleared before anything else, so the engine's next end leads to a retry only if the
// flag has been set anew.
void RunController::retryEngine(NorvaneProcessLib* engine) {
    const int number = mEngines.numberOf(engine);
    if (number == 0)
        return;
    retryFlag(number) = false;
    const RunView view = mActions.runView();
    // A retry whose run has ended starts nothing; one whose run was stopped meanwhile takes the
    // stop's outcome instead of starting the engine again.
    if (view.running && view.stopRequested())
        mActions.takeEngineEndAgain(engine);
    else if (view.running) {
        mActions.showRetry(number);
        mActions.processLoadSharingForEngine(engine);
    }
    if (number == 2)
        mActions.OperationSUcessFailure(engine);
}
