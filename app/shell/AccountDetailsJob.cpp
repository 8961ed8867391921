/*
 * Runs the given steps on a worker thread and reports their result through a queued call on this
 * object's own thread. Each start makes a new Run, shared by worker and object, so that a late
 * result of a stopped run can be told apart and dropped. There is one worker at a time: start
 * stops the previous one, and stop blocks until the thread has ended.
 */
#include "AccountDetailsJob.h"

#include <QThread>

#include <atomic>

namespace {

// A stop that lands between two attempts is repeated until the worker ends.
constexpr unsigned long kStopRepeatMs = 100;

} // namespace

struct AccountDetailsJob::Run {
    Run(const LoginFlow& flow, AccountRequests& requests, const AccountSession& session)
        : result(flow, requests, session) {}
    std::atomic_bool stopped{false};
    Result result;
};

AccountDetailsJob::AccountDetailsJob(AccountRequests& requests, QObject* parent)
    : QObject(parent), mRequests(requests) {}

AccountDetailsJob::~AccountDetailsJob() {
    stop();
}

void AccountDetailsJob::start(const LoginFlow& flow, const AccountSession& session, Steps steps) {
    stop();
    const auto run = std::make_shared<Run>(flow, mRequests, session);
    mRun = run;
    mWorker = QThread::create([this, run, steps] {
        run->result.outcome = steps(run->result.flow);
        if (!run->stopped)
            QMetaObject::invokeMethod(
                this, [this, run] { deliver(run); }, Qt::QueuedConnection);
    });
    mWorker->start();
}

void AccountDetailsJob::deliver(const std::shared_ptr<Run>& run) {
    // The call may have been queued before a stop, which sets the flag and resets mRun, so it is
    // checked again here.
    if (run->stopped || run != mRun)
        return;
    // Reaping comes before the signal so that a slot may call start at once; run still keeps the
    // result alive.
    reap();
    emit finished(run->result);
}

void AccountDetailsJob::stop() {
    if (!mWorker)
        return;
    mRun->stopped = true;
    mRequests.stop();
    while (!mWorker->wait(kStopRepeatMs))
        mRequests.stop();
    reap();
}

void AccountDetailsJob::reap() {
    // On the way from deliver the worker may still be returning from its function, and deleting a
    // running QThread aborts the program.
    mWorker->wait();
    delete mWorker;
    mWorker = nullptr;
    mRun.reset();
}
