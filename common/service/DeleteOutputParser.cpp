/*
 * Turns the replies and tool output of a delete or a move back into lists of paths, held against
 * the paths that were asked for. The constructor stores the requested paths in one normalised set,
 * and the readers match what they find against it without changing it. The classic readers share
 * one marker search, while the tool readers parse lines through TSSYNCParser and pass progress to
 * the session callback. failureText needs no request and filters error text alone.
 */
#include "DeleteOutputParser.h"

#include "DeletablePath.h"
#include "DeleteHandlerData.h"
#include "TSSYNCParser.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

// The column option of the delete output ("op", "fname").
constexpr int kDeleteColumns = 4;

// A path that no longer ends in "/", so that "/a/" and "/a" are the same request.
QString withoutTrailingSlash(QString path) {
    // Stops at one character, so "/" stays itself, while "/a//" becomes "/a".
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

bool isThumbnail(const QString& name) {
    const QString trimmed = name.trimmed();
    return trimmed.endsWith(QLatin1String("_THINT")) || trimmed.endsWith(QLatin1String("_THSML"));
}

// The names a tool error line gives: its bracketed texts, or else its words that are paths.
QStringList namesIn(const QString& line) {
    // An empty pair "[]" gives an empty name, which is no thumbnail and so keeps its line in
    // failureText.
    static const QRegularExpression bracketed(QStringLiteral("\\[([^\\]]*)\\]"));
    QStringList names;
    for (auto match = bracketed.globalMatch(line); match.hasNext();)
        names.append(match.next().captured(1));
    if (!names.isEmpty())
        return names;
    for (const QString& word : line.split(' ', Qt::SkipEmptyParts))
        if (word.startsWith('/') || word.contains(QLatin1String("_THINT")) ||
            word.contains(QLatin1String("_THSML")))
            names.append(word);
    return names;
}

bool namesOnlyThumbnails(const QString& line) {
    // all_of is true for an empty list, so without the first test a line naming nothing would
    // count as thumbnails only and vanish from failureText.
    const QStringList names = namesIn(line);
    return !names.isEmpty() && std::all_of(names.cbegin(), names.cend(), isThumbnail);
}

} // namespace

DeleteOutputParser::DeleteOutputParser(const QStringList& requested) {
    for (const QString& path : requested) {
        const QString kept = withoutTrailingSlash(path);
        if (DeletablePath::canDeleteFile(kept))
            mRequested.insert(kept);
    }
}

bool DeleteOutputParser::isRequested(const QString& path) const {
    if (!DeletablePath::canDeleteFile(path))
        return false;
    // The path itself or one of the folders above it, never the account's root, was asked for.
    QString kept = withoutTrailingSlash(path);
    // With "/a" requested, "/a/b/c" is tried as itself, then as "/a/b" and "/a", which matches.
    // "/ab" is not shortened to "/a", because the cut is made at a slash.
    while (!mRequested.contains(kept)) {
        const qsizetype slash = kept.lastIndexOf('/');
        if (slash <= 0)
            return false;
        kept.truncate(slash);
    }
    return true;
}

// The delete's list names each image's thumbnails beside it, so the tool may say them deleted.
bool DeleteOutputParser::isThumbnailOfRequested(const QString& path) const {
    // Both suffixes are six characters long, so the length of one serves for either:
    // "/a/x.jpg_THSML" becomes "/a/x.jpg".
    return isThumbnail(path) && isRequested(path.trimmed().chopped(QStringLiteral("_THINT").size()));
}

QStringList DeleteOutputParser::keptPaths(const QByteArray& replies, const QString& marker,
                                          qsizetype skip) const {
    QStringList paths;
    for (const QString& line : QString::fromUtf8(replies).split('\n')) {
        // skip is the marker's length plus one character, and a line needs two more for the "//"
        // that starts a path. In "unlink //a/b" it is found at 7, which gives "/a/b".
        if (!line.startsWith(marker) || line.size() <= skip + 1)
            continue;
        const qsizetype start = line.indexOf(QLatin1String("//"), skip);
        if (start < 0)
            continue;
        const QString path = line.mid(start).replace(QLatin1String("//"), QLatin1String("/")).trimmed();
        if (isRequested(path))
            paths.append(path);
    }
    return paths;
}

QStringList DeleteOutputParser::classicDeletedPaths(const QByteArray& replies) const {
    return keptPaths(replies, QStringLiteral("unlink"), 7);
}

QStringList DeleteOutputParser::classicRefreshedPaths(const QByteArray& replies) const {
    return keptPaths(replies, QStringLiteral("Successfully deleted"), 21);
}

DeleteOutputParser::ToolReport DeleteOutputParser::toolDeletedPaths(const QByteArray& output,
                                                                    const SessionLine& sessionLine) const {
    ToolReport report;
    DeleteHandlerData record;
    for (const QString& line : QString::fromUtf8(output).split('\n')) {
        if (TSSYNCParser::ParseLineStr(line, record, kDeleteColumns) != 0)
            continue;
        // The totals line is tested before the status, or it could land among the unknown
        // statuses. Nothing after it is read.
        if (line.contains(QLatin1String("tot_items_deleted"))) {
            sessionLine(record.operationStatus());
            break;
        }
        if (record.operationStatus() != QLatin1String("deleted")) {
            report.unknownStatuses.append(line);
            if (!record.operationStatus().isEmpty())
                sessionLine(record.operationStatus());
            continue;
        }
        sessionLine("Deleted: " + record.fileName());
        // A thumbnail inside a requested folder counts as deleted, and one beside a requested
        // image goes into neither list.
        if (isRequested(record.fileName()))
            report.deleted.append(record.fileName());
        else if (!isThumbnailOfRequested(record.fileName()))
            report.unasked.append(record.fileName());
    }
    return report;
}

DeleteOutputParser::MoveReport DeleteOutputParser::toolMovedPaths(const QByteArray& output,
                                                                  int requestedCount,
                                                                  const SessionLine& sessionLine) const {
    MoveReport report;
    DeleteHandlerData record;
    int movedCount = 0;
    for (const QString& line : QString::fromUtf8(output).split('\n')) {
        if (TSSYNCParser::ParseLineStr(line, record, kDeleteColumns) != 0)
            continue;
        if (line.contains(QLatin1String("tot_items_moved")) || line.contains(QLatin1String("op_end")))
            continue;
        // Unlike in toolDeletedPaths, the first other status ends the reading, and the report goes
        // back with the paths gathered so far, before complete is worked out.
        if (record.operationStatus() != QLatin1String("moved successfully")) {
            if (!record.operationStatus().isEmpty())
                sessionLine(record.operationStatus());
            return report;
        }
        ++movedCount;
        sessionLine("Moved to original location: " + record.fileName());
        if (isRequested(record.fileName()))
            report.moved.append(record.fileName());
    }
    // With 3 requested and 3 moved lines, one of them naming a path not requested, moved holds 2
    // and complete is false.
    report.complete = movedCount == requestedCount && report.moved.size() == movedCount;
    return report;
}

QStringList DeleteOutputParser::toolMissingPaths(const QByteArray& errors) const {
    QStringList paths;
    for (const QString& line : QString::fromUtf8(errors).split('\n')) {
        if (!line.startsWith(QLatin1String("IOERROR")))
            continue;
        const QStringList parts = line.split(QLatin1String("Reason:"));
        if (parts.size() < 2 || !parts.at(1).trimmed().startsWith(QLatin1String("No such file or directory")))
            continue;
        // Taken from the first "[" to the last "]", so a name with brackets of its own stays
        // whole: "[/a/b[1].txt]" gives "/a/b[1].txt".
        const qsizetype open = parts.at(0).indexOf('[');
        const qsizetype close = parts.at(0).lastIndexOf(']');
        if (open >= 0 && close > open && isRequested(parts.at(0).mid(open + 1, close - open - 1)))
            paths.append(parts.at(0).mid(open + 1, close - open - 1));
    }
    return paths;
}

QString DeleteOutputParser::failureText(const QByteArray& errors) {
    QStringList kept;
    for (const QString& line : QString::fromUtf8(errors).split('\n')) {
        // A line naming a thumbnail and another file is kept. With no line left the text is empty.
        if (!line.trimmed().isEmpty() && !namesOnlyThumbnails(line))
            kept.append(line.trimmed());
    }
    return kept.join('\n');
}
