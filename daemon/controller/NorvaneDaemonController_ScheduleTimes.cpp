/*
 * Decides when scheduled jobs fall due and what becomes of them after a run, a refused account
 * check or a restart. Changes to the stored list go through updateArchive, whose callback edits
 * the items and returns whether it changed them. configureScheduledItems puts interrupted jobs
 * back to waiting and notes them in mInterruptedJobs, from which dueTimeOf derives their delay.
 * When a scheduled run ends, postScheduleSettings has applyEndOfJobSettings move jobs to their
 * next time or drop them. The moved-time note, isScheduleTimePassed with oldScheduleTime, is used
 * up while that next time is chosen.
 */
#include "NorvaneDaemonController.h"

#include "CalendarDate.h"
#include "DaemonTrace.h"
#include "NextRunRules.h"
#include "ScheduleJobs.h"
#include "SchedulesArchive.h"
#include "TSLogger.h"

#include <algorithm>

using namespace ScheduleJobs;

namespace {

constexpr qint64 kDueWindowMinutes = 15;
constexpr int kRestartDelaySeconds = 120;

// The parts share one sign: positive when the second moment is later, negative when it is earlier.
// Months stay within 11 and minutes within 59, as the rest is carried into years and hours.
struct CalendarDifference {
    qint64 years = 0;
    qint64 months = 0;
    qint64 days = 0;
    qint64 hours = 0;
    qint64 minutes = 0;
};

CalendarDifference calendarDifference(QDateTime from, QDateTime to) {
    const qint64 sign = from <= to ? 1 : -1;
    if (sign < 0)
        std::swap(from, to);
    const QDate start = from.toLocalTime().date();
    const QDate end = to.toLocalTime().date();
    // This counts month numbers only, so it can be too high. From 20 March 10:00 to 5 May 12:30 it
    // gives 2, but 20 May is past the end, so the loop lowers it to 1. From 20 April there remain
    // 15 days, 2 hours and 30 minutes.
    qint64 months = (end.year() - start.year()) * 12 + end.month() - start.month();
    // Months built from parts can overshoot by more than one: 31 January plus one month is in March.
    while (months > 0 && CalendarDate::addMonths(from, int(months)) > to)
        --months;
    const QDateTime afterMonths = CalendarDate::addMonths(from, int(months));
    const qint64 days = CalendarDate::wholeDaysBetween(afterMonths, to);
    const qint64 minutes = CalendarDate::wholeMinutesBetween(afterMonths.addDays(days), to);
    return {sign * (months / 12), sign * (months % 12), sign * days, sign * (minutes / 60),
            sign * (minutes % 60)};
}

// A completed one-time job counts as well as a waiting one, and a time equal to now is not yet
// past.
bool isPastOneTimeJob(const NorvaneScheduleItem& item, const QDateTime& now) {
    return item.frequency() == kOnce && (item.status() == kWaiting || item.status() == kCompleted) &&
           item.scheduleTime().isValid() && item.scheduleTime() < now;
}

} // namespace

// A job falls due once the clock has reached its time, never before: a time less than a minute
// ahead is still ahead.
bool NorvaneDaemonController::isScheduleItemDue(const NorvaneScheduleItem& item) const {
    if (item.status() != kWaiting || !item.scheduleTime().isValid())
        return false;
    const QDateTime now = localNow();
    const QDateTime due = dueTimeOf(item);
    const qint64 past = due.msecsTo(now);
    // The upper bound on the minutes would let a due time still ahead through, so the sign is
    // tested apart, in milliseconds. A job due at 10:00 is in the window at 10:15; at 10:16 it
    // starts only if missed jobs are to be started.
    const bool inWindow = past >= 0 && CalendarDate::wholeMinutesBetween(due, now) <= kDueWindowMinutes;
    return inWindow || (item.shouldStartMissedScheduleBackup() && due < now);
}

// The delay is worked out on each call and not stored in the item. An interrupted 10:00 job falls
// due at 10:02, and its window is counted from there.
QDateTime NorvaneDaemonController::dueTimeOf(const NorvaneScheduleItem& item) const {
    const bool interrupted =
        std::any_of(mInterruptedJobs.cbegin(), mInterruptedJobs.cend(),
                    [&item](const NorvaneScheduleItem& job) { return isSameJob(job, item); });
    return interrupted ? item.scheduleTime().addSecs(kRestartDelaySeconds) : item.scheduleTime();
}

// Returns whether the job was noted as interrupted. Once the note is taken, dueTimeOf gives the
// job's plain time again.
bool NorvaneDaemonController::takeInterruptedJob(const NorvaneScheduleItem& item) {
    return mInterruptedJobs.removeIf(
               [&item](const NorvaneScheduleItem& job) { return isSameJob(job, item); }) > 0;
}

void NorvaneDaemonController::configureScheduledItems() {
    trace("Start of configureScheduledItems  ");
    const QDateTime now = localNow();
    for (const NorvaneScheduleItem& item : SchedulesArchive::read()) {
        if (!item.scheduleTime().isValid())
            continue;
        const CalendarDifference difference = calendarDifference(item.scheduleTime(), now);
        trace(QString(" years: %1  months: %2  days: %3  hours: %4 minutes:%5")
                  .arg(difference.years)
                  .arg(difference.months)
                  .arg(difference.days)
                  .arg(difference.hours)
                  .arg(difference.minutes));
    }
    // The notes are rebuilt from the stored statuses below, so those of an earlier call must go
    // first.
    mInterruptedJobs.clear();
    updateArchive([this, &now](QList<NorvaneScheduleItem>& items) {
        bool changed = false;
        for (qsizetype i = 0; i < items.size();) {
            NorvaneScheduleItem& item = items[i];
            // This case comes before the test for past one-time jobs: an interrupted one-time job
            // is kept for its re-run, although its time has passed.
            if (item.status() == kInProgress || item.status() == kCanceled) {
                // A job interrupted by a restart falls due again a little after its time. The
                // delay is the re-run's only: the job keeps the time the user gave it.
                item.setStatus(kWaiting);
                mInterruptedJobs.append(item);
                changed = true;
            } else if (isPastOneTimeJob(item, now)) {
                items.removeAt(i);
                changed = true;
                // The next item has moved into this index, so the index must not advance.
                continue;
            }
            ++i;
        }
        return changed;
    });
    trace("End of configureScheduledItems  ");
}

void NorvaneDaemonController::resettingOldSchedules() {
    updateArchive([](QList<NorvaneScheduleItem>& items) {
        bool changed = false;
        for (NorvaneScheduleItem& item : items) {
            // A weekly job becomes a selected-days job with one day, the weekday of its local
            // time. Without a valid time there is no weekday to take, and the job stays weekly.
            if (item.frequency() == kWeekly && item.scheduleTime().isValid()) {
                item.setFrequency(kSelectedDays);
                item.setSelectedDaysForSchedule(
                    {CalendarDate::weekdayNumber(item.scheduleTime().toLocalTime().date())});
                changed = true;
            } else if (item.frequency() == kSelectedDays && item.selectedDaysForSchedule().isEmpty()) {
                item.setSelectedDaysForSchedule({1, 2, 3, 4, 5});
                changed = true;
            }
        }
        return changed;
    });
}

// The first pass finds the smallest number of minutes to a repeating job, the second returns the
// first item in list order with that number. Both use the same now, otherwise the numbers might no
// longer match. Without a repeating job that has a valid time the result is empty.
std::optional<NorvaneScheduleItem> NorvaneDaemonController::nextScheduledItem() const {
    const QList<NorvaneScheduleItem> items = SchedulesArchive::read();
    const QDateTime now = localNow();
    std::optional<qint64> least;
    for (const NorvaneScheduleItem& item : items) {
        if (item.frequency() == kOnce || !item.scheduleTime().isValid())
            continue;
        const qint64 minutes = CalendarDate::wholeMinutesBetween(now, item.scheduleTime());
        least = least ? std::min(*least, minutes) : minutes;
    }
    if (!least)
        return std::nullopt;
    for (const NorvaneScheduleItem& item : items)
        if (item.scheduleTime().isValid() &&
            CalendarDate::wholeMinutesBetween(now, item.scheduleTime()) == *least)
            return item;
    return std::nullopt;
}

// A run falls due within its minute, so a weekday time up to a minute past still counts.
QDateTime NorvaneDaemonController::nextScheduleDateForSelectedDays(const NorvaneScheduleItem& item) const {
    return NextRunRules(localNow(), QTimeZone::systemTimeZone())
        .nextScheduleDateForSelectedDays(item, std::chrono::minutes(1))
        .toLocalTime();
}

bool NorvaneDaemonController::isSystemDateEqualToScheduledDate(const QDateTime& date) const {
    const QDateTime now = localNow();
    const QDateTime local = date.toLocalTime();
    // Seconds are ignored: 10:30:05 matches 10:30:59, but not 10:31:00.
    return local.date() == now.date() && local.time().hour() == now.time().hour() &&
           local.time().minute() == now.time().minute();
}

void NorvaneDaemonController::postScheduleSettings() {
    if (!mISScheduleBackup)
        return;
    waitWhileContinuousBackupRuns();
    trace("Start of postScheduleSettings NorvaneDaemonController");
    trace(QString("BSP3:%1 BSC3:%2 ").arg(gSchedulerReferenceFilePath).arg(mSelectedFilePaths.size()));
    // The time is read after the wait, so that next runs are reckoned from when the settling
    // really begins.
    const QDateTime now = localNow();
    updateArchive([this, &now](QList<NorvaneScheduleItem>& items) {
        // Settling comes first because it sets the statuses the removal looks at. Both results are
        // kept in variables, so that a change in the first does not skip the second.
        const bool settled = applyEndOfJobSettings(items, now);
        const qsizetype finished = items.removeIf([](const NorvaneScheduleItem& item) {
            return (item.status() == kCanceled || item.status() == kCompleted) &&
                   (item.frequency() == kOnce || item.frequency() == kNone);
        });
        return settled || finished > 0;
    });
    writeSchedulerState("0");
    clearBackupInProgressOfAllUsers();
    trace("End of postScheduleSettings NorvaneDaemonController");
    // Cleared last; from here on a further call returns at once until another scheduled run sets
    // the flag.
    mISScheduleBackup = false;
}

bool NorvaneDaemonController::applyEndOfJobSettings(QList<NorvaneScheduleItem>& items, const QDateTime& now) {
    bool changed = false;
    for (qsizetype i = 0; i < items.size();) {
        const NorvaneScheduleItem item = items[i];
        std::optional<NorvaneScheduleItem> settled;
        if (item.status() == kInProgress) {
            settled = itemAfterRun(item, now);
        } else if (isWaitingJobOfRefusedAccount(item, now)) {
            TSLogger::logDaemonSession(QString("Doing time settings for the invalid account"));
            settled = itemAfterRefusal(item, now);
        } else {
            ++i;
            continue;
        }
        // An empty result means the job is to be dropped, so it is tested before the comparison
        // reads the value.
        changed = changed || !settled || !(*settled == item);
        if (!settled) {
            items.removeAt(i);
            continue;
        }
        items[i++] = *settled;
    }
    return changed;
}

// An empty result drops the job from the list. For a frequency outside the repeating range the job
// keeps its time and its final status, by which postScheduleSettings can then remove it.
std::optional<NorvaneScheduleItem> NorvaneDaemonController::itemAfterRun(NorvaneScheduleItem item,
                                                                         const QDateTime& now) {
    const int frequency = item.frequency();
    if (mIsBackupCancel || mAccountUnderMaintananceErrFlag)
        item.setStatus(kCanceled);
    else
        item.setStatus(frequency == kOnce || frequency == kNone ? kCompleted : kWaiting);
    if (frequency == kOnce)
        return std::nullopt;
    if (frequency < kHourly || frequency > kSelectedDays)
        return item;
    // The next time must be found while the item still holds its old one: both the period and the
    // match with the moved-time note start from it.
    const QDateTime next = nextTimeAfterRun(item, now);
    // This replaces the status set above, so a repeating job waits for its next run even after a
    // cancelled one.
    item.setStatus(kWaiting);
    item.setScheduleTime(next);
    nextScheduleTime = next;
    return item;
}

QDateTime NorvaneDaemonController::nextTimeAfterRun(const NorvaneScheduleItem& item, const QDateTime& now) {
    const QDateTime time = item.scheduleTime().toLocalTime();
    const int frequency = item.frequency();
    if (frequency == kHourly) {
        // A 09:20 job whose run ends at 12:45 would get 10:20, which has passed. The hour is then
        // taken from now and the minute from the job: 12:20 plus one hour gives 13:20.
        const QDateTime next = time.addSecs(3600);
        if (next >= now)
            return next;
        return atTimeOfDay(now.date(), QTime(now.time().hour(), time.time().minute(), time.time().second()))
            .addSecs(3600);
    }
    // Taking the note also clears it, so this is done once, after the hourly case, which leaves
    // the note alone.
    const std::optional<QTime> movedWithinDay = takeMovedWithinDayTime(item);
    if (frequency == kSelectedDays) {
        const QDateTime next = nextScheduleDateForSelectedDays(item);
        return movedWithinDay ? atTimeOfDay(next.date(), *movedWithinDay) : next;
    }
    if (movedWithinDay)
        return addPeriod(atTimeOfDay(now.date(), *movedWithinDay), frequency);
    QDateTime next = time;
    // At least one period is added, even if the old time is still ahead. With a one-day period, a
    // job of the 3rd at 22:00 settled on the 6th at 08:00 passes the 4th and 5th and stops at the
    // 6th, 22:00.
    do
        next = addPeriod(next, frequency);
    while (next <= now);
    return next;
}

// The passed-time note belongs to the job whose time was moved: its old time of day is the
// job's own. A note left by another job's move is not applied to this one.
std::optional<QTime> NorvaneDaemonController::takeMovedWithinDayTime(const NorvaneScheduleItem& item) {
    std::optional<QTime> timeOfDay;
    if (isScheduleTimePassed && oldScheduleTime.isValid() &&
        oldScheduleTime.toLocalTime().time() == item.scheduleTime().toLocalTime().time())
        timeOfDay = oldScheduleTime.toLocalTime().time();
    // The note is cleared whether it matched or not, so it serves one call at most.
    isScheduleTimePassed = false;
    oldScheduleTime = QDateTime();
    return timeOfDay;
}

// After a refused account check the refused job, and the account's other jobs whose time has
// already passed, move on by one period. Jobs still ahead keep their time: a passing network
// failure must not remove a later one-time job or skip a later run.
bool NorvaneDaemonController::isWaitingJobOfRefusedAccount(const NorvaneScheduleItem& item,
                                                           const QDateTime& now) const {
    if (item.status() != kWaiting || isValidUserFlag || item.username() != userNameForValidAccount)
        return false;
    // The refused job itself qualifies whatever its time; the others need a valid time that has
    // been reached.
    const bool refusedJob = gCurrentSchedule && isSameJob(item, *gCurrentSchedule);
    return refusedJob || (item.scheduleTime().isValid() && item.scheduleTime() <= now);
}

std::optional<NorvaneScheduleItem> NorvaneDaemonController::itemAfterRefusal(NorvaneScheduleItem item,
                                                                             const QDateTime& now) const {
    const int frequency = item.frequency();
    if (frequency == kOnce)
        return std::nullopt;
    // The period is added to today's date, not to the stored one, so a job left behind for several
    // days does not step through each of them.
    const QDateTime base = todayAtTimeOf(item.scheduleTime(), now);
    if (frequency == kHourly || isRepeatingByDays(frequency))
        item.setScheduleTime(addPeriod(base, frequency));
    else if (frequency == kSelectedDays)
        item.setScheduleTime(nextScheduleDateForSelectedDays(item));
    item.setStatus(kWaiting);
    return item;
}

// Removes the user's jobs both from the caller's list and from the stored one, with the same test,
// so that the two agree.
void NorvaneDaemonController::removeScheduleItemForUser(const QString& user,
                                                        QList<NorvaneScheduleItem>& items) {
    const auto ofUser = [&user](const NorvaneScheduleItem& item) { return item.username() == user; };
    items.removeIf(ofUser);
    updateArchive([&ofUser](QList<NorvaneScheduleItem>& stored) { return stored.removeIf(ofUser) > 0; });
}
