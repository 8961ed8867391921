/*
 * Adds the user and system parts of getrusage, each joined from seconds and microseconds: 1 s and
 * 250000 us make 1.25.
 */
#include "ProcessorClock.h"

#include <sys/resource.h>

double ProcessorClock::seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
