#pragma once

#include "DataHandler.h"

#include <QString>

// The record of one line of the storage platform's delete and move-back output (column option 4):
// the status of the operation ("deleted", "moved successfully", ...), the item's account path,
// and the total the tool reports at the end.
class DeleteHandlerData : public DataHandler {
public:
    void ClearData() override;
    void Data(const QString& value, const QString& key) override;

    QString operationStatus() const { return mOperationStatus; }     // "op"
    QString fileName() const { return mFileName; }                   // "fname"
    QString totalItemsDeleted() const { return mTotalItemsDeleted; } // "tot_items_deleted"

    void setOperationStatus(const QString& value) { mOperationStatus = value; }
    void setFileName(const QString& value) { mFileName = value; }
    void setTotalItemsDeleted(const QString& value) { mTotalItemsDeleted = value; }

private:
    QString mOperationStatus;
    QString mFileName;
    QString mTotalItemsDeleted;
};
