#pragma once

#include "DataHandler.h"

#include <QString>

// The record of the Orka tool's folder-size answer (column option 6): the folder's size in
// bytes and the number of files in it, as text.
class FolderSizeData : public DataHandler {
public:
    void ClearData() override;
    void Data(const QString& value, const QString& key) override;

    QString folderSize() const { return mFolderSize; }           // "folder_size"
    QString totalFilesCount() const { return mTotalFilesCount; } // "files_count"

    void setFolderSize(const QString& value) { mFolderSize = value; }
    void setTotalFilesCount(const QString& value) { mTotalFilesCount = value; }

private:
    QString mFolderSize;
    QString mTotalFilesCount;
};
