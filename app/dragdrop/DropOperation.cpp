#include "DropOperation.h"

#include "DropServices.h"
#include "TSUtility.h"

#include <QFileInfo>

using Source = DraggedPaths::Source;

DropOperation::DropOperation(DropServices& services, QObject* parent)
    : QObject(parent), mServices(services), mSizes(this) {
    mRestoreDraggedFilesTimer.setSingleShot(true);
    mRestoreDraggedFilesTimer.setInterval(kRestoreDelayMs);
    connect(&mRestoreDraggedFilesTimer, &QTimer::timeout, this, &DropOperation::restoreDraggedFiles);
}

bool DropOperation::validateDrop(Source source, Target target) {
    if (mServices.isDropRefused())
        return false;
    if (target == Target::RemoteTree)
        return source == Source::LocalTree || source == Source::FileManager;
    return source == Source::RemoteTree;
}

QString DropOperation::restoreFolderForItem(const QString& itemPath, bool hasChildren) {
    if (hasChildren || TSUtility::isDirectory(itemPath))
        return itemPath;
    return QFileInfo(itemPath).path();
}

bool DropOperation::performDropOperation(const DraggedPaths::Drop& drop, Target target,
                                         const QString& restoreFolder) {
    for (const QString& entry : drop.leftOut)
        mServices.trace("A dropped entry names no file that can be backed up and is left out: " + entry);
    if (!validateDrop(drop.source, target)) {
        mServices.trace(
            QStringLiteral("The drop is refused: a job is in progress or the drag cannot go there"));
        return false;
    }
    if (target == Target::RemoteTree)
        return startBackup(localPathsToBackUp(drop.paths));
    return scheduleRestore(remotePathsToRestore(drop.paths), restoreFolder);
}

// A path that vanished since the drag, or that cannot be read (a loop of symbolic links), is left
// out; so is a name no list of paths may hold.
QStringList DropOperation::localPathsToBackUp(const QStringList& paths) {
    QStringList kept;
    for (const QString& path : DraggedPaths::withoutNestedPaths(paths)) {
        if (!path.startsWith('/') || DraggedPaths::holdsLineBreakOrNul(path) ||
            !TSUtility::isFileExists(path)) {
            mServices.trace("A dragged path is missing or cannot be backed up and is left out: " +
                            QString(path).replace('\n', QLatin1String("\\n")));
            continue;
        }
        kept.append(path);
    }
    return kept;
}

// A remote path that could climb out of the restore folder refuses the whole drop: restoring the
// rest would not be what the user dragged.
QStringList DropOperation::remotePathsToRestore(const QStringList& paths) {
    const QStringList reduced = DraggedPaths::withoutNestedPaths(paths);
    for (const QString& path : reduced) {
        if (!DraggedPaths::isSafeRemotePath(path)) {
            mServices.trace("The drop is refused: a remote path could leave the restore folder: " +
                            QString(path).replace('\n', QLatin1String("\\n")));
            return {};
        }
    }
    return reduced;
}

bool DropOperation::startBackup(const QStringList& paths) {
    if (paths.isEmpty())
        return false;
    mDraggedFilePaths = paths;
    mServices.setDraggedFilePaths(paths);
    mSizes.measure(paths, mServices.draggedSizeInputs());
    mServices.ExecuteBackup(paths);
    return true;
}

bool DropOperation::scheduleRestore(const QStringList& paths, const QString& restoreFolder) {
    if (paths.isEmpty())
        return false;
    if (!restoreFolder.startsWith('/')) {
        mServices.trace(QStringLiteral("The drop is refused: it names no local folder to restore into"));
        return false;
    }
    mDraggedFilePaths = paths;
    mRestoreFilePath = restoreFolder;
    mRestoreSelectedFiles = paths;
    mServices.setDraggedFilePaths(paths);
    mRestoreDraggedFilesTimer.start();
    return true;
}

// The folder is checked when the restore starts, not when the drop happened. A restore that does
// not start ends the drag run, or the backup set would no longer be saved.
void DropOperation::restoreDraggedFiles() {
    if (mServices.isDropRefused()) {
        mServices.trace(QStringLiteral("The dragged restore does not start: a job is in progress"));
        endDragRun();
        return;
    }
    if (!TSUtility::isDirectory(mRestoreFilePath) || !TSUtility::isWritableFileAtPath(mRestoreFilePath)) {
        endDragRun();
        mServices.showPermissionDenied();
        return;
    }
    mServices.ExecuteRestore(mRestoreSelectedFiles, mRestoreFilePath);
}

void DropOperation::endDragRun() {
    mDraggedFilePaths.clear();
    mServices.setDraggedFilePaths({});
}
