/*
 * Reads the calling thread's schedstat afresh on each call and returns its second number, or 0 if
 * opening, reading or parsing fails.
 */
#include "ThreadRunQueueWait.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

qint64 ThreadRunQueueWait::nanoseconds() {
    const int descriptor = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    char text[128] = {};
    // The last byte stays zero to end the text.
    const ssize_t read = ::read(descriptor, text, sizeof text - 1);
    ::close(descriptor);
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    if (read <= 0 || std::sscanf(text, "%llu %llu", &running, &waiting) != 2)
        return 0;
    return qint64(waiting);
}
