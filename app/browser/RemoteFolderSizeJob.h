#pragma once

#include "LocalFileList.h"
#include "RemoteAccount.h"
#include "RemoteWorker.h"
#include "SynchronousWrapper.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

struct RemoteWorkerState;

// The size of a folder of the account as a job, on a worker thread: read from the account's
// file-list database when one is given, else asked of the server, a classic account's size script
// (kilobytes) or the Orka tool's "--get-size" (bytes and files); a snapshot folder is never in the
// database and is always asked of the server. finished() brings the alert the size window shows:
// the size, or the maintenance or failure text. The shown name loses every "%" (so that it
// cannot act as a format), the computer's folder unless machine names are shown, and for brand
// A it names the account user instead of the storage user.
class RemoteFolderSizeJob : public QObject {
    Q_OBJECT
public:
    struct Folder {
        QString path;
        // The computer's folder at the front of the path is hidden when names are not shown.
        bool showMachineName = true;
        bool brandA = true;
    };

    struct Result {
        // Kilobytes; -1 when the size could not be had, -2 while the account is in maintenance.
        double kilobytes = -1;
        // Orka's file count, or the database's.
        QString filesCount;
        // The size was read from the database.
        bool fromDatabase = false;
        QString alert;
        bool failed = true;
    };

    static const QString kMaintenanceAlert;
    static const QString kFailureAlert;

    RemoteFolderSizeJob(const RemoteAccount& account, const Folder& folder, QObject* parent = nullptr);
    ~RemoteFolderSizeJob() override;

    // The account's file-list database is read instead of the server, from the next start on.
    void readDatabase(const LocalFileList& database) { mDatabase = database; }
    void start();
    // Ends the request or the tool; finished() does not come.
    void cancel();
    bool isRunning() const { return mWorker.isRunning(); }

    // The classic size script's request for the folder.
    static SynchronousWrapper::Request classicSizeRequest(const RemoteAccount& account, const QString& path);
    // The classic script's reply: "<kilobytes> <path>"; -1 for anything else.
    static double kilobytesOfReply(const QString& reply);
    // The alert's name for the folder.
    static QString shownName(const QString& path, const RemoteAccount& account, const Folder& folder);
    // A snapshot folder or a path inside one.
    static bool isSnapshotPath(const QString& path);

signals:
    void finished(const RemoteFolderSizeJob::Result& result);

private:
    void deliver(const std::shared_ptr<RemoteWorkerState>& state, Result result);

    RemoteAccount mAccount;
    Folder mFolder;
    std::optional<LocalFileList> mDatabase;
    RemoteWorker mWorker;
};
