#pragma once

#include "NorvaneScheduleItem.h"
#include "SchedulesArchive.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What the schedule's dispatch, its time keeping and its refusals share: the archive's codes,
// the job's identity in the archive and the forms of time the traces and the checks use.
namespace ScheduleJobs {

enum Frequency {
    kOnce = 0,
    kHourly = 1,
    kDaily = 2,
    kWeekly = 3,
    kMonthly = 4,
    kSelectedDays = 5,
    kNone = 6
};
enum Status { kWaiting = 0, kInProgress = 1, kCanceled = 2, kCompleted = 3 };

// Dates in traces and session lines, with their offset so that a reader never guesses the zone.
QString dateText(const QDateTime& date);
QDateTime localNow();

// The day at the local time of day, normalised as CalendarDate normalises a date.
QDateTime atTimeOfDay(const QDate& day, const QTime& time);
// Today at the local time of day of `time`.
QDateTime todayAtTimeOf(const QDateTime& time, const QDateTime& now);
// One period of the frequency later; the time itself for a frequency without a fixed period.
QDateTime addPeriod(const QDateTime& time, int frequency);
bool isRepeatingByDays(int frequency);

// Jobs are told apart by what the user set, not by their place in the archive, which other
// programs may change between two reads.
bool isSameJob(const NorvaneScheduleItem& a, const NorvaneScheduleItem& b);
// The job's place in the list; -1 when it is not there.
qsizetype indexOfJob(const QList<NorvaneScheduleItem>& items, const NorvaneScheduleItem& job);
// The job as the archive holds it now.
std::optional<NorvaneScheduleItem> storedJob(const NorvaneScheduleItem& job);
// Every change of the archive re-reads it under its lock, so that a job another program saved
// meanwhile is kept; the archive is written only when the change changed something.
bool updateArchive(const SchedulesArchive::Change& change);

// Runs the event loop for a while; the caller's timer slot is kept from starting again by the
// tick guard, so only the other timers and the engine callbacks run meanwhile.
void runEventsFor(int milliseconds);

} // namespace ScheduleJobs
