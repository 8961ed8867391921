#include "RunSizeCalculation.h"

#include "NVFastFolderSizeCalculator.h"
#include "RunSizeHost.h"
#include "TSUtility.h"

#include <QFile>
#include <QMetaObject>

#include <sys/stat.h>

namespace {

class WalkRules : public NVFastFolderSizeCalculatorDelegate {
public:
    WalkRules(const std::function<bool()>& keepGoing, int pauseUnit,
              const RunSizeHost::ExclusionTest& excluded)
        : mKeepGoing(keepGoing), mPauseUnit(pauseUnit), mExcluded(excluded) {}
    int suspendTime() override { return mPauseUnit; }
    bool shouldBreakSizeCalculationFor(const QString&) override { return !mKeepGoing(); }
    bool shouldExclude(const QString& path) override { return mExcluded && mExcluded(path); }

private:
    const std::function<bool()>& mKeepGoing;
    int mPauseUnit;
    const RunSizeHost::ExclusionTest& mExcluded;
};

QString withoutTrailingSlashes(QString path) {
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

} // namespace

RunSizeCalculation::RunSizeCalculation(RunSizeHost& host) : mHost(host), mCalculator(this) {
    mCalculator.setLaunchPath(NVSizeCalculator::filemanagerPath());
    mCalculator.setEnvStr("/bin/sh");
}

RunSizeCalculation::~RunSizeCalculation() {
    mGeneration->allowed = false;
    mCalculator.setShouldStopSizeCalculation(true);
    mCalculator.waitUntilDone();
    joinWalks();
}

// Excluded entries are not measured; the others are measured on the calculator's thread.
void RunSizeCalculation::measure(const QStringList& backupSet) {
    mBackupSet = backupSet;
    mBackupsetTableDict.clear();
    mTotalBackupSize = 0;
    QStringList measured;
    for (const QString& path : backupSet) {
        if (mHost.shouldExclude(path))
            mBackupsetTableDict.insert(path, quint64(0));
        else
            measured << path;
    }
    start(measured);
}

void RunSizeCalculation::sizeMeasured(quint64 size, const QString& path) {
    if (path.isEmpty() || !mHost.isRunning())
        return;
    mBackupsetTableDict.insert(path, size);
    mTotalBackupSize += size;
    mHost.setRunTotal(mTotalBackupSize);
}

void RunSizeCalculation::fallbackSizeMeasured(const QString& path, quint64 size) {
    if (!mHost.isRunning())
        return;
    mBackupsetTableDict.insert(path, size);
    calculateTotalBackupSize();
}

void RunSizeCalculation::calculateTotalBackupSize() {
    if (!mHost.isRunning())
        return;
    mTotalBackupSize = 0;
    for (const QString& path : std::as_const(mBackupSet)) {
        const QVariant value = mBackupsetTableDict.value(path);
        if (value.isValid() && value.toLongLong() != kSizeCalculation)
            mTotalBackupSize += value.toULongLong();
    }
    mHost.setRunTotal(mTotalBackupSize);
}

quint64 RunSizeCalculation::calculateSizeOfFile(const QString& path) {
    const QString clean = withoutTrailingSlashes(path);
    if (clean == QLatin1String("/")) {
        const quint64 used = TSUtility::volumeUsedSpace(clean);
        const quint64 excluded = mHost.totalSizeOfDefaultExclusion() + mHost.totalSizeOfUserExclusion();
        // Exclusions counted file by file (sparse files, other volumes below "/") can exceed
        // what the volume uses.
        return used > excluded ? used - excluded : 0;
    }
    if (TSUtility::listMountedVolumesPaths().contains(clean))
        return TSUtility::volumeUsedSpace(clean);
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    if (!S_ISDIR(status.st_mode))
        return quint64(status.st_size);
    return walkedSize(path, [this] { return mHost.isRunning(); });
}

// A program that leaves things out inside the entries has each walked with its rules, since the
// disk-usage tool would count them.
void RunSizeCalculation::start(const QStringList& paths) {
    stop();
    mGeneration = std::make_shared<Generation>();
    const RunSizeHost::ExclusionTest excluded = mHost.exclusionInsideEntries();
    if (!excluded) {
        mCalculator.calculateSizeForFilePaths(paths);
        return;
    }
    for (const QString& path : paths)
        walk(path, excluded, false);
}

void RunSizeCalculation::stop() {
    mGeneration->allowed = false;
    if (mCalculator.isCalculatingSize())
        mCalculator.setShouldStopSizeCalculation(true);
    mCalculator.waitUntilDone();
}

void RunSizeCalculation::waitUntilDone() {
    mCalculator.waitUntilDone();
    joinWalks();
}

void RunSizeCalculation::joinWalks() {
    std::vector<Walk> walks;
    {
        const std::lock_guard<std::mutex> lock(mWalksLock);
        walks.swap(mWalks);
    }
    for (Walk& walk : walks)
        walk.thread.join();
}

void RunSizeCalculation::releaseEndedWalks() {
    const std::lock_guard<std::mutex> lock(mWalksLock);
    std::erase_if(mWalks, [](Walk& walk) {
        if (!walk.ended->load())
            return false;
        walk.thread.join();
        return true;
    });
}

quint64 RunSizeCalculation::walkedSize(const QString& folder, const std::function<bool()>& keepGoing,
                                       int pauseUnit, const RunSizeHost::ExclusionTest& excluded) {
    WalkRules rules(keepGoing, pauseUnit, excluded);
    NVFastFolderSizeCalculator walker;
    walker.setDelegate(&rules);
    quint64 size = 0;
    walker.NVGetLogicallDirectorySizeFor(folder, &size);
    return size;
}

// The generation is read on the calculator's thread while start() may replace it on the main
// thread only after that thread has ended, so the read needs no lock.
void RunSizeCalculation::didCalculateSize(quint64 size, const QString& folder) {
    const std::shared_ptr<Generation> generation = mGeneration;
    QMetaObject::invokeMethod(
        &mMainThread,
        [this, generation, size, folder] {
            if (generation->allowed)
                sizeMeasured(size, folder);
        },
        Qt::QueuedConnection);
}

// The walk holds only shared state and this object's address, which it uses to post its result
// before it ends: the destructor waits for the walk's thread, and a result posted then goes with
// the main-thread object.
void RunSizeCalculation::sizeCalculationDidFailForFolder(const QString& folder) {
    walk(folder, {}, true);
}

// A walk in the tool's place slows down as more of them run at once; a walk in place of the tool
// runs at full speed.
void RunSizeCalculation::walk(const QString& folder, const RunSizeHost::ExclusionTest& excluded, bool paced) {
    ++*mWalksInFlight;
    const std::shared_ptr<Generation> generation = mGeneration;
    const std::shared_ptr<std::atomic<int>> inFlight = mWalksInFlight;
    releaseEndedWalks();
    const auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread walk([this, generation, inFlight, ended, folder, excluded, paced] {
        const int pauseUnit = paced ? int(*inFlight) : 0;
        const quint64 size = walkedSize(
            folder, [&generation] { return generation->allowed.load(); }, pauseUnit, excluded);
        if (generation->allowed) {
            // Walks that end together post one at a time: the receiver's event queue is guarded by
            // a lock inside Qt that the thread checker cannot see, so their posts would read to it
            // as a race on that queue.
            static std::mutex posting;
            const std::lock_guard<std::mutex> posted(posting);
            QMetaObject::invokeMethod(
                &mMainThread,
                [this, generation, size, folder] {
                    if (generation->allowed)
                        fallbackSizeMeasured(folder, size);
                },
                Qt::QueuedConnection);
        }
        --*inFlight;
        ended->store(true);
    });
    const std::lock_guard<std::mutex> lock(mWalksLock);
    mWalks.push_back({std::move(walk), ended});
}
