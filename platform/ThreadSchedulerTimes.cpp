/*
 * Takes both figures from one read of the calling thread's schedstat.
 */
#include "ThreadSchedulerTimes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

ThreadSchedulerTimes ThreadSchedulerTimes::ofThisThread() {
    const int descriptor = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    char text[128] = {};
    // Leaves the last byte zero, as sscanf needs terminated text.
    const ssize_t read = ::read(descriptor, text, sizeof text - 1);
    ::close(descriptor);
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    // With only one number parsed, both figures are zero.
    if (read <= 0 || std::sscanf(text, "%llu %llu", &running, &waiting) != 2)
        return {};
    return {qint64(running), qint64(waiting)};
}
