/*
 * Keeps a folder's size and file count as unconverted text, each overwritten when its key comes
 * again.
 */
#include "FolderSizeData.h"

void FolderSizeData::ClearData() {
    mFolderSize = QString();
    mTotalFilesCount = QString();
}

void FolderSizeData::Data(const QString& value, const QString& key) {
    if (key == QLatin1String("folder_size"))
        setFolderSize(value);
    else if (key == QLatin1String("files_count"))
        setTotalFilesCount(value);
}
