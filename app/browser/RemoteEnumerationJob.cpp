/*
 * Runs the remote tool on a worker thread to list what lies below one folder, and turns its output
 * into checked account paths with sizes. start() leads to runTool(), whose worker posts its output
 * to toolEnded(); Orka runs that were not cancelled go on to orkaEnded(), which may wait and go
 * back to runTool(). Each result leaves through finish(), which clears the run's state before it
 * emits. The worker uses copies and the shared RemoteWorkerState, not the job's members.
 */
#include "RemoteEnumerationJob.h"

#include "BackupExclusions.h"
#include "OrkaQuotaCheck.h"
#include "RemotePaths.h"
#include "RemoteWorkerState.h"
#include "RestoreName.h"
#include "SearchData.h"
#include "TSLogger.h"
#include "TSSYNCParser.h"
#include "TSUtility.h"

#include <QSet>
#include <QThread>
#include <QTimer>

// orkaEnded() looks for this text in the tool's error, ignoring case, so a change of wording here
// changes which errors lead to another run.
const QString RemoteEnumerationJob::kTryLater =
    QStringLiteral("failed to retrieve the information. try later");
const QString RemoteEnumerationJob::kRetrieveFailure =
    QStringLiteral("Failed to retrieve the information. Try later");

namespace {

constexpr int kSearchOption = 1;
constexpr unsigned long kStopWaitMs = 100;

QStringList nonEmptyLines(const QString& output) {
    return output.split('\n', Qt::SkipEmptyParts);
}

// The account path of a name relative to the listed folder.
QString accountPathIn(const QString& folder, const QString& name) {
    // Brings the folder to one leading and no trailing slash: "3/Users/" becomes "/3/Users", and
    // both "/" and an empty folder become "/".
    QString base = folder;
    while (base.endsWith('/'))
        base.chop(1);
    if (!base.startsWith('/'))
        base.prepend('/');
    return RemotePaths::childPath(base, name);
}

void admit(RemoteEnumerationJob::Entries* entries, const QString& name, const QString& reason,
           const QString& accountPath, const QString& chosenFolder, const QString& size) {
    // A reason the caller already found wins; otherwise the account path is checked against the
    // chosen folder. A path named twice keeps the size of its last line, as the map holds one
    // entry for each path.
    const QString refusal = reason.isEmpty() ? RestoreName::refusal(accountPath, chosenFolder) : reason;
    if (refusal.isEmpty())
        entries->files.insert(accountPath, size);
    else
        entries->refused.append({name, refusal});
}

// The folders of the listing that are no path's parent.
QStringList foldersHoldingNothing(const QStringList& folders, const QStringList& paths) {
    // Only the direct parent of each path is noted. With folders /A and /A/B and the file /A/B/f,
    // the file marks /A/B and the folder /A/B marks /A, so neither is empty; this works only
    // because the folders are among the paths.
    QSet<QString> parents;
    for (const QString& path : paths)
        parents.insert(path.left(path.lastIndexOf('/')));
    QStringList empty;
    for (const QString& folder : folders)
        if (!parents.contains(folder))
            empty << folder;
    return empty;
}

// Every path the listing named, files and folders, for the folders that hold something.
QStringList namedPaths(const RemoteEnumerationJob::Entries& entries, const QStringList& folders,
                       const QStringList& refusedPaths) {
    return entries.files.keys() + folders + refusedPaths;
}

void defaultWaiter(std::chrono::milliseconds wait, QObject* context, std::function<void()> then) {
    QTimer::singleShot(wait, context, std::move(then));
}

} // namespace

RemoteEnumerationJob::RemoteEnumerationJob(const Setup& setup, const QString& folder, QObject* parent)
    : QObject(parent), mSetup(setup), mFolder(folder), mWaiter(defaultWaiter) {}

// The worker posts its result to this object, so the thread must end before the object goes. No
// thread exists before the first run or during the wait between Orka runs.
RemoteEnumerationJob::~RemoteEnumerationJob() {
    if (!mThread)
        return;
    // Set ahead of the wait, so that a worker which has not yet reached its check of the flag does
    // not start the tool at all.
    mState->cancelled = true;
    // A stop that lands before the tool has started is repeated until the worker ends.
    while (!mThread->wait(kStopWaitMs))
        mState->stop();
}

QStringList RemoteEnumerationJob::classicArguments(const Setup& setup, const QString& folder) {
    return {"-r",
            "-n",
            "-z",
            "-t",
            "--stats",
            "--timeout=90",
            setup.classicPort,
            setup.classicUserAtServer + folder + "/"};
}

QStringList RemoteEnumerationJob::orkaArguments(const Setup& setup, const QString& folder,
                                                const QString& keyFile) {
    const OrkaQuotaCheck::Account& tool = setup.account.tool;
    QStringList arguments{"--search", "--xml-output", "--case", "--timeout=900", tool.port};
    if (!tool.proxyArgument.isEmpty())
        arguments << tool.proxyArgument;
    if (tool.privateKey)
        arguments << "--pvt-key=" + keyFile;
    arguments << tool.user + "@" + tool.server + "::tessary" + "/" + folder + "/";
    return arguments;
}

QString RemoteEnumerationJob::classicKeyFolder(const Setup& setup, const QString& folder) {
    // Membership in the list decides, not the look of the path, so an ordinary folder with a
    // number for a name stays as it is. A listed "3/Users/bob" becomes "/Users/bob", and a listed
    // "3" becomes "/".
    if (!setup.snapshotFolders.contains(folder))
        return folder;
    return "/" + folder.section('/', 1);
}

RemoteEnumerationJob::Entries RemoteEnumerationJob::classicEntries(const QString& output,
                                                                   const QString& folder,
                                                                   const QString& chosenFolder) {
    Entries entries;
    QStringList folders;
    QStringList refusedPaths;
    for (const QString& line : nonEmptyLines(output)) {
        if (!line.startsWith('['))
            continue;
        QString size;
        QString name;
        QString date;
        QString version;
        QString permissions;
        TSUtility::
            parsedEntriesForOutputInfoSearchFileSizeFilePathFileModifiedDateVersion1FilePermissionVersion2ForOrkaUser(
                line, &size, &name, &date, &version, &permissions, nullptr, false);
        // The name is checked as the server gave it, before it is joined to the folder, since
        // joining would hide an absolute or empty name.
        const QString refusal = RestoreName::refusal(name, RestoreName::Form::Relative);
        const QString accountPath = accountPathIn(folder, name);
        if (permissions.startsWith('d')) {
            // A folder has to pass both checks to be kept. One that fails is left out without an
            // entry in refused, which is for files.
            if (refusal.isEmpty() && RestoreName::refusal(accountPath, chosenFolder).isEmpty())
                folders << accountPath;
            continue;
        }
        // A file refused by its relative name still counts as content, so its folder is not
        // reported as empty.
        if (!refusal.isEmpty())
            refusedPaths << accountPath;
        admit(&entries, name, refusal, accountPath, chosenFolder, size);
    }
    entries.emptyFolders = foldersHoldingNothing(folders, namedPaths(entries, folders, refusedPaths));
    return entries;
}

RemoteEnumerationJob::Entries RemoteEnumerationJob::orkaEntries(const QString& output, const QString& folder,
                                                                const QString& chosenFolder) {
    Entries entries;
    QStringList folders;
    QStringList refusedPaths;
    for (const QString& line : nonEmptyLines(output)) {
        // A new record for each line keeps the fields of one hit from showing up in the next.
        SearchData hit;
        if (TSSYNCParser::ParseLineStr(line, hit, kSearchOption) < 0)
            continue;
        QString path = hit.FilePath();
        // A trailing slash is what marks a hit as a folder. It is cut off afterwards so that the
        // path compares equal to the parent part of the paths below it.
        const bool isFolder = path.endsWith('/');
        while (path.endsWith('/'))
            path.chop(1);
        // Orka hits are full account paths, so nothing ties them to the requested folder but this
        // test.
        const bool inside = BackupExclusions::isSameOrInside(path, accountPathIn(folder, {}));
        if (isFolder) {
            if (inside && RestoreName::refusal(path, chosenFolder).isEmpty())
                folders << path;
            continue;
        }
        const QString reason =
            inside ? QString() : QStringLiteral("the name lies outside the enumerated folder");
        if (!reason.isEmpty())
            refusedPaths << path;
        admit(&entries, hit.FilePath(), reason, hit.FilePath(), chosenFolder, hit.FileSize());
    }
    entries.emptyFolders = foldersHoldingNothing(folders, namedPaths(entries, folders, refusedPaths));
    return entries;
}

void RemoteEnumerationJob::start() {
    if (mRunning)
        return;
    mRunning = true;
    // The key file is made once here and not in runTool(), so repeated runs share it; finish()
    // lets it go.
    if (mSetup.account.isOrka && mSetup.account.tool.privateKey)
        mKeyFile = ClearKeyFile::forStoredKey(mSetup.account.storageUser, ClearKeyFile::Owner::Application);
    runTool();
}

void RemoteEnumerationJob::runTool() {
    mWaiting = false;
    ++mRuns;
    // Each run gets its own state, and the worker holds a share in it, so a flag or command of an
    // earlier run cannot reach this one.
    const auto state = std::make_shared<RemoteWorkerState>();
    mState = state;
    const bool orka = mSetup.account.isOrka;
    const QStringList arguments =
        orka ? orkaArguments(mSetup, mFolder, mKeyFile.path()) : classicArguments(mSetup, mFolder);
    // The job outlives its worker: finishing and the destructor wait for it.
    mThread = QThread::create([this, state, orka, arguments, setup = mSetup] {
        Run run;
        // A classic account without a port ends as a failed run, through the same path as an error
        // from the tool.
        if (!orka && setup.classicPort.isEmpty()) {
            run.error = QStringLiteral("no port to list the account through");
        } else if (!state->cancelled) {
            if (orka) {
                run.output =
                    OrkaQuotaCheck::runTool(state->command, setup.account.tool, arguments, &run.error);
            } else {
                state->command.setCommandString(setup.classicToolPath);
                state->command.setCommandArguments(arguments);
                state->command.setPassword(setup.classicPassword);
                run.output = state->command.excecuteWithProcessID(&run.error, nullptr);
            }
        }
        // Queued, so toolEnded() runs on the job's thread. A cancelled worker posts as well,
        // because that call is what reports the cancellation.
        QMetaObject::invokeMethod(
            this, [this, run] { toolEnded(run); }, Qt::QueuedConnection);
    });
    mThread->setParent(this);
    mThread->start();
}

void RemoteEnumerationJob::toolEnded(const Run& run) {
    // The result is posted from inside the worker's function, so the thread may still be
    // finishing; deleting a running QThread would abort the program.
    mThread->wait();
    delete mThread;
    mThread = nullptr;
    // Tested before error and output, so a cancel wins even if the tool had already completed.
    if (mState->cancelled) {
        finish({Outcome::Cancelled, mFolder, {}, {}});
        return;
    }
    if (mSetup.account.isOrka) {
        orkaEnded(run);
        return;
    }
    if (!run.error.isEmpty()) {
        TSLogger::logInteractiveTrace("Error in remoteRestoreEnumeratorAtPath: " + run.error.trimmed());
        // The key failure is looked for first, so an error that holds both texts counts as a key
        // failure.
        const Outcome outcome = run.error.contains(OrkaQuotaCheck::kKeyFailure)    ? Outcome::KeyFailure
                                : run.error.contains(OrkaQuotaCheck::kMaintenance) ? Outcome::Maintenance
                                                                                   : Outcome::Failed;
        finish({outcome, mFolder, {}, run.error.trimmed()});
        return;
    }
    finish({Outcome::Enumerated,
            mFolder,
            classicEntries(run.output, classicKeyFolder(mSetup, mFolder), mSetup.chosenFolder),
            {}});
}

void RemoteEnumerationJob::orkaEnded(const Run& run) {
    const QString error = run.error.trimmed();
    if (error.contains(kTryLater, Qt::CaseInsensitive) || error.contains(OrkaQuotaCheck::kMaintenance)) {
        const bool maintenance = error.contains(OrkaQuotaCheck::kMaintenance);
        // Maintenance is not retried. For "try later", runs 1 and 2 each lead to a wait of 120
        // seconds, and run 3 fails the test 3 < 3 and ends as RetrieveFailure.
        if (!maintenance && mRuns < kOrkaRuns) {
            mWaiting = true;
            mWaiter(kOrkaRetryWait, this, [this] {
                // cancel() clears the flag but leaves the timer, so a timer that fires after a
                // cancel must find it false and start nothing.
                if (mWaiting)
                    runTool();
            });
            return;
        }
        TSLogger::logInteractiveTrace("Error in remoteRestoreEnumeratorAtPath: " + error);
        if (maintenance && mRuns < 2) {
            finish({Outcome::Maintenance, mFolder, {}, error});
            return;
        }
        TSLogger::logInteractiveTrace(QStringLiteral("Failed to retrieve the information."));
        finish({maintenance ? Outcome::Maintenance : Outcome::RetrieveFailure, mFolder, {}, error});
        return;
    }
    // Another error text still leaves the output usable; with no output there is nothing to restore
    // from, and the restore must not take that for an empty folder.
    if (!error.isEmpty() && run.output.trimmed().isEmpty()) {
        TSLogger::logInteractiveTrace("Error in remoteRestoreEnumeratorAtPath: " + error);
        finish({Outcome::Failed, mFolder, {}, error});
        return;
    }
    finish({Outcome::Enumerated, mFolder, orkaEntries(run.output, mFolder, mSetup.chosenFolder), {}});
}

void RemoteEnumerationJob::cancel() {
    if (!mRunning)
        return;
    // Between runs there is no worker to report back, so finished() is emitted from within this
    // call.
    if (mWaiting) {
        mWaiting = false;
        finish({Outcome::Cancelled, mFolder, {}, {}});
        return;
    }
    // With a worker running, the call only asks it to stop; finished() follows later from
    // toolEnded(), and isRunning() stays true until then.
    mState->cancelled = true;
    mState->stop();
}

void RemoteEnumerationJob::finish(Result result) {
    mKeyFile = ClearKeyFile();
    mState.reset();
    // Cleared before the signal, so a slot connected to finished() already sees the job as ended.
    mRunning = false;
    // Refusals are written before the signal, so the session file is complete when listeners read
    // it.
    for (const Refused& refused : result.entries.refused) {
        const QString line = RestoreName::refusalLine(refused.name, refused.reason);
        TSLogger::logInteractiveTrace(line);
        if (!mSetup.sessionFile.isEmpty())
            TSLogger::logErrorToFile(mSetup.sessionFile, line);
    }
    emit finished(result);
}
