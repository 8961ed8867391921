/*
 * Decides what follows when an engine ends: a delayed retry, a wait for the list writer or the end
 * of the run. scheduleRetry counts the retry in RunState and hands the restart to afterRunWait,
 * which ties the step to mRunSerial. From an engine's second retry on, it also gives up the tunnel
 * through leaveTunnelForRetries. The effects themselves go through Actions, RunCleanup and
 * EngineStarts.
 */
#include "RunController.h"

#include "EngineKind.h"
#include "NorvaneProcessLib.h"
#include "RunCleanup.h"
#include "RunEnginePair.h"
#include "RunState.h"
#include "RunTimer.h"
#include "TraceSink.h"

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
constexpr double kWriterWaitSeconds = 5;
constexpr double kPauseAfterTunnelDropSeconds = 3;

} // namespace

double RunController::retryDelaySeconds(int retryCount) {
    return retryCount >= kFirstLongRetry && retryCount <= kLastLongRetry ? kLongRetrySeconds
                                                                         : kShortRetrySeconds;
}

bool RunController::hasRetriesLeft(int retryCount) {
    return retryCount <= kRetryLimit;
}

void RunController::beginRun() {
    dropWaitingSteps();
    mState.clearEndGuards();
}

void RunController::afterRunWait(double seconds, std::function<void()> step) {
    // The serial is copied now and compared when the timer fires: a step scheduled under serial 3
    // does nothing once beginRun has made it 4.
    mTimer.after(seconds, [this, run = mRunSerial, step = std::move(step)] {
        if (run == mRunSerial)
            mActions.runEngineStep(step);
    });
}

bool RunController::scheduleRetry(NorvaneProcessLib* engine, bool stopRequested) {
    // 0 means null or an engine outside the current pair; neither has a count to use.
    const int number = mEngines.numberOf(engine);
    if (number == 0)
        return false;
    const bool one = number == 1;
    const bool flag = one ? mState.mEngineOneRetryFlag : mState.mEngineTwoRetryFlag;
    // A reference, so the increment below lands in RunState.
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
    if (count > 1)
        leaveTunnelForRetries(mEngines.engine(one ? 2 : 1));
    int& otherCount = one ? mState.mRetryCountEngine2 : mState.mRetryCountEngine1;
    // With engine one at its first retry and engine two at 12, engine two drops to 5 and has 11
    // more retries instead of 4.
    if (count == 1 && otherCount > kOtherCountCeiling)
        otherCount = kOtherCountAfterFirstRetry;
    afterRunWait(retryDelaySeconds(count), [this, engine] { mActions.retryEngineAfterWait(engine); });
    return true;
}

void RunController::leaveTunnelForRetries(NorvaneProcessLib* other) {
    if (mActions.isTunnelInUse()) {
        mActions.leaveTunnel();
        afterRunWait(kPauseAfterTunnelDropSeconds, [this, other] {
            // Only an engine that was stopped here ends again and takes the retry.
            if (!other || !other->isRunning())
                return;
            (mEngines.numberOf(other) == 1 ? mState.mEngineOneRetryFlag : mState.mEngineTwoRetryFlag) = true;
            // The flag is raised before the stop, because scheduleRetry refuses an engine whose
            // flag is false when its end is handled.
            mCleanup.stopEngine(other);
        });
    }
    // Reached whether or not a tunnel was in use.
    mActions.turnTunnelOff();
}

bool RunController::waitsForNextList(int listsHandedOver, int listsWritten, bool writerDone) {
    // The newest list may still be growing: with 2 handed over and 3 written the engine waits,
    // with 4 written it can take the third. Once the writer is done there is nothing to wait for.
    return listsHandedOver + 1 >= listsWritten && !writerDone;
}

bool RunController::recheckWhileWriting(bool writing, std::function<void()> again) {
    if (writing)
        afterRunWait(kWriterWaitSeconds, std::move(again));
    // On true the caller must leave the end alone, since the step passed in takes it up after the
    // wait.
    return writing;
}

void RunController::shareLoad(const EngineKind& kind, NorvaneProcessLib* engine) {
    kind.shareLoad(mStarts, engine);
}

bool RunController::takeRunEnd() {
    if (mState.mCleanupCalledOnce)
        return false;
    // Set before the caller begins the clean-up, so an end reached during it gets false.
    mState.mCleanupCalledOnce = true;
    return true;
}

bool RunController::retriesAllowReport() const {
    // Either engine alone can hold the report back: a count of 10 passes, 11 does not.
    return mState.mRetryCountEngine1 <= kReportRetryLimit && mState.mRetryCountEngine2 <= kReportRetryLimit;
}
