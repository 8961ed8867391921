#pragma once

#include "DataHandler.h"

#include <QString>

// The progress record of one file: the engines of the daemon and of the application parse each
// progress line of the transfer tool into one of these (column option 0 for a backup, 7 for a
// restore) and read the fields as text. Every field is filled from the key named beside it.
class FileTransferData : public DataHandler {
public:
    void ClearData() override;
    void Data(const QString& value, const QString& key) override;

    QString OffSet() const { return mOffSet; }                 // "offset"
    QString FileSize() const { return mFileSize; }             // "size"
    QString TotalTransfer() const { return mTotalTransfer; }   // "tottrf_sz"
    QString TotalSize() const { return mTotalSize; }           // "tot_sz"
    QString CumalativeSize() const { return mCumalativeSize; } // "cum_size"
    QString Percentage() const { return mPercentage; }         // "per"
    QString TransferRate() const { return mTransferRate; }     // "rate_trf"
    QString RemainingTime() const { return mRemainingTime; }   // "remain_time"
    QString TransferType() const { return mTransferType; }     // "trf_type"
    QString File() const { return mFile; }                     // "fname"

    void SetOffSet(const QString& value) { mOffSet = value; }
    void SetFileSize(const QString& value) { mFileSize = value; }
    void SetTotalTransfer(const QString& value) { mTotalTransfer = value; }
    void SetTotalSize(const QString& value) { mTotalSize = value; }
    void SetCumalativeSize(const QString& value) { mCumalativeSize = value; }
    void SetPercentage(const QString& value) { mPercentage = value; }
    void SetTransferRate(const QString& value) { mTransferRate = value; }
    void SetRemainingTime(const QString& value) { mRemainingTime = value; }
    void SetTransferType(const QString& value) { mTransferType = value; }
    void SetFile(const QString& value) { mFile = value; }

private:
    QString mOffSet;
    QString mFileSize;
    QString mTotalTransfer;
    QString mTotalSize;
    QString mCumalativeSize;
    QString mPercentage;
    QString mTransferRate;
    QString mRemainingTime;
    QString mTransferType;
    QString mFile;
};
