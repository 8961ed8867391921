/*
 * Checks the rules that compute a schedule's next run and write a sheet's choice into an item.
 * Each NextRunRules is built with a fixed now and zone, so no result depends on the machine's
 * clock. The first test sends a table of cases through the daily, hourly, weekday and monthly
 * rules and compares the dates. The second applies whole sheet choices to an item and checks its
 * frequency, days and time together, and the third checks the range of the proposed evening times.
 */
#include "NextRunRules.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

const QTimeZone kUtc = QTimeZone::utc();
// Looked up by name, so the Berlin cases need a system or Qt build with time zone data; without it
// the zone is invalid.
const QTimeZone kBerlin("Europe/Berlin");

QDateTime at(const QTimeZone& zone, int year, int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), zone);
}

QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0) {
    return at(kUtc, year, month, day, hour, minute, second);
}

// Sets no frequency: the date rules below are called by name, and the saving test sets the
// frequency itself.
NorvaneScheduleItem itemOn(const QDateTime& time, const QList<int>& days) {
    NorvaneScheduleItem item;
    item.setScheduleTime(time);
    item.setSelectedDaysForSchedule(days);
    return item;
}

struct Case {
    std::string name;
    QTimeZone zone;
    QDateTime now;
    // A function rather than a value, so that one table can cover methods with different
    // arguments; the loop passes in the rules built from this case's now and zone.
    std::function<QDateTime(const NextRunRules&)> rule;
    // Written in UTC even for Berlin cases. An invalid date means the rule must give no date.
    QDateTime expected;
};

} // namespace

// 3 March 2025 is a Monday; Berlin's clocks go from 02:00 to 03:00 on 30 March 2025.
TEST(NextRunRules, RunTimesFromThePickerTheKindAndTheDays) {
    // The daily rule keeps today until one full minute after the picker: 10:00:30 still counts at
    // 10:01:29 and moves to tomorrow at 10:01:30. The result can therefore lie up to a minute in
    // the past. The hourly rule has a similar margin, but then counts from now, so 09:00 at
    // 09:01:01 gives 10:01:01. A monthly day beyond the month's end spills over: day 31 of a
    // 28-day February is 3 March, of a 29-day one 2 March, and of April 1 May.
    const Case cases[] = {
        {"daily, picker 10:00:30 at 10:01:29 runs today", kUtc, utc(2025, 3, 3, 10, 1, 29),
         [](const NextRunRules& r) { return r.nextscheduleDateForDailySchedule(QTime(10, 0, 30)); },
         utc(2025, 3, 3, 10, 0, 30)},
        {"daily, picker 10:00:30 at 10:01:30 runs tomorrow", kUtc, utc(2025, 3, 3, 10, 1, 30),
         [](const NextRunRules& r) { return r.nextscheduleDateForDailySchedule(QTime(10, 0, 30)); },
         utc(2025, 3, 4, 10, 0, 30)},
        {"daily, picker minute 59 plus one carries into the next hour", kUtc, utc(2025, 3, 3, 10, 59, 59),
         [](const NextRunRules& r) { return r.nextscheduleDateForDailySchedule(QTime(10, 59)); },
         utc(2025, 3, 3, 10, 59)},
        {"daily, picker minute 59 at the next full hour runs tomorrow", kUtc, utc(2025, 3, 3, 11, 0),
         [](const NextRunRules& r) { return r.nextscheduleDateForDailySchedule(QTime(10, 59)); },
         utc(2025, 3, 4, 10, 59)},
        {"daily, picker 23:59 plus one carries into the next day", kUtc, utc(2025, 3, 31, 23, 59, 30),
         [](const NextRunRules& r) { return r.nextscheduleDateForDailySchedule(QTime(23, 59)); },
         utc(2025, 3, 31, 23, 59)},
        {"daily, picker 02:30 on the spring-forward day moves past the skip", kBerlin,
         at(kBerlin, 2025, 3, 30, 1, 0),
         [](const NextRunRules& r) { return r.nextscheduleDateForDailySchedule(QTime(2, 30)); },
         utc(2025, 3, 30, 1, 30)},
        {"daily, picker 02:30 the day before the spring-forward day", kBerlin, at(kBerlin, 2025, 3, 29, 3, 0),
         [](const NextRunRules& r) { return r.nextscheduleDateForDailySchedule(QTime(2, 30)); },
         utc(2025, 3, 30, 1, 30)},
        {"hourly, picker 09:00 at 09:00:59 keeps 09:00", kUtc, utc(2025, 3, 3, 9, 0, 59),
         [](const NextRunRules& r) { return r.nextscheduleDateForHourlySchedule(utc(2025, 3, 3, 9, 0)); },
         utc(2025, 3, 3, 9, 0)},
        {"hourly, picker 09:00 at 09:01:01 runs an hour from now", kUtc, utc(2025, 3, 3, 9, 1, 1),
         [](const NextRunRules& r) { return r.nextscheduleDateForHourlySchedule(utc(2025, 3, 3, 9, 0)); },
         utc(2025, 3, 3, 10, 1, 1)},
        {"Monday only, saved on a Monday after the picker time: next Monday", kUtc, utc(2025, 3, 3, 10, 0),
         [](const NextRunRules& r) {
             // An hour past the picker, today's Monday no longer counts, and with one chosen day
             // the next match is a full week later.
             return r.nextScheduleTransferDate(itemOn(utc(2025, 3, 3, 9, 0), {1}), QTime(9, 0));
         },
         utc(2025, 3, 10, 9, 0)},
        {"Monday only, saved on a Monday before the picker time: today", kUtc, utc(2025, 3, 3, 8, 0),
         [](const NextRunRules& r) {
             return r.nextScheduleTransferDate(itemOn(utc(2025, 3, 3, 9, 0), {1}), QTime(9, 0));
         },
         utc(2025, 3, 3, 9, 0)},
        {"Monday only, the picker a minute past still runs today", kUtc, utc(2025, 3, 3, 9, 1),
         [](const NextRunRules& r) {
             // Exactly one minute past still counts here, whereas the daily rule has already moved
             // on at that point.
             return r.nextScheduleTransferDate(itemOn(utc(2025, 3, 3, 9, 0), {1}), QTime(9, 0));
         },
         utc(2025, 3, 3, 9, 0)},
        {"Wednesday and Friday from a Monday: Wednesday at the picker time", kUtc, utc(2025, 3, 3, 12, 0),
         [](const NextRunRules& r) {
             // The picker's 18:45 replaces the item's own 07:15, and the search starts from now
             // rather than from the item's date in February.
             return r.nextScheduleTransferDate(itemOn(utc(2025, 2, 20, 7, 15), {3, 5}), QTime(18, 45));
         },
         utc(2025, 3, 5, 18, 45)},
        {"selected days without a chosen day end after seven moves", kUtc, utc(2025, 3, 3, 12, 0),
         [](const NextRunRules& r) {
             // With no day to match, the search has to stop by itself: seven one-day moves from 4
             // March end on the 11th, eight days after now.
             return r.nextScheduleDateFromTheSelectedDaysArray(itemOn(utc(2025, 3, 3, 9, 0), {}));
         },
         utc(2025, 3, 11, 9, 0)},
        {"selected days of an item without a time give no date", kUtc, utc(2025, 3, 3, 12, 0),
         [](const NextRunRules& r) {
             // The picker time does not stand in for the missing item time; the result is an
             // invalid date.
             return r.nextScheduleTransferDate(itemOn(QDateTime(), {2}), QTime(9, 0));
         },
         QDateTime()},
        {"monthly day 31 in January", kUtc, utc(2025, 1, 10, 12, 0),
         [](const NextRunRules& r) { return r.monthlyScheduleDate(31, QTime(9, 0)); },
         utc(2025, 1, 31, 9, 0)},
        {"monthly day 31 in February follows the calendar into March", kUtc, utc(2025, 2, 10, 12, 0),
         [](const NextRunRules& r) { return r.monthlyScheduleDate(31, QTime(9, 0)); }, utc(2025, 3, 3, 9, 0)},
        {"monthly day 31 in a leap February", kUtc, utc(2024, 2, 10, 12, 0),
         [](const NextRunRules& r) { return r.monthlyScheduleDate(31, QTime(9, 0)); }, utc(2024, 3, 2, 9, 0)},
        {"monthly day 31 in April is 1 May", kUtc, utc(2025, 4, 10, 12, 0),
         [](const NextRunRules& r) { return r.monthlyScheduleDate(31, QTime(9, 0)); }, utc(2025, 5, 1, 9, 0)},
        {"monthly day 31 on 31 January after the picker time: next month's 31st, normalised", kUtc,
         utc(2025, 1, 31, 10, 0),
         [](const NextRunRules& r) { return r.monthlyScheduleDate(31, QTime(9, 0)); }, utc(2025, 3, 3, 9, 0)},
        {"monthly, a day already past moves to next month", kUtc, utc(2025, 1, 10, 12, 0),
         [](const NextRunRules& r) { return r.monthlyScheduleDate(5, QTime(9, 0)); }, utc(2025, 2, 5, 9, 0)},
        {"monthly, the month of now plus 45 seconds", kUtc, utc(2025, 1, 31, 23, 59, 30),
         [](const NextRunRules& r) { return r.monthlyScheduleDate(2, QTime(9, 0)); }, utc(2025, 2, 2, 9, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QDateTime computed = c.rule(NextRunRules(c.now, c.zone));
        // Checked outside the if, so a rule that gives a date where none is expected fails too.
        EXPECT_EQ(computed.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            // Comparing in UTC pins down the instant: Berlin's skipped 02:30 becomes 03:30 summer
            // time, which is 01:30 UTC. The message prints the rule's own zone.
            EXPECT_EQ(computed.toUTC(), c.expected) << computed.toString(Qt::ISODate).toStdString();
        }
    }
}

TEST(NextRunRules, SavingTheSheetSetsFrequencyDaysAndTime) {
    // A Monday, so a rule that stores the current weekday gives {1}, which differs from the {2, 4}
    // each item starts with.
    const QDateTime now = utc(2025, 3, 3, 10, 0);
    const NextRunRules rules(now, kUtc);
    struct SaveCase {
        std::string name;
        NextRunRules::SheetChoice choice;
        // Stored in the item before the choice is applied. It separates the two once cases, which
        // are otherwise set up alike: 2 gives a new time of 10:00:30 and day {1}, while 4 leaves
        // the time and days as they were.
        int rowChosen;
        int frequencyBefore;
        int expectedFrequency;
        QList<int> expectedDays;
        QDateTime expectedTime;
    };
    // Two days before now, so a time that was kept cannot be mistaken for one that was computed.
    const QDateTime held = utc(2025, 3, 1, 7, 0);
    const SaveCase cases[] = {
        {"daily empties the days",
         {NextRunRules::FirstRow, false, utc(2025, 3, 3, 9, 0), 1},
         0,
         1,
         2,
         {},
         utc(2025, 3, 4, 9, 0)},
        {"week-days keeps the days and takes the next one",
         {NextRunRules::FirstRow, true, utc(2025, 3, 3, 11, 0), 1},
         0,
         2,
         5,
         {2, 4},
         utc(2025, 3, 4, 11, 0)},
        {"hourly keeps its time and takes the weekday of now plus 45 s",
         {NextRunRules::HourlyRow, false, held, 1},
         1,
         1,
         1,
         {1},
         held},
        {"once chosen in this sheet runs 30 s from now",
         {NextRunRules::OnceRow, false, held, 1},
         2,
         0,
         0,
         {1},
         now.addSecs(30)},
        {"once kept from an earlier sheet keeps its time",
         {NextRunRules::OnceRow, false, held, 1},
         4,
         0,
         0,
         {2, 4},
         held},
        {"monthly on day 31 of March",
         {NextRunRules::MonthlyRow, false, utc(2025, 3, 3, 6, 30), 31},
         4,
         2,
         4,
         {1},
         utc(2025, 3, 31, 6, 30)},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because applySheetChoice changes the item in place.
        NorvaneScheduleItem item = itemOn(held, {2, 4});
        item.setFrequency(c.frequencyBefore);
        item.setScheduleTimeSettings(c.rowChosen);
        // Reads the row number already stored in the item, so the setters above have to run first.
        rules.applySheetChoice(item, c.choice);
        EXPECT_EQ(item.frequency(), c.expectedFrequency);
        EXPECT_EQ(item.selectedDaysForSchedule(), c.expectedDays);
        EXPECT_EQ(item.scheduleTime().toUTC(), c.expectedTime);
    }
}

TEST(NextRunRules, ProposedTimeIsAnEveningMinuteOfTodayOrTomorrow) {
    // Seeds 0 to 12 are the ones the minutes of the clock lead to in the second half of this test.
    for (unsigned seed = 0; seed < 13; ++seed) {
        SCOPED_TRACE(seed);
        const QTime drawn = NextRunRules::recommendedTimeForSeed(seed);
        EXPECT_GE(drawn, QTime(18, 1));
        EXPECT_LE(drawn, QTime(23, 59));
        EXPECT_EQ(drawn.second(), 0);
        // Never a full hour, which is why the lower bound above is 18:01 and not 18:00.
        EXPECT_NE(drawn.minute(), 0);
    }
    // Thirteen consecutive minutes give every seed once.
    for (const QDateTime& start : {utc(2025, 3, 3, 12, 0), utc(2025, 3, 3, 23, 59, 30)}) {
        // From the second start, only the first minute is still on 3 March; the next is 00:00:30
        // on the 4th. The expected date must therefore come from now, not from start.
        for (int minute = 0; minute < 13; ++minute) {
            const QDateTime now = start.addSecs(60 * minute);
            SCOPED_TRACE(now.toString(Qt::ISODate).toStdString());
            const QDateTime proposed = NextRunRules(now, kUtc).recommendedCalendarDateForSchedule();
            EXPECT_GE(proposed, now);
            // Holds for these two starts. From 23:59:30 even the latest proposal, 23:59 the next
            // day, is 30 seconds inside the limit, but a start early in the evening could exceed
            // it, as 23:59 tomorrow is more than a day after 19:00.
            EXPECT_LT(proposed, now.addDays(1));
            EXPECT_GE(proposed.time(), QTime(18, 1));
            EXPECT_EQ(proposed.time().second(), 0);
            // Before 18:00 the proposal is for today: noon on the 3rd gives the 3rd. Later it is
            // for tomorrow: 23:59:30 on the 3rd gives the 4th, and so does 00:00:30 on the 4th.
            EXPECT_EQ(proposed.date(), now.time() < QTime(18, 0) ? now.date() : now.date().addDays(1));
        }
    }
}
