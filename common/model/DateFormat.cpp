/*
 * Turns dates into text and back with the C library's format strings, in local time and always in
 * the "C" locale, so month and day names do not follow the user's language.
 */
#include "DateFormat.h"

#include <ctime>
#include <locale.h>

namespace {

locale_t cLocale() {
    // Created on the first call and kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

} // namespace

QString DateFormat::format(const QDateTime& date, const char* strftimeFormat) {
    const time_t seconds = time_t(date.toSecsSinceEpoch());
    tm local{};
    localtime_r(&seconds, &local);
    char text[256];
    // A result that does not fit in 256 bytes gives length 0, hence an empty text.
    const size_t length = strftime_l(text, sizeof text, strftimeFormat, &local, cLocale());
    return QString::fromUtf8(text, qsizetype(length));
}

QDateTime DateFormat::parse(const QString& text, const char* strptimeFormat) {
    const QByteArray bytes = text.toUtf8();
    tm fields{};
    const char* end = strptime_l(bytes.constData(), strptimeFormat, &fields, cLocale());
    // The format must use up the whole text: anything left after the date refuses it.
    if (end == nullptr || *end != '\0')
        return QDateTime();
    // The fields are taken as they stand: 31 February is no date here, where mktime would
    // quietly move it into March.
    const QDate date(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday);
    const QTime time(fields.tm_hour, fields.tm_min, fields.tm_sec);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::LocalTime);
}
