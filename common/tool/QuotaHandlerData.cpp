/*
 * Keeps two quota values as text; other keys are ignored, and a repeated key overwrites the
 * earlier value.
 */
#include "QuotaHandlerData.h"

void QuotaHandlerData::ClearData() {
    mUsedQuota = QString();
    mTotalFilesCount = QString();
}

void QuotaHandlerData::Data(const QString& value, const QString& key) {
    if (key == QLatin1String("quota_used"))
        mUsedQuota = value;
    else if (key == QLatin1String("files_count"))
        mTotalFilesCount = value;
}
