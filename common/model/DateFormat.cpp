#include "DateFormat.h"

#include <ctime>
#include <locale.h>

QString DateFormat::format(const QDateTime& date, const char* strftimeFormat) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const time_t seconds = time_t(date.toSecsSinceEpoch());
    tm local{};
    localtime_r(&seconds, &local);
    char text[256];
    const size_t length = strftime_l(text, sizeof text, strftimeFormat, &local, cLocale);
    return QString::fromUtf8(text, qsizetype(length));
}
