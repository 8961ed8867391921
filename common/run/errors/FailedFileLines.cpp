/*
 * Reads single lines of kept error text for the end-of-run report, without any state of its own.
 * The tables here give each program's marks and report form, while the parsers pull a file and its
 * reason out of a line. The two steps are independent: a line can be marked as a failed file and
 * still yield no name, so callers must handle an empty result.
 */
#include "FailedFileLines.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

using Column = ErrorClassifier::Column;
using Marks = FailedFileLines::Marks;

const QString kVerificationRetained =
    QStringLiteral("failed verification -- update retained (will try again).");
const QString kWarningMarker = QStringLiteral("WARNING:");

// A line with any of the words marks the report in the columns whose cell is set; every row that
// matches adds its mark.
struct ReportRow {
    QStringList any;
    std::optional<Marks> columns[2];
};

const Marks kMaintenance{.underMaintenance = true};
const Marks kVerification{.verificationFailed = true};
const Marks kFailedFile{.failedFile = true};

// The application counts any line with "error" or "failed:" as a failed file, the daemon only
// those that name a single file.
const ReportRow kRows[] = {
    {{"account is under maintenance"}, {std::nullopt, kMaintenance}},
    {{"failed verification -- update"}, {kVerification, kVerification}},
    {{"SFERROR", "[skipped-over limit]", "IOERROR", "mkstemp", "failed: No such file or directory",
      "File name too long"},
     {kFailedFile, std::nullopt}},
    {{"error", "[skipped-over limit]", "SFERROR", "IOERROR", "mkstemp", "failed:", "File name too long"},
     {std::nullopt, kFailedFile}},
};

// The cells of kRows and the entries of kForms must both keep this order, the daemon first and the
// application second.
int index(Column column) {
    return column == Column::Application ? 1 : 0;
}

const FailedFileLines::ReportForm kForms[] = {
    {.startTrace = QString(),
     .wholeTextTrace = "Complete Error:%1",
     .endTrace = "Exit of parseError  ",
     .skipsEmptyTexts = false,
     .namesEachFileOnce = false,
     .maintenanceSparesTransferMark = false},
    {.startTrace = "Start of parseError  ",
     .wholeTextTrace = "In parseError %1",
     .endTrace = "End of parseError  ",
     .skipsEmptyTexts = true,
     .namesEachFileOnce = true,
     .maintenanceSparesTransferMark = true},
};

} // namespace

QString FailedFileLines::FailedFile::report() const {
    // Both values go into one arg call, so a "%2" inside the path is not taken for the place of
    // the reason.
    return QString("Error: %1 %2").arg(path, reason);
}

const FailedFileLines::ReportForm& FailedFileLines::reportForm(Column column) {
    return kForms[index(column)];
}

Marks FailedFileLines::marksOf(const QString& line, Column column) {
    Marks marks;
    for (const ReportRow& row : kRows) {
        const std::optional<Marks>& cell = row.columns[index(column)];
        // Matching is case-sensitive and does not stop at the first hit. In the application's
        // column, "nvorka error: account is under maintenance" gets both underMaintenance and
        // failedFile; in the daemon's it gets no mark.
        if (!cell || std::none_of(row.any.begin(), row.any.end(),
                                  [&line](const QString& word) { return line.contains(word); }))
            continue;
        marks.underMaintenance |= cell->underMaintenance;
        marks.verificationFailed |= cell->verificationFailed;
        marks.failedFile |= cell->failedFile;
    }
    return marks;
}

// The daemon splits at quote, comma, quote, the application at quote and comma: a line
// `SFERROR: "<file>","<reason>"` names the file in both.
std::optional<FailedFileLines::FailedFile> FailedFileLines::classicFile(const QString& line, Column column) {
    const bool application = column == Column::Application;
    if (application && (line.contains(QLatin1String("rsync: link_stat")) ||
                        line.contains(QLatin1String("nvorka: link_stat"))))
        return std::nullopt;
    // The prefix "SFERROR: " is nine characters long, so a line no longer than that has nothing to
    // name.
    if (line.size() <= 9)
        return std::nullopt;
    // The outer quotes stay in the parts. From `SFERROR: "/a/b","denied"` the daemon gets `"/a/b`
    // and `denied"`, the application `"/a/b` and `"denied"`.
    const QStringList parts =
        line.mid(9).split(application ? QStringLiteral("\",") : QStringLiteral("\",\""));
    if (parts.size() < 2 || parts.at(0).isEmpty() || parts.at(1).isEmpty())
        return std::nullopt;
    return FailedFile{parts.at(0), parts.at(1)};
}

std::optional<FailedFileLines::FailedFile> FailedFileLines::orkaFile(const QString& line) {
    if (!line.startsWith(QLatin1String("IOERROR")))
        return std::nullopt;
    const QStringList parts = line.split(QStringLiteral(", :"));
    // The path is looked for only before the separator, since a bracket in the reason would
    // otherwise stretch it. "IOERROR [/a/b], : denied" gives "/a/b" and "Reason: denied".
    const std::optional<QString> path = pathInBack(parts.at(0));
    if (parts.size() < 2 || !path)
        return std::nullopt;
    return FailedFile{*path, "Reason:" + parts.at(1)};
}

std::optional<QString> FailedFileLines::pathInBack(const QString& line) {
    const qsizetype open = line.indexOf('[');
    const qsizetype close = line.lastIndexOf(']');
    // The second test also covers a missing "]", where close is -1. Taking the outermost brackets
    // keeps those within a name: "[a[1].txt]" gives "a[1].txt", and "[]" gives an empty path, not
    // none.
    if (open < 0 || close < open)
        return std::nullopt;
    return line.mid(open + 1, close - open - 1);
}

std::optional<QString> FailedFileLines::verificationFailedPath(const QString& line) {
    // This needs the full sentence, while the mark needs only its beginning, so a marked line may
    // have no path here. "WARNING: a/b.txt failed verification -- update retained (will try
    // again)." loses the sentence, then the marker, and leaves "a/b.txt".
    const qsizetype at = line.lastIndexOf(kVerificationRetained);
    if (at < 0)
        return std::nullopt;
    QString path = (line.left(at) + line.mid(at + kVerificationRetained.size())).trimmed();
    if (path.startsWith(kWarningMarker))
        path = path.mid(kWarningMarker.size()).trimmed();
    return path;
}
