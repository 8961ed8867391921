#include "RunRules.h"

#include <QTime>

namespace {

// The cut-off counts as reached up to this many seconds before its time.
constexpr int kCutoffLeadSeconds = 30;

} // namespace

bool RunRules::isCutoffTimeReached(const QDateTime& cutOff, const QDateTime& now) {
    const QTime cut = cutOff.toLocalTime().time();
    const QTime at = now.toLocalTime().time();
    return cut.hour() == at.hour() && cut.minute() == at.minute() &&
           cut.second() <= at.second() + kCutoffLeadSeconds;
}

// The time is the user's local time of day, without leading zeros.
QString RunRules::cutoffStopLine(const QDateTime& cutOff) {
    const QTime time = cutOff.toLocalTime().time();
    return QString(" Backup stopped due to cut-off time (%1:%2:%3) set by you")
        .arg(time.hour())
        .arg(time.minute())
        .arg(time.second());
}

bool RunRules::checkEstimatedTimeRange(double size, double time) {
    constexpr double kGibibyte = 1024.0 * 1024.0 * 1024.0;
    if (time <= 1.0)
        return true;
    for (int hours = 2; hours <= 12; ++hours) {
        if (time > hours - 0.5 && time <= hours + 0.5)
            return size >= (hours - 1) * kGibibyte;
    }
    return false;
}
