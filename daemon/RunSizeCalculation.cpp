/*
 * Measures folder sizes for a run and posts each result to the controller's thread. The calculator
 * does the measuring; a folder it reports as failed is walked again on a detached thread of its
 * own. Those threads share only the Walks record: its allowed flag ends them early, and its
 * inFlight count shows when the last has gone. The controller must outlive both kinds of work,
 * which is why the destructor waits for them.
 */
#include "RunSizeCalculation.h"

#include "NVFastFolderSizeCalculator.h"
#include "NorvaneDaemonController.h"

#include <QMetaObject>

#include <chrono>
#include <thread>

namespace {

class WalkRules : public NVFastFolderSizeCalculatorDelegate {
public:
    WalkRules(const std::function<bool()>& keepGoing, int pauseUnit)
        : mKeepGoing(keepGoing), mPauseUnit(pauseUnit) {}
    int suspendTime() override { return mPauseUnit; }
    bool shouldBreakSizeCalculationFor(const QString&) override { return !mKeepGoing(); }

private:
    // Held by reference, so the function must outlive the rules; walkedSize keeps both for the
    // length of one call.
    const std::function<bool()>& mKeepGoing;
    int mPauseUnit;
};

} // namespace

RunSizeCalculation::RunSizeCalculation(NorvaneDaemonController& controller)
    : mController(controller), mCalculator(this) {
    mCalculator.setLaunchPath(NVSizeCalculator::filemanagerPath());
    mCalculator.setEnvStr("/bin/sh");
}

RunSizeCalculation::~RunSizeCalculation() {
    // The flag goes down before the waits, or each fallback walk would run to its end first. The
    // calculator is waited for before the count is read, since a failure it still reports can
    // start another walk.
    mWalks->allowed = false;
    mCalculator.setShouldStopSizeCalculation(true);
    mCalculator.waitUntilDone();
    while (mWalks->inFlight > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void RunSizeCalculation::start(const QStringList& paths) {
    stop();
    mWalks->allowed = true;
    mCalculator.calculateSizeForFilePaths(paths);
}

// Waits for the calculator only; fallback walks see the lowered flag and end in their own time.
void RunSizeCalculation::stop() {
    mWalks->allowed = false;
    if (mCalculator.isCalculatingSize())
        mCalculator.setShouldStopSizeCalculation(true);
    mCalculator.waitUntilDone();
}

// Lets the work finish instead of cutting it short. Results are posted by then, but they reach the
// controller only when its event loop runs.
void RunSizeCalculation::waitUntilDone() {
    mCalculator.waitUntilDone();
    while (mWalks->inFlight > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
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

void RunSizeCalculation::didCalculateSize(quint64 size, const QString& folder) {
    NorvaneDaemonController* controller = &mController;
    QMetaObject::invokeMethod(
        controller, [controller, size, folder] { controller->didCalculateSize(size, folder); },
        Qt::QueuedConnection);
}

// The walk holds only the shared flags and the controller's address, which it uses to post its
// result before it counts itself out: the controller waits for that count before it goes.
void RunSizeCalculation::sizeCalculationDidFailForFolder(const QString& folder) {
    // Counted before the thread exists, so a wait that starts right now cannot miss it.
    ++mWalks->inFlight;
    const std::shared_ptr<Walks> walks = mWalks;
    NorvaneDaemonController* controller = &mController;
    std::thread([walks, controller, folder] {
        // Counts this walk too: the first alone gets 1, and a second started beside it gets 2.
        const int pauseUnit = walks->inFlight;
        const quint64 size = walkedSize(
            folder, [&walks] { return walks->allowed.load(); }, pauseUnit);
        // A walk that was cut short has only a partial size, so nothing is posted for it.
        if (walks->allowed)
            QMetaObject::invokeMethod(
                controller, [controller, size, folder] { controller->fallbackSizeMeasured(folder, size); },
                Qt::QueuedConnection);
        --walks->inFlight;
    }).detach();
}
