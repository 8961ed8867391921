/*
 * Measures main thread stalls with a repeating timer whose late ticks reveal the time spent away
 * from the event loop.
 */
#include "MainThreadWatchdog.h"

#include <algorithm>

namespace {

constexpr int kTickMs = 10;

} // namespace

MainThreadWatchdog::MainThreadWatchdog() {
    mTimer.setInterval(kTickMs);
    mTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&mTimer, &QTimer::timeout, [this] {
        mLongest = std::max(mLongest, double(mSinceTick.nsecsElapsed()) / 1e9);
        mSinceTick.restart();
    });
    mSinceTick.start();
    mTimer.start();
}

double MainThreadWatchdog::longestGapSeconds() const {
    // The gap still running counts too, so a stall shows before the next tick records it.
    return std::max(mLongest, double(mSinceTick.nsecsElapsed()) / 1e9);
}
