/*
 * Gives the schedule code one way to find a job in the archive, change the archive and reckon job
 * times. Look-ups read the archive afresh and compare field values, so an index holds only for the
 * list it was computed from. Day-based times are built from local calendar fields, which keeps a
 * job at its clock time.
 */
#include "ScheduleJobs.h"

#include "CalendarDate.h"
#include "Clock.h"
#include "DaemonTrace.h"
#include "DateFormat.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace ScheduleJobs {

QString dateText(const QDateTime& date) {
    return DateFormat::format(date, "%Y-%m-%d %H:%M:%S %z");
}

QDateTime localNow() {
    return Clock::now().toLocalTime();
}

// The status is not compared, so a job since marked in progress still matches an older copy of
// itself. The scheduled time is, so once the archive holds a new time, a copy with the old one
// finds nothing.
bool isSameJob(const NorvaneScheduleItem& a, const NorvaneScheduleItem& b) {
    return a.username() == b.username() && a.norvaneUserName() == b.norvaneUserName() &&
           a.scheduleTime() == b.scheduleTime() && a.frequency() == b.frequency() &&
           a.scheduleType() == b.scheduleType() && a.processReferenceFile() == b.processReferenceFile();
}

qsizetype indexOfJob(const QList<NorvaneScheduleItem>& items, const NorvaneScheduleItem& job) {
    const auto found = std::find_if(items.cbegin(), items.cend(),
                                    [&job](const NorvaneScheduleItem& item) { return isSameJob(item, job); });
    // With duplicates the first match wins.
    return found == items.cend() ? -1 : found - items.cbegin();
}

std::optional<NorvaneScheduleItem> storedJob(const NorvaneScheduleItem& job) {
    const QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    const qsizetype at = indexOfJob(stored, job);
    return at < 0 ? std::nullopt : std::optional<NorvaneScheduleItem>(stored[at]);
}

bool updateArchive(const SchedulesArchive::Change& change) {
    QString error;
    const bool updated = SchedulesArchive::update(change, &error);
    if (!updated)
        trace("The Schedules archive was not changed: " + error);
    return updated;
}

void runEventsFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

QDateTime atTimeOfDay(const QDate& day, const QTime& time) {
    return CalendarDate::normalised(day.year(), day.month(), day.day(), time.hour(), time.minute(),
                                    time.second());
}

// A job stored for Monday 22:30 local, asked about on Thursday at 08:00, gives Thursday 22:30,
// which may already lie behind `now`. The date is taken in the zone of `now`, so pass local time.
QDateTime todayAtTimeOf(const QDateTime& time, const QDateTime& now) {
    return atTimeOfDay(now.date(), time.toLocalTime().time());
}

// Once, selected days and none come back unchanged, so a loop that steps with this until the time
// is in the future would never end for them.
QDateTime addPeriod(const QDateTime& time, int frequency) {
    switch (frequency) {
    case kHourly:
        return time.addSecs(3600);
    case kDaily:
        return time.addDays(1);
    case kWeekly:
        return time.addDays(7);
    case kMonthly:
        return CalendarDate::addMonths(time, 1);
    default:
        return time;
    }
}

bool isRepeatingByDays(int frequency) {
    return frequency == kDaily || frequency == kWeekly || frequency == kMonthly;
}

} // namespace ScheduleJobs
