/*
 * Splits the log at each dash line and joins the pieces in reverse order with the same line.
 */
#include "RunLogSections.h"

#include <QStringList>

#include <algorithm>

namespace RunLogSections {

QString mostRecentFirst(const QString& log) {
    const QString separator(48, QLatin1Char('-'));
    QStringList sections = log.split(separator);
    std::reverse(sections.begin(), sections.end());
    return sections.join(separator);
}

} // namespace RunLogSections
