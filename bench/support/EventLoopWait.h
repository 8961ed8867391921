#pragma once

#include <QSet>

#include <functional>

// Waits the way the programs run: the calling thread's event loop sleeps in its poll until an event
// comes, and the condition is looked at after each (and at least every millisecond), so the program
// under measure is never held up by a sleep of the bench's own.
class EventLoopWait {
public:
    // True once the condition holds; false when the milliseconds ran out first.
    static bool until(const std::function<bool()>& condition, int timeoutMs);
    // The child processes of this process (of any of its threads) not yet waited for.
    static QSet<qint64> children();
};
