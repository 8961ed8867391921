/*
 * The listing call writes one trace line; a stop request is kept as a flag.
 */
#include "NorvaneDaemonController.h"

#include "TSBackupProgressLogger.h"

void NorvaneDaemonController::performListingUsingCGIScript() {
    TSBackupProgressLogger::progressLogger().logDaemonTrace("Start of performListingUsingCGIScript", false);
}

void NorvaneDaemonController::stopLDBListing() {
    mLDBStopRequested = true;
}
