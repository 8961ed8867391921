#pragma once

#include <QElapsedTimer>
#include <QTimer>

// How long the calling thread's event loop was kept from its events: a timer ticks every 10 ms
// while the watchdog lives, and the longest time between two ticks is how long a window of that
// thread could not have answered the user.
class WindowThreadWatchdog {
public:
    WindowThreadWatchdog();
    // In milliseconds, up to now (the time since the last tick counts too).
    qint64 longestGapMs() const;

private:
    QTimer mTimer;
    QElapsedTimer mSinceTick;
    qint64 mLongestMs = 0;
};
