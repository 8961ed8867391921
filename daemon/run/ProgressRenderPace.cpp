/*
 * Merges render requests into queued renders: both entries end in atNextTurn, whose render
 * restarts the clock that forOutput measures its interval by.
 */
#include "ProgressRenderPace.h"

#include <QTimer>

void ProgressRenderPace::atNextTurn() {
    if (mDue)
        return;
    mDue = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before rendering, so a request made during mRender queues another turn.
            mDue = false;
            mLastRender.start();
            mRender();
        },
        Qt::QueuedConnection);
}

void ProgressRenderPace::forOutput() {
    if (isDue())
        return;
    const qint64 sinceLast = mLastRender.isValid() ? mLastRender.elapsed() : kOutputIntervalMs;
    if (sinceLast >= kOutputIntervalMs) {
        atNextTurn();
        return;
    }
    mOutputDue = true;
    QTimer::singleShot(int(kOutputIntervalMs - sinceLast), this, [this] {
        mOutputDue = false;
        atNextTurn();
    });
}
