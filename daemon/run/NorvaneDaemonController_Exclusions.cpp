#include "NorvaneDaemonController.h"

#include "BackupExclusions.h"

// The writer's thread asks these for every path it meets, while the rules were loaded for the
// run by the writer (see loadExclusionsForRun); the lock keeps a reload from being seen half done.

bool NorvaneDaemonController::shouldExcludeUserFile(const QString& path) {
    std::lock_guard<std::mutex> guard(mLock);
    return BackupExclusions::matchesPartialPattern(path, mUserPartialFilenameDictEscaped) ||
           BackupExclusions::isInUserExclusion(path, mUserDict);
}

bool NorvaneDaemonController::shouldExcludeHiddenFile(const QString& path) {
    std::lock_guard<std::mutex> guard(mLock);
    return mShouldExcludeHiddenFile && BackupExclusions::isHidden(path);
}

bool NorvaneDaemonController::shouldExcludeDefaultFile(const QString& path) {
    std::lock_guard<std::mutex> guard(mLock);
    return BackupExclusions::isDefaultExcluded(path, mDefaultDict, mMountedVolumeRoots);
}
