/*
 * Measures how many bytes the selected paths of a backup run hold, per path and in total. The
 * run's paths go to one shared RunSizeCalculation, and sizes come back one path at a time into a
 * table keyed by path, from which the total is kept. A path whose measurement failed gets its size
 * through a second route, which rebuilds the total from the table. Results that arrive once the
 * run has ended leave the table and totals alone.
 */
#include "NorvaneDaemonController.h"

#include "RunSizeCalculation.h"
#include "TSBackupProgressLogger.h"
#include "TSUtility.h"

#include <QFile>

#include <sys/stat.h>

namespace {

QString withoutTrailingSlashes(QString path) {
    // The length test keeps the root path: "/data//" becomes "/data", while "//" stops at "/".
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

} // namespace

RunSizeCalculation& NorvaneDaemonController::runSizeCalculation() {
    if (!mRunSizeCalculation)
        mRunSizeCalculation = std::make_shared<RunSizeCalculation>(*this);
    return *mRunSizeCalculation;
}

// The run's size calculation and its disk-usage tool end here; their late results are dropped.
void NorvaneDaemonController::killFileManagers() {
    if (mRunSizeCalculation)
        mRunSizeCalculation->stop();
}

// Excluded entries are not measured; the others are measured on the calculator's thread.
void NorvaneDaemonController::calculateSizeInBackground() {
    // A continuous run leaves before the reset, so the table and totals keep their earlier values.
    if (mISCDPBackupRunning)
        return;
    mBackupsetTableDict.clear();
    mTotalBackupSize = 0;
    mCountOfFolderSizeCalculation = 0;
    QStringList measured;
    for (const QString& path : std::as_const(mSelectedFilePaths)) {
        if (shouldExclude(path))
            mBackupsetTableDict.insert(path, quint64(0));
        else
            measured << path;
    }
    runSizeCalculation().start(measured);
}

// Expects one report per path and run: a repeat would replace the table entry but add to the total
// again.
void NorvaneDaemonController::didCalculateSize(quint64 size, const QString& path) {
    if (path.isEmpty() || !mIsRunning)
        return;
    mBackupsetTableDict.insert(path, size);
    mTotalBackupSize += size;
    mTotalSize = mTotalBackupSize;
}

void NorvaneDaemonController::sizeCalculationDidFailForFolder(const QString& path) {
    ++mCountOfFolderSizeCalculation;
    runSizeCalculation().sizeCalculationDidFailForFolder(path);
}

void NorvaneDaemonController::fallbackSizeMeasured(const QString& path, quint64 size) {
    // Counted down even after the run has ended; the floor of zero covers a result that arrives
    // after a new calculation has reset the counter.
    mCountOfFolderSizeCalculation = std::max(0, mCountOfFolderSizeCalculation - 1);
    if (!mIsRunning)
        return;
    mBackupsetTableDict.insert(path, size);
    calculateTotalBackupSize();
}

// Sums afresh instead of adding, so a path measured again counts with its latest size only. Paths
// without an entry, or whose entry equals kSizeCalculation, add nothing.
void NorvaneDaemonController::calculateTotalBackupSize() {
    if (!mIsRunning)
        return;
    mTotalBackupSize = 0;
    for (const QString& path : std::as_const(mSelectedFilePaths)) {
        const QVariant value = mBackupsetTableDict.value(path);
        if (value.isValid() && value.toLongLong() != kSizeCalculation)
            mTotalBackupSize += value.toULongLong();
    }
    mTotalSize = mTotalBackupSize;
}

quint64 NorvaneDaemonController::calculateSizeOfFile(const QString& path) {
    const QString clean = withoutTrailingSlashes(path);
    if (clean == QLatin1String("/")) {
        const quint64 used = TSUtility::volumeUsedSpace(clean);
        const quint64 excluded = totalSizeOfDefaultExclusion() + totalSizeOfUserExclusion();
        // Exclusions counted file by file (sparse files, other volumes below "/") can exceed
        // what the volume uses.
        return used > excluded ? used - excluded : 0;
    }
    if (TSUtility::listMountedVolumesPaths().contains(clean))
        return TSUtility::volumeUsedSpace(clean);
    struct stat status;
    // Follows symbolic links, so a link counts as its target. A path that cannot be read gives 0,
    // just as an empty file does.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    if (!S_ISDIR(status.st_mode))
        return quint64(status.st_size);
    return RunSizeCalculation::walkedSize(path, [this] { return mIsRunning; });
}

bool NorvaneDaemonController::shouldExclude(const QString& path) {
    return shouldExcludeUserFile(path) || shouldExcludeHiddenFile(path);
}

quint64 NorvaneDaemonController::totalSizeOfUserExclusion() const {
    return TSUtility::totalSizeOfUserExclusionForUser(gNorvaneUserName, applicationPreferences().values());
}

quint64 NorvaneDaemonController::totalSizeOfDefaultExclusion() const {
    return TSUtility::totalSizeOfDefaultExclusionForUser(gNorvaneUserName, applicationPreferences().values());
}
