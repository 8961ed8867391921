#pragma once

#include "DataHandler.h"

#include <QString>

// The record of the Orka tool's rate test: the direction and the rate text ("512.00kB/s"), which
// the tool gives both as "trf_rate" and as "FileTransferRate".
class FileTransferRateData : public DataHandler {
public:
    void ClearData() override;
    void Data(const QString& value, const QString& key) override;

    QString transferType() const { return mTransferType; } // "trf_type"
    QString transferRate() const { return mTransferRate; } // "trf_rate", else "FileTransferRate"

private:
    QString mTransferType;
    QString mTransferRate;
};
