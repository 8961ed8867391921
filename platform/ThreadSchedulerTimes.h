#pragma once

#include <QtGlobal>

// What the calling thread has done since it began, from the first two figures of the kernel's
// scheduler statistics of the thread: how long it ran on a processor, and how long it waited for
// one while it was ready to run. A thread that stood still waiting for a processor did so because
// the machine was busy, not because of its own work or waits; the rest of its time it was blocked.
// Zero where the kernel keeps no such figures.
struct ThreadSchedulerTimes {
    qint64 runningNs = 0;
    qint64 waitingNs = 0;

    static ThreadSchedulerTimes ofThisThread();
};
