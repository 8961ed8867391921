#pragma once

#include "Backup.h"
#include "ThumbnailBackupHandler.h"
#include "TransferAccountSettings.h"

#include <QString>
#include <QVariantMap>

// Uploads a local thumbnail folder to a folder of the account with upload jobs that carry
// "--thumbnail" (and not "--backup-log"), up to 5 attempts. The ThumbnailController makes one
// per run, after the previews were made, and the upload runs on the caller's thread.
class ThumbnailBackupManager : public StateUpdater, public TransferAccountSettings {
public:
    ThumbnailBackupManager() = default;

    ThumbnailBackupManager(const ThumbnailBackupManager&) = delete;
    ThumbnailBackupManager& operator=(const ThumbnailBackupManager&) = delete;

    // Not owned.
    void setBackupDelegate(ThumbnailBackupHandler* delegate);
    bool isDirectory(const QString& path) const;
    // Nothing when either path is empty. Otherwise tells the delegate it started, writes
    // "source.txt" naming every plain file below the folder as "/<relative path>" (a name
    // holding a line break is left out and named in the session log), uploads them when there
    // are any, and tells the delegate it finished, whatever the upload's result.
    void backupFolder(const QString& localFolder, const QString& accountFolder);
    // Keys "BACKUP_SOURCE_FILE", "DESTINATION_PATH", "RELATIVE_PATH": 0 when an attempt
    // succeeded, -1 when all 5 failed or there is no local folder.
    int backupImageList(const QVariantMap& description);

    // The upload jobs' completion report; the synchronous runs never send it.
    void OperationState(int state) override;

private:
    ThumbnailBackupHandler* thumbnailBackupDelegate = nullptr;
};
