/*
 * Gathers one search hit from key and value pairs; ClearData has to run between hits, since Data
 * overwrites only the field its key names.
 */
#include "SearchData.h"

void SearchData::ClearData() {
    mModifiedTime = QString();
    mFileSize = QString();
    mFileVersion = QString();
    mInTrash = QString();
    mFilePath = QString();
    mPremissions = QString();
}

// Keys match case-sensitively, and unknown ones are dropped.
void SearchData::Data(const QString& value, const QString& key) {
    if (key == QLatin1String("mod_time"))
        SetModifiedTime(value);
    else if (key == QLatin1String("size"))
        SetFileSize(value);
    else if (key == QLatin1String("file_ver"))
        SetFileVersion(value);
    else if (key == QLatin1String("in_trash"))
        SetInTrash(value);
    else if (key == QLatin1String("fname"))
        SetFilePath(value);
    else if (key == QLatin1String("perm"))
        SetPermissions(value);
}
