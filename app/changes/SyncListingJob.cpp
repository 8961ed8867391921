/*
 * Finds, on a worker thread, what the account holds in the chosen folders that this computer
 * lacks. start() copies everything the worker needs into its lambda, SyncListingRun lists one
 * folder after another with the classic or the Orka tool, and SyncPlanner collects the listings
 * and makes the plan. The result returns through a queued call to ended(), which joins the thread,
 * logs and emits finished. Both sides share only RemoteWorkerState: cancel() marks it and stops
 * the child, and the worker looks at it between steps. One folder that fails leaves the whole
 * result without paths.
 */
#include "SyncListingJob.h"

#include "ClearKeyFile.h"
#include "OrkaQuotaCheck.h"
#include "PrivateFolder.h"
#include "RemoteWorkerState.h"
#include "TSLogger.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

const QString SyncListingJob::kMaintenanceAlert =
    QStringLiteral("Your account is under maintenance. Try later.");
const QString SyncListingJob::kTryLaterAlert =
    QStringLiteral("Failed to retrieve the information. Try later");
const QString SyncListingJob::kRetrieveAlert = QStringLiteral("Unable to retrieve files.Try again.");
const QString SyncListingJob::kSecureConnectionAlert = QStringLiteral(
    "The secure (SSL) connection to the server failed, and the files are not listed without it. "
    "SSL stays on; try later, or switch SSL off in the preferences to list without it.");

namespace {

// Both texts are compared case-sensitively with what the tool writes.
const QString kTryLater = QStringLiteral("failed to retrieve the information. try later");
const QString kKeyFailure = QStringLiteral("encryption verification failed");
constexpr int kPollMs = 50;

QString contentsOf(const QString& path) {
    QFile file(path);
    // A file that is missing or cannot be opened reads like an empty one.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The listing of the folders on the worker: it reads only what it was given.
class SyncListingRun {
public:
    SyncListingRun(const SyncListingJob::Setup& setup, RemoteWorkerState& state, SyncPlanner& planner,
                   std::chrono::milliseconds classicPause, std::chrono::milliseconds orkaPause)
        : mSetup(setup), mState(state), mPlanner(planner), mClassicPause(classicPause),
          mOrkaPause(orkaPause) {}

    // False when the folder could not be listed: no other folder is asked for then, and nothing
    // is offered, as a list with a folder missing is no list of what this computer lacks.
    bool listClassic(const SyncPlanner::Folder& folder);
    bool listOrka(const SyncPlanner::Folder& folder);

    SyncListingJob::Result result;

private:
    // False when the child could not be started or was stopped.
    bool runClassicTool(const QStringList& arguments);
    // False when cancelled during the pause.
    bool pause(std::chrono::milliseconds length) const;

    // Held by reference, so the setup, the state and the planner must outlive the run; in start()
    // they live in the worker's lambda.
    const SyncListingJob::Setup& mSetup;
    RemoteWorkerState& mState;
    SyncPlanner& mPlanner;
    std::chrono::milliseconds mClassicPause;
    std::chrono::milliseconds mOrkaPause;
};

bool SyncListingRun::pause(std::chrono::milliseconds length) const {
    QDeadlineTimer deadline(length);
    // Sleeps in short slices so that a cancel is noticed after about 50 ms and not at the end of
    // the pause.
    while (!mState.cancelled && !deadline.hasExpired())
        QThread::msleep(kPollMs);
    return !mState.cancelled;
}

bool SyncListingRun::runClassicTool(const QStringList& arguments) {
    QProcess tool;
    tool.setProgram(mSetup.classicToolPath);
    tool.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The environment carries the password, which keeps it out of the argument list.
    environment.insert(QStringLiteral("RSYNC_PASSWORD"), mSetup.account.storagePassword);
    tool.setProcessEnvironment(environment);
    // The listing goes straight to the file, which listClassic reads after the tool has ended.
    tool.setStandardOutputFile(mSetup.outputFile);
    tool.setStandardErrorFile(QProcess::nullDevice());
    tool.start();
    if (!tool.waitForStarted())
        return false;
    // waitForFinished returns false on each timeout, which gives the loop its chance to see a
    // cancel. After the kill it waits again, so that the child has ended before its QProcess is
    // destroyed.
    while (!tool.waitForFinished(kPollMs)) {
        if (mState.cancelled) {
            tool.kill();
            tool.waitForFinished();
            return false;
        }
    }
    // Only a crash counts as a failure here. The exit code is not looked at; listClassic judges a
    // normal end by the error file.
    return tool.exitStatus() == QProcess::NormalExit;
}

bool SyncListingRun::listClassic(const SyncPlanner::Folder& folder) {
    const auto removeFiles = [this] {
        QFile::remove(mSetup.errorFile);
        QFile::remove(mSetup.outputFile);
    };
    for (int attempt = 1; attempt <= SyncListingJob::kClassicAttempts; ++attempt) {
        // The listing's file is opened before the tool starts; its folder may be gone since.
        PrivateFolder::ensure(QFileInfo(mSetup.outputFile).path());
        PrivateFolder::ensure(QFileInfo(mSetup.errorFile).path());
        // What an earlier attempt left must not be read as the answer of this one.
        removeFiles();
        // Through the tunnel only to the port our own tunnel holds.
        const bool ran = !(mSetup.useSSL && mSetup.sslPort.isEmpty()) &&
                         runClassicTool(SyncListingJob::classicArguments(mSetup, folder, mSetup.useSSL));
        // Comes before the result is judged, because a child killed by a cancel looks like a
        // failed run and would be noted as a retry.
        if (mState.cancelled)
            break;
        if (ran && !SyncPlanner::isRetryableError(contentsOf(mSetup.errorFile))) {
            mPlanner.addClassicListing(folder, contentsOf(mSetup.outputFile));
            removeFiles();
            return true;
        }
        result.traceLines << QString("Sync Retry:%1").arg(attempt);
        // After the last attempt there is nothing to wait for, so its number is tested before the
        // pause. A cancel during the pause leaves the loop as well, and the test below tells the
        // two apart.
        if (attempt == SyncListingJob::kClassicAttempts || !pause(mClassicPause))
            break;
    }
    removeFiles();
    if (mState.cancelled)
        return false;
    result.traceLines << QStringLiteral("all Retry fail");
    // Through the tunnel every attempt stays in it: names of the account's files never travel in
    // clear unless the user switched SSL off, so the listing ends as a connection failure.
    if (mSetup.useSSL) {
        result.alert = SyncListingJob::kSecureConnectionAlert;
        result.sessionLines << QStringLiteral("The secure (SSL) connection failed during the sync listing; "
                                              "SSL stays on.");
        return false;
    }
    result.alert = SyncListingJob::kRetrieveAlert;
    return false;
}

bool SyncListingRun::listOrka(const SyncPlanner::Folder& folder) {
    const ClearKeyFile key = mSetup.account.keyFile();
    QString output;
    QString error;
    // Only the try-later answer is repeated. Any other answer, good or bad, leaves the loop at
    // once and is judged below.
    for (int run = 1; run <= SyncListingJob::kOrkaRuns; ++run) {
        // Text from the previous run would otherwise count against this one.
        error.clear();
        output = OrkaQuotaCheck::runTool(
            mState.command, mSetup.account.tool,
            SyncListingJob::orkaArguments(mSetup, folder.accountPath, key.path()), &error);
        if (mState.cancelled)
            return false;
        // The service says so on either stream.
        if (!error.contains(kTryLater) && !output.contains(kTryLater))
            break;
        if (!pause(mOrkaPause))
            return false;
        if (run == SyncListingJob::kOrkaRuns) {
            result.traceLines << QStringLiteral("Failed to retrieve the information.");
            result.alert = SyncListingJob::kTryLaterAlert;
            return false;
        }
    }
    // Has to come before the general error test, which would turn maintenance into a plain
    // retrieve failure.
    if (error.contains(OrkaQuotaCheck::kMaintenance)) {
        result.maintenance = true;
        result.alert = SyncListingJob::kMaintenanceAlert;
        return false;
    }
    if (!error.isEmpty()) {
        result.traceLines << "Error in runSyncForPath: " + error.trimmed();
        // Output that came with an error may be incomplete, so it is dropped; the empty text then
        // takes the failure branch below.
        output.clear();
    }
    // The key failure must be the whole output: a listing that merely contains those words, say in
    // a file name, is still used.
    if (output.trimmed().isEmpty() || output.trimmed() == kKeyFailure) {
        result.alert = SyncListingJob::kRetrieveAlert;
        result.sessionLines << QStringLiteral("Couldn't retrieve file/folder");
        return false;
    }
    mPlanner.addOrkaHits(folder, output);
    return true;
}

} // namespace

SyncListingJob::SyncListingJob(const Setup& setup, const QList<SyncPlanner::Folder>& folders, QObject* parent)
    : QObject(parent), mSetup(setup), mFolders(folders), mDisk(SyncPlanner::LocalDisk::current()) {
    // Makes the result type known to Qt's meta-object system, so that finished can also carry it
    // over queued connections.
    qRegisterMetaType<SyncListingJob::Result>();
    mStopRepeat.setInterval(100);
    // The stop is repeated because the worker may be between two tools when the first one comes.
    connect(&mStopRepeat, &QTimer::timeout, this, [this] {
        if (mState)
            mState->stop();
    });
}

// mState is set whenever mThread is, so it needs no test of its own. The stop is repeated until
// the thread has ended, and finished is not emitted.
SyncListingJob::~SyncListingJob() {
    if (!mThread)
        return;
    mState->cancelled = true;
    while (!mThread->wait(100))
        mState->stop();
    delete mThread;
}

// start() copies the pauses for the worker, so a change during a listing affects only the next
// start.
void SyncListingJob::setPauses(std::chrono::milliseconds classic, std::chrono::milliseconds orka) {
    mClassicPause = classic;
    mOrkaPause = orka;
}

// The options follow rsync: -n makes it a dry run and --ignore-existing leaves out files the
// destination has. With the account as the source, the output names what is missing on this
// computer. The closing slash means the folder's contents, so "/a/b" and "/a/b/" give the same
// listing.
QStringList SyncListingJob::classicArguments(const Setup& setup, const SyncPlanner::Folder& folder,
                                             bool ssl) {
    const QString account = folder.accountPath.endsWith('/') ? folder.accountPath : folder.accountPath + "/";
    const QString local = folder.localPath.endsWith('/') ? folder.localPath : folder.localPath + "/";
    return {"-v",
            "-r",
            "-z",
            "-t",
            "-n",
            "--ignore-existing",
            "--timeout=300",
            "--port=" + (ssl ? setup.sslPort : setup.nonSslPort),
            "--errlog-from=" + setup.errorFile,
            setup.account.storageUser + "@" + (ssl ? QStringLiteral("localhost") : setup.storageServer) +
                "::tessary" + account,
            local};
}

QStringList SyncListingJob::orkaArguments(const Setup& setup, const QString& folder, const QString& keyFile) {
    const OrkaQuotaCheck::Account& tool = setup.account.tool;
    QStringList arguments{"--search", "--case", "--port=443", tool.proxyArgument};
    // The key argument depends on the account having a private key, not on whether keyFile is
    // empty.
    if (tool.privateKey)
        arguments << "--pvt-key=" + keyFile;
    arguments << tool.user + "@" + tool.server + "::tessary" + "/" + folder + "/*.*"
              << "--xml-output";
    return arguments;
}

void SyncListingJob::start() {
    if (mThread)
        return;
    // Shared with the worker, whose copy keeps the state alive, and also the mark by which a run's
    // result is recognised.
    const auto state = std::make_shared<RemoteWorkerState>();
    mState = state;
    mThread = QThread::create([this, state, setup = mSetup, folders = mFolders, disk = mDisk,
                               classicPause = mClassicPause, orkaPause = mOrkaPause] {
        SyncPlanner planner(disk);
        SyncListingRun run(setup, *state, planner, classicPause, orkaPause);
        for (const SyncPlanner::Folder& folder : folders) {
            if (state->cancelled)
                break;
            // A refused folder is noted and skipped while the others go on; a folder that could
            // not be listed ends the loop instead.
            const QString refusal = planner.refusalOf(folder);
            if (!refusal.isEmpty()) {
                run.result.sessionLines << refusal;
                continue;
            }
            if (!(setup.account.isOrka ? run.listOrka(folder) : run.listClassic(folder))) {
                // The record of the failed sync names the folder it could not compare.
                if (!state->cancelled)
                    run.result.sessionLines
                        << QString("Unable to compare '%1' with the account.").arg(folder.accountPath);
                break;
            }
        }
        Result result = run.result;
        result.cancelled = state->cancelled;
        // A cancelled or maintenance run gets neither paths nor the planner's lines. After another
        // failure those lines are kept, ahead of the run's own, but no paths are planned.
        if (!result.cancelled && !result.maintenance) {
            if (result.alert.isEmpty())
                result.paths = planner.plan();
            result.sessionLines = planner.sessionLines() + result.sessionLines;
        }
        // Queued so that ended() runs on the job's own thread; a result whose state is no longer
        // the current one is ignored.
        QMetaObject::invokeMethod(
            this,
            [this, state, result] {
                if (state == mState)
                    ended(result);
            },
            Qt::QueuedConnection);
    });
    mThread->start();
}

void SyncListingJob::cancel() {
    if (!mThread)
        return;
    // Marked before the stop, so that a worker whose tool was stopped already sees the cancel and
    // does not take it for a failure.
    mState->cancelled = true;
    mState->stop();
    mStopRepeat.start();
}

void SyncListingJob::ended(const Result& result) {
    mStopRepeat.stop();
    // Posting the result was the worker's last step, so this wait is short. It is still needed,
    // since a QThread must not be deleted while it runs.
    mThread->wait();
    delete mThread;
    mThread = nullptr;
    Result delivered = result;
    // A cancel that came after the worker's last look, while its result was on its way here, still
    // ends the job as cancelled: the user who cancelled is offered nothing to delete.
    if (mState->cancelled && !delivered.cancelled) {
        delivered.cancelled = true;
        delivered.paths.clear();
        delivered.alert.clear();
    }
    mState.reset();
    for (const QString& line : delivered.traceLines)
        TSLogger::logInteractiveTrace(line);
    for (const QString& line : delivered.sessionLines)
        TSLogger::logTessarySession(line);
    // Emitted last, with the thread and the state already cleared, so a receiver may call start()
    // again.
    emit finished(delivered);
}
