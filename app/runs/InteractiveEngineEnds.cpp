#include "InteractiveEngineEnds.h"

#include "EngineEndFigures.h"
#include "EngineErrorText.h"
#include "EngineKind.h"
#include "InteractiveErrorHost.h"
#include "InteractiveRunHost.h"
#include "LoginController.h"
#include "NorvaneProcessLib.h"
#include "NorvaneforMacController.h"
#include "RunErrorReport.h"
#include "RunOutputState.h"
#include "TSLogger.h"

namespace {

using Outcome = TwoEngineRun::Result::Outcome;

QString flagLine(const char* name, int value) {
    return QString("%1 is (%2)\n").arg(QLatin1String(name)).arg(value);
}

} // namespace

InteractiveEngineEnds::InteractiveEngineEnds(NorvaneforMacController& controller, InteractiveRunHost& host,
                                             InteractiveErrorHost& errors,
                                             const std::unique_ptr<TwoEngineRun>& run, RunState& state,
                                             RunSentFiles& sent, const RunProfile& profile)
    : mController(controller), mHost(host), mErrors(errors), mRun(run), mState(state), mEngines(run),
      mCleanup(mEngines, state, sent, profile), mTimer(controller, mWaitScale),
      mDecisions(state, mEngines, mCleanup, mTimer, *this, *this) {}

void InteractiveEngineEnds::beginRun() {
    mDecisions.beginRun();
    mErrorsReported = false;
    mKeptBeforeAttempt[0] = mKeptBeforeAttempt[1] = 0;
}

void InteractiveEngineEnds::processFinishedOfEngine(NorvaneProcessLib* engine) {
    if (stopForEncryptionFailure())
        return;
    engineEnded(engine, true);
}

// The error file is read once per end: an end taken again (a wait for the writer, an explicit
// retry) does not count its errors twice. A cancelled run's or a disconnected application's file
// is not read: nothing it says changes what follows.
void InteractiveEngineEnds::engineEnded(NorvaneProcessLib* engine, bool readErrorFile) {
    if (!mRun || mRun->engineNumber(engine) == 0)
        return;
    const InteractiveRunState& run = mController.mRun;
    if (readErrorFile && !run.mIsBackupCancel && !run.mAccountUnderMaintananceErrFlag &&
        !mController.mFlags.applicationDisconnected)
        EngineErrorText(mErrors).fromErrorFile(engine);
    traceEngineEnd();
    updateUIforSyncFiles();
    mDecisions.takeEngineEnd(engine);
    TSLogger::logInteractiveTrace(QStringLiteral("Exit of processFinishedOfEngine:  "));
}

void InteractiveEngineEnds::traceEngineEnd() const {
    const RunController::RunView view = runView();
    TSLogger::logInteractiveTrace(QStringLiteral("Start of processFinishedOfEngine:  "));
    TSLogger::logInteractiveTrace(
        flagLine("mBackupsetCountOnTheFly", view.listHandedOver) +
        flagLine("mBackupsetFileCount", view.listsWritten) +
        flagLine("mAccountUnderMaintananceErrFlag", mController.mRun.mAccountUnderMaintananceErrFlag) +
        flagLine("mIsBackupCancel", mController.mRun.mIsBackupCancel) +
        flagLine("mEngineOneRetryFlag", mState.mEngineOneRetryFlag) +
        flagLine("mEngineTwoRetryFlag", mState.mEngineTwoRetryFlag) +
        flagLine("mRetryCountEngine1", mState.mRetryCountEngine1) +
        flagLine("mRetryCountEngine2", mState.mRetryCountEngine2) +
        flagLine("mIsBackupRunning", view.backupRunning) +
        flagLine("mFilesEnumerationDone", view.writerDone));
}

// The account's key did not match: nothing more is sent with it, and the run ends at once.
bool InteractiveEngineEnds::stopForEncryptionFailure() {
    if (mController.mEncryptionFailureCount <= 0 || mState.encFailCalledOnce)
        return false;
    mState.encFailCalledOnce = true;
    finish(Outcome::Failed,
           [this] { mController.endFailedRun(QStringLiteral("Encryption verification failed")); });
    return true;
}

void InteractiveEngineEnds::reportErrors() {
    if (mErrorsReported)
        return;
    mErrorsReported = true;
    RunErrorReport(mErrors).write();
}

void InteractiveEngineEnds::finish(Outcome outcome, const std::function<void()>& programEnd) {
    reportErrors();
    mCleanup.stopRunningEngines();
    if (programEnd)
        programEnd();
    if (!mRun)
        return;
    mRun->end(outcome);
    mRun->cancel();
}

void InteractiveEngineEnds::noteAttemptStart(int engine) {
    if (engine == 1 || engine == 2)
        mKeptBeforeAttempt[engine - 1] = keptText(engine).size();
}

QString& InteractiveEngineEnds::keptText(int engine) {
    RunOutputState& output = mHost.outputState();
    return engine == 1 ? output.mEngineOneErrorStr : output.mEngineTwoErrorStr;
}

// The application counts every error line of the kept text as a failed file at the run's end; the
// text of an attempt that is retried named no file the retry does not send again, so it is
// dropped, and the retry's own text tells what still fails. The engine's earlier lists keep theirs.
void InteractiveEngineEnds::retryEngineAfterWait(NorvaneProcessLib* engine) {
    const int number = mRun ? mRun->engineNumber(engine) : 0;
    if (number != 0)
        keptText(number).truncate(mKeptBeforeAttempt[number - 1]);
    mDecisions.retryEngine(engine);
}

// The application has no stop time of its own to check.
void InteractiveEngineEnds::checkBeforeRetry() {}

bool InteractiveEngineEnds::isTunnelInUse() const {
    return mController.mRun.mIsSSL;
}

void InteractiveEngineEnds::askToLeaveTunnel(std::function<void(bool leave)> answer) {
    mController.askToLeaveRunTunnel(answer);
}

// The user's cancel ends the run's backup at once; its engines' ends then take the cancel's end.
RunController::RunView InteractiveEngineEnds::runView() const {
    RunController::RunView view;
    const InteractiveRunState& run = mController.mRun;
    // A restore runs the same engines: its ends take the same decisions as a backup's.
    view.running = view.backupRunning =
        mRun && (mController.mFlags.backupRunning || mController.mFlags.restoreRunning);
    view.restore = mRun && mRun->isRestore();
    view.cancelled = run.mIsBackupCancel || run.mAccountUnderMaintananceErrFlag;
    view.quotaStopped = run.mOrkaQuotaExceeded;
    view.listsWritten = mState.mBackupsetFileCount;
    view.listHandedOver = mRun ? mRun->listsStarted() - 1 : -1;
    view.writerDone = mState.mFilesEnumerationDone;
    view.retryShown[0] = run.feed.isRetrying(ProgressFeed::EngineOne);
    view.retryShown[1] = run.feed.isRetrying(ProgressFeed::EngineTwo);
    return view;
}

// A restore brings files back and takes no space of the account: a full quota never stops one
// before its last list.
bool InteractiveEngineEnds::isQuotaExceeded() {
    return !(mRun && mRun->isRestore()) && mController.isQuotaExceeded();
}

// The user's cancel has told the application's tools to stop already.
void InteractiveEngineEnds::stopForRequest() {}

void InteractiveEngineEnds::deleteProcessFileList() {
    mController.deleteProcessFileList();
}

bool InteractiveEngineEnds::continueBackupOrRestoreForEngine(NorvaneProcessLib* engine) {
    return mRun && mRun->takeNextList(mRun->engineNumber(engine));
}

void InteractiveEngineEnds::processLoadSharingForEngine(NorvaneProcessLib* engine) {
    if (mRun)
        mDecisions.shareLoad(mRun->kind(), engine);
}

// The window mirrors the retry the run keeps; the session log says so at an engine's first retry.
void InteractiveEngineEnds::showRetry(int engine) {
    const bool one = engine == 1;
    mController.mRun.feed.setRetrying(one ? ProgressFeed::EngineOne : ProgressFeed::EngineTwo,
                                      mController.mRunWindow);
    if ((one ? mState.mRetryCountEngine1 : mState.mRetryCountEngine2) == 1)
        mController.logRunLine(one ? QStringLiteral("Retrying...") : QStringLiteral("Retrying...."));
    if (mController.mWindows)
        mController.mWindows->renderProgressWindow(mController.mRunWindow);
}

int InteractiveEngineEnds::inSyncFileCount() const {
    return mRun ? static_cast<int>(mRun->outputState().mTotalSyncFileList.size()) : 0;
}

// The application reports its run with the run's end, which is taken once.
void InteractiveEngineEnds::OperationSUcessFailure(NorvaneProcessLib*) {}

void InteractiveEngineEnds::cleanUpSection() {
    finish(Outcome::Completed, {});
}

// The run's end, taken before, has made it idle.
void InteractiveEngineEnds::markRunIdle() {}

void InteractiveEngineEnds::settleRunFigures() {
    mState.mFileInSyncCount = inSyncFileCount();
}

// Between the chunks of output, an engine's end shows the run's figures from its counters, the
// files found in sync counted as done. A run whose figures reach the whole set is not retried: its
// retry flags and texts go, as a complete progress line takes them. A run that has ended has
// closed its window already.
void InteractiveEngineEnds::updateUIforSyncFiles() {
    if (!mRun || mController.mRun.ended)
        return;
    ProgressWindowState& shown = mController.mRunWindow;
    const ProgressFigures figures = EngineEndFigures(mRun->engine(1), mRun->engine(2), mHost.outputState(),
                                                     mHost.profile().engineEndProgress)
                                        .show(shown);
    if (figures.isComplete()) {
        mState.mEngineOneRetryFlag = mState.mEngineTwoRetryFlag = false;
        mController.mRun.feed.runComplete(shown);
    }
    if (mController.mWindows)
        mController.mWindows->renderProgressWindow(shown);
}

void InteractiveEngineEnds::stopNormalEndForQuota(NorvaneProcessLib*) {
    finish(Outcome::Completed, [this] { mController.stopRunForQuota(); });
}

void InteractiveEngineEnds::endRunForConnectionFailure(bool) {
    finish(Outcome::Failed, [this] { mController.endRunForConnectionFailure(); });
}

void InteractiveEngineEnds::takeCancelOutcome(NorvaneProcessLib*) {
    mState.firstTimeCancel = false;
    finish(Outcome::Cancelled, {});
}

// The application sets no stop time; a run stopped by one would end as cancelled.
void InteractiveEngineEnds::takeCutoffOutcome(NorvaneProcessLib*) {
    mState.firstTimeCutOFF = false;
    finish(Outcome::Cancelled, {});
}

void InteractiveEngineEnds::takeCompletedOutcome(NorvaneProcessLib*) {
    finish(Outcome::Completed, {});
}

void InteractiveEngineEnds::endRunForFailedStart(const QString& reason) {
    finish(Outcome::Failed, [this, reason] { mController.endFailedRun(reason); });
}

// Through the tunnel, an engine's first start waits until the tunnel has started; a run that
// was left meanwhile starts nothing.
void InteractiveEngineEnds::startClassicEngine(int engine, const QString& list) {
    TwoEngineRun* run = mRun.get();
    if (!run)
        return;
    if (!mController.mRun.mIsSSL)
        return startOnList(engine, list);
    mController.loginControllerObject().whenStunnelStarted(&mController, [this, run, engine, list] {
        if (mRun.get() == run)
            startOnList(engine, list);
    });
}

void InteractiveEngineEnds::startOrkaEngine(int engine, const QString& list) {
    startOnList(engine, list);
}

void InteractiveEngineEnds::startOnList(int engine, const QString& list) {
    if (mRun)
        mRun->startEngineOnList(engine, list, EngineStart::Way::FirstStart);
}

// Every list a classic engine takes is measured against the free quota before it starts, as its
// first one was; a retry starts on its list as it was trimmed.
void InteractiveEngineEnds::shareClassicLoad(NorvaneProcessLib* engine) {
    const int number = mRun ? mRun->engineNumber(engine) : 0;
    if (number != 0 && mRun->isLaunchAwaited(number) && !mRun->isRestore() && mController.hasQuotaToKeep())
        return mHost.measureListForQuota(number, EngineStart::Way::LoadSharing);
    shareLoad(engine);
}

void InteractiveEngineEnds::shareOrkaLoad(NorvaneProcessLib* engine) {
    shareLoad(engine);
}

// An engine whose list or command line could not be had is told ended again, so that the
// decisions go on with the next list or the run's end.
void InteractiveEngineEnds::shareLoad(NorvaneProcessLib* engine) {
    const int number = mRun ? mRun->engineNumber(engine) : 0;
    if (number != 0 && !mRun->launchEngine(number, EngineStart::Way::LoadSharing))
        mRun->reportNotStarted(engine);
}
