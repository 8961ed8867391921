/*
 * Keeps a direction and a rate; "trf_rate" wins over "FileTransferRate" in either order, since the
 * latter fills only a null field.
 */
#include "FileTransferRateData.h"

void FileTransferRateData::ClearData() {
    mTransferType = QString();
    mTransferRate = QString();
}

void FileTransferRateData::Data(const QString& value, const QString& key) {
    if (key == QLatin1String("trf_type"))
        mTransferType = value;
    else if (key == QLatin1String("trf_rate") ||
             (key == QLatin1String("FileTransferRate") && mTransferRate.isNull()))
        mTransferRate = value;
}
