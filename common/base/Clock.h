#pragma once

#include <QDateTime>

// The system's one source of the current time, so that dated names and log lines can be
// checked against a fixed time.
class Clock {
public:
    static QDateTime now();
    // The same instant in UTC. A local date-time is converted through the C library, which
    // checks the zone file again at each conversion while TZ is unset; code that measures
    // time or formats it through DateFormat, line after line, takes this one.
    static QDateTime nowUtc();
    // Makes now() answer the given time until reset with an invalid QDateTime.
    static void setFixedNow(const QDateTime& fixed);
};
