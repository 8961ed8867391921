/*
 * Checks the server's quota replies and gives nothing for those of the wrong shape, so callers can
 * tell a bad reply from a zero.
 */
#include "QuotaReplies.h"

std::optional<QStringList> QuotaReplies::recalculationFields(const QString& reply) {
    if (reply.contains(QLatin1String("HTML")))
        return std::nullopt;
    // Only the first word counts: "1024:512 done" gives "1024" and "512".
    const QString word = reply.trimmed().section(' ', 0, 0).section('\t', 0, 0);
    const QStringList fields = word.split(':');
    if (fields.size() != 2)
        return std::nullopt;
    for (const QString& field : fields) {
        bool numeric = false;
        field.trimmed().toDouble(&numeric);
        if (!numeric)
            return std::nullopt;
    }
    return fields;
}

std::optional<double> QuotaReplies::mappedTotalBytes(const QString& reply) {
    const QStringList fields = reply.trimmed().split(':');
    bool numeric = false;
    const double total = fields.value(3).toDouble(&numeric);
    // A fourth field that is absent is empty and so not numeric. Writing the test as !(total >= 0)
    // refuses NaN along with negative totals.
    if (fields.value(0) != QLatin1String("tessary") || !numeric || !(total >= 0))
        return std::nullopt;
    return total;
}
