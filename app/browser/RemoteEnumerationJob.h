#pragma once

#include "ClearKeyFile.h"
#include "RemoteAccount.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QThread;
struct RemoteWorkerState;

// Every file under one remote folder with its size, for a restore, as a job: start() returns at
// once, each run of the tool (classic: a recursive dry run; Orka: a search for everything below
// the folder) happens on a worker thread, and finished() comes once on the job's thread.
//
// Every name the server gives is checked before it becomes a file of the result: a name that is
// empty, has a "." or ".." component, a NUL or a line end, is absolute where a relative one
// belongs, or gives a local path outside the chosen folder is refused, written to the run's session
// file and counted as a failed file; a folder's name is checked the same way, and a folder
// refused is not made. An Orka run that says "try later" is run again after a wait,
// at most three runs; the wait goes through a waiter the tests can replace. The private-key file
// of an Orka run lives as long as the job's runs and is removed on every way out.
class RemoteEnumerationJob : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Enumerated, Cancelled, Failed, KeyFailure, Maintenance, RetrieveFailure };

    struct Setup {
        RemoteAccount account;
        // Classic: the tool, the destination prefix the folder is appended to, the storage
        // password and the port option.
        QString classicToolPath;
        QString classicUserAtServer;
        QString classicPassword;
        QString classicPort;
        // The local folder the restore writes into, and the run's session file.
        QString chosenFolder;
        QString sessionFile;
        // The restore's paths inside snapshots, in their rebuilt "N/..." form: a classic listing of
        // such a folder reads snapshot N's module, so its names lie under the folder without N.
        QStringList snapshotFolders;
    };

    struct Refused {
        QString name;
        QString reason;
        bool operator==(const Refused&) const = default;
    };

    struct Entries {
        // Account path of each file (folders left out) to its size as the tool gave it.
        QMap<QString, QString> files;
        QList<Refused> refused;
        // Account paths of the folders that hold nothing: no file brought back makes them.
        QStringList emptyFolders;
    };

    struct Result {
        Outcome outcome = Outcome::Enumerated;
        QString folder;
        Entries entries;
        // The tool's error text of a failure.
        QString error;
    };

    using Waiter = std::function<void(std::chrono::milliseconds, QObject* context, std::function<void()>)>;

    static constexpr int kOrkaRuns = 3;
    static constexpr std::chrono::seconds kOrkaRetryWait{120};
    static const QString kTryLater;
    static const QString kRetrieveFailure;

    RemoteEnumerationJob(const Setup& setup, const QString& folder, QObject* parent = nullptr);
    ~RemoteEnumerationJob() override;

    // Replaces the timer that spaces the Orka runs.
    void setWaiter(Waiter waiter) { mWaiter = std::move(waiter); }
    void start();
    void cancel();
    bool isRunning() const { return mRunning; }

    static QStringList classicArguments(const Setup& setup, const QString& folder);
    static QStringList orkaArguments(const Setup& setup, const QString& folder, const QString& keyFile);
    // The account folder the classic dry run's names of a folder are relative to: the folder
    // itself, or for a snapshot folder ("3/Users") the folder inside the snapshot ("/Users").
    static QString classicKeyFolder(const Setup& setup, const QString& folder);
    // The classic dry run's bracket lines, whose names are relative to the folder.
    static Entries classicEntries(const QString& output, const QString& folder, const QString& chosenFolder);
    // The Orka search hits, whose names are account paths inside the folder.
    static Entries orkaEntries(const QString& output, const QString& folder, const QString& chosenFolder);

signals:
    void finished(const RemoteEnumerationJob::Result& result);

private:
    struct Run {
        QString output;
        QString error;
    };

    void runTool();
    void toolEnded(const Run& run);
    void orkaEnded(const Run& run);
    void finish(Result result);

    Setup mSetup;
    QString mFolder;
    Waiter mWaiter;
    ClearKeyFile mKeyFile;
    std::shared_ptr<RemoteWorkerState> mState;
    QThread* mThread = nullptr;
    int mRuns = 0;
    bool mRunning = false;
    bool mWaiting = false;
};
