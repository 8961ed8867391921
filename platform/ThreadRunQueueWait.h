#pragma once

#include <QtGlobal>

// How long the calling thread has waited, since it began, for a processor while it was ready to
// run: the second figure of the kernel's scheduler statistics of the thread. A thread that stood
// still for that long did so because the machine was busy, not because of its own work or
// waits. Zero where the kernel keeps no such figures.
class ThreadRunQueueWait {
public:
    static qint64 nanoseconds();
};
