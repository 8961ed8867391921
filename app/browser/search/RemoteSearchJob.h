#pragma once

#include "ClearKeyFile.h"
#include "NorvaneProcessLibController.h"
#include "RemoteAccount.h"
#include "SearchHits.h"

#include <QList>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>

#include <atomic>
#include <memory>

class NorvaneProcessLib;
class QThread;

// One search of the account from the search panel, as a job: start() returns at once, the tool
// runs as an engine whose output is collected on the job's thread, and the output is read on a
// worker thread that hands the rows over by queued calls (rowsFound). A run that fails (the tool
// wrote an error) is started again with the same request, at most three times more; then what the
// last run wrote is read. finished() comes once, on the job's thread.
//
// A classic account lists the whole account with a recursive dry run and the pattern is matched
// here; an Orka account runs the tool's own search, case-sensitive unless the request ignores case,
// in the trash for a trash search, below a selected folder when one is given. The request travels
// with the job, so nothing of an earlier search (its trash mode, its folder, its pattern) steers
// this one. The private-key file of an Orka run is removed when the run ends, on every path.
class RemoteSearchJob : public QObject, private NorvaneProcessLibController {
    Q_OBJECT
public:
    enum class Outcome { Finished, Stopped, Maintenance };

    struct Setup {
        RemoteAccount account;
        // Classic: the tool, the storage server and the port option ("--port=" and the port).
        QString classicToolPath;
        QString classicServer;
        QString classicPort;
        // The proxy password's variables, for the child only.
        QProcessEnvironment proxyEnvironment;
    };

    struct Request {
        QString pattern;
        bool trash = false;
        // Set: the search runs below this folder of the account ("" is the root).
        bool searchSelectedFolder = false;
        QString selectedFolder;
        bool ignoreCase = true;
    };

    struct Result {
        Outcome outcome = Outcome::Finished;
        // The server asked to try later.
        bool tryLater = false;
        int runs = 0;
        qsizetype rows = 0;
        // The last run's error text.
        QString error;
    };

    static constexpr int kMaxRetries = 3;
    static const QString kMaintenanceAlert;

    RemoteSearchJob(const Setup& setup, const Request& request, QObject* parent = nullptr);
    ~RemoteSearchJob() override;

    // False, and nothing starts, for a pattern of blanks.
    bool start();
    // Stops the tool, or the reading of its output at the next line.
    void cancel();
    bool isRunning() const { return mRunning; }

    static QStringList classicArguments(const Setup& setup);
    static QStringList orkaArguments(const Setup& setup, const Request& request, const QString& keyFile);
    static QString orkaRemoteArgument(const Setup& setup, const Request& request);

signals:
    void rowsFound(const QList<SearchRow>& rows);
    // The folder a classic search is reading.
    void searchingFolder(const QString& folder);
    void finished(const RemoteSearchJob::Result& result);

private:
    void updateProgress(const QString& text, NorvaneProcessLib* engine) override;
    void getError(const QString& text, NorvaneProcessLib* engine) override;
    void processStartedOfEngine(NorvaneProcessLib*) override {}
    void processFinishedOfEngine(NorvaneProcessLib* engine) override;

    void runTool();
    void readOutput();
    void outputRead(const SearchHits::Outcome& outcome);
    void finish(Result result);

    Setup mSetup;
    Request mRequest;
    NorvaneProcessLib* mEngine = nullptr;
    ClearKeyFile mKeyFile;
    QString mOutput;
    QString mError;
    std::shared_ptr<std::atomic<bool>> mStop = std::make_shared<std::atomic<bool>>(false);
    QThread* mReader = nullptr;
    Result mResult;
    bool mRunning = false;
};
