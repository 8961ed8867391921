#pragma once

#include <QDateTime>
#include <QString>

// The run's fixed rules, which read nothing of a run: the cut-off's test and the line that
// reports it, and the sizes a time estimate suits. The controller derives from it, so that the
// names read as the controller's own.
struct RunRules {
    // The cut-off is a time of day: only hours, minutes and seconds of the local time count, so
    // a cut-off stored on another day (or on the other side of a daylight-saving change) still
    // stops the run at the time the user set. It is taken as reached up to 30 seconds early.
    static bool isCutoffTimeReached(const QDateTime& cutOff, const QDateTime& now);
    // " Backup stopped due to cut-off time (h:m:s) set by you", local time without leading zeros.
    static QString cutoffStopLine(const QDateTime& cutOff);
    // Whether a run of the size may be expected to take the time (hours): an hour suits any size,
    // k hours (to the nearest half) suit k - 1 GiB or more, up to 12 hours.
    static bool checkEstimatedTimeRange(double size, double time);
};
