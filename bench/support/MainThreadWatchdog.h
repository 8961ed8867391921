#pragma once

#include <QElapsedTimer>
#include <QTimer>

// A timer that ticks every 10 ms on the thread that makes it: the longest time between two of its
// ticks, while it lives, is how long that thread (a window's) was kept from its user.
class MainThreadWatchdog {
public:
    MainThreadWatchdog();
    double longestGapSeconds() const { return mLongest; }

private:
    QTimer mTimer;
    QElapsedTimer mSinceTick;
    double mLongest = 0;
};
