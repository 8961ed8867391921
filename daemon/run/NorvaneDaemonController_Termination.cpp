#include "NorvaneDaemonController.h"

#include "ContinuousProtection.h"
#include "DaemonTrace.h"
#include "FileListService.h"
#include "NorvaneProcessLib.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>

namespace {

// The transfer tools are asked to end first, so that each stops its own children and the
// files it finished are still reported; one still running after this long is killed. The
// whole stop stays well inside the service manager's patience.
constexpr int kEngineStopGraceMs = 2000;
// How often the stop looks at the list writer while it hands over its last call.
constexpr int kWriterPollMs = 20;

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
        logRunLine("The backup was interrupted: the backup service was stopped.");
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
