/*
 * Fills the local files table and tells the backup set table when to reload. Full listings of the
 * local files go through listHomeDirectory(), which rebuilds the rows from the places and the
 * remembered added folders. addFolder() and a mount change both end there, while removeFolder()
 * edits the current rows directly.
 */
#include "BackupSetTables.h"

#include "MountWatcher.h"
#include "TSLogger.h"
#include "TSUtility.h"

#include <QFileInfo>

BackupSetTables::BackupSetTables(const BackupSet& set, QObject* parent)
    : QObject(parent), mBackupSet(set), mLocalFiles() {}

void BackupSetTables::watchMounts(const QString& mountTable) {
    // A second call replaces the watcher, so a mount change is not reported twice; deleting the
    // initial null pointer does nothing.
    delete mMounts;
    mMounts = new MountWatcher(mountTable, this);
    connect(mMounts, &MountWatcher::mountsChanged, this,
            [this](const QStringList& mounted, const QStringList& unmounted) {
                TSLogger::logInteractiveTrace(QString("didMountUnmountNotification: %1 mounted, %2 unmounted")
                                                  .arg(mounted.size())
                                                  .arg(unmounted.size()));
                // The queued call runs from the event loop once the watcher's signal has returned,
                // so the tables are not relisted while the watcher is still emitting.
                QMetaObject::invokeMethod(this, &BackupSetTables::changeTableViewAfterMountUnmount,
                                          Qt::QueuedConnection);
            });
}

void BackupSetTables::listHomeDirectory() {
    const LocalFilesList::Places places = mPlaces();
    QStringList rows = LocalFilesList::listHomeDirectory(places, TSUtility::showHiddenFiles());
    for (const QString& folder : std::as_const(mAddedFolders)) {
        // A folder that is missing now stays in mAddedFolders, so it is listed again once its
        // volume is back.
        if (!rows.contains(folder) && QFileInfo(folder).isDir())
            rows.append(folder);
    }
    mLocalFiles.setFiles(rows, places);
}

void BackupSetTables::addFolder(const QString& path) {
    // The second test catches a folder that is remembered but not listed at present, such as one
    // on an unmounted volume.
    if (mLocalFiles.files().contains(path) || mAddedFolders.contains(path))
        return;
    mAddedFolders.append(path);
    listHomeDirectory();
}

void BackupSetTables::removeFolder(const QString& path) {
    if (!mLocalFiles.files().contains(path))
        return;
    mAddedFolders.removeAll(path);
    QStringList rows = mLocalFiles.files();
    rows.removeAll(path);
    mLocalFiles.setFiles(rows, mPlaces());
}

void BackupSetTables::changeTableViewAfterMountUnmount() {
    listHomeDirectory();
    emit localFilesSelectionChanged();
    mBackupSet.reloadData();
}
