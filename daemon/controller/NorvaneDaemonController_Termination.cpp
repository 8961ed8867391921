#include "NorvaneDaemonController.h"

#include "Clock.h"
#include "ComputerName.h"
#include "ContinuousProtection.h"
#include "DaemonTrace.h"
#include "FileListService.h"
#include "FolderNameRule.h"
#include "MultipleMacState.h"
#include "NorvaneProcessLib.h"
#include "OnlineLogController.h"
#include "PathTemplate.h"
#include "PrivateFolder.h"
#include "RunReport.h"
#include "TSBackupProgressLogger.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFileInfo>

namespace {

// The transfer tools are asked to end first, so that each stops its own children and the
// files it finished are still reported; one still running after this long is killed. The
// whole stop stays well inside the service manager's patience.
constexpr int kEngineStopGraceMs = 2000;
// How often the stop looks at the list writer while it hands over its last call.
constexpr int kWriterPollMs = 20;

const QString kStoppedVerdict = QStringLiteral("The backup was interrupted: the backup service was stopped.");
const QString kKilledVerdict =
    QStringLiteral("The backup was interrupted: the backup service ended before the backup did.");

} // namespace

void NorvaneDaemonController::stopForTermination(int signal) {
    if (mStoppingForTermination.exchange(true))
        return;
    trace(QString("The daemon stops (signal %1)").arg(signal));
    const bool runWasGoing = mIsRunning || mIsBackupRunning || isAnyEngineRunning();
    // Steps the run had scheduled for later belong to a run that is over.
    mRunController.dropWaitingSteps();
    endFileListWriterForTermination();
    endEnginesForTermination();
    mContinuousProtection->stopCDP();
    if (mFileListService)
        mFileListService->uninitializeLDB();
    if (runWasGoing) {
        flushRunRecords(engineOne());
        logRunLine(kStoppedVerdict);
        if (const std::optional<UnfinishedRun::Details> run = UnfinishedRun(unfinishedRunPath()).read())
            storeInterruptedRecord(*run, kStoppedVerdict);
    }
    clearSchedulerBackupStatus();
    markRunEnded();
    cleanExecutables();
    recordTransferProcesses();
    trace("The daemon has stopped what it started");
    QCoreApplication::exit(0);
}

// The writer asks the main thread for the run's state as it goes; from now on it gets no answer
// and ends as for a run that is over. A call it had already handed over is answered (and does
// nothing), so that it is never left waiting on the main thread.
// What the writer handed over last is taken now, so that its end is known; the run does nothing
// more with it.
// A walk about to begin begins now, so that it ends too.
void NorvaneDaemonController::endFileListWriterForTermination() {
    if (mTransfers)
        QCoreApplication::sendPostedEvents(mTransfers.get(), QEvent::MetaCall);
    while (mFileListWriter && !mFileListWriter->wait(QDeadlineTimer(kWriterPollMs)))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (mTransfers)
        QCoreApplication::sendPostedEvents(mTransfers.get(), QEvent::MetaCall);
}

void NorvaneDaemonController::endEnginesForTermination() {
    NorvaneProcessLib* const engines[] = {mEngineOne.get(), mEngineTwo.get()};
    for (NorvaneProcessLib* engine : engines)
        if (engine && engine->isRunning())
            engine->stopProcessForRestore();
    const QDeadlineTimer grace(kEngineStopGraceMs);
    for (NorvaneProcessLib* engine : engines) {
        if (!engine || engine->waitUntilExit(static_cast<int>(grace.remainingTime())))
            continue;
        trace("A transfer tool did not end when asked and is killed");
        engine->stopProcess();
        engine->waitUntilExit();
    }
}

// --- A run the daemon did not see to its end ---

QString NorvaneDaemonController::unfinishedRunPath() const {
    return QFileInfo(pathForApplicationFile(kSchedulerState)).dir().filePath("UnfinishedRun.plist");
}

// The daemon was killed in the middle of the run: nothing of it ended the run, so the start does.
// The run's own session log gets the verdict; a session file that is not one of the session
// folder is not written.
void NorvaneDaemonController::closeUnfinishedRun() {
    const UnfinishedRun marker(unfinishedRunPath());
    const std::optional<UnfinishedRun::Details> run = marker.read();
    marker.end();
    if (!run)
        return;
    trace(kKilledVerdict);
    const QString sessions = QDir::cleanPath(pathForApplicationFile(kSessionLogsFolderPath));
    if (QDir::cleanPath(QFileInfo(run->sessionFile).absolutePath()) == sessions &&
        PathTemplate::isPlainName(QFileInfo(run->sessionFile).fileName()))
        TSBackupProgressLogger::progressLogger().writeSessionLog(kKilledVerdict, run->sessionFile, true);
    storeInterruptedRecord(*run, kKilledVerdict);
}

// The record goes into the day's records of the run's computer folder, under the run's account
// (at the start no run has named one yet); no account is at hand to send it now, so the next
// upload of the folder carries it with its own.
void NorvaneDaemonController::storeInterruptedRecord(const UnfinishedRun::Details& details,
                                                     const QString& verdict) {
    if (!PathTemplate::isPlainName(details.norvaneUser))
        return;
    RunReport::Run run;
    run.now = Clock::now();
    run.computerName = ComputerName::name();
    run.userName = details.norvaneUser;
    run.message = verdict;
    run.failureWords = {QStringLiteral("interrupted")};
    run.optype = QStringLiteral("Schedule Backup");
    run.startTime = RunReport::timeStamp(details.startTime.toLocalTime());
    run.totalFileCount = mRun.mTotalFileCount;
    run.successCount = mRun.mSuccessCount;
    run.failureCount = mRun.mFailureCount;
    const MultipleMacState::Entry computer =
        MultipleMacState(pathForApplicationFile(kMultiplePCStateFilePath)).entryFor(details.norvaneUser);
    const QString folder = RunReport::uploadFolderName(
        computer.choice == MultipleMacState::Choice::On ? computer.folderName : QString(),
        FolderNameRule::remoteFolderName(run.computerName));
    if (folder.isEmpty()) {
        trace("The interrupted run's record has no folder to go to: the computer has no usable name");
        return;
    }
    const QString localFolder =
        RunReport::localFolder(pathForApplicationFile(kRootUserFolder, details.norvaneUser), folder);
    PrivateFolder::ensure(localFolder);
    if (OnlineLogController::SharedOnlineLogController().StoreSessionRecord(RunReport::record(run),
                                                                            localFolder) != 0)
        trace("The interrupted run's record could not be stored in " + localFolder);
}
