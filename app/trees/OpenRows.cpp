/*
 * Keeps the paths as a set, so repeated reports of one row count once.
 */
#include "OpenRows.h"

void OpenRows::set(const QString& path, bool open) {
    if (open)
        mPaths.insert(path);
    else
        mPaths.remove(path);
}

QStringList OpenRows::sortedPaths() const {
    QStringList paths(mPaths.cbegin(), mPaths.cend());
    paths.sort();
    return paths;
}
