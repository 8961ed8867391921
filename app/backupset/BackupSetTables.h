#pragma once

#include "BackupSetTableModel.h"
#include "LocalFilesTableModel.h"

#include <QObject>

#include <functional>

class BackupSet;
class MountWatcher;

// The two tables of the main window's backup side, the local files and the backup set, as the
// controller keeps them: it lists the home folder into the first, reloads the second when the
// set changes, and relists both when a volume is mounted or unmounted.
class BackupSetTables : public QObject {
    Q_OBJECT
public:
    // The places of the machine; tests give fixed ones.
    using PlacesSource = std::function<LocalFilesList::Places()>;

    explicit BackupSetTables(const BackupSet& set, QObject* parent = nullptr);

    BackupSetTableModel& backupSetModel() { return mBackupSet; }
    LocalFilesTableModel& localFilesModel() { return mLocalFiles; }
    void setPlacesSource(PlacesSource source) { mPlaces = std::move(source); }
    // Relists both tables after each change of the mount table at the path; the change reaches
    // them later, on this object's thread, never inside the notice itself.
    void watchMounts(const QString& mountTable);
    MountWatcher* mountWatcher() const { return mMounts; }

    // The home folder's places, then the folders the user added that still exist.
    void listHomeDirectory();
    // A folder the user added joins the local files table, after the places; one listed already
    // is not listed twice.
    void addFolder(const QString& path);
    // The row leaves the local files table until the places are listed again; a folder the user
    // added is gone for good. A path the table does not list is ignored.
    void removeFolder(const QString& path);
    void reloadBackupSetTable() { mBackupSet.reloadData(); }
    void changeTableViewAfterMountUnmount();

signals:
    // The local files table was listed again: what depends on its selection is shown afresh.
    void localFilesSelectionChanged();

private:
    BackupSetTableModel mBackupSet;
    LocalFilesTableModel mLocalFiles;
    PlacesSource mPlaces = &LocalFilesList::ofThisMachine;
    MountWatcher* mMounts = nullptr;
    QStringList mAddedFolders;
};
