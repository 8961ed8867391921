/*
 * Starts a piece of work on a thread of its own and keeps hold of the state it handed over, so
 * that a late answer can be told from the current one by comparing state pointers.
 */
#include "RemoteWorker.h"

#include "RemoteWorkerState.h"

#include <QThread>

namespace {

constexpr unsigned long kWorkerStopRepeatMs = 100;

} // namespace

RemoteWorker::~RemoteWorker() {
    stop();
}

void RemoteWorker::start(Work work) {
    stop();
    const auto state = std::make_shared<RemoteWorkerState>();
    mState = state;
    mThread = QThread::create([state, work = std::move(work)] { work(state); });
    mThread->start();
}

void RemoteWorker::stop() {
    if (!mThread)
        return;
    mState->cancelled = true;
    mState->stop();
    while (!mThread->wait(kWorkerStopRepeatMs))
        mState->stop();
    reap();
}

bool RemoteWorker::isCurrent(const std::shared_ptr<RemoteWorkerState>& state) const {
    return !state->cancelled && state == mState;
}

void RemoteWorker::reap() {
    // Coming from stop(), the thread has already ended and this returns at once; called directly,
    // it blocks until the work returns.
    mThread->wait();
    delete mThread;
    mThread = nullptr;
    mState.reset();
}
