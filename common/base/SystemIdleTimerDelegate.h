#pragma once

class SystemIdleTimer;

// Told by a SystemIdleTimer when the machine becomes idle, stays idle and is used again (the
// daemon changes the transfer rate on these). Every message is optional: the defaults do
// nothing. The timer does not own its delegate: a delegate that goes away first must be taken
// off with setDelegate(nullptr) or the timer invalidated. A message must not delete the timer
// (use deleteLater).
class SystemIdleTimerDelegate {
public:
    virtual ~SystemIdleTimerDelegate() = default;

    // The machine has been idle for the timer's interval.
    virtual void timerBeginsIdling(SystemIdleTimer*) {}
    // Once every interval while the machine stays idle.
    virtual void timerContinuesIdling(SystemIdleTimer*) {}
    // The user is active again.
    virtual void timerFinishedIdling(SystemIdleTimer*) {}
};
