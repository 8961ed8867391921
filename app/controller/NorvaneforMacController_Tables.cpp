#include "NorvaneforMacController.h"

#include "AccountChangeController.h"
#include "BackupSetTables.h"
#include "LocalOutlineModel.h"
#include "MultipleMacController.h"
#include "RemoteBrowser.h"
#include "RemoteTreeModel.h"
#include "SyncController.h"

void NorvaneforMacController::setWindows(ShellWindows* windows) {
    mWindows = windows;
    mChanges->setWindows(windows);
    mSync->setWindows(windows);
    mBrowser->setWindows(windows);
    mMultipleMac->setWindows(windows);
    mQuotaController->setWindows(windows);
    if (mWindows) {
        mWindows->showBackupSetTables(*mTables);
        mWindows->showRemoteTree(*mRemoteTree);
        mWindows->showLocalTree(localOutline());
    }
}

// The local files table was listed again (a volume came or went): the local tree is built again
// for the place it shows, as a new selection of that place builds it, so that it shows what the
// place holds now. A place that went with its volume is no longer settled as a place.
void NorvaneforMacController::followLocalFilesSelection() {
    connect(mTables.get(), &BackupSetTables::localFilesSelectionChanged, this, [this] {
        const QString place = localOutline().place();
        if (place.isEmpty())
            return;
        if (mTables->localFilesModel().files().contains(place))
            selectLocalPlace(place);
        else
            refreshLocalFiles();
    });
}
