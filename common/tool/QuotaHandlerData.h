#pragma once

#include "DataHandler.h"

#include <QString>

// The quota record of the Orka tool's "--calc-quota" output (column option 5): the used space in
// bytes and the number of stored files, as text.
class QuotaHandlerData : public DataHandler {
public:
    void ClearData() override;
    void Data(const QString& value, const QString& key) override;

    QString usedQuota() const { return mUsedQuota; }             // "quota_used"
    QString totalFilesCount() const { return mTotalFilesCount; } // "files_count"

private:
    QString mUsedQuota;
    QString mTotalFilesCount;
};
