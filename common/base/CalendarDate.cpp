#include "CalendarDate.h"

#include <QTimeZone>

#include <optional>

namespace {

constexpr qint64 kSecondsPerDay = 24 * 3600;

// Division rounding toward minus infinity, so that a negative part borrows from the next one.
qint64 floorDivision(qint64 dividend, qint64 divisor) {
    const qint64 quotient = dividend / divisor;
    return (dividend % divisor != 0 && (dividend < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// The zone's offset at an instant; without a zone, the process's local time.
qint64 offsetAt(const std::optional<QTimeZone>& zone, qint64 secondsSinceEpoch) {
    const QDateTime instant = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch);
    return zone ? zone->offsetFromUtc(instant) : instant.offsetFromUtc();
}

QDateTime inZone(const std::optional<QTimeZone>& zone, qint64 secondsSinceEpoch) {
    const QDateTime instant = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch);
    return zone ? instant.toTimeZone(*zone) : instant;
}

// The instant a local wall time names. The zone's offsets a day before and a day after are the
// only ones it can have around it (changes are months apart): each that gives back the same wall
// time names an instant, and the earlier one is the first occurrence. When neither does, the wall
// time lies in a skip, and the offset before the change carries it past the skip.
QDateTime wallTime(const QDate& date, const QTime& time, const std::optional<QTimeZone>& zone) {
    const qint64 asIfUtc = QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
    const qint64 offsetBefore = offsetAt(zone, asIfUtc - kSecondsPerDay);
    const qint64 offsetAfter = offsetAt(zone, asIfUtc + kSecondsPerDay);
    std::optional<qint64> first;
    for (const qint64 offset : {offsetBefore, offsetAfter}) {
        const qint64 instant = asIfUtc - offset;
        if (offsetAt(zone, instant) == offset && (!first || instant < *first))
            first = instant;
    }
    return inZone(zone, first.value_or(asIfUtc - offsetBefore));
}

QDateTime fromZonedParts(int year, int month, int day, int hour, int minute, int second,
                         const std::optional<QTimeZone>& zone) {
    const qint64 months = qint64(year) * 12 + month - 1;
    const qint64 years = floorDivision(months, 12);
    const QDate firstOfMonth(int(years), int(months - years * 12) + 1, 1);
    const qint64 seconds = qint64(hour) * 3600 + qint64(minute) * 60 + second;
    const qint64 carriedDays = floorDivision(seconds, kSecondsPerDay);
    const QDate date = firstOfMonth.addDays(qint64(day) - 1 + carriedDays);
    const QTime time = QTime(0, 0).addSecs(int(seconds - carriedDays * kSecondsPerDay));
    return wallTime(date, time, zone);
}

// Whole days between two dates of the zone, one less when the later time of day has not been
// reached yet.
// Both times are given in the zone the days are counted in.
qint64 wholeDays(const QDateTime& from, const QDateTime& to) {
    qint64 days = from.date().daysTo(to.date());
    if (days > 0 && from.addDays(days) > to)
        --days;
    else if (days < 0 && from.addDays(days) < to)
        ++days;
    return days;
}

} // namespace

QDateTime CalendarDate::normalised(int year, int month, int day, int hour, int minute, int second) {
    return fromZonedParts(year, month, day, hour, minute, second, std::nullopt);
}

QDateTime CalendarDate::fromParts(int year, int month, int day, int hour, int minute, int second,
                                  const QTimeZone& zone) {
    return fromZonedParts(year, month, day, hour, minute, second, zone);
}

QDateTime CalendarDate::atTimeOfDay(const QDate& date, const QTime& time, const QTimeZone& zone) {
    return fromParts(date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second(), zone);
}

int CalendarDate::weekdayNumber(const QDate& date) {
    return date.dayOfWeek() % 7;
}

int CalendarDate::qtDayOfWeek(int weekdayNumber) {
    return weekdayNumber == 0 ? Qt::Sunday : weekdayNumber;
}

qint64 CalendarDate::wholeMinutesBetween(const QDateTime& from, const QDateTime& to) {
    return from.msecsTo(to) / 60000;
}

qint64 CalendarDate::wholeDaysBetween(const QDateTime& from, const QDateTime& to, const QTimeZone& zone) {
    return wholeDays(from.toTimeZone(zone), to.toTimeZone(zone));
}

qint64 CalendarDate::wholeDaysBetween(const QDateTime& from, const QDateTime& to) {
    return wholeDays(from.toLocalTime(), to.toLocalTime());
}

QDateTime CalendarDate::addMonths(const QDateTime& time, int months) {
    const QDateTime local = time.toLocalTime();
    const QDate date = local.date();
    const QTime clock = local.time();
    return normalised(date.year(), date.month() + months, date.day(), clock.hour(), clock.minute(),
                      clock.second());
}
