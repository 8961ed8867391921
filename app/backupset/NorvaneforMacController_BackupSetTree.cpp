#include "NorvaneforMacController.h"

#include "BackupSet.h"
#include "BackupSetSizeList.h"

// Only sizes the list knows count: "--" waits for the daemon, and an excluded path counts 0.
void NorvaneforMacController::pollBackupSetChange() {
    const BackupSetSizeList list(mBackupSet->paths().sizeFile, QString());
    const QMap<QString, quint64> known = list.knownSizes(mBackupSet->selectedFilePaths());
    if (known.isEmpty())
        return;
    for (auto size = known.cbegin(); size != known.cend(); ++size) {
        if (!mBackupSet->exclusions().shouldExclude(size.key()))
            mBackupSet->sizeMeasured(size.key(), size.value());
    }
    reloadBackupSetTable();
    calculateTotalBackupSize();
}
