#pragma once

#include <QtGlobal>

#include <functional>

class EngineKind;
class EngineStarts;
class NorvaneProcessLib;
class RunCleanup;
class RunEnginePair;
class RunTimer;
struct RunState;

// The decisions of a run when one of its engines ends: whether and when the engine is started
// again, when the tunnel is given up, when the end waits for the file-list writer, and that the
// run ends once. It decides; the program that runs it carries the steps out.
class RunController {
public:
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
        // Stops the program's own tunnel and tells the user the run goes on without it.
        virtual void leaveTunnel() = 0;
        // This run and the program's later ones go straight to the storage server.
        virtual void turnTunnelOff() = 0;
        // A later step of the engine end, run the way the program guards its engine ends.
        virtual void runEngineStep(const std::function<void()>& step) = 0;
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
    // From the second retry the tunnel is taken as the cause: it is given up, and the other
    // engine, while it runs through it, is stopped so that it is retried without it.
    void leaveTunnelForRetries(NorvaneProcessLib* other);

    // Whether the writer is still writing the list an ended engine would take next.
    static bool waitsForNextList(int listsHandedOver, int listsWritten, bool writerDone);
    // While the writer works, the end is taken again after a short wait; false once it is done.
    bool recheckWhileWriting(bool writing, std::function<void()> again);

    // The engine takes the list handed over to it, the way its kind starts.
    void shareLoad(const EngineKind& kind, NorvaneProcessLib* engine);

    // True the first time the run's clean-up is reached in a run, false after.
    bool takeRunEnd();
    // The outcome report is not sent for a run whose engines retried more than ten times: that
    // run ends as a connection failure and says so.
    bool retriesAllowReport() const;

private:
    RunState& mState;
    const RunEnginePair& mEngines;
    const RunCleanup& mCleanup;
    RunTimer& mTimer;
    EngineStarts& mStarts;
    Actions& mActions;
    quint64 mRunSerial = 0;
};
