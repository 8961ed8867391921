/*
 * Runs queued file changes one at a time through a single SharedFileChange. The running step stays
 * at the head until finished() leads to headEnded(), which removes it, tells its callback and
 * starts the next.
 */
#include "SharedFileChangeQueue.h"

#include <QThread>

SharedFileChangeQueue::SharedFileChangeQueue(std::chrono::milliseconds patience, QObject* parent)
    : QObject(parent), mPatience(patience) {
    connect(&mChange, &SharedFileChange::finished, this,
            [this](bool, const QString& error) { headEnded(error); });
}

void SharedFileChangeQueue::enqueue(SharedFileChange::Try attempt, Ended ended) {
    mPending.append({std::move(attempt), std::move(ended)});
    if (mPending.size() == 1)
        startHead();
}

void SharedFileChangeQueue::finishNow() {
    mChange.cancel();
    for (const Step& step : std::as_const(mPending)) {
        // The patience begins anew for each step: three blocked steps at 5 s can hold the thread
        // for about 15 s.
        const auto deadline = std::chrono::steady_clock::now() + mPatience;
        QString error;
        while (step.attempt(&error) == LockAttempt::Busy && std::chrono::steady_clock::now() < deadline)
            QThread::msleep(ulong(SharedFileChange::kRetryInterval.count()));
    }
    mPending.clear();
}

void SharedFileChangeQueue::startHead() {
    mChange.start(mPending.constFirst().attempt, mPatience);
}

// The step leaves the queue before its callback runs, so that a callback may enqueue more.
void SharedFileChangeQueue::headEnded(const QString& error) {
    const Step ended = mPending.takeFirst();
    if (ended.ended)
        ended.ended(mChange.outcome(), error);
    // A callback that enqueued into the emptied queue has already started its step; if that one
    // waits for its lock, starting the head again would restart its patience.
    if (!mPending.isEmpty() && !mChange.isWaiting())
        startHead();
}
