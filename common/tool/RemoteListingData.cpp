/*
 * Collects the named values of one listing line as text, leaving fields without a matching key
 * untouched.
 */
#include "RemoteListingData.h"

// Resets to null so that a field missing from the next line does not keep the previous line's
// value.
void RemoteListingData::ClearData() {
    mPremissions = QString();
    mFileSize = QString();
    mVersion = QString();
    mModifiedDateTime = QString();
    mFileName = QString();
}

void RemoteListingData::Data(const QString& value, const QString& key) {
    if (key == QLatin1String("perm") || key == QLatin1String("restype"))
        SetPermissions(value);
    else if (key == QLatin1String("size"))
        SetFileSize(value);
    else if (key == QLatin1String("file_ver") || key == QLatin1String("ver"))
        SetVersion(value);
    else if (key == QLatin1String("mod_time") || key == QLatin1String("lmd"))
        SetModDateTime(value);
    else if (key == QLatin1String("fname") || key == QLatin1String("resname"))
        SetFileName(value);
}
