#pragma once

#include "ClearKeyFile.h"
#include "NVCommandDelegate.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <memory>

class NVCommandExcecuter;

// What the delegate of an upload job hears: 1 for success, 0 for failure.
class StateUpdater {
public:
    virtual ~StateUpdater() = default;
    virtual void OperationState(int state) = 0;
};

// One upload job of the transfer tool: it uploads the paths named in a list file to a folder of
// the account, for a classic or an Orka account, and blocks its caller until the tool has ended.
// The session-log upload, the extended-attribute backup and the thumbnail backup each create one
// per attempt on a worker thread and run it once with BackupData.
//
// The password reaches only the tool's own environment ("ORKA_PASSWORD" or "RSYNC_PASSWORD").
// For an Orka account with its own key the job writes the unscrambled key to a private file of a
// unique name (mode 0600, in a folder of mode 0700) when it is created, and removes it when the
// run ends, whatever its result, or when the job is destroyed without a run.
class Backup : public NVCommandDelegate {
public:
    // The values are stored in the order port, server, user, password, source folder, error
    // file, tool path, SSL flag, destination folder, Orka flag, default-key flag, key path; the
    // log-upload flag is then set and the thumbnail flag cleared.
    Backup(const QString& tessaryExecutorPath, const QString& userName, const QString& password,
           const QString& port, const QString& serverIP, const QString& errorFiles,
           const QString& backupSetPath, const QString& serverPath, bool isSSL, bool isOrkaUser,
           bool isDefaultKey, const QString& privateKeyPath);
    ~Backup() override;

    Backup(const Backup&) = delete;
    Backup& operator=(const Backup&) = delete;

    // The whole port argument of Orka runs, e.g. "--port=443".
    void SetPort(const QString& port);
    QString Port() const;
    void SetServerIP(const QString& serverIP);
    QString ServerIP() const;
    void SetUserName(const QString& userName);
    QString UserName() const;
    void SetPassword(const QString& password);
    QString Password() const;
    // The folder the list file's paths are relative to.
    void SetBackupSetPath(const QString& path);
    QString BackupSetPath() const;
    // The file the tool writes its error lines to.
    void SetErrorFiles(const QString& path);
    QString ErrorFiles() const;
    void SetTessaryExecutorPath(const QString& path);
    QString TessaryExecutorPath() const;
    // Destination folder on the account, beginning with "/".
    void SetServerPath(const QString& path);
    QString ServerPath() const;
    // Kept for the caller; the run takes the proxy from the configured settings file.
    void setProxyFilePath(const QString& path);
    QString proxyFilePath() const;
    // The runner of the current or last run.
    void SetCommand(std::shared_ptr<NVCommandExcecuter> command);
    std::shared_ptr<NVCommandExcecuter> Command() const;

    void SetIsUseSSL(bool useSSL);
    bool IsUseSSL() const;
    void SetOrkaUser(bool orkaUser);
    void SetDefaultKeyFlag(bool defaultKey);
    // "--backup-log" is passed while set (set at creation).
    void setUploadLogFlag(bool upload);
    bool shouldUplaodLog() const;
    // "--thumbnail" is passed while set (cleared at creation).
    void setThumbnailUploadFlag(bool thumbnail);
    bool isThumbnailBackup() const;
    // Not owned.
    void SetDelegate(StateUpdater* delegate);

    // The given path is not used: the job writes its own key file for its user (Orka accounts
    // with their own key only) and keeps that path; the previous key file of the job is removed.
    void SetPrivateKeyPath(const QString& ignored);
    // The job's key file; empty when it has none.
    QString PrivateKeyPath() const;

    // Uploads the paths of the list file to the stored destination folder (the serverPath
    // argument is not used). 0 on success; -1 when the tool could not be started, wrote anything
    // on standard error or into the error file, ended with a status other than 0 or by a
    // signal, or another run of this job is still going on.
    int BackupData(const QString& listFile, const QString& serverPath);
    // Runs the tool with the arguments and removes the key file afterwards; 0 or -1 as above.
    int RunNVORKACommand(const QStringList& arguments);

    // The user's unscrambled stored key in a new private file beside the stored key, removed
    // with the returned object; none for a classic account, a user name that cannot be a folder
    // name, or when there is no stored key or it cannot be written.
    ClearKeyFile pvtKeySessionFileForUser(const QString& user);
    // Removes the file when it exists.
    void deletePvtKeySessionFile(const QString& path);
    // Writes the paths, one a line, to the first free "<source folder>Backup_<n>" (n from 0) and
    // returns its name; a path holding a line break or NUL is left out. "" when it cannot be
    // written.
    QString ListInFile(const QStringList& paths);

    // The runner's reports: output and error chunks are not used; at completion the delegate
    // is told 1 when the error file is empty or missing, else 0. The synchronous run this job
    // uses sends none of them, so callers take the result of BackupData.
    void updateProgress(const QString& text, NVCommandExcecuter* runner) override;
    void getOutput(const QString& text) override;
    void getError(const QString& text) override;
    void onTaskCompletion() override;
    // Nothing to parse in an upload: always an invalid QVariant.
    QVariant ParseServerListing(const QString& listing);

private:
    QStringList arguments(const QString& listFile) const;
    bool errorFileHasText() const;

    mutable QMutex mCommandLock;
    std::shared_ptr<NVCommandExcecuter> mCommand;
    QString mPort;
    QString mServerIP;
    QString mUserName;
    QString mPassword;
    QString mBackupSetPath;
    QString mErrorFiles;
    QString mTessaryExecutorPath;
    QString mProxySettingFilePath;
    QString mServerPath;
    bool mIsUseSSL = false;
    bool mIsOrkauser = false;
    bool mIsDefaultKey = false;
    ClearKeyFile mPrivateKey;
    bool uploadFlag = true;
    bool mIsThumbnail = false;
    StateUpdater* mDelegate = nullptr;
    std::atomic<bool> mRunInProgress = false;
};
