/*
 * Drives one search through two stages: the tool's run, whose text gathers in mOutput and mError,
 * and the reading of that text on a worker thread. The engine's callbacks decide between another
 * run, an early end and the reading. The stop flag is shared with the reader, and finish() is the
 * one place where finished() is emitted. mRunning covers both stages and the changes between them.
 */
#include "RemoteSearchJob.h"

#include "NorvaneProcessLib.h"
#include "OrkaQuotaCheck.h"
#include "TSLogger.h"

#include <QThread>

#include <utility>

const QString RemoteSearchJob::kMaintenanceAlert =
    QStringLiteral("Your account is under maintenance. Try later.");

RemoteSearchJob::RemoteSearchJob(const Setup& setup, const Request& request, QObject* parent)
    : QObject(parent), mSetup(setup), mRequest(request) {}

RemoteSearchJob::~RemoteSearchJob() {
    *mStop = true;
    // The reader posts its results to this job, so the job has to outlive it.
    if (mReader)
        mReader->wait();
    // Its child is killed without a word back to this job.
    delete mEngine;
}

QStringList RemoteSearchJob::classicArguments(const Setup& setup) {
    return {"-n",
            "-r",
            "-v",
            "-t",
            "--timeout=90",
            setup.classicPort,
            "--progress",
            "--block-size=30720",
            setup.account.storageUser + "@" + setup.classicServer + "::tessary/"};
}

QString RemoteSearchJob::orkaRemoteArgument(const Setup& setup, const Request& request) {
    const QString account = setup.account.tool.user + "@" + setup.account.tool.server + "::tessary";
    if (request.searchSelectedFolder) {
        const QString below = request.selectedFolder.isEmpty()
                                  ? "/" + request.pattern
                                  : request.selectedFolder + "/" + request.pattern;
        return account + below;
    }
    return account + "/" + (request.trash ? "/" + request.pattern : request.pattern);
}

QStringList RemoteSearchJob::orkaArguments(const Setup& setup, const Request& request,
                                           const QString& keyFile) {
    const OrkaQuotaCheck::Account& tool = setup.account.tool;
    QStringList arguments{"-v", "--search"};
    if (!request.ignoreCase)
        arguments << "--case";
    if (request.trash)
        arguments << "--trash";
    arguments << "--xml-output"
              << "--timeout=900" << tool.proxyArgument;
    if (tool.privateKey)
        arguments << "--pvt-key=" + keyFile;
    arguments << tool.port << orkaRemoteArgument(setup, request);
    return arguments;
}

bool RemoteSearchJob::start() {
    if (mRunning || mRequest.pattern.trimmed().isEmpty())
        return false;
    mRunning = true;
    runTool();
    return true;
}

void RemoteSearchJob::runTool() {
    // Counts the first run too, so mResult.runs is 1 while the first tool works.
    ++mResult.runs;
    // A repeated run starts with empty buffers, otherwise the rows of a failed run would show
    // twice and its old error would count again.
    mOutput.clear();
    mError.clear();
    const bool orka = mSetup.account.isOrka;
    // Made anew for each run, because processFinishedOfEngine() removes the file before it decides
    // on a retry.
    if (orka && mSetup.account.tool.privateKey)
        mKeyFile = ClearKeyFile::forStoredKey(mSetup.account.storageUser, ClearKeyFile::Owner::Application);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(mSetup.proxyEnvironment);
    // The password goes to the child through its environment and stays out of the argument list.
    environment.insert(orka ? "ORKA_PASSWORD" : "RSYNC_PASSWORD",
                       orka ? mSetup.account.tool.password : mSetup.account.storagePassword);
    // The first entry is the path of the tool itself, the rest are its arguments.
    const QStringList arguments =
        orka ? QStringList{mSetup.account.tool.toolPath} + orkaArguments(mSetup, mRequest, mKeyFile.path())
             : QStringList{mSetup.classicToolPath} + classicArguments(mSetup);
    mEngine = new NorvaneProcessLib(this);
    mEngine->setParent(this);
    mEngine->setEnvironment(environment);
    mEngine->setArguments(arguments);
    mEngine->startProcess();
}

void RemoteSearchJob::updateProgress(const QString& text, NorvaneProcessLib*) {
    mOutput += text;
}

void RemoteSearchJob::getError(const QString& text, NorvaneProcessLib*) {
    mError += text;
}

void RemoteSearchJob::processFinishedOfEngine(NorvaneProcessLib* engine) {
    mKeyFile.remove();
    QString error = mError.trimmed();
    if (error.isEmpty())
        error = engine->launchError();
    mResult.error = error;
    // The engine is not destroyed inside its own call.
    mEngine->deleteLater();
    mEngine = nullptr;
    // Checked ahead of the error text, since a tool stopped by cancel() may leave an error that
    // would otherwise start another run.
    if (*mStop) {
        finish({Outcome::Stopped, false, mResult.runs, 0, error});
        return;
    }
    if (!error.isEmpty()) {
        TSLogger::logInteractiveTrace("Search run " + QString::number(mResult.runs) +
                                      " failed: " + error.left(1000));
        if (mSetup.account.isOrka && error.contains(OrkaQuotaCheck::kMaintenance)) {
            finish({Outcome::Maintenance, false, mResult.runs, 0, error});
            return;
        }
        // With kMaxRetries at 3, runs 1, 2 and 3 are followed by another one; after a failed run 4
        // the code falls through and reads whatever that run wrote.
        if (mResult.runs <= kMaxRetries) {
            runTool();
            return;
        }
    }
    readOutput();
}

void RemoteSearchJob::readOutput() {
    const SearchHits::Kind kind = mSetup.account.isOrka ? SearchHits::Kind::Orka : SearchHits::Kind::Classic;
    // The output moves over to the worker, which also gets its own pattern and a share of the stop
    // flag, so it reads no member of the job while it works.
    mReader = QThread::create(
        [this, kind, output = std::exchange(mOutput, QString()), pattern = mRequest.pattern, stop = mStop] {
            const SearchHits::Outcome outcome = SearchHits::parse(
                kind, output, pattern, *stop, [this](const QList<SearchRow>& rows, const QString& folder) {
                    QMetaObject::invokeMethod(
                        this,
                        [this, rows, folder] {
                            if (!folder.isEmpty())
                                emit searchingFolder(folder);
                            if (!rows.isEmpty())
                                emit rowsFound(rows);
                        },
                        Qt::QueuedConnection);
                });
            // Queued behind the last batch from the same thread, so the rows reach the panel
            // before finished() does.
            QMetaObject::invokeMethod(
                this, [this, outcome] { outputRead(outcome); }, Qt::QueuedConnection);
        });
    mReader->start();
}

void RemoteSearchJob::outputRead(const SearchHits::Outcome& outcome) {
    mReader->wait();
    delete mReader;
    mReader = nullptr;
    finish({outcome.stopped ? Outcome::Stopped : Outcome::Finished, outcome.tryLater, mResult.runs,
            outcome.rows, mResult.error});
}

// Emits nothing itself: the end comes through processFinishedOfEngine() when the tool was running,
// or through outputRead() when its output was being read.
void RemoteSearchJob::cancel() {
    if (!mRunning)
        return;
    *mStop = true;
    if (mEngine && mEngine->isRunning())
        mEngine->stopProcess();
}

void RemoteSearchJob::finish(Result result) {
    mKeyFile.remove();
    // Reset before the signal, so a handler that asks isRunning() gets false.
    mRunning = false;
    emit finished(result);
}
