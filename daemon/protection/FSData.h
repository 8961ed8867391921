#pragma once

#include <QString>

// One file-system event as the watcher hands it to continuous protection: its type (the
// watcher's numbering: 0 created, 1 deleted, 3 renamed, 4 modified, 7 folder created, 11 a
// rename into the watched paths, 12 a rename out of them) and one or two paths.
class FSData {
public:
    enum Type {
        Created = 0,
        Deleted = 1,
        Renamed = 3,
        Modified = 4,
        FolderCreated = 7,
        RenamedIn = 11,
        RenamedOut = 12,
    };

    FSData() = default;
    FSData(int type, const QString& path1, const QString& path2 = QString())
        : mPath1(path1), mPath2(path2), mType(type) {}

    QString Path1() const { return mPath1; }
    QString Path2() const { return mPath2; }
    int Type() const { return mType; }

    // 0 when the path equals this event's path (FolderCompare), else -1.
    int ComparePath1(const QString& path) const;
    int ComparePath2(const QString& path) const;
    // 0 when both paths and the type agree, else the first difference.
    int CompareFS(const FSData& other) const;

private:
    QString mPath1;
    QString mPath2;
    int mType = Created;
};
