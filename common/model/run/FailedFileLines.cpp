/*
 * Recognises the lines of an engine's error text that name one file and rewrites them as session
 * log reports by plain, case-sensitive text search. A line lacking the expected parts yields
 * nullopt rather than a partial report. The functions keep no state between lines, and orkaReport
 * builds on pathInBack.
 */
#include "FailedFileLines.h"

#include <QStringList>

namespace {

const QString kVerificationRetained =
    QStringLiteral("failed verification -- update retained (will try again).");
const QString kWarningMarker = QStringLiteral("WARNING:");

} // namespace

bool FailedFileLines::isFailedFileLine(const QString& line) {
    for (const char* word : {"SFERROR", "[skipped-over limit]", "IOERROR", "mkstemp",
                             "failed: No such file or directory", "File name too long"})
        if (line.contains(QLatin1String(word)))
            return true;
    return false;
}

std::optional<QString> FailedFileLines::classicReport(const QString& line) {
    if (line.size() <= 9)
        return std::nullopt;
    // Parts after the second are dropped: a nine-character prefix followed by a.txt","denied gives
    // "Error: a.txt denied".
    const QStringList parts = line.mid(9).split(QStringLiteral("\",\""));
    if (parts.size() < 2 || parts.at(0).isEmpty() || parts.at(1).isEmpty())
        return std::nullopt;
    return QString("Error: %1 %2").arg(parts.at(0), parts.at(1));
}

std::optional<QString> FailedFileLines::orkaReport(const QString& line) {
    if (!line.startsWith(QLatin1String("IOERROR")))
        return std::nullopt;
    // "IOERROR [/a/b], : disk full" splits into "IOERROR [/a/b]" and " disk full", so the report
    // reads "Error: /a/b Reason: disk full".
    const QStringList parts = line.split(QStringLiteral(", :"));
    const std::optional<QString> path = pathInBack(parts.at(0));
    if (parts.size() < 2 || !path)
        return std::nullopt;
    return QString("Error: %1 %2").arg(*path, "Reason:" + parts.at(1));
}

std::optional<QString> FailedFileLines::pathInBack(const QString& line) {
    const qsizetype open = line.indexOf('[');
    const qsizetype close = line.lastIndexOf(']');
    if (open < 0 || close < open)
        return std::nullopt;
    // Brackets inside the name survive: "[a[1].txt]" gives "a[1].txt", and "[]" gives an empty
    // text, not nullopt.
    return line.mid(open + 1, close - open - 1);
}

std::optional<QString> FailedFileLines::verificationFailedPath(const QString& line) {
    const qsizetype at = line.lastIndexOf(kVerificationRetained);
    if (at < 0)
        return std::nullopt;
    QString path = (line.left(at) + line.mid(at + kVerificationRetained.size())).trimmed();
    // Tested after the trim, so leading blanks do not hide the marker; "WARNING: a.txt" becomes
    // "a.txt".
    if (path.startsWith(kWarningMarker))
        path = path.mid(kWarningMarker.size()).trimmed();
    return path;
}
