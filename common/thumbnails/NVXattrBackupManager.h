#pragma once

#include "Backup.h"
#include "TransferAccountSettings.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <QVariantMap>

#include <memory>
#include <vector>

class HeldFolder;

// Saves the extended attributes of a folder's items (each top-level item and its direct
// children) into hidden list files ".__<item>.idxlist", uploads those list files to the
// account with upload jobs, and writes stored attributes back onto restored items. The transfer
// tool does not carry attributes itself; the daemon calls this around such backups and
// restores. One process-wide instance; the daemon sets the account fields before each use.
//
// A list file is a property-list dictionary: item name -> (attribute name -> bytes). The
// top-level item is stored under its own name; a child that has the same name as the
// top-level item is stored under "./<name>" (no item name holds "/"), so neither overwrites
// the other.
class NVXattrBackupManager : public StateUpdater, public TransferAccountSettings {
public:
    static NVXattrBackupManager& SharedNVXattrBackupManager();

    NVXattrBackupManager(const NVXattrBackupManager&) = delete;
    NVXattrBackupManager& operator=(const NVXattrBackupManager&) = delete;

    // Writes one list file per top-level item of the scanned folder into the list folder
    // (created 0700 when missing). Symbolic links are stored as items but never entered.
    void storeXattributesForTimeMachine(const QString& scannedFolder, const QString& listFolder);
    // Puts the attributes stored in the held folder's list files back on its items, reached from
    // the held folder alone (the path is only for the trace lines). A list file is removed once
    // everything in it has been applied; one that cannot be read or applied in full stays, with
    // a trace line, so the attributes are not lost.
    void resetXattributesForTimeMachine(const HeldFolder& folder, const QString& shownPath);
    // Writes "source.txt" naming the list folder's ".idxlist" files and starts their upload to
    // the account folder on a worker thread. A name holding a line break is left out and named
    // in the session log.
    void backupFile(const QString& listFolder, const QString& accountFolder);
    // The upload itself (up to 5 attempts) on the calling thread: 0 on success, -1 when every
    // attempt failed (the lists then stay on disk). Keys "BACKUP_SOURCE_FILE",
    // "DESTINATION_PATH" and "RELATIVE_PATH".
    int backupXattributeList(const QVariantMap& description);
    // Waits until every upload started by backupFile has ended.
    void waitForUploads();

    // The upload jobs' completion report; the synchronous runs never send it.
    void OperationState(int state) override;

private:
    NVXattrBackupManager() = default;
    // The item's stored attributes and those of its direct children put back; true when all were.
    static bool applyStored(const HeldFolder& folder, const QString& name, const QVariantMap& stored);
    ~NVXattrBackupManager() override;

    QMutex mThreadsLock;
    std::vector<std::unique_ptr<QThread>> mUploads;
};
