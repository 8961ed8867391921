#pragma once

#include <QElapsedTimer>
#include <QTimer>

// The longest time the main thread was kept from its events while the watchdog lives: a timer
// ticks every 10 ms, and the longest gap between two ticks is how long a window could not have
// answered the user.
class MainThreadWatchdog {
public:
    MainThreadWatchdog();
    double longestGapSeconds() const;

private:
    QTimer mTimer;
    QElapsedTimer mSinceTick;
    double mLongest = 0;
};
