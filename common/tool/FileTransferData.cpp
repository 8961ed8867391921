/*
 * Sorts key and value pairs into ten text fields, one progress line at a time. ClearData has to
 * run before each new line, because Data overwrites only the field its key selects and the others
 * would still show the previous line. Numbers are neither converted nor checked here, so that is
 * left to the reader.
 */
#include "FileTransferData.h"

void FileTransferData::ClearData() {
    mOffSet = QString();
    mFileSize = QString();
    mTotalTransfer = QString();
    mTotalSize = QString();
    mCumalativeSize = QString();
    mPercentage = QString();
    mTransferRate = QString();
    mRemainingTime = QString();
    mTransferType = QString();
    mFile = QString();
}

void FileTransferData::Data(const QString& value, const QString& key) {
    if (key == QLatin1String("offset"))
        SetOffSet(value);
    else if (key == QLatin1String("size"))
        SetFileSize(value);
    else if (key == QLatin1String("tottrf_sz"))
        SetTotalTransfer(value);
    else if (key == QLatin1String("tot_sz"))
        SetTotalSize(value);
    else if (key == QLatin1String("cum_size"))
        SetCumalativeSize(value);
    else if (key == QLatin1String("per"))
        SetPercentage(value);
    else if (key == QLatin1String("rate_trf"))
        SetTransferRate(value);
    else if (key == QLatin1String("remain_time"))
        SetRemainingTime(value);
    else if (key == QLatin1String("trf_type"))
        SetTransferType(value);
    else if (key == QLatin1String("fname"))
        SetFile(value);
}
