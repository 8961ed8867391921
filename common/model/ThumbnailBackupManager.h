#pragma once

#include "Backup.h"
#include "ThumbnailBackupHandler.h"

#include <QMutex>
#include <QString>
#include <QVariantMap>

// Uploads a local thumbnail folder to a folder of the account with upload jobs that carry
// "--thumbnail" (and not "--backup-log"), up to 5 attempts. The ThumbnailController makes one
// per run, after the previews were made, and the upload runs on the caller's thread.
class ThumbnailBackupManager : public StateUpdater {
public:
    ThumbnailBackupManager() = default;

    ThumbnailBackupManager(const ThumbnailBackupManager&) = delete;
    ThumbnailBackupManager& operator=(const ThumbnailBackupManager&) = delete;

    // Not owned.
    void setBackupDelegate(ThumbnailBackupHandler* delegate);
    void SetUserName(const QString& userName);
    QString UserName() const;
    void SetPassword(const QString& password);
    QString Password() const;
    void SetServerIP(const QString& serverIP);
    QString ServerIP() const;
    // The whole port argument, e.g. "--port=443".
    void SetPortStr(const QString& port);
    QString portString() const;
    void SetExecutorPath(const QString& path);
    QString exePath() const;
    void SetPrivateKeyPath(const QString& path);
    QString privateKeyPath() const;
    void SetOrkaUser(bool orkaUser);
    bool isOrkaUser() const;
    void SetDefaultKeyFlag(bool defaultKey);
    bool isDefaultKey() const;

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
    mutable QMutex mLock;
    QString mUserName;
    QString mPassword;
    QString mServerIP;
    bool mIsOrkauser = false;
    bool mIsDefaultKey = false;
    QString mPrivateKeyPath;
    QString mPortStr;
    QString mExecutorPath;
    ThumbnailBackupHandler* thumbnailBackupDelegate = nullptr;
};
