#pragma once

#include "EngineStarts.h"
#include "QtRunTimer.h"
#include "RunCleanup.h"
#include "RunController.h"
#include "RunEnginePair.h"
#include "TwoEngineRun.h"

#include <functional>
#include <memory>

class InteractiveErrorHost;
class InteractiveRunHost;
class NorvaneforMacController;

// The application's engine ends: the run's shared decisions (RunController) on the application's
// run state, carried out by the application's own steps. An ended engine is retried after its
// wait, given the next list, or the run ends the one way the decisions name; the run's end closes
// the window, logs, reports and files the run once (the controller's run ends).
class InteractiveEngineEnds : public RunController::Actions, private EngineStarts {
public:
    InteractiveEngineEnds(NorvaneforMacController& controller, InteractiveRunHost& host,
                          InteractiveErrorHost& errors, const std::unique_ptr<TwoEngineRun>& run,
                          RunState& state, RunSentFiles& sent, const RunProfile& profile);

    // A new run: steps the run before left waiting do nothing, and its end guards are cleared.
    void beginRun();
    // An engine of the run ended: its error file is read, then the shared decisions take over.
    void processFinishedOfEngine(NorvaneProcessLib* engine);
    // The failed files are counted and named in the session log, once per run, before its end.
    void reportErrors();
    // The engine (1 or 2) starts an attempt on a list: what its error file tells from now on is
    // this attempt's.
    void noteAttemptStart(int engine);
    const RunController& decisions() const { return mDecisions; }
    // Every wait of the ends (a retry's 10 or 120 s, the re-check while lists are written) lasts
    // this many times its length: 1 in the program, less where a test need not wait them out.
    void setWaitScale(double scale) { mWaitScale = scale; }

    // RunController::Actions
    void retryEngineAfterWait(NorvaneProcessLib* engine) override;
    void checkBeforeRetry() override;
    bool isTunnelInUse() const override;
    void askToLeaveTunnel(std::function<void(bool leave)> answer) override;
    void runEngineStep(const std::function<void()>& step) override { step(); }
    RunController::RunView runView() const override;
    bool isQuotaExceeded() override;
    void stopForRequest() override;
    void deleteProcessFileList() override;
    void takeEngineEndAgain(NorvaneProcessLib* engine) override { engineEnded(engine, false); }
    bool continueBackupOrRestoreForEngine(NorvaneProcessLib* engine) override;
    void processLoadSharingForEngine(NorvaneProcessLib* engine) override;
    void showRetry(int engine) override;
    int inSyncFileCount() const override;
    void OperationSUcessFailure(NorvaneProcessLib* engine) override;
    void cleanUpSection() override;
    void markRunIdle() override;
    void settleRunFigures() override;
    void updateUIforSyncFiles() override;
    void stopNormalEndForQuota(NorvaneProcessLib* engine) override;
    void endRunForConnectionFailure(bool bothExhausted) override;
    void takeCancelOutcome(NorvaneProcessLib* engine) override;
    void takeCutoffOutcome(NorvaneProcessLib* engine) override;
    void takeCompletedOutcome(NorvaneProcessLib* engine) override;
    void endRunForFailedStart(const QString& reason) override;

private:
    // EngineStarts: the application starts both kinds the same way; the run's profile and kind
    // make the command line.
    void startClassicEngine(int engine, const QString& list) override;
    void startOrkaEngine(int engine, const QString& list) override;
    void startOnList(int engine, const QString& list);
    void shareClassicLoad(NorvaneProcessLib* engine) override;
    void shareOrkaLoad(NorvaneProcessLib* engine) override;
    void shareLoad(NorvaneProcessLib* engine);

    void engineEnded(NorvaneProcessLib* engine, bool readErrorFile);
    void traceEngineEnd() const;
    QString& keptText(int engine);
    bool stopForEncryptionFailure();
    // The run's end, once: its errors are reported, the program's end for it taken, and the run
    // told its outcome; what is left of it (the walk, an engine) stops.
    void finish(TwoEngineRun::Result::Outcome outcome, const std::function<void()>& programEnd);

    NorvaneforMacController& mController;
    InteractiveRunHost& mHost;
    InteractiveErrorHost& mErrors;
    const std::unique_ptr<TwoEngineRun>& mRun;
    RunState& mState;
    RunEnginePair mEngines;
    RunCleanup mCleanup;
    double mWaitScale = 1.0;
    QtRunTimer mTimer;
    RunController mDecisions;
    bool mErrorsReported = false;
    // The length of each engine's kept error text when its current attempt started.
    qsizetype mKeptBeforeAttempt[2] = {0, 0};
};
