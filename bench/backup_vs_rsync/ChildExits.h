#pragma once

#include <QMap>
#include <QMutex>
#include <QtGlobal>

#include <atomic>
#include <optional>
#include <thread>

namespace backupbench {

// When processes of another parent end, to the microsecond: a thread waits on their pidfds,
// each of which becomes readable the moment its process exits, before its parent reaps it.
// Times are milliseconds of the monotonic clock, the clock the daemon's trace uses.
class ChildExits {
public:
    ChildExits();
    ~ChildExits();
    ChildExits(const ChildExits&) = delete;
    ChildExits& operator=(const ChildExits&) = delete;

    // Starts watching the process; false when it is already gone or cannot be watched.
    bool watch(qint64 pid);
    // The exit time of a watched process that has ended.
    std::optional<double> exitOf(qint64 pid) const;

private:
    void waitForExits();

    mutable QMutex mLock;
    // Watched processes by pidfd; a process leaves once its exit is noted.
    QMap<int, qint64> mWatched;
    QMap<qint64, double> mExits;
    // Written to wake the waiter for a new process or for the end.
    int mWake;
    std::atomic<bool> mStopping = false;
    std::thread mWaiter;
};

} // namespace backupbench
