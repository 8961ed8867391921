/*
 * Measures the run's selected files through one size calculation, created on first use and kept
 * for later calls, and answers which paths are excluded and how much the exclusions amount to.
 */
#include "NorvaneDaemonController.h"

#include "RunSizeCalculation.h"
#include "TSUtility.h"

RunSizeCalculation& NorvaneDaemonController::runSizeCalculation() {
    if (!mRunSizeCalculation)
        mRunSizeCalculation = std::make_shared<RunSizeCalculation>(*this);
    return *mRunSizeCalculation;
}

// The run's size calculation and its disk-usage tool end here; their late results are dropped.
void NorvaneDaemonController::killFileManagers() {
    // Asked directly, since runSizeCalculation() would create a calculation only to stop it.
    if (mRunSizeCalculation)
        mRunSizeCalculation->stop();
}

void NorvaneDaemonController::calculateSizeInBackground() {
    // A continuous backup is not measured, and the total keeps its earlier value.
    if (mISCDPBackupRunning)
        return;
    runSizeCalculation().measure(mSelectedFilePaths);
}

void NorvaneDaemonController::setRunTotal(quint64 bytes) {
    mTotalSize = bytes;
}

bool NorvaneDaemonController::shouldExclude(const QString& path) {
    return mExclusions.shouldExcludeUserFile(path) || mExclusions.shouldExcludeHiddenFile(path);
}

quint64 NorvaneDaemonController::totalSizeOfUserExclusion() const {
    return TSUtility::totalSizeOfUserExclusionForUser(gNorvaneUserName, applicationPreferences().values());
}

quint64 NorvaneDaemonController::totalSizeOfDefaultExclusion() const {
    return TSUtility::totalSizeOfDefaultExclusionForUser(gNorvaneUserName, applicationPreferences().values());
}
