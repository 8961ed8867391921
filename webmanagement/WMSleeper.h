#pragma once

#include <QMutex>
#include <QWaitCondition>

#include <chrono>

// The pauses between tries of the worker thread: a stop from the main thread ends a pause at
// once. Tests replace it with one that does not wait.
class WMSleeper {
public:
    virtual ~WMSleeper() = default;
    // False when the pause was ended by interrupt() (now or earlier).
    virtual bool sleep(std::chrono::milliseconds duration);
    // Ends the running and every later pause; any thread may call.
    virtual void interrupt();
    bool isInterrupted() const;

private:
    mutable QMutex mLock;
    QWaitCondition mWake;
    bool mInterrupted = false;
};
