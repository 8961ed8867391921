#include "NorvaneforMacController.h"

#include "BackupSetTables.h"
#include "RemoteTreeModel.h"

void NorvaneforMacController::setWindows(ShellWindows* windows) {
    mWindows = windows;
    if (mWindows) {
        mWindows->showBackupSetTables(*mTables);
        mWindows->showRemoteTree(*mRemoteTree);
        mWindows->showLocalTree(localOutline());
    }
}

// The local tree follows the local files table's selection; it is built by the browser.
void NorvaneforMacController::followLocalFilesSelection() {
    connect(mTables.get(), &BackupSetTables::localFilesSelectionChanged, this,
            [this] { trace(QStringLiteral("tableViewSelectionChange")); });
}
