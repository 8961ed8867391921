#pragma once

#include <QDateTime>

// The system's one source of the current time, so that dated names and log lines can be
// checked against a fixed time.
class Clock {
public:
    static QDateTime now();
    // Makes now() answer the given time until reset with an invalid QDateTime.
    static void setFixedNow(const QDateTime& fixed);
};
