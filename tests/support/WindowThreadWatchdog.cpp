/*
 * Measures event loop delays: the timer fires only when the loop runs, so a blocked thread shows
 * as one long interval.
 */
#include "WindowThreadWatchdog.h"

#include <algorithm>

namespace {

constexpr int kTickMs = 10;

} // namespace

WindowThreadWatchdog::WindowThreadWatchdog() {
    mTimer.setInterval(kTickMs);
    mTimer.setTimerType(Qt::PreciseTimer);
    // restart() returns the finished interval and begins the next.
    QObject::connect(&mTimer, &QTimer::timeout,
                     [this] { mLongestMs = std::max(mLongestMs, mSinceTick.restart()); });
    mSinceTick.start();
    mTimer.start();
}

qint64 WindowThreadWatchdog::longestGapMs() const {
    return std::max(mLongestMs, mSinceTick.elapsed());
}
