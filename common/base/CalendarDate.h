#pragma once

#include <QDateTime>
#include <QTimeZone>

// Local dates built from their parts (year, month, day, hour, minute, second), normalised the
// way the calendar of the original platform normalises them, so that every schedule time
// computed from parts lands where the other programs expect it. The schedule's next times and
// monthly moves go through here.
class CalendarDate {
public:
    // The local time of the parts, to the second. A part beyond its range carries into the next
    // larger one and a negative part borrows from it: day 31 of April is 1 May, day 0 of March
    // the last day of February, month 13 January of the next year, minute 60 the next hour,
    // hour 24 the next day. A local time that a daylight-saving change skips is moved on by the
    // length of the skip (02:30 on a day whose clocks go from 02:00 to 03:00 is 03:30); a local
    // time that the change repeats is its first occurrence.
    static QDateTime normalised(int year, int month, int day, int hour, int minute, int second);
    // The same local date and time of day the given number of months later, built from the parts:
    // 31 January plus one month is 3 March (2 March in a leap year), not the end of February.
    static QDateTime addMonths(const QDateTime& time, int months);
    // normalised() in the given zone: the schedule rules take their zone from the caller, so that
    // a rule can be worked out for a zone other than the process's.
    static QDateTime fromParts(int year, int month, int day, int hour, int minute, int second,
                               const QTimeZone& zone);
    // The same time of day on another date of the zone, normalised as above.
    static QDateTime atTimeOfDay(const QDate& date, const QTime& time, const QTimeZone& zone);

    // The schedule items number weekdays 0 = Sunday to 6 = Saturday; Qt counts 1 = Monday to
    // 7 = Sunday. Every conversion goes through these two.
    static int weekdayNumber(const QDate& date);
    static int qtDayOfWeek(int weekdayNumber);

    // Whole minutes from one time to another, the fraction dropped toward zero.
    static qint64 wholeMinutesBetween(const QDateTime& from, const QDateTime& to);
    // Whole calendar days from one time to another in the zone, the part of a day dropped toward
    // zero: 23:00 to 22:59 two dates later is one day.
    static qint64 wholeDaysBetween(const QDateTime& from, const QDateTime& to, const QTimeZone& zone);
    // The same in the process's local time.
    static qint64 wholeDaysBetween(const QDateTime& from, const QDateTime& to);
};
