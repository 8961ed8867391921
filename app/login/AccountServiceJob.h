#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QThread;

// A question of the login to the account service or the storage platform that may wait for
// minutes (the user's status, the account's configuration, its totals), or a step that waits on
// the disk (the login's record, synced under its locks), run on a worker thread so that no window
// waits for it. The question runs there and returns what is to be done with its answer; that runs
// on the job's thread, once. stop() ends the request that runs (through the function the job was
// made with, which any thread may call) and drops the answer: a stopped question changes nothing,
// and a write under way is waited out, so that it stays whole. One question at a time: start()
// stops the one before.
class AccountServiceJob : public QObject {
    Q_OBJECT
public:
    using Answer = std::function<void()>;
    using Question = std::function<Answer()>;

    explicit AccountServiceJob(std::function<void()> stopRequest, QObject* parent = nullptr);
    ~AccountServiceJob() override;

    void start(Question question);
    void stop();
    bool isRunning() const { return mWorker != nullptr; }

private:
    struct Run;
    void deliver(const std::shared_ptr<Run>& run, const Answer& answer);
    void reap();

    std::function<void()> mStopRequest;
    std::shared_ptr<Run> mRun;
    QThread* mWorker = nullptr;
};
