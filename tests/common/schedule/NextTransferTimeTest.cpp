// When a schedule item runs next, as the main window shows it and as the daemon moves an item on
// chosen weekdays on, at fixed clocks.
#include "NextRunRules.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <chrono>

namespace {

const QTimeZone kUtc = QTimeZone::utc();
const QTimeZone kBerlin("Europe/Berlin");

QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), kUtc);
}

// Leaving out the days gives an item with none chosen, which the selected-days kind has to cope
// with.
NorvaneScheduleItem item(int frequency, const QDateTime& time, const QList<int>& days = {}) {
    NorvaneScheduleItem item;
    item.setFrequency(frequency);
    item.setScheduleTime(time);
    item.setSelectedDaysForSchedule(days);
    return item;
}

} // namespace

// 3 March 2027 is a Wednesday.
TEST(NextTransferTime, FromTheItemsTimeOfDayAndFrequency) {
    using F = NextRunRules::Frequency;
    const struct {
        const char* name;
        // Mostly dated weeks before now, because daily runs use only the time of day and hourly
        // runs only the minute and second. For chosen weekdays the date matters: an item timed 3
        // March 09:00 and seen that day at 08:00 skips that Wednesday and gives Thursday.
        NorvaneScheduleItem item;
        // Weekly and monthly runs count from this date, not from the item's: the item of Monday 1
        // February, seen on Wednesday 3 March after its time, gives Wednesday the 10th or 3 April.
        // From 31 January the monthly run stops at 28 February, unlike monthlyScheduleDate, which
        // spills into March.
        QDateTime now;
        // A twelve-hour clock with AM or PM, so 23:30 reads 11:30:00 PM and a quarter of a minute
        // past 00:30 reads 12:30:15 AM.
        QString shown;
    } cases[] = {
        {"daily 09:00 seen at 10:00 runs tomorrow", item(F::Daily, utc(2027, 2, 1, 9, 0)),
         utc(2027, 3, 3, 10, 0), "Thu Mar 04 2027 09:00:00 AM"},
        {"daily 09:00 seen at 08:00 runs today", item(F::Daily, utc(2027, 2, 1, 9, 0)), utc(2027, 3, 3, 8, 0),
         "Wed Mar 03 2027 09:00:00 AM"},
        {"daily 09:00 seen at 09:00 runs now", item(F::Daily, utc(2027, 2, 1, 9, 0)), utc(2027, 3, 3, 9, 0),
         "Wed Mar 03 2027 09:00:00 AM"},
        {"daily 23:30 seen on the last day of the month runs on the first",
         item(F::Daily, utc(2027, 2, 1, 23, 30)), utc(2027, 3, 31, 23, 45), "Thu Apr 01 2027 11:30:00 PM"},
        {"hourly at minute 30 seen at 10:45 runs at 11:30", item(F::Hourly, utc(2027, 2, 1, 9, 30)),
         utc(2027, 3, 3, 10, 45), "Wed Mar 03 2027 11:30:00 AM"},
        {"hourly at minute 30 seen at 10:15 runs at 10:30", item(F::Hourly, utc(2027, 2, 1, 9, 30)),
         utc(2027, 3, 3, 10, 15), "Wed Mar 03 2027 10:30:00 AM"},
        {"hourly at minute 30 seen at 23:45 runs after midnight", item(F::Hourly, utc(2027, 2, 1, 9, 30, 15)),
         utc(2027, 3, 3, 23, 45), "Thu Mar 04 2027 12:30:15 AM"},
        {"weekly at a passed time runs a week from today", item(F::Weekly, utc(2027, 2, 1, 9, 0)),
         utc(2027, 3, 3, 10, 0), "Wed Mar 10 2027 09:00:00 AM"},
        {"monthly at a passed time runs a month from today", item(F::Monthly, utc(2027, 2, 1, 9, 0)),
         utc(2027, 3, 3, 10, 0), "Sat Apr 03 2027 09:00:00 AM"},
        {"monthly on the 31st runs on the last day of a shorter month",
         item(F::Monthly, utc(2027, 1, 5, 9, 0)), utc(2027, 1, 31, 10, 0), "Sun Feb 28 2027 09:00:00 AM"},
        {"chosen weekdays: the next of them", item(F::SelectedDays, utc(2027, 2, 1, 9, 0), {1, 5}),
         utc(2027, 3, 3, 10, 0), "Fri Mar 05 2027 09:00:00 AM"},
        {"chosen weekdays: today while still ahead", item(F::SelectedDays, utc(2027, 2, 1, 9, 0), {3}),
         utc(2027, 3, 3, 8, 0), "Wed Mar 03 2027 09:00:00 AM"},
        {"chosen weekdays: none chosen gives the start plus seven days",
         item(F::SelectedDays, utc(2027, 2, 1, 9, 0)), utc(2027, 3, 3, 10, 0), "Wed Mar 10 2027 09:00:00 AM"},
        {"chosen weekdays: an item less than a day old starts a day after its time",
         item(F::SelectedDays, utc(2027, 3, 3, 9, 0), {3, 4}), utc(2027, 3, 3, 8, 0),
         "Thu Mar 04 2027 09:00:00 AM"},
        {"once stays today at its time", item(F::Once, utc(2027, 2, 1, 9, 0)), utc(2027, 3, 3, 10, 0),
         "Wed Mar 03 2027 09:00:00 AM"},
        {"no time shows nothing", item(F::Daily, QDateTime()), utc(2027, 3, 3, 10, 0), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextRunRules(c.now, kUtc).nextTransferTimeString(c.item), c.shown) << c.name;
}

// The daemon takes a weekday time up to a minute past, the main window only one still ahead.
TEST(NextTransferTime, TheToleranceDecidesWhetherAJustPassedWeekdayTimeCounts) {
    using namespace std::chrono_literals;
    // Due on Wednesdays at 09:00; the clocks below are all on Wednesday 3 March, so the answer is
    // either that day or the 10th.
    const NorvaneScheduleItem wednesdays = item(NextRunRules::SelectedDays, utc(2027, 2, 1, 9, 0), {3});
    const struct {
        QDateTime now;
        // How long after its time today's run still counts. The end is excluded: with one minute,
        // 09:00:59 gives today but 09:01 gives next week. With zero, 09:00 itself still counts and
        // one second later does not.
        std::chrono::milliseconds tolerance;
        QDateTime next;
    } cases[] = {
        {utc(2027, 3, 3, 9, 0), 0ms, utc(2027, 3, 3, 9, 0)},
        {utc(2027, 3, 3, 9, 0, 1), 0ms, utc(2027, 3, 10, 9, 0)},
        {utc(2027, 3, 3, 9, 0, 59), 1min, utc(2027, 3, 3, 9, 0)},
        {utc(2027, 3, 3, 9, 1), 1min, utc(2027, 3, 10, 9, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextRunRules(c.now, kUtc).nextScheduleDateForSelectedDays(wednesdays, c.tolerance), c.next)
            << c.now.toString().toStdString() << " " << c.tolerance.count();
    // An item without a time gives an invalid date, even with a weekday chosen.
    EXPECT_FALSE(NextRunRules(utc(2027, 3, 3, 9, 0), kUtc)
                     .nextScheduleDateForSelectedDays(item(NextRunRules::SelectedDays, QDateTime(), {3}), 0ms)
                     .isValid());
}

// Berlin's clocks go from 02:00 to 03:00 on 28 March 2027: a day's move keeps the item's time of
// day on the days after the change.
TEST(NextTransferTime, AWeekdayMoveAcrossAClockChangeKeepsTheTimeOfDay) {
    // 02:30 lies in the hour that Berlin skips on 28 March, so it exists on the days around the
    // change but not on that Sunday.
    const NorvaneScheduleItem mondays =
        item(NextRunRules::SelectedDays, QDateTime(QDate(2027, 3, 1), QTime(2, 30), kBerlin), {1});
    // Saturday noon, so the search for Monday has to pass the Sunday of the change.
    const QDateTime now(QDate(2027, 3, 27), QTime(12, 0), kBerlin);
    // Had the shift on Sunday been carried along from day to day, Monday would come out as 03:30.
    // Each day has to take the item's time of day afresh.
    EXPECT_EQ(
        NextRunRules(now, kBerlin).nextScheduleDateForSelectedDays(mondays, std::chrono::milliseconds(0)),
        QDateTime(QDate(2027, 3, 29), QTime(2, 30), kBerlin));
}
