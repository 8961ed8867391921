/*
 * Fills the local files table from the machine's places plus the folders the user added, and
 * rebuilds it when volumes come or go. Both a newly chosen folder and a mount change end in
 * listHomeDirectory(), which asks for the places afresh each time.
 */
#include "BackupSetTables.h"

#include "MountWatcher.h"
#include "TSLogger.h"
#include "TSUtility.h"

#include <QFileInfo>

BackupSetTables::BackupSetTables(const BackupSet& set, QObject* parent)
    : QObject(parent), mBackupSet(set), mLocalFiles() {}

void BackupSetTables::watchMounts(const QString& mountTable) {
    // Deleting the former watcher also drops its connection, so a repeated call does not rebuild
    // the table twice per change.
    delete mMounts;
    mMounts = new MountWatcher(mountTable, this);
    connect(mMounts, &MountWatcher::mountsChanged, this,
            [this](const QStringList& mounted, const QStringList& unmounted) {
                TSLogger::logInteractiveTrace(QString("didMountUnmountNotification: %1 mounted, %2 unmounted")
                                                  .arg(mounted.size())
                                                  .arg(unmounted.size()));
                // Queued, so the tables are rebuilt from the event loop after the watcher's signal
                // has returned.
                QMetaObject::invokeMethod(this, &BackupSetTables::changeTableViewAfterMountUnmount,
                                          Qt::QueuedConnection);
            });
}

void BackupSetTables::listHomeDirectory() {
    const LocalFilesList::Places places = mPlaces();
    QStringList files = LocalFilesList::listHomeDirectory(places, TSUtility::showHiddenFiles());
    // An added folder that is gone is only skipped, not forgotten: it returns to the rows once its
    // volume is mounted again.
    for (const QString& folder : std::as_const(mAddedFolders))
        if (!files.contains(folder) && QFileInfo(folder).isDir())
            files.append(folder);
    mLocalFiles.setFiles(files, places);
}

// A folder gone since it was chosen (an unmounted volume) or one the user may not list would show
// rows that cannot be backed up: it is refused.
QString BackupSetTables::openPanelDidEnd(const QString& folder) {
    const QFileInfo chosen(folder);
    // Resolves symbolic links, and is empty when the path does not exist.
    const QString path = chosen.canonicalFilePath();
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return QString("The folder \"%1\" cannot be found.").arg(folder);
    if (!QFileInfo(path).isReadable() || !QFileInfo(path).isExecutable())
        return QString("The folder \"%1\" cannot be read.").arg(folder);
    // A folder already listed counts as success. A new one must be appended before the listing,
    // which reads mAddedFolders.
    if (!mLocalFiles.files().contains(path)) {
        mAddedFolders.append(path);
        listHomeDirectory();
    }
    return {};
}

void BackupSetTables::changeTableViewAfterMountUnmount() {
    listHomeDirectory();
    emit localFilesSelectionChanged();
    mBackupSet.reloadData();
}
