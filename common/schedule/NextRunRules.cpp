/*
 * Works out run times by building candidates from calendar parts in mZone and comparing them with
 * the fixed mNow. applySheetChoice() is the entry for saving: it picks the rule by row and writes
 * the result into the item. nextTransferTime() answers instead when an existing item is due, from
 * its frequency and time of day. Both reach weekday searches that step a day at a time and stop
 * after seven.
 */
#include "NextRunRules.h"

#include "CalendarDate.h"
#include "DateFormat.h"

#include <cstdlib>

namespace {

constexpr int kMonthlyLeadSeconds = 45;
constexpr int kOnceLeadSeconds = 30;
constexpr int kHourlyLeadSeconds = 45;
constexpr int kSeedCount = 13;
constexpr int kEveningHour = 18;

// Drops the milliseconds, so that built times fall on whole seconds.
QTime toSecond(const QTime& time) {
    return QTime(time.hour(), time.minute(), time.second());
}

} // namespace

NextRunRules::NextRunRules(const QDateTime& now, const QTimeZone& zone)
    : mNow(now.toTimeZone(zone)), mZone(zone) {}

QDateTime NextRunRules::local(const QDateTime& time) const {
    return time.toTimeZone(mZone);
}

QDateTime NextRunRules::onDate(const QDate& date, const QTime& time) const {
    return CalendarDate::atTimeOfDay(date, toSecond(time), mZone);
}

// The minute may reach 60 here: 10:59 with one extra minute is passed on as 10:60 and comes back
// as 11:00.
QDateTime NextRunRules::today(const QTime& time, int extraMinutes) const {
    const QDate date = mNow.date();
    return CalendarDate::fromParts(date.year(), date.month(), date.day(), time.hour(),
                                   time.minute() + extraMinutes, time.second(), mZone);
}

int NextRunRules::weekdayOf(const QDateTime& time) const {
    return CalendarDate::weekdayNumber(local(time).date());
}

QDateTime NextRunRules::nextscheduleDateForDailySchedule(const QTime& picker) const {
    // For a 10:00:00 picker, 10:00:59 still gives today, a time just past, while 10:01:00 gives
    // tomorrow. nextScheduleTransferDate() compares with <= and still takes today at 10:01:00.
    if (mNow < today(picker, 1))
        return today(picker);
    return onDate(mNow.addDays(1).date(), picker);
}

QDateTime NextRunRules::nextscheduleDateForHourlySchedule(const QDateTime& picker) const {
    if (mNow <= picker.addSecs(60))
        return local(picker);
    return mNow.addSecs(3600);
}

bool NextRunRules::currentDayIndexExsistsInTheSelectedArray(const QList<int>& days) const {
    return days.contains(weekdayOf(mNow));
}

QDateTime NextRunRules::nextScheduleTransferDate(const NorvaneScheduleItem& item, const QTime& picker) const {
    if (currentDayIndexExsistsInTheSelectedArray(item.selectedDaysForSchedule()) && mNow <= today(picker, 1))
        return today(picker);
    const QDateTime next = nextScheduleDateFromTheSelectedDaysArray(item);
    // The search supplies only the date, since it works with the item's old time of day; the
    // picker's time replaces it.
    return next.isValid() ? onDate(next.date(), picker) : QDateTime();
}

QDateTime NextRunRules::nextScheduleDateFromTheSelectedDaysArray(const NorvaneScheduleItem& item) const {
    if (!item.scheduleTime().isValid())
        return QDateTime();
    const QTime itemTime = toSecond(local(item.scheduleTime()).time());
    const QDateTime itemToday = today(itemTime);
    // Picks the day to start from. With an item time of 09:00 and now 10:00, today's 09:00 is an
    // hour past, so the start moves to tomorrow at 09:00. When today's time is still ahead, the
    // stored time is the start instead, which keeps an item dated in the future from being pulled
    // back to today.
    QDateTime base =
        CalendarDate::wholeMinutesBetween(itemToday, mNow) < 0 ? local(item.scheduleTime()) : itemToday;
    if (CalendarDate::wholeDaysBetween(base, mNow, mZone) < 1) {
        if (CalendarDate::wholeMinutesBetween(base, mNow) >= 1)
            base = onDate(base.date().addDays(1), base.time());
    } else {
        base = itemToday;
    }
    const QList<int> days = item.selectedDaysForSchedule();
    // Seven steps cover each weekday once. The date is rebuilt with the same time of day at every
    // step, so the clock time holds across a daylight saving change. With no days chosen, the
    // result is the start plus seven days.
    for (int move = 0; move < 7; ++move) {
        if (days.contains(weekdayOf(base)) && CalendarDate::wholeMinutesBetween(base, mNow) < 1)
            return base;
        base = onDate(base.date().addDays(1), base.time());
    }
    return base;
}

QDateTime NextRunRules::nextScheduleDateForSelectedDays(const NorvaneScheduleItem& item,
                                                        std::chrono::milliseconds tolerance) const {
    if (!item.scheduleTime().isValid())
        return QDateTime();
    const QDateTime time = local(item.scheduleTime());
    const QTime timeOfDay = toSecond(time.time());
    QDate day = CalendarDate::wholeDaysBetween(time, mNow, mZone) < 1 ? time.date().addDays(1) : mNow.date();
    const QList<int> days = item.selectedDaysForSchedule();
    for (int move = 0; move < 7; ++move) {
        const QDateTime candidate = onDate(day, timeOfDay);
        // A candidate at 10:00:00 with now at 10:00:30 is 30000 ms late: accepted with a tolerance
        // of one minute, passed over with zero.
        if (days.contains(CalendarDate::weekdayNumber(day)) &&
            (candidate >= mNow || candidate.msecsTo(mNow) < tolerance.count()))
            return candidate;
        day = day.addDays(1);
    }
    return onDate(day, timeOfDay);
}

QDateTime NextRunRules::nextTransferTime(const NorvaneScheduleItem& item) const {
    if (!item.scheduleTime().isValid())
        return QDateTime();
    const QTime time = toSecond(local(item.scheduleTime()).time());
    const QDate date = mNow.date();
    // Minute and second come from the item. Day numbers past the month's end, as for tomorrow on
    // the 31st, are left to fromParts() to carry over.
    const auto at = [&](int days, int hour) {
        return CalendarDate::fromParts(date.year(), date.month(), date.day() + days, hour, time.minute(),
                                       time.second(), mZone);
    };
    switch (item.frequency()) {
    case Hourly: {
        // With minute 15 and now 10:20, the candidate 10:15 has passed and 11:15 is returned.
        const QDateTime candidate = at(0, mNow.time().hour());
        return candidate < mNow ? candidate.addSecs(3600) : candidate;
    }
    case Daily:
        return at(0, time.hour()) < mNow ? at(1, time.hour()) : at(0, time.hour());
    case Weekly:
        return at(0, time.hour()) < mNow ? at(7, time.hour()) : at(0, time.hour());
    case Monthly: {
        // A month later on the same day, or the month's last day when it is shorter.
        const QDateTime candidate = at(0, time.hour());
        return candidate < mNow ? onDate(date.addMonths(1), time) : candidate;
    }
    case SelectedDays:
        return nextScheduleDateForSelectedDays(item, std::chrono::milliseconds(0));
    default:
        return at(0, time.hour());
    }
}

QString NextRunRules::nextTransferTimeString(const NorvaneScheduleItem& item) const {
    const QDateTime next = nextTransferTime(item);
    return next.isValid() ? DateFormat::format(next, "%a %b %d %Y %I:%M:%S %p") : QString();
}

QDateTime NextRunRules::monthlyScheduleDate(int dayOfMonth, const QTime& picker) const {
    // The lead can change the month: at 23:59:30 on 31 January the calculation already uses
    // February.
    const QDate month = mNow.addSecs(kMonthlyLeadSeconds).date();
    const QDateTime run = CalendarDate::fromParts(month.year(), month.month(), dayOfMonth, picker.hour(),
                                                  picker.minute(), picker.second(), mZone);
    if (run >= mNow)
        return run;
    // In December this passes month 13 and relies on fromParts() to carry it into January.
    return CalendarDate::fromParts(month.year(), month.month() + 1, dayOfMonth, picker.hour(),
                                   picker.minute(), picker.second(), mZone);
}

QTime NextRunRules::recommendedTimeForSeed(unsigned seed) {
    std::srand(seed);
    int minute = std::rand() % 60;
    // Minute 0 is replaced by 10, which is why the earliest possible time is 18:01.
    if (minute == 0)
        minute = 10;
    // Seeding again makes the hour draws start from the same number that gave the minute. Without
    // it the same seed would give other times. The generator is shared by the whole process, so
    // its sequence restarts for other users of rand() too.
    std::srand(seed);
    int hour = std::rand() % 24;
    while (hour < kEveningHour)
        hour = std::rand() % 24;
    return QTime(hour, minute);
}

QDateTime NextRunRules::recommendedCalendarDateForSchedule() const {
    const QDateTime epoch = CalendarDate::fromParts(2000, 1, 1, 1, 1, 1, mZone);
    // The seed moves on each minute and repeats after thirteen: 1000000 minutes give seed 1. The
    // absolute value keeps the remainder from going negative when the clock is set before 2000.
    const qint64 minutes = std::abs(CalendarDate::wholeMinutesBetween(epoch, mNow));
    const QTime drawn = recommendedTimeForSeed(unsigned(minutes % kSeedCount));
    const QDateTime candidate = today(drawn);
    return candidate >= mNow ? candidate : onDate(mNow.date().addDays(1), drawn);
}

void NextRunRules::applySheetChoice(NorvaneScheduleItem& item, const SheetChoice& choice) const {
    const QTime picker = local(choice.picker).time();
    switch (choice.row) {
    case FirstRow:
        if (choice.weekDays) {
            item.setFrequency(SelectedDays);
            const QDateTime next = nextScheduleTransferDate(item, picker);
            // Without a valid next run the item keeps the time it had.
            if (next.isValid())
                item.setScheduleTime(next);
        } else {
            item.setFrequency(Daily);
            item.setSelectedDaysForSchedule({});
            item.setScheduleTime(nextscheduleDateForDailySchedule(picker));
        }
        break;
    case HourlyRow:
        // Only the weekday is set here; frequency and run time stay as the item brought them, from
        // the click on the row or from the stored schedule.
        item.setSelectedDaysForSchedule({weekdayOf(mNow.addSecs(kHourlyLeadSeconds))});
        break;
    case OnceRow:
        if (item.scheduleTimeSettings() == OnceRow) {
            // The weekday is taken from the run, not from now: saving on Saturday at 23:59:45
            // gives 00:00:15 and day 0, Sunday.
            const QDateTime run = mNow.addSecs(kOnceLeadSeconds);
            item.setScheduleTime(run);
            item.setSelectedDaysForSchedule({weekdayOf(run)});
        }
        break;
    case MonthlyRow:
        item.setFrequency(Monthly);
        item.setScheduleTime(monthlyScheduleDate(choice.dayOfMonth, picker));
        item.setSelectedDaysForSchedule({weekdayOf(mNow.addSecs(kMonthlyLeadSeconds))});
        break;
    }
}
