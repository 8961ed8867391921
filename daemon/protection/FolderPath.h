#pragma once

#include "FileRef.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// A list of folders and the question whether a path lies in one of them. The folder of the last
// hit is tried first for the next path, since events come in runs from one folder.
class FolderPath {
public:
    void SetFolders(const QStringList& folders);
    // 0 when the path lies in one of the folders (its index goes to foundIndex), else the last
    // non-zero answer of the folder test (-1 for an empty list).
    int Compare(const FileRef& path, int* foundIndex);
    // 0 when the path is the folder itself or lies below it ("/a/Docs" holds "/a/Docs/x", not
    // "/a/Docs2/x"); an empty folder holds every path. Otherwise -1.
    static int CompareFolder(const QByteArray& folder, const FileRef& path);

private:
    QList<QByteArray> mFolderList;
    int mIterateIndex = 0;
};
