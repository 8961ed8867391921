/*
 * Runs one question on a worker thread and queues its answer back to the job's thread. Each
 * start() makes a fresh Run, which worker and queued answer share, so a late answer can be told
 * from a current one.
 */
#include "AccountServiceJob.h"

#include <QThread>

#include <atomic>

// A stop that lands before the request is under way is repeated until the worker ends.
static constexpr unsigned long kQuestionStopRepeatMs = 100;

// Atomic because the job's thread sets it while the worker reads it.
struct AccountServiceJob::Run {
    std::atomic_bool stopped{false};
};

AccountServiceJob::AccountServiceJob(std::function<void()> stopRequest, QObject* parent)
    : QObject(parent), mStopRequest(std::move(stopRequest)) {}

AccountServiceJob::~AccountServiceJob() {
    stop();
}

void AccountServiceJob::start(Question question) {
    stop();
    const auto run = std::make_shared<Run>();
    mRun = run;
    mWorker = QThread::create([this, run, question = std::move(question)] {
        Answer answer = question();
        if (!run->stopped)
            QMetaObject::invokeMethod(
                this, [this, run, answer = std::move(answer)] { deliver(run, answer); },
                Qt::QueuedConnection);
    });
    mWorker->start();
}

void AccountServiceJob::deliver(const std::shared_ptr<Run>& run, const Answer& answer) {
    // Checked again here, since a stop may land after the worker has queued its answer.
    if (run->stopped || run != mRun)
        return;
    // Reaped before the answer runs, so that the answer may itself start the next question.
    reap();
    if (answer)
        answer();
}

void AccountServiceJob::stop() {
    if (!mWorker)
        return;
    // Set before the request is ended, so that a question returning because of the stop is not
    // delivered.
    mRun->stopped = true;
    mStopRequest();
    while (!mWorker->wait(kQuestionStopRepeatMs))
        mStopRequest();
    reap();
}

void AccountServiceJob::reap() {
    // The worker may still be leaving its function when its answer arrives, and a running QThread
    // must not be deleted.
    mWorker->wait();
    delete mWorker;
    mWorker = nullptr;
    mRun.reset();
}
