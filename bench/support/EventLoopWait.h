#pragma once

#include <QSet>

#include <functional>

// Waits the way the programs run: the calling thread's event loop sleeps in its poll until an event
// comes, and the condition is looked at each time the loop has handled what came and is about to
// sleep again, so the wait ends with the event that made the condition hold (a finished signal, a
// child's end) and the program under measure is held up neither by a sleep nor by a timer of the
// bench's own. A condition must be made true by an event of the calling thread.
class EventLoopWait {
public:
    // True once the condition holds; false when the milliseconds ran out first.
    static bool until(const std::function<bool()>& condition, int timeoutMs);
    // The child processes of this process (of any of its threads) not yet waited for.
    static QSet<qint64> children();
};
