#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The open rows of an outline by their paths, as its view reports them, kept while the tree
// under them is built again.
class OpenRows {
public:
    void set(const QString& path, bool open);
    bool contains(const QString& path) const { return mPaths.contains(path); }
    void clear() { mPaths.clear(); }
    QStringList sortedPaths() const;

private:
    QSet<QString> mPaths;
};
