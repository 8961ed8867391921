#include "HeldSessionRecords.h"

#include "OnlineLogController.h"
#include "RunReport.h"
#include "tessaryExtension.h"

#include <optional>

void HeldSessionRecords::send(OnlineLogController& online, const Record& record) {
    mHeld.append({record, false});
    sendHeld(online);
}

// The record goes into its day file first and the upload of that file after, so that a record
// stored before its upload could start is never stored twice.
bool HeldSessionRecords::sendHeld(OnlineLogController& online) {
    while (!mHeld.isEmpty()) {
        Held& held = mHeld.first();
        const Record& record = held.record;
        if (!held.stored && online.StoreSessionRecord(record.text, record.localFolder) != 0)
            return false;
        held.stored = true;
        if (online.AppendMessageSessionUpload(std::nullopt, record.localFolder, record.accountFolder) != 0)
            return false;
        tessaryExtension::saveToFile(record.timeStamp, RunReport::timeStampFile(record.localFolder));
        mHeld.removeFirst();
    }
    return true;
}
