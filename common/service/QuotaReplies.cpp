/*
 * Parses two quota replies and refuses figures out of range. Each figure is converted to megabytes
 * for QuotaFile's check, but the results keep the reply's own unit: kilobytes as text, or bytes as
 * a number.
 */
#include "QuotaReplies.h"

#include "QuotaFile.h"

#include <cmath>

namespace {

constexpr double kBytesPerKilobyte = 1024;
constexpr double kBytesPerMegabyte = 1048576;

// NaN and infinities are read as numbers by QString::toDouble; they are no figures.
std::optional<double> number(const QString& text) {
    bool numeric = false;
    const double value = text.trimmed().toDouble(&numeric);
    if (!numeric || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QStringList> QuotaReplies::recalculationFields(const QString& reply) {
    if (reply.contains(QLatin1String("HTML")))
        return std::nullopt;
    // "1000:200 ok" and "1000:200" followed by a tab both give "1000:200".
    const QString word = reply.trimmed().section(' ', 0, 0).section('\t', 0, 0);
    const QStringList fields = word.split(':');
    if (fields.size() != 2)
        return std::nullopt;
    for (const QString& field : fields) {
        const std::optional<double> kilobytes = number(field);
        // 2048 kilobytes are checked as 2 megabytes. The sign is dropped for this check only; the
        // returned text keeps it.
        if (!kilobytes ||
            !QuotaFile::isPossible(std::abs(*kilobytes) * kBytesPerKilobyte / kBytesPerMegabyte))
            return std::nullopt;
    }
    return fields;
}

std::optional<double> QuotaReplies::mappedTotalBytes(const QString& reply) {
    const QStringList fields = reply.trimmed().split(':');
    if (fields.value(0) != QLatin1String("tessary"))
        return std::nullopt;
    // value() gives an empty string when the field is absent, and totalBytes refuses that as no
    // number.
    return totalBytes(fields.value(3));
}

std::optional<double> QuotaReplies::totalBytes(const QString& bytes) {
    const std::optional<double> total = number(bytes);
    // The unsigned check is not used here, so a negative total reaches isPossible with its sign.
    if (!total || !QuotaFile::isPossible(*total / kBytesPerMegabyte))
        return std::nullopt;
    return total;
}
