#pragma once

#include <QString>

#include <functional>

// Runs the calling thread's event loop for tests that wait on timers, threads and children.
class EventWait {
public:
    // Until done() holds; false when the time-out, stretched for this machine (TestTime), runs out
    // first.
    static bool until(const std::function<bool()>& done, int timeoutMs = 15000);
    // As until(), one turn of the event loop at a time, so that it returns at the end of the turn in
    // which done() came to hold: what that turn posted (a zero timer, a queued call) is still to run.
    static bool untilTurnEnds(const std::function<bool()>& done, int timeoutMs = 15000);
    static void forMilliseconds(int milliseconds);
    // The daemon's trace log, flushed first.
    static QString daemonTrace();
};
