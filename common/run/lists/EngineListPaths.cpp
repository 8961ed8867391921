#include "EngineListPaths.h"

#include <QStringView>

// A list line may name its path without the leading "/", as the quota trim's lists do.
void EngineListPaths::take(int engine, const QString& listText) {
    if (engine != 1 && engine != 2)
        return;
    QSet<QString>& paths = mPaths[engine - 1];
    paths.clear();
    for (QStringView line : QStringView(listText).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        paths.insert(line.startsWith(u'/') ? line.toString() : u'/' + line.toString());
    }
}

bool EngineListPaths::holds(int engine, const QString& path) const {
    return (engine == 1 || engine == 2) && mPaths[engine - 1].contains(path);
}
