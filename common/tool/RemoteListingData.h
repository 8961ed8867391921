#pragma once

#include "DataHandler.h"

#include <QString>

// The record of one entry of the Orka tool's folder listing (column option 2): the permissions,
// whose "d", "0" or "D" marks a folder, the size, the version, the modification time and the
// name, all as text. Four fields answer to two attribute names each, since the tool's listing
// forms name them differently; the later of the two in a line wins.
class RemoteListingData : public DataHandler {
public:
    void ClearData() override;
    void Data(const QString& value, const QString& key) override;

    QString Permissions() const { return mPremissions; }           // "perm", "restype"
    QString FileSize() const { return mFileSize; }                 // "size"
    QString Version() const { return mVersion; }                   // "file_ver", "ver"
    QString ModifiedDateTime() const { return mModifiedDateTime; } // "mod_time", "lmd"
    QString FileName() const { return mFileName; }                 // "fname", "resname"

    void SetPermissions(const QString& value) { mPremissions = value; }
    void SetFileSize(const QString& value) { mFileSize = value; }
    void SetVersion(const QString& value) { mVersion = value; }
    void SetModDateTime(const QString& value) { mModifiedDateTime = value; }
    void SetFileName(const QString& value) { mFileName = value; }

private:
    QString mPremissions;
    QString mFileSize;
    QString mVersion;
    QString mModifiedDateTime;
    QString mFileName;
};
