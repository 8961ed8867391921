/*
 * Reads a delete script's reply line by line: the opening words tell which kind of line it is, and
 * each kind has a fixed column where its path begins. The path is cleaned and kept only if
 * isRequested() finds it at or under a path the user chose; other lines are skipped.
 */
#include "DeleteReplyPaths.h"

namespace {

const QString kUnlink = QStringLiteral("unlink");
const QString kReported = QStringLiteral("Successfully deleted");
// Where the path begins in each kind of line, and the shortest line that can hold one.
constexpr qsizetype kUnlinkPathStart = 7;
// Column 7 follows "unlink" and one separator, so nine characters leave room for a path of two, as
// in "unlink /a".
constexpr qsizetype kUnlinkShortest = 9;
constexpr qsizetype kReportedPathStart = 21;
constexpr qsizetype kReportedShortest = 23;

// The path from its first "//" on, with every "//" made one "/".
QString cleaned(const QString& text) {
    QString path = text;
    if (const qsizetype start = path.indexOf(QLatin1String("//")); start >= 0)
        path = path.mid(start);
    // The trim also drops a carriage return that splitting at line feeds leaves at the end.
    return path.replace(QLatin1String("//"), QLatin1String("/")).trimmed();
}

QString withoutTrailingSlash(QString path) {
    // A lone "/" stays as it is, so that isRequested() can recognise the root.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

} // namespace

bool DeleteReplyPaths::isRequested(const QString& path, const QStringList& requested) {
    const QString candidate = withoutTrailingSlash(path);
    if (candidate.isEmpty() || candidate == QLatin1String("/"))
        return false;
    for (const QString& each : requested) {
        const QString root = withoutTrailingSlash(each);
        // An empty entry would make the prefix "/", which every absolute path begins with.
        if (root.isEmpty() || root == QLatin1String("/"))
            continue;
        if (candidate == root || candidate.startsWith(root + '/'))
            return true;
    }
    return false;
}

QList<DeleteReplyPaths::Path> DeleteReplyPaths::fromReply(const QString& reply,
                                                          const QStringList& requested) {
    QList<Path> paths;
    for (const QString& line : reply.split('\n')) {
        Path found;
        if (line.startsWith(kUnlink) && line.size() >= kUnlinkShortest)
            found = {cleaned(line.mid(kUnlinkPathStart)), true};
        else if (line.startsWith(kReported) && line.size() >= kReportedShortest)
            found = {cleaned(line.mid(kReportedPathStart)), false};
        else
            continue;
        if (isRequested(found.path, requested))
            paths << found;
    }
    return paths;
}
