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

qint64 localOffsetAt(qint64 secondsSinceEpoch) {
    return QDateTime::fromSecsSinceEpoch(secondsSinceEpoch).offsetFromUtc();
}

// The instant a local wall time names. The zone's offsets a day before and a day after are the
// only ones it can have around it (changes are months apart): each that gives back the same wall
// time names an instant, and the earlier one is the first occurrence. When neither does, the wall
// time lies in a skip, and the offset before the change carries it past the skip.
QDateTime localWallTime(const QDate& date, const QTime& time) {
    const qint64 asIfUtc = QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
    const qint64 offsetBefore = localOffsetAt(asIfUtc - kSecondsPerDay);
    const qint64 offsetAfter = localOffsetAt(asIfUtc + kSecondsPerDay);
    std::optional<qint64> first;
    for (const qint64 offset : {offsetBefore, offsetAfter}) {
        const qint64 instant = asIfUtc - offset;
        if (localOffsetAt(instant) == offset && (!first || instant < *first))
            first = instant;
    }
    return QDateTime::fromSecsSinceEpoch(first.value_or(asIfUtc - offsetBefore));
}

} // namespace

QDateTime CalendarDate::normalised(int year, int month, int day, int hour, int minute, int second) {
    const qint64 months = qint64(year) * 12 + month - 1;
    const qint64 years = floorDivision(months, 12);
    const QDate firstOfMonth(int(years), int(months - years * 12) + 1, 1);
    const qint64 seconds = qint64(hour) * 3600 + qint64(minute) * 60 + second;
    const qint64 carriedDays = floorDivision(seconds, kSecondsPerDay);
    const QDate date = firstOfMonth.addDays(qint64(day) - 1 + carriedDays);
    const QTime time = QTime(0, 0).addSecs(int(seconds - carriedDays * kSecondsPerDay));
    return localWallTime(date, time);
}

QDateTime CalendarDate::addMonths(const QDateTime& time, int months) {
    const QDateTime local = time.toLocalTime();
    const QDate date = local.date();
    const QTime clock = local.time();
    return normalised(date.year(), date.month() + months, date.day(), clock.hour(), clock.minute(),
                      clock.second());
}
