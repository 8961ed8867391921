#pragma once

#include "DataHandler.h"

#include <QString>

// The record of one hit of the Orka tool's search, and of one item of the restore's folder
// enumeration: the item's full account path with its time, size, version, permissions and
// whether it lies in the trash, all as text.
class SearchData : public DataHandler {
public:
    void ClearData() override;
    void Data(const QString& value, const QString& key) override;

    QString ModifiedTime() const { return mModifiedTime; } // "mod_time"
    QString FileSize() const { return mFileSize; }         // "size"
    QString FileVersion() const { return mFileVersion; }   // "file_ver"
    QString InTrash() const { return mInTrash; }           // "in_trash"
    QString FilePath() const { return mFilePath; }         // "fname"
    QString Permissions() const { return mPremissions; }   // "perm"

    void SetModifiedTime(const QString& value) { mModifiedTime = value; }
    void SetFileSize(const QString& value) { mFileSize = value; }
    void SetFileVersion(const QString& value) { mFileVersion = value; }
    void SetInTrash(const QString& value) { mInTrash = value; }
    void SetFilePath(const QString& value) { mFilePath = value; }
    void SetPermissions(const QString& value) { mPremissions = value; }

private:
    QString mModifiedTime;
    QString mFileSize;
    QString mFileVersion;
    QString mInTrash;
    QString mFilePath;
    QString mPremissions;
};
