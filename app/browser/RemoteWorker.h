#pragma once

#include <functional>
#include <memory>

class QThread;
struct RemoteWorkerState;

// A remote job's worker thread and the state its work shares with the job. The job's thread
// starts it, stops it and reaps it once the work's answer has come back; the work hands its
// answer over by a queued call and the job checks it is the current one's before using it.
class RemoteWorker {
public:
    using Work = std::function<void(const std::shared_ptr<RemoteWorkerState>& state)>;

    RemoteWorker() = default;
    RemoteWorker(const RemoteWorker&) = delete;
    RemoteWorker& operator=(const RemoteWorker&) = delete;
    ~RemoteWorker();

    // Stops an earlier work first.
    void start(Work work);
    // Marks the work cancelled and stops its request or tool child until the worker has ended:
    // a stop that lands before the child has started would otherwise be lost.
    void stop();
    // The answer of this state is the current work's and was not cancelled.
    bool isCurrent(const std::shared_ptr<RemoteWorkerState>& state) const;
    // The current work has answered: waits for its thread to end and forgets it.
    void reap();
    bool isRunning() const { return mThread != nullptr; }

private:
    std::shared_ptr<RemoteWorkerState> mState;
    QThread* mThread = nullptr;
};
