/*
 * Gathers, for each of the two engines, the set of paths its error lines name as failed, so that a
 * later question about one file can be answered from that set. Paths add up over any number of
 * texts until the engine's set is cleared. Lookups compare the string as given, so a caller must
 * pass a path in the form recordPath() makes.
 */
#include "EngineErrorFiles.h"

#include "EngineKind.h"
#include "FailedFileLines.h"

#include <QDir>
#include <optional>

void EngineErrorFiles::clear(int engine) {
    if (engine == 1 || engine == 2)
        mPaths[engine - 1].clear();
}

QStringList EngineErrorFiles::take(int engine, const QString& text, const EngineKind& kind,
                                   ErrorClassifier::Column column) {
    QStringList found;
    if (engine != 1 && engine != 2)
        return found;
    for (const QString& line : text.split('\n')) {
        const QString trimmed = line.trimmed();
        if (!FailedFileLines::marksOf(trimmed, column).failedFile)
            continue;
        const std::optional<FailedFileLines::FailedFile> file = kind.failedFile(trimmed, column);
        if (!file)
            continue;
        const QString path = recordPath(file->path);
        // A path named again, in this text or a later one, is returned only the first time until
        // clear().
        if (!path.isEmpty() && !mPaths[engine - 1].contains(path)) {
            mPaths[engine - 1].insert(path);
            found << path;
        }
    }
    return found;
}

bool EngineErrorFiles::names(int engine, const QString& path) const {
    return (engine == 1 || engine == 2) && mPaths[engine - 1].contains(path);
}

QString EngineErrorFiles::recordPath(const QString& named) {
    QString path = named.trimmed();
    // With its quotes, "docs//a.txt" becomes docs//a.txt here and /docs/a.txt at the end; a text
    // of quotes alone becomes empty.
    while (path.startsWith('"'))
        path.remove(0, 1);
    while (path.endsWith('"'))
        path.chop(1);
    if (path.isEmpty())
        return QString();
    return QDir::cleanPath(path.startsWith('/') ? path : '/' + path);
}
