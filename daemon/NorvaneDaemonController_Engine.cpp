#include "NorvaneDaemonController.h"

#include "TSBackupProgressLogger.h"
#include "TSLogger.h"

// Until the two-engine transfer is in place a run that passed its checks ends at once, cleanly:
// the job moves to its next time and the other programs see the daemon idle again.
void NorvaneDaemonController::startTransfers() {
    TSLogger::writeSessionLog("The backup could not be started: this build has no transfer engines.",
                              mSessionFilePath);
    TSBackupProgressLogger::progressLogger().logDaemonTrace(QString("startTransfers: no transfer engines"),
                                                            true);
    mIsRunning = false;
    postScheduleSettings();
    clearSchedulerBackupStatus();
    writeSchedulerState("0");
}

void NorvaneDaemonController::updateProgress(const QString&, NorvaneProcessLib*) {}

void NorvaneDaemonController::getError(const QString&, NorvaneProcessLib*) {}

void NorvaneDaemonController::processFinishedOfEngine(NorvaneProcessLib*) {}
