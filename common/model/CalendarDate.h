#pragma once

#include <QDateTime>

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
};
