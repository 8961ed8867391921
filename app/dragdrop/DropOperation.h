#pragma once

#include "DraggedFileSizes.h"
#include "DraggedPaths.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class DropServices;

// The drops of the main window's views, decided without a widget. A drop of local paths (from the
// local tree or the file manager) on the account's tree backs them up at once while their sizes are
// measured in the background; a drop of remote paths on the local tree or files table restores them
// into the folder dropped on, two seconds later, once that folder is found writable. Nested paths
// are reduced first, so nothing is sent twice; a drop while a job runs is refused; paths that
// cannot be sent are left out, or the drop refused, with a trace line.
class DropOperation : public QObject {
    Q_OBJECT
public:
    enum class Target { LocalTree, LocalTable, RemoteTree };

    static constexpr int kRestoreDelayMs = 2000;

    explicit DropOperation(DropServices& services, QObject* parent = nullptr);

    // Whether a drag from the source may drop on the target: local paths go to the account's tree,
    // the account's paths to the local views, and nothing while a job keeps drops out.
    bool validateDrop(DraggedPaths::Source source, Target target);
    // The folder a restore dropped on a local item goes to: the item's path when it is a folder (it
    // has children, or a folder of that path exists), else its parent's.
    static QString restoreFolderForItem(const QString& itemPath, bool hasChildren);
    // A drop the target accepted: the restore folder is used only on the local views. True when a
    // backup started or a restore was scheduled.
    bool performDropOperation(const DraggedPaths::Drop& drop, Target target, const QString& restoreFolder);

    const QStringList& draggedFilePaths() const { return mDraggedFilePaths; }
    const QStringList& restoreSelectedFiles() const { return mRestoreSelectedFiles; }
    const QString& restoreFilePath() const { return mRestoreFilePath; }
    bool isRestoreScheduled() const { return mRestoreDraggedFilesTimer.isActive(); }
    DraggedFileSizes& sizes() { return mSizes; }
    // mTotalBackupSizeOfDraggedFiles: the dragged paths' sizes known so far.
    quint64 totalBackupSizeOfDraggedFiles() const { return mSizes.total(); }
    // A cancelled backup stops the measurement of its paths.
    void stopSizeCalculation() { mSizes.stop(); }

private:
    QStringList localPathsToBackUp(const QStringList& paths);
    QStringList remotePathsToRestore(const QStringList& paths);
    bool startBackup(const QStringList& paths);
    bool scheduleRestore(const QStringList& paths, const QString& restoreFolder);
    void restoreDraggedFiles();
    void endDragRun();

    DropServices& mServices;
    DraggedFileSizes mSizes;
    QTimer mRestoreDraggedFilesTimer;
    QStringList mDraggedFilePaths;
    QStringList mRestoreSelectedFiles;
    QString mRestoreFilePath;
};
