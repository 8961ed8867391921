/*
 * Ties dropped files to the backup: drops are refused while a job runs, the dropped paths go to
 * the backup set, and ExecuteBackup starts a run marked as coming from dragged rows. What the size
 * workers need is gathered in one structure, and a missing write permission is told in a sheet.
 */
#include "NorvaneforMacController.h"

#include "ApplicationPreferences.h"
#include "BackupSet.h"
#include "DropOperation.h"

DropOperation& NorvaneforMacController::dropOperation() {
    // Made on the first request and kept, so later calls get the same object.
    if (!mDrops)
        mDrops = std::make_unique<DropOperation>(*this);
    return *mDrops;
}

bool NorvaneforMacController::isDropRefused() {
    return isJobsInProgress();
}

void NorvaneforMacController::setDraggedFilePaths(const QStringList& paths) {
    mBackupSet->setDraggedFilePaths(paths);
}

// Copies for the workers, taken here on the main thread.
DraggedFileSizes::Inputs NorvaneforMacController::draggedSizeInputs() {
    DraggedFileSizes::Inputs inputs;
    inputs.user = mSession.gNorvaneUserName;
    inputs.preferences = ApplicationPreferences(backupSetPaths().preferencesFile).readOrDefaults().values();
    inputs.known = mBackupSet->backupsetTableDict();
    return inputs;
}

void NorvaneforMacController::ExecuteBackup(const QStringList& paths) {
    executeBackupFrom(BackupOrigin::DraggedRows, paths);
}

void NorvaneforMacController::showPermissionDenied() {
    if (!mWindows)
        return;
    const QString context = QStringLiteral("Permission denied!");
    const SheetRequest request = SheetRequest::notice(
        context, context, QStringLiteral("The destination folder selected does not have write permission"));
    mSheets.sheetBegan(request.context);
    mWindows->beginSheet(request);
}
