#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

// Dates in the system's fixed strftime-style formats ("%a %b %d %Y %I:%M %p"), always in the
// C locale and the local time zone, whatever the user's locale, so that files written by
// one program parse in another.
class DateFormat {
public:
    static QString format(const QDateTime& date, const char* strftimeFormat);
    // The local date the whole text gives in that format (strptime's reading of it); an invalid
    // QDateTime when the text does not match it to its end or names no calendar date.
    static QDateTime parse(const QString& text, const char* strptimeFormat);
    // The same date in the given zone. A list that parses many dates hands in the system zone
    // once: a local date-time converts through the C library, which checks the zone file again at
    // every conversion while TZ is unset, and a zoned one keeps its offset from UTC.
    static QDateTime parse(const QString& text, const char* strptimeFormat, const QTimeZone& zone);
};
