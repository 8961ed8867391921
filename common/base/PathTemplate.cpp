/*
 * Fills the places of a path format and checks names meant to become path components.
 */
#include "PathTemplate.h"

QString PathTemplate::fill(const QString& format, const QStringList& values) {
    QString result;
    qsizetype from = 0;
    for (const QString& value : values) {
        const qsizetype at = format.indexOf(kPlaceholder, from);
        if (at < 0)
            break;
        result += format.mid(from, at - from) + value;
        // The search goes on in the format, not the result, so a "%@" within a value is never
        // filled.
        from = at + kPlaceholder.size();
    }
    return result + format.mid(from);
}

bool PathTemplate::isPlainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains('/') && !name.contains(QChar(0));
}
