#include "NorvaneforMacController.h"

#include "FolderIdentity.h"
#include "HeldFolder.h"
#include "HostPaths.h"
#include "NVXattrBackupManager.h"
#include "TSUtility.h"
#include "TimeMachineAttributes.h"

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

// After a backup, the attributes of each Time Machine folder the run sent go beside it on the
// account, in this computer's folder when the account backs up several.
void NorvaneforMacController::backupXattributes() {
    // Without the account the working folder would be the one all accounts share.
    if (mSession.gNorvaneUserName.isEmpty())
        return;
    const QString accountFolder = mRun.mIsMultipleMacBackup ? mRun.mFolderNameForMultiplePCBackup : QString();
    TimeMachineAttributes(NVXattrBackupManager::SharedNVXattrBackupManager())
        .backupXattributes(runTransferAccount(), mRun.paths,
                           pathForApplicationFile(kRootUserFolder) + "/TimeMachine/", accountFolder);
}

// Only into the folder the restore held from its start, and only while its path still leads there:
// a folder moved, removed or replaced is not the one the user chose.
void NorvaneforMacController::searchXattributesIn(const QStringList& paths) {
    const std::shared_ptr<const FolderIdentity> folder = mRun.restoreFolder;
    const std::optional<HeldFolder> held =
        folder && folder->isStillAt(mRestoreFilePath) ? HeldFolder::of(folder->descriptor()) : std::nullopt;
    if (!held) {
        trace(QString("The attributes of restored Time Machine folders are not put back: the folder %1 "
                      "chosen for the restore is gone")
                  .arg(mRestoreFilePath));
        return;
    }
    TimeMachineAttributes(NVXattrBackupManager::SharedNVXattrBackupManager())
        .searchXattributesIn(paths, *held, mRestoreFilePath);
}
