/*
 * Equality tests for watcher events, built on FolderCompare's exact text comparison; a result of
 * -1 means different and gives no order to sort by.
 */
#include "FSData.h"

#include "FolderCompare.h"

int FSData::ComparePath1(const QString& path) const {
    return FolderCompare::FolderCompare(mPath1, path);
}

int FSData::ComparePath2(const QString& path) const {
    return FolderCompare::FolderCompare(mPath2, path);
}

int FSData::CompareFS(const FSData& other) const {
    if (const int first = ComparePath1(other.mPath1))
        return first;
    if (const int second = ComparePath2(other.mPath2))
        return second;
    return mType == other.mType ? 0 : -1;
}
