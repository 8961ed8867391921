#pragma once

#include "NorvaneScheduleItem.h"

#include <QDateTime>
#include <QList>
#include <QTime>
#include <QTimeZone>

#include <chrono>

// The first run time of a schedule saved in a scheduler window's edit sheet, worked out from the
// sheet's time picker, the kind of schedule chosen and the weekdays; the daemon moves the item on
// from there by its own rules. Also the evening time proposed for a new schedule.
//
// Every rule works at one fixed "now" in one time zone, both given by the caller, so a rule gives
// the same answer however long it takes and wherever it runs. Times built from parts go through
// CalendarDate, which carries a minute of 60 into the next hour and day 31 of a short month into
// the next month, as the other programs expect.
class NextRunRules {
public:
    // The edit sheet's kind rows, by their tags; the first row is titled "Daily Schedule" with all
    // seven days on and "Week-Day(s)" with one to six.
    enum Row { FirstRow = 0, HourlyRow = 1, OnceRow = 2, MonthlyRow = 4 };
    enum Frequency { Once = 0, Hourly = 1, Daily = 2, Weekly = 3, Monthly = 4, SelectedDays = 5 };

    // What the sheet holds when it is saved.
    struct SheetChoice {
        Row row = FirstRow;
        // The first row's title is "Week-Day(s)" rather than "Daily Schedule".
        bool weekDays = false;
        // The picker's date and time; only its time of day counts but for the hourly rule.
        QDateTime picker;
        // The day-of-month pop-up's choice, for the monthly row.
        int dayOfMonth = 1;
    };

    NextRunRules(const QDateTime& now, const QTimeZone& zone);

    // Today at the picker's time when that is at most one minute past, else tomorrow.
    QDateTime nextscheduleDateForDailySchedule(const QTime& picker) const;
    // The picker's time unless it lies more than a minute past, else an hour from now.
    QDateTime nextscheduleDateForHourlySchedule(const QDateTime& picker) const;
    // Today at the picker's time when today is a chosen day and the time is at most a minute past,
    // else the next chosen day at the picker's time. Invalid when the item has no time.
    QDateTime nextScheduleTransferDate(const NorvaneScheduleItem& item, const QTime& picker) const;
    // The next chosen weekday at the item's time of day, as the daemon moves such items on;
    // invalid when the item has no time.
    QDateTime nextScheduleDateFromTheSelectedDaysArray(const NorvaneScheduleItem& item) const;
    bool currentDayIndexExsistsInTheSelectedArray(const QList<int>& days) const;
    // The next run of an item on chosen weekdays as the daemon moves it on and the main window
    // shows it. The start is a day after the item's time while that lies less than a whole day
    // before now, else today at its time of day; the first chosen weekday from there is taken
    // when it is not earlier than now, or earlier by less than the tolerance (the daemon allows a
    // minute, the display none). After a week without one, the start plus seven days. Invalid
    // when the item has no time.
    QDateTime nextScheduleDateForSelectedDays(const NorvaneScheduleItem& item,
                                              std::chrono::milliseconds tolerance) const;
    // When the item runs next, from its time of day and frequency: the next hour at its minute,
    // the next day, week or month at its time, the next chosen weekday; today at its time for any
    // other frequency. Invalid when the item has no time.
    QDateTime nextTransferTime(const NorvaneScheduleItem& item) const;
    // nextTransferTime() as the main window shows it, "%a %b %d %Y %I:%M:%S %p"; empty without a
    // time.
    QString nextTransferTimeString(const NorvaneScheduleItem& item) const;
    // The given day of this month (as of 45 seconds from now) at the picker's time; next month's
    // when that has passed.
    QDateTime monthlyScheduleDate(int dayOfMonth, const QTime& picker) const;
    // An evening time between 18:01 and 23:59, today when still ahead, else tomorrow.
    QDateTime recommendedCalendarDateForSchedule() const;
    // The hour and minute drawn from the C library's generator for a seed of 0 to 12.
    static QTime recommendedTimeForSeed(unsigned seed);

    // Sets the item's frequency, weekdays, run time and row as saving the sheet does.
    void applySheetChoice(NorvaneScheduleItem& item, const SheetChoice& choice) const;

    int weekdayOf(const QDateTime& time) const;

private:
    QDateTime today(const QTime& time, int extraMinutes = 0) const;
    QDateTime onDate(const QDate& date, const QTime& time) const;
    QDateTime local(const QDateTime& time) const;

    QDateTime mNow;
    QTimeZone mZone;
};
