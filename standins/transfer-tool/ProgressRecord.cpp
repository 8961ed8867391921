/*
 * Turns the fields of one progress record into a line of text, either as bracketed columns or as
 * the attributes of a single element. Both forms share the rate and duration formatters and differ
 * in padding, escaping and layout. Nothing here changes the record, so the functions can be called
 * in any order.
 */
#include "ProgressRecord.h"

#include <QStringList>

#include <algorithm>

namespace {

// Negative values become 0 first, because padding would put zeros in front of the minus sign. The
// largest qint64 has 19 digits, so no value can widen the column.
QString padded(qint64 value) {
    return QString::number(std::max<qint64>(0, value)).rightJustified(19, '0');
}

} // namespace

QString ProgressRecord::columnLine() const {
    const QStringList columns{padded(offset),
                              padded(size),
                              padded(totalTransferred),
                              padded(totalSize),
                              padded(cumulativeSkipped),
                              QString::number(percent),
                              rateText(bytesPerSecond),
                              durationText(remainingSeconds),
                              type,
                              name};
    return "[" + columns.join("][") + "]";
}

QString ProgressRecord::attributeLine() const {
    const QList<std::pair<const char*, QString>> attributes{{"offset", QString::number(offset)},
                                                            {"size", QString::number(size)},
                                                            {"tottrf_sz", QString::number(totalTransferred)},
                                                            {"tot_sz", QString::number(totalSize)},
                                                            {"cum_size", QString::number(cumulativeSkipped)},
                                                            {"per", QString::number(percent)},
                                                            {"rate_trf", rateText(bytesPerSecond)},
                                                            {"remain_time", durationText(remainingSeconds)},
                                                            {"trf_type", type},
                                                            {"fname", name}};
    QString line = "<progress";
    for (const auto& [key, value] : attributes)
        line += " " + QString::fromLatin1(key) + "=\"" + attributeValue(value) + "\"";
    return line + "/>";
}

// Units step by 1024: 1536 bytes per second gives 1.5 kilobytes and prints "1.50kB/s", while
// 3145728 gives 3072 and prints "3.00MB/s". Negative rates print as zero.
QString ProgressRecord::rateText(double bytesPerSecond) {
    const double kilobytes = std::max(0.0, bytesPerSecond) / 1024.0;
    if (kilobytes < 1024.0)
        return QString::asprintf("%.2fkB/s", kilobytes);
    if (kilobytes < 1024.0 * 1024.0)
        return QString::asprintf("%.2fMB/s", kilobytes / 1024.0);
    return QString::asprintf("%.2fGB/s", kilobytes / 1024.0 / 1024.0);
}

// The upper limit is 99:59:59, which keeps the hours at two digits; 3725 seconds print as
// "01:02:05".
QString ProgressRecord::durationText(qint64 seconds) {
    seconds = std::clamp<qint64>(seconds, 0, 99 * 3600 + 59 * 60 + 59);
    return QString::asprintf("%02lld:%02lld:%02lld", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

QString ProgressRecord::attributeValue(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    // One pass over the source text, so the "&" of an entity just added is not escaped a second
    // time.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            escaped += "&amp;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}
