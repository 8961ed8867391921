#pragma once

#include "RemoteAccount.h"
#include "SyncPlanner.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <memory>

class QThread;
struct RemoteWorkerState;

// The sync clean-up's listing as a job: start() returns at once; on a worker thread that touches
// no window, each chosen folder is compared with its local folder (classic: the tool's dry run
// with "--ignore-existing", its output in a file; Orka: a search of everything under the folder)
// and SyncPlanner decides what is offered; finished() comes once on the job's thread.
//
// A classic attempt that fails with an error worth retrying is made again after a pause, at most
// ten attempts. With SSL on every attempt goes through the tunnel: a failed secure connection
// never switches SSL off, and when all attempts failed the listing ends with the alert that says
// so. The classic target names the storage user, as every other classic target does. A folder that cannot be
// listed ends the listing with an alert, a session line that names the folder and nothing to offer, whatever
// the folders before it found. cancel() stops the job's own child only and ends the pauses at once; a job
// cancelled before it said it finished says it was cancelled, with nothing to offer.
class SyncListingJob : public QObject {
    Q_OBJECT
public:
    struct Setup {
        RemoteAccount account;
        // Classic: the tool, the storage server, the port values with and without the tunnel,
        // whether the tunnel is on, the files of the error log and the listing.
        QString classicToolPath;
        QString storageServer;
        QString sslPort;
        QString nonSslPort;
        bool useSSL = false;
        QString errorFile;
        QString outputFile;
    };

    struct Result {
        // The entries to delete, folders first per chosen folder; none with an alert.
        QStringList paths;
        bool cancelled = false;
        bool maintenance = false;
        // The alert to show; empty when none.
        QString alert;
        QStringList sessionLines;
        QStringList traceLines;
    };

    static constexpr int kClassicAttempts = 10;
    static constexpr int kOrkaRuns = 3;
    static const QString kMaintenanceAlert;
    static const QString kTryLaterAlert;
    static const QString kRetrieveAlert;
    static const QString kSecureConnectionAlert;

    SyncListingJob(const Setup& setup, const QList<SyncPlanner::Folder>& folders, QObject* parent = nullptr);
    ~SyncListingJob() override;

    // The pauses between classic attempts (60 s) and between Orka runs told to try later (100 s).
    void setPauses(std::chrono::milliseconds classic, std::chrono::milliseconds orka);
    // The local disk the planner asks; the machine's by default.
    void setLocalDisk(const SyncPlanner::LocalDisk& disk) { mDisk = disk; }
    void start();
    void cancel();
    bool isRunning() const { return mThread != nullptr; }

    static QStringList classicArguments(const Setup& setup, const SyncPlanner::Folder& folder, bool ssl);
    static QStringList orkaArguments(const Setup& setup, const QString& folder, const QString& keyFile);

signals:
    void finished(const SyncListingJob::Result& result);

private:
    void ended(const Result& result);

    Setup mSetup;
    QList<SyncPlanner::Folder> mFolders;
    SyncPlanner::LocalDisk mDisk;
    std::chrono::milliseconds mClassicPause{60000};
    std::chrono::milliseconds mOrkaPause{100000};
    // A stop that lands before the child has started is repeated until the worker ends.
    QTimer mStopRepeat;
    std::shared_ptr<RemoteWorkerState> mState;
    QThread* mThread = nullptr;
};

Q_DECLARE_METATYPE(SyncListingJob::Result)
