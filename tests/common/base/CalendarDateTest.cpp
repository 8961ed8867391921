/*
 * Pins down calendar arithmetic with tables of cases: parts outside their range carry into the
 * neighbouring part, and times that a clock change skips or repeats get one fixed meaning. The
 * first test sets the process zone for each case, while the second passes a zone as an argument.
 * Both compare in UTC, so a wrong offset shows up as a wrong hour. The last test covers weekday
 * numbers and spans between two times.
 */
#include "CalendarDate.h"

#include "LocalZone.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>

namespace {

QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

// The result depends on the process zone, so a call made before the case's zone is set would give
// a time in the wrong one.
QDateTime local(int year, int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// The calculation is kept as a function so that it runs only after the loop has set the zone. The
// expected value is in UTC and can be built at once.
struct Case {
    std::string name;
    const char* zone;
    std::function<QDateTime()> computed;
    QDateTime expected;
};

} // namespace

// Adding a month changes the month part and then lets the day carry: 31 January 2025 becomes 31
// February, three days past the 28th, so 3 March. A skipped time is read with the offset from
// before the change: 02:30 in Berlin on 31 March 2024 at one hour ahead is 01:30 UTC, which the
// clock there shows as 03:30. A repeated time takes the summer offset, so 02:30 on 27 October is
// 00:30 UTC.
TEST(CalendarDate, PartsBeyondTheirRangeCarryAndMonthsMoveByTheirParts) {
    const Case cases[] = {
        {"31 January plus a month, common year", "UTC",
         [] { return CalendarDate::addMonths(local(2025, 1, 31, 9, 0), 1); }, utc(2025, 3, 3, 9, 0)},
        {"31 January plus a month, leap year", "UTC",
         [] { return CalendarDate::addMonths(local(2024, 1, 31, 9, 0), 1); }, utc(2024, 3, 2, 9, 0)},
        {"29 February plus a month", "UTC",
         [] { return CalendarDate::addMonths(local(2024, 2, 29, 9, 0), 1); }, utc(2024, 3, 29, 9, 0)},
        {"29 February plus a year of months", "UTC",
         [] { return CalendarDate::addMonths(local(2024, 2, 29, 9, 0), 12); }, utc(2025, 3, 1, 9, 0)},
        {"29 February of a leap year", "UTC", [] { return CalendarDate::normalised(2024, 2, 29, 9, 0, 0); },
         utc(2024, 2, 29, 9, 0)},
        {"29 February of a common year", "UTC", [] { return CalendarDate::normalised(2023, 2, 29, 9, 0, 0); },
         utc(2023, 3, 1, 9, 0)},
        {"31 December plus a month", "UTC",
         [] { return CalendarDate::addMonths(local(2025, 12, 31, 23, 30), 1); }, utc(2026, 1, 31, 23, 30)},
        {"31 of a 30-day month", "UTC", [] { return CalendarDate::normalised(2025, 4, 31, 9, 0, 0); },
         utc(2025, 5, 1, 9, 0)},
        {"month 13", "UTC", [] { return CalendarDate::normalised(2025, 13, 1, 0, 0, 0); },
         utc(2026, 1, 1, 0, 0)},
        {"month 0", "UTC", [] { return CalendarDate::normalised(2025, 0, 15, 0, 0, 0); },
         utc(2024, 12, 15, 0, 0)},
        {"day 0", "UTC", [] { return CalendarDate::normalised(2024, 3, 0, 8, 0, 0); },
         utc(2024, 2, 29, 8, 0)},
        {"minute 60", "UTC", [] { return CalendarDate::normalised(2025, 3, 4, 10, 60, 0); },
         utc(2025, 3, 4, 11, 0)},
        {"hour 24 on the last day of the year", "UTC",
         [] { return CalendarDate::normalised(2025, 12, 31, 24, 0, 0); }, utc(2026, 1, 1, 0, 0)},
        {"hour 3 past midnight plus 23", "UTC", [] { return CalendarDate::normalised(2025, 3, 4, 26, 0, 0); },
         utc(2025, 3, 5, 2, 0)},
        {"second -1", "UTC", [] { return CalendarDate::normalised(2025, 1, 1, 0, 0, -1); },
         utc(2024, 12, 31, 23, 59, 59)},
        {"a month across the change to summer time keeps the time of day", "Europe/Berlin",
         [] { return CalendarDate::addMonths(local(2024, 3, 15, 9, 0), 1); }, utc(2024, 4, 15, 7, 0)},
        {"a time the change to summer time skips moves on by the skip", "Europe/Berlin",
         [] { return CalendarDate::normalised(2024, 3, 31, 2, 30, 0); }, utc(2024, 3, 31, 1, 30)},
        {"a time the change back to winter time repeats is its first occurrence", "Europe/Berlin",
         [] { return CalendarDate::normalised(2024, 10, 27, 2, 30, 0); }, utc(2024, 10, 27, 0, 30)},
        {"the hour after the repeated one", "Europe/Berlin",
         [] { return CalendarDate::normalised(2024, 10, 27, 3, 30, 0); }, utc(2024, 10, 27, 2, 30)},
        {"a monthly move onto a skipped time", "America/New_York",
         [] { return CalendarDate::addMonths(local(2024, 2, 10, 2, 30), 1); }, utc(2024, 3, 10, 7, 30)},
        {"minute 60 into a skipped hour", "America/New_York",
         [] { return CalendarDate::normalised(2024, 3, 10, 1, 60, 0); }, utc(2024, 3, 10, 7, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This has to come before the call to computed() and stay in scope through the checks,
        // since local times are converted by the process zone.
        const LocalZone zone(c.zone);
        const QDateTime computed = c.computed();
        EXPECT_TRUE(computed.isValid());
        EXPECT_EQ(computed.toUTC(), c.expected) << computed.toString(Qt::ISODate).toStdString();
    }
}

// No process zone is set here, because each call names its own. Berlin is one hour ahead of UTC in
// January, so 10:60 becomes 11:00 and then 10:00 UTC; it is two hours ahead in May, so 31 April at
// 09:00 becomes 1 May at 07:00 UTC.
TEST(CalendarDate, PartsInAGivenZoneNormaliseWithoutTouchingTheProcessZone) {
    const QTimeZone berlin("Europe/Berlin");
    const struct {
        std::string name;
        QDateTime computed;
        QDateTime expected;
    } cases[] = {
        {"31 April", CalendarDate::fromParts(2025, 4, 31, 9, 0, 0, berlin), utc(2025, 5, 1, 7, 0)},
        {"minute 60", CalendarDate::fromParts(2025, 1, 6, 10, 60, 0, berlin), utc(2025, 1, 6, 10, 0)},
        {"a skipped time", CalendarDate::fromParts(2025, 3, 30, 2, 30, 0, berlin), utc(2025, 3, 30, 1, 30)},
        {"a repeated time", CalendarDate::fromParts(2025, 10, 26, 2, 30, 0, berlin),
         utc(2025, 10, 26, 0, 30)},
        {"a time of day on a date", CalendarDate::atTimeOfDay(QDate(2025, 7, 1), QTime(23, 15, 5), berlin),
         utc(2025, 7, 1, 21, 15, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.computed.toUTC(), c.expected);
        // The comparison above looks only at the instant and would accept an answer given in UTC,
        // so the zone is checked on its own.
        EXPECT_EQ(c.computed.timeZone(), berlin);
    }
}

TEST(CalendarDate, WeekdaysAndWholeUnitsBetweenTimes) {
    // Sunday is 0 here but 7 in Qt, so for 2 March 2025 the way back must turn 0 into 7. Monday to
    // Saturday are 1 to 6 in both.
    const struct {
        QDate date;
        int number;
    } weekdays[] = {{QDate(2025, 3, 2), 0}, {QDate(2025, 3, 3), 1}, {QDate(2025, 3, 8), 6}};
    for (const auto& w : weekdays) {
        EXPECT_EQ(CalendarDate::weekdayNumber(w.date), w.number) << w.date.toString().toStdString();
        EXPECT_EQ(CalendarDate::qtDayOfWeek(w.number), w.date.dayOfWeek());
    }
    // Spans are cut towards zero, so 61 seconds back is -1 minute and not -2. From 23:00 on the
    // 3rd to 22:59 on the 5th is 47 hours and 59 minutes: 2879 minutes and one whole day, although
    // the dates lie two apart.
    const struct {
        std::string name;
        QDateTime from;
        QDateTime to;
        qint64 minutes;
        qint64 days;
    } spans[] = {
        {"59 seconds either way", utc(2025, 3, 3, 10, 0), utc(2025, 3, 3, 10, 0, 59), 0, 0},
        {"59 seconds back", utc(2025, 3, 3, 10, 0, 59), utc(2025, 3, 3, 10, 0), 0, 0},
        {"61 seconds back", utc(2025, 3, 3, 10, 1, 1), utc(2025, 3, 3, 10, 0), -1, 0},
        {"to the minute before the same time two dates later", utc(2025, 3, 3, 23, 0),
         utc(2025, 3, 5, 22, 59), 2879, 1},
        {"to the same time two dates later", utc(2025, 3, 3, 23, 0), utc(2025, 3, 5, 23, 0), 2880, 2},
        {"back across a day", utc(2025, 3, 5, 8, 0), utc(2025, 3, 3, 9, 0), -2820, -1},
    };
    for (const auto& s : spans) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(CalendarDate::wholeMinutesBetween(s.from, s.to), s.minutes);
        EXPECT_EQ(CalendarDate::wholeDaysBetween(s.from, s.to), s.days);
        // Given UTC, where no clock change alters the length of a day, the form with a zone must
        // agree with the one without.
        EXPECT_EQ(CalendarDate::wholeDaysBetween(s.from, s.to, QTimeZone::utc()), s.days);
    }
}
