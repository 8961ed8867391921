#pragma once

#include "StandinAccount.h"
#include "StandinStorage.h"

// What an account holds, as the service and the Orka tool both report it: the used space
// ("quotaUsedBytes" when the entry sets it, else the size of the stored files) and the number
// of stored files. One sum for both, so that the tool's quota and the account details agree.
struct StoredTotals {
    qint64 usedBytes = 0;
    qint64 files = 0;

    static StoredTotals of(const StandinStorage& storage, const StandinAccount& account);
};
