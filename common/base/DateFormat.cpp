#include "DateFormat.h"

#include <ctime>
#include <locale.h>
#include <optional>
#include <utility>

namespace {

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// The date and time the whole text gives in that format; none when it does not match to its end.
std::optional<std::pair<QDate, QTime>> parseFields(const QString& text, const char* strptimeFormat) {
    const QByteArray bytes = text.toUtf8();
    tm fields{};
    const char* end = strptime_l(bytes.constData(), strptimeFormat, &fields, cLocale());
    if (end == nullptr || *end != '\0')
        return std::nullopt;
    // The fields are taken as they stand: 31 February is no date here, where mktime would
    // quietly move it into March.
    const QDate date(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday);
    const QTime time(fields.tm_hour, fields.tm_min, fields.tm_sec);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return std::make_pair(date, time);
}

} // namespace

QString DateFormat::format(const QDateTime& date, const char* strftimeFormat) {
    const time_t seconds = time_t(date.toSecsSinceEpoch());
    tm local{};
    localtime_r(&seconds, &local);
    char text[256];
    const size_t length = strftime_l(text, sizeof text, strftimeFormat, &local, cLocale());
    return QString::fromUtf8(text, qsizetype(length));
}

QDateTime DateFormat::parse(const QString& text, const char* strptimeFormat) {
    const std::optional<std::pair<QDate, QTime>> fields = parseFields(text, strptimeFormat);
    return fields ? QDateTime(fields->first, fields->second, Qt::LocalTime) : QDateTime();
}

QDateTime DateFormat::parse(const QString& text, const char* strptimeFormat, const QTimeZone& zone) {
    const std::optional<std::pair<QDate, QTime>> fields = parseFields(text, strptimeFormat);
    return fields ? QDateTime(fields->first, fields->second, zone) : QDateTime();
}
