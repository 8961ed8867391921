#pragma once

#include <QString>

#include <functional>

// Runs the calling thread's event loop for tests that wait on timers, threads and children.
class EventWait {
public:
    // Until done() holds; false when the time-out, stretched for this machine (TestTime), runs out
    // first.
    static bool until(const std::function<bool()>& done, int timeoutMs = 15000);
    static void forMilliseconds(int milliseconds);
    // The daemon's trace log, flushed first.
    static QString daemonTrace();
};
