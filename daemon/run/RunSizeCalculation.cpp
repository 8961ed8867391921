/*
 * Measures folder sizes off the main thread and posts each result to the controller. The
 * calculator reports a size or a failure per folder, and a failed folder is walked again on a
 * thread of its own. Each start has its own Generation, shared with the walks and the queued
 * results; clearing its flag ends those walks and drops results already in the queue.
 */
#include "RunSizeCalculation.h"

#include "NVFastFolderSizeCalculator.h"
#include "NorvaneDaemonController.h"

#include <QMetaObject>
#include <QThread>

namespace {

class WalkRules : public NVFastFolderSizeCalculatorDelegate {
public:
    // Keeps a reference to the caller's function, which therefore has to outlive the walk;
    // walkedSize holds both for the length of its call.
    WalkRules(const std::function<bool()>& keepGoing, int pauseUnit)
        : mKeepGoing(keepGoing), mPauseUnit(pauseUnit) {}
    int suspendTime() override { return mPauseUnit; }
    bool shouldBreakSizeCalculationFor(const QString&) override { return !mKeepGoing(); }

private:
    const std::function<bool()>& mKeepGoing;
    int mPauseUnit;
};

} // namespace

RunSizeCalculation::RunSizeCalculation(NorvaneDaemonController& controller)
    : mController(controller), mCalculator(this) {
    mCalculator.setLaunchPath(NVSizeCalculator::filemanagerPath());
    mCalculator.setEnvStr("/bin/sh");
}

// The calculator has to end before the walks are joined, since its failure callback can still add
// one. Clearing the flag first makes the walks stop early.
RunSizeCalculation::~RunSizeCalculation() {
    mGeneration->allowed = false;
    mCalculator.setShouldStopSizeCalculation(true);
    mCalculator.waitUntilDone();
    joinWalks();
}

void RunSizeCalculation::start(const QStringList& paths) {
    // The old calculation must have ended before mGeneration is replaced, because its callbacks
    // read that pointer without a lock.
    stop();
    mGeneration = std::make_shared<Generation>();
    mCalculator.calculateSizeForFilePaths(paths);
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
    std::vector<std::unique_ptr<QThread>> walks;
    {
        // The list is taken out under the lock and waited for outside it, so a long wait does not
        // hold the lock.
        const std::lock_guard<std::mutex> lock(mWalksLock);
        walks.swap(mWalks);
    }
    for (const std::unique_ptr<QThread>& walk : walks)
        walk->wait();
}

void RunSizeCalculation::releaseEndedWalks() {
    const std::lock_guard<std::mutex> lock(mWalksLock);
    // Only finished threads are dropped: destroying a QThread that still runs aborts the program.
    std::erase_if(mWalks, [](const std::unique_ptr<QThread>& walk) { return walk->isFinished(); });
}

quint64 RunSizeCalculation::walkedSize(const QString& folder, const std::function<bool()>& keepGoing,
                                       int pauseUnit) {
    WalkRules rules(keepGoing, pauseUnit);
    NVFastFolderSizeCalculator walker;
    walker.setDelegate(&rules);
    quint64 size = 0;
    walker.NVGetLogicallDirectorySizeFor(folder, &size);
    return size;
}

// The generation is read on the calculator's thread while start() may replace it on the main
// thread only after that thread has ended, so the read needs no lock.
void RunSizeCalculation::didCalculateSize(quint64 size, const QString& folder) {
    NorvaneDaemonController* controller = &mController;
    const std::shared_ptr<Generation> generation = mGeneration;
    QMetaObject::invokeMethod(
        controller,
        [controller, generation, size, folder] {
            // Tested on delivery, not on posting: a stop() in between must still drop the result.
            if (generation->allowed)
                controller->didCalculateSize(size, folder);
        },
        Qt::QueuedConnection);
}

// The walk holds only shared state and the controller's address, which it uses to post its
// result before it ends: the controller waits for the walk's thread before it goes.
void RunSizeCalculation::sizeCalculationDidFailForFolder(const QString& folder) {
    ++*mWalksInFlight;
    const std::shared_ptr<Generation> generation = mGeneration;
    const std::shared_ptr<std::atomic<int>> inFlight = mWalksInFlight;
    NorvaneDaemonController* controller = &mController;
    releaseEndedWalks();
    std::unique_ptr<QThread> walk(QThread::create([generation, inFlight, controller, folder] {
        // The count includes this walk, so a third walk beside two running ones normally reads 3
        // and passes it on as its suspendTime.
        const int pauseUnit = *inFlight;
        const quint64 size = walkedSize(
            folder, [&generation] { return generation->allowed.load(); }, pauseUnit);
        if (generation->allowed)
            QMetaObject::invokeMethod(
                controller,
                [controller, generation, size, folder] {
                    if (generation->allowed)
                        controller->fallbackSizeMeasured(folder, size);
                },
                Qt::QueuedConnection);
        --*inFlight;
    }));
    walk->start();
    const std::lock_guard<std::mutex> lock(mWalksLock);
    mWalks.push_back(std::move(walk));
}
