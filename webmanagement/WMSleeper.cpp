/*
 * Lets a thread pause for a set time while another can cut the pause short, through a flag that
 * stays set once raised.
 */
#include "WMSleeper.h"

#include <QDeadlineTimer>

bool WMSleeper::sleep(std::chrono::milliseconds duration) {
    QMutexLocker locker(&mLock);
    const QDeadlineTimer deadline(duration);
    // The loop absorbs spurious wake-ups, and the fixed deadline keeps them from lengthening the
    // pause.
    while (!mInterrupted && !deadline.hasExpired())
        mWake.wait(&mLock, deadline);
    return !mInterrupted;
}

void WMSleeper::interrupt() {
    QMutexLocker locker(&mLock);
    mInterrupted = true;
    mWake.wakeAll();
}

bool WMSleeper::isInterrupted() const {
    QMutexLocker locker(&mLock);
    return mInterrupted;
}
