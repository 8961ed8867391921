#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <vector>

class EngineKind;
class EngineStarts;
class NorvaneProcessLib;
class RunCleanup;
class RunEnginePair;
class RunTimer;
struct RunState;

// The decisions of a run when one of its engines ends: whether and when the engine is started
// again, when the tunnel is given up, when the end waits for the file-list writer, when the
// engine takes the next list, which of the run's ends is taken, and that the run ends once. It
// decides the same for both programs; each carries the steps out in its own way.
class RunController {
public:
    // The run as the program keeps it, read afresh at each step of an engine's end.
    struct RunView {
        // The run is the program's current one, and it is a backup that runs.
        bool running = false;
        bool backupRunning = false;
        // The user cancelled, or the account is under maintenance.
        bool cancelled = false;
        // The program's own stop time was reached (the daemon's cut-off).
        bool cutOff = false;
        // The transfers were stopped for the account's quota.
        bool quotaStopped = false;
        // Lists the writer has written, the number of the last one handed to an engine, and
        // whether the writer is done.
        int listsWritten = 0;
        int listHandedOver = -1;
        bool writerDone = false;
        // The progress window shows the retry of engine one and of engine two.
        bool retryShown[2] = {false, false};
        // The run restores into the computer; its texts name a restore.
        bool restore = false;

        bool stopRequested() const { return cancelled || cutOff || quotaStopped; }
        bool isRetryShown() const { return retryShown[0] || retryShown[1]; }
    };

    // What the program carries out for the decisions.
    class Actions {
    public:
        virtual ~Actions() = default;
        // The engine is started again on its current list, once its retry's wait is over.
        virtual void retryEngineAfterWait(NorvaneProcessLib* engine) = 0;
        // What the program checks before a retry is counted (the daemon: its cut-off time).
        virtual void checkBeforeRetry() = 0;
        // Whether the run reaches the storage server through the program's own tunnel.
        virtual bool isTunnelInUse() const = 0;
        // The tunnel failed again. Going on straight to the storage server sends the files in
        // clear, which only the user may allow: the program answers through `answer`, at once or
        // later. True: the user allowed it, and the program has stopped its tunnel and switched
        // SSL off for this and its later runs. A program with no one to ask answers false, and
        // the run ends as a connection failure.
        virtual void askToLeaveTunnel(std::function<void(bool leave)> answer) = 0;
        // A later step of the engine end, run the way the program guards its engine ends.
        virtual void runEngineStep(const std::function<void()>& step) = 0;

        virtual RunView runView() const = 0;
        virtual bool isQuotaExceeded() = 0;
        // The program's own steps when an engine ends in a run asked to stop (the daemon ends
        // the transfers of a cut-off run), before its engines are stopped.
        virtual void stopForRequest() = 0;
        // The run's lists are gone once a stopped run's engines are idle.
        virtual void deleteProcessFileList() = 0;
        // The engine's end is taken again from its start, without its error file read again.
        virtual void takeEngineEndAgain(NorvaneProcessLib* engine) = 0;
        // The writer's next list becomes the engine's; false when none is ready.
        virtual bool continueBackupOrRestoreForEngine(NorvaneProcessLib* engine) = 0;
        // The engine starts again, on its current list, the way the account's engine kind does.
        virtual void processLoadSharingForEngine(NorvaneProcessLib* engine) = 0;
        // The program's progress window shows that the engine is retried.
        virtual void showRetry(int engine) = 0;
        virtual int inSyncFileCount() const = 0;
        // The run's report; the program sends it once, when the run is over.
        virtual void OperationSUcessFailure(NorvaneProcessLib* engine) = 0;
        // The normal end of the run, taken once; then nothing of the run goes on.
        virtual void cleanUpSection() = 0;
        virtual void markRunIdle() = 0;
        // Neither engine runs and the writer is done: the run's timers stop, its figures are
        // final and the engines' finished lists are emptied.
        virtual void settleRunFigures() = 0;
        virtual void updateUIforSyncFiles() = 0;
        // The ends a run takes.
        virtual void stopNormalEndForQuota(NorvaneProcessLib* engine) = 0;
        virtual void endRunForConnectionFailure(bool bothExhausted) = 0;
        virtual void takeCancelOutcome(NorvaneProcessLib* engine) = 0;
        virtual void takeCutoffOutcome(NorvaneProcessLib* engine) = 0;
        virtual void takeCompletedOutcome(NorvaneProcessLib* engine) = 0;
        // An engine's tool could not be started, or the run cannot go on (reason says why): the
        // run ends as a failure, once, and its engines stop.
        virtual void endRunForFailedStart(const QString& reason) = 0;
    };

    RunController(RunState& state, const RunEnginePair& engines, const RunCleanup& cleanup, RunTimer& timer,
                  EngineStarts& starts, Actions& actions)
        : mState(state), mEngines(engines), mCleanup(cleanup), mTimer(timer), mStarts(starts),
          mActions(actions) {}

    // Seconds before the retry with this count: 120 for the 7th to 14th, 10 otherwise.
    static double retryDelaySeconds(int retryCount);

    // Whether an engine whose retry count is this may be started again: up to the 16th retry.
    static bool hasRetriesLeft(int retryCount);

    // A new run: the once-per-run guards of its end are cleared, and steps the runs before left
    // waiting do nothing.
    void beginRun();
    // Steps left waiting belong to a run that is over: they do nothing.
    void dropWaitingSteps() { ++mRunSerial; }
    // A step of this run after a wait; dropped when the run has ended meanwhile and a new one
    // begun, so a stale retry never starts an engine on another run's list.
    void afterRunWait(double seconds, std::function<void()> step);

    // A failed engine is started again after its wait, unless the run was stopped (its outcome is
    // taken once both engines have ended) or its retries are used up. False when no retry follows.
    bool scheduleRetry(NorvaneProcessLib* engine, bool stopRequested);
    // From the second retry the tunnel is taken as the cause, and the user is asked whether the
    // run may go on without it; the engine's retry waits for the answer.
    void askToLeaveTunnel(NorvaneProcessLib* engine);
    // The user's answer: the waiting engines are retried without the tunnel (the other engine,
    // while it runs through it, is stopped so that it is retried without it too), or the tunnel
    // stays and the run ends as a connection failure.
    void takeTunnelAnswer(bool leave);

    // The session and notice text of a run ended because its secure connection failed and the
    // switch stays on.
    static QString keptTunnelReason(bool restore = false);

    // Whether the writer is still writing the list an ended engine would take next.
    static bool waitsForNextList(int listsHandedOver, int listsWritten, bool writerDone);
    // While the writer works, the end is taken again after a short wait; false once it is done.
    bool recheckWhileWriting(bool writing, std::function<void()> again);

    // The session and notice text of a run (a backup, or a restore) whose tool could not be started.
    static QString failedStartReason(const QString& launchError, bool restore = false);

    // An engine ended, its error file read: a run whose tool could not be started ends as a
    // failure; a run asked to stop stops its engines and, once they are idle, deletes its lists;
    // then decideAfterEngineEnd().
    void takeEngineEnd(NorvaneProcessLib* engine);
    // Retry, next list, or the end part: what follows an engine's end.
    void decideAfterEngineEnd(NorvaneProcessLib* engine);
    // The retry's wait is over: the engine starts again on its list, unless the run ended or
    // was asked to stop meanwhile. Engine two's retry is followed by the run's report.
    void retryEngine(NorvaneProcessLib* engine);

    // The engine takes the list handed over to it, the way its kind starts.
    void shareLoad(const EngineKind& kind, NorvaneProcessLib* engine);

    // True the first time the run's clean-up is reached in a run, false after.
    bool takeRunEnd();
    // The outcome report is not sent for a run whose engines retried more than ten times: that
    // run ends as a connection failure and says so.
    bool retriesAllowReport() const;

private:
    // The normal end of an engine: the next list, a wait for the writer, or the quota stop.
    // False when the end part follows.
    bool takeNormalEnd(NorvaneProcessLib* engine);
    // True when the run's tool could not be started, this engine's or an earlier one.
    bool endForFailedStart(NorvaneProcessLib* engine);
    void handOverNextList(NorvaneProcessLib* engine);
    void endPartOfEngineEnd(NorvaneProcessLib* engine);
    void retryOrGiveUp();
    void stopForRetryWithoutTunnel(NorvaneProcessLib* other);
    void retryAfterWait(NorvaneProcessLib* engine);
    bool& retryFlag(int engine);
    int& retryCount(int engine);

    RunState& mState;
    const RunEnginePair& mEngines;
    const RunCleanup& mCleanup;
    RunTimer& mTimer;
    EngineStarts& mStarts;
    Actions& mActions;
    quint64 mRunSerial = 0;
    // Why the run's tool could not be started, from the first engine that told it.
    QString mFailedStart;
    // Engines whose retry waits for the user's answer on the tunnel; the question is open while
    // one does.
    std::vector<NorvaneProcessLib*> mAwaitingTunnelAnswer;
};
