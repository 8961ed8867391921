#pragma once

#include <QElapsedTimer>

// Elapsed time from its construction, to the nanosecond the clock gives.
class Stopwatch {
public:
    Stopwatch() { mTimer.start(); }
    double seconds() const { return double(mTimer.nsecsElapsed()) / 1e9; }
    double milliseconds() const;

private:
    QElapsedTimer mTimer;
};
