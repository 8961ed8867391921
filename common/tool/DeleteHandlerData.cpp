/*
 * Keeps the last value given under each of three case-sensitive keys, with a null field meaning
 * that its key has not arrived.
 */
#include "DeleteHandlerData.h"

void DeleteHandlerData::ClearData() {
    mOperationStatus = QString();
    mFileName = QString();
    mTotalItemsDeleted = QString();
}

void DeleteHandlerData::Data(const QString& value, const QString& key) {
    if (key == QLatin1String("op"))
        setOperationStatus(value);
    else if (key == QLatin1String("fname"))
        setFileName(value);
    else if (key == QLatin1String("tot_items_deleted"))
        setTotalItemsDeleted(value);
}
