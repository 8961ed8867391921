#pragma once

#include "Backup.h"

#include <QDateTime>
#include <QRecursiveMutex>
#include <QString>
#include <QThreadPool>
#include <QVariantMap>

#include <memory>
#include <optional>

// The process-wide keeper of the session records that go up to the account, so that the
// account's web site can show this machine's backup and restore history. It appends plain
// lines to the current operation's log file, keeps one records file per day, and uploads
// that day file (wrapped as one XML document) together with the operation's log file through
// an upload job (Backup) on a worker thread.
//
// The daemon's and the application's run code point it at a session folder when a run
// starts, add operation lines while the run goes on (from the engines' worker threads as well
// as the main thread) and hand over the run's record at the end; every member is guarded by
// one lock, so any thread may call.
//
// Each upload works in its own private temporary folder (mode 0700) inside the records
// folder, with its own list and error files, from a copy of the account settings taken when
// it starts, so uploads started close together never share or remove each other's files. An
// upload's state is the job's real result (1 done, 0 failed). A day file of an earlier day is
// kept until an upload that carried it succeeded, so a failed upload never loses a day's
// records; an operation log whose upload failed goes back into the session folder.
//
// Records are XML fragments built by the callers; recordElement() builds one field with its
// value escaped. A record that is not well-formed is repaired (its text escaped) before it is
// stored, so a message holding "<", "&" or quotes never breaks the day file.
class OnlineLogController : public StateUpdater {
public:
    // The one instance of the process; created on first use and never destroyed.
    static OnlineLogController& SharedOnlineLogController();

    // Programs use the shared instance; tests make their own. Waits for running uploads.
    OnlineLogController();
    ~OnlineLogController() override;
    OnlineLogController(const OnlineLogController&) = delete;
    OnlineLogController& operator=(const OnlineLogController&) = delete;

    void SetUserName(const QString& userName);
    QString UserName() const;
    void SetPassword(const QString& password);
    QString Password() const;
    void SetServerIP(const QString& serverIP);
    QString ServerIP() const;
    void SetExecuterPath(const QString& path);
    QString executerPath() const;
    // Kept for callers; session uploads always pass "--port=443".
    void SetPort(const QString& port);
    QString Port() const;
    // The folder of the operation log files.
    void SetSessionPath(const QString& path);
    QString SessionPath() const;
    // Passed to upload jobs, which write their own key file for their user.
    void SetPrivateKeyPath(const QString& path);
    QString privateKeyPath() const;
    // The current operation's log file; empty when none is open.
    void SetOperationSessionFile(const QString& path);
    QString OperationSessionFile() const;
    // The upload job of the last upload.
    void SetBackupFile(std::shared_ptr<Backup> job);
    std::shared_ptr<Backup> BackupFile() const;
    // The account folder the last upload targeted, ending in "/".
    void SetServerPath(const QString& path);
    QString ServerPath() const;
    // The list file of the last upload.
    void SetBackupFileLocation(const QString& path);
    QString BackupFileLocation() const;
    // The temporary folder of the last upload.
    void SetTempSessionFilelocation(const QString& path);
    QString TempSessionFilelocation() const;
    void setOperationStatus(const QString& status);
    QString operationStatus() const;
    void setOperationStartTime(const QString& startTime);
    QString operationStartTime() const;
    void SetOrkaUser(bool orkaUser);
    bool isOrkaUser() const;
    void SetDefaultKeyFlag(bool defaultKey);
    bool isDefaultKey() const;
    void setSingleSessionFilePerDay(bool single);
    bool isSingleSessionFilePerDay() const;
    // State of the last upload: 1 done, 0 failed.
    int State() const;
    // Attempts of the current upload.
    int Counter() const;

    // Adds the line "<message>\r\n" to the operation log file, opening a new one
    // "<session folder>/<mm-dd-YYYY>_<mmddYYYYHHMMSS>.txt" when none is open. 0, or -1 when no
    // session folder is set or the file cannot be written. The file is kept open for the next
    // lines until the run's end, a change of file or its upload; each line is written at once.
    int AppendOperationMessage(const QString& message);
    // Closes the operation log kept open for its lines, at the run's end and at the program's
    // stop; the file stays the current one, and its next line opens it again.
    void closeOperationLog();

    // Stores the record (none: only re-upload) in the day file of the records folder and
    // starts its upload to the server path ("/backup_restore_logs_do_not_delete/<folder>/") on a
    // worker thread; returns at once. 0, or -1 when the folder, the server path or the
    // record cannot be used.
    int AppendMessageSessionUpload(const std::optional<QString>& record, const QString& recordsFolder,
                                   const QString& serverPath);

    // Stores the record in the day file of the records folder and uploads nothing: the next
    // upload to the folder carries it (for a run closed while no account is at hand). 0, or -1
    // when the folder or the record cannot be used.
    int StoreSessionRecord(const QString& record, const QString& recordsFolder);

    // The name of today's day file in the folder: the last name in name order holding today's
    // date ("%m-%d-%Y"), else a new "<mm-dd-YYYY>_<mmddYYYYHHMMSS>.xml". Other plain files are
    // deleted, except "BackupTime.txt" and day files of earlier days, which wait for upload.
    QString SessionFile(const QString& recordsFolder);

    // One upload attempt of a prepared temporary folder, on the calling thread, with the
    // stored account settings: "Seesion file" (list file), "Server Path" (account folder),
    // "Relative Path" (temporary folder, removed afterwards).
    void backupSessionFile(const QVariantMap& details);

    // A job's report: stores the state. Each upload removes its own temporary folder.
    void OperationState(int state) override;

    // Waits until every started upload has ended; false when the time ran out first.
    bool waitForUploads(int msecs = -1);

    // "<name>value</name>" with the value's markup characters escaped and characters XML
    // cannot hold left out, for callers that build records.
    static QString recordElement(const QString& name, const QString& value);
    static QString escapedText(const QString& text);
    // The record as it is stored: unchanged when it is well-formed XML content, else with
    // the text between the record's own tags escaped (or, failing that, all of it).
    static QString wellFormedRecord(const QString& record);

private:
    struct Account {
        QString executerPath;
        QString userName;
        QString password;
        QString serverIP;
        QString privateKeyPath;
        bool isOrkaUser = false;
        bool isDefaultKey = false;
    };
    struct Upload {
        Account account;
        QString listFile;
        QString serverPath;
        QString temporaryFolder;
        // Earlier days' files carried by this upload with the text copied: removed on success.
        QList<QPair<QString, QByteArray>> earlierDayFiles;
        // Where the operation log came from, so a failed upload can put it back.
        QString operationLogOrigin;
        QString operationLogCopy;
    };

    Account accountLocked() const;
    // Adds the record (none: nothing) to the folder's day file; its path, or none on failure.
    std::optional<QString> storeRecordLocked(const std::optional<QString>& record, const QString& folder);
    bool stageUpload(const QString& recordsFolder, const QString& dayFile, const QString& serverPath,
                     Upload* upload);
    bool moveOperationLogLocked(const QString& folderWordPath, Upload* upload, QStringList* list);
    bool appendOperationLineLocked(const QString& path, const QByteArray& line);
    void closeOperationLogLocked();
    void runUpload(const Upload& upload);
    void finishUpload(const Upload& upload, bool succeeded);

    mutable QRecursiveMutex mLock;
    QString mBackupFileLocation;
    QString mTempSessionFilelocation;
    QString mServerPath;
    std::shared_ptr<Backup> mBackupFile;
    int mCounter = 0;
    QString mUserName;
    QString mPassword;
    QString mServerIP;
    QString mExecuterPath;
    QString mPort;
    QString mSessionPath;
    QString mOperationSessionFile;
    // The operation log's descriptor while it is open; -1 when not.
    int mOperationLogDescriptor = -1;
    int mState = 0;
    bool mIsOrkauser = false;
    bool mIsDefaultKey = false;
    QString mPrivateKeyPath;
    QString mOperationStartTime;
    QString mOperationStatus;
    // The second the last operation log was named by.
    QDateTime mLastOperationLogTime;
    bool mSingleSessionLog = false;
    QThreadPool mUploads;
};
