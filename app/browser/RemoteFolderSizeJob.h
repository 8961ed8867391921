#pragma once

#include "RemoteAccount.h"

#include <QObject>
#include <QString>

#include <memory>

class QThread;
struct RemoteWorkerState;

// The size of a folder of the account, asked of the server as a job: a classic account's size
// script (kilobytes) or the Orka tool's "--get-size" (bytes and files), on a worker thread; a
// snapshot folder is always sized this way. finished() brings the alert the size window shows:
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
        // Orka's file count.
        QString filesCount;
        QString alert;
        bool failed = true;
    };

    static const QString kMaintenanceAlert;
    static const QString kFailureAlert;

    RemoteFolderSizeJob(const RemoteAccount& account, const Folder& folder, QObject* parent = nullptr);
    ~RemoteFolderSizeJob() override;

    void start();
    // Ends the request or the tool; finished() does not come.
    void cancel();
    bool isRunning() const { return mThread != nullptr; }

    // The classic script's reply: "<kilobytes> <path>"; -1 for anything else.
    static double kilobytesOfReply(const QString& reply);
    // The alert's name for the folder.
    static QString shownName(const QString& path, const RemoteAccount& account, const Folder& folder);

signals:
    void finished(const RemoteFolderSizeJob::Result& result);

private:
    void deliver(const std::shared_ptr<RemoteWorkerState>& state, Result result);
    void reap();

    RemoteAccount mAccount;
    Folder mFolder;
    std::shared_ptr<RemoteWorkerState> mState;
    QThread* mThread = nullptr;
};
