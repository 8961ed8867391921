#pragma once

#include "DraggedFileSizes.h"

#include <QString>
#include <QStringList>

// What a drop in the main window asks of the application's controller: whether a job keeps drops
// out, the runs a drop starts (the interactive backup and restore), the permission sheet, and the
// inputs of the dragged paths' sizes.
class DropServices {
public:
    virtual ~DropServices() = default;

    // A backup or restore runs or is being cancelled, or the session is busy with a search or a
    // disconnect.
    virtual bool isDropRefused() = 0;
    // The paths of a drag run, kept by the backup set (none when it ended).
    virtual void setDraggedFilePaths(const QStringList& paths) = 0;
    virtual DraggedFileSizes::Inputs draggedSizeInputs() = 0;
    virtual void ExecuteBackup(const QStringList& paths) = 0;
    // A restore of the remote paths into the folder; a snapshot folder among them is listed first
    // and restored through its children, as the server restores a snapshot.
    virtual void ExecuteRestore(const QStringList& remotePaths, const QString& destination) = 0;
    virtual void showPermissionDenied() = 0;
    virtual void trace(const QString& line) = 0;
};
