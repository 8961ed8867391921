#include "NorvaneforMacController.h"

#include "HostPaths.h"
#include "TSUtility.h"

// Dormant on Linux: only a volume holding a "Backups.backupdb" folder wakes it.
void NorvaneforMacController::displayTimeMachineMessageIfInBackupSet(const QStringList& paths) {
    if (TSUtility::isTimeMachineFolderPresentLocallyAndInBackupSet(paths))
        displayTimeMachineMessage();
}

// A Time Machine folder newly taken into the set is explained as when the set loads holding one.
void NorvaneforMacController::pathsAddedToBackupSet(const QStringList& paths) {
    displayTimeMachineMessageIfInBackupSet(paths);
}

void NorvaneforMacController::displayTimeMachineMessage() {
    if (mWindows)
        mWindows->showTimeMachineNotice(HostPaths::resourcesFolder() + "/icon.svg", isNorvaneApplication());
}
