#include "NorvaneforMacController.h"

#include "Clock.h"
#include "EngineOutputChunk.h"
#include "InteractiveRunHost.h"

#include <algorithm>

namespace {

constexpr int kElapsedTickMs = 1000;

} // namespace

// The run's figures are measured from its start; the first second counts whole, so that the
// first records give no speed out of a near-zero time.
double NorvaneforMacController::runElapsedSeconds() const {
    const qint64 milliseconds =
        mRun.scheduleStartTime.isValid() ? mRun.scheduleStartTime.msecsTo(Clock::now()) : 0;
    return std::max(1.0, milliseconds / 1000.0);
}

// A backup of the set is measured against the set's size as its calculation last gave it: a
// folder measured while the run goes on brings the run its total, and the figures leave the
// assumed total for the real one. A run of dragged rows keeps the total it started with, and a
// restore counts its own.
void NorvaneforMacController::followBackupSetTotal(quint64 total) {
    TwoEngineRun* run = mRunHost->run();
    if (!run || !mFlags.backupRunning || mFlags.restoreRunning || mFlags.rowDragged || mRun.ended)
        return;
    mRun.mTotalSize = total;
    run->setRunTotals(total, mRun.scheduleStartTime);
}

// The elapsed time ticks every second from the run's first output until its window closes.
void NorvaneforMacController::showRunElapsedTime() {
    mRunWindow.elapsedTime = ProgressFigures::elapsedTimeText(runElapsedSeconds());
    if (mWindows)
        mWindows->renderProgressWindow(mRunWindow);
}

void NorvaneforMacController::feedRunProgress(const EngineOutputChunk& chunk, int engine) {
    if (!chunk.hasText || mRun.ended || (engine != 1 && engine != 2))
        return;
    if (!mRunElapsedTimer.isActive()) {
        mRunElapsedTimer.callOnTimeout(this, &NorvaneforMacController::showRunElapsedTime,
                                       Qt::UniqueConnection);
        mRunElapsedTimer.start(kElapsedTickMs);
    }
    mRunWindow.progressBoxShown = true;
    mRun.feed.feed(engine == 1 ? ProgressFeed::EngineOne : ProgressFeed::EngineTwo, chunk, mRunWindow);
    if (mWindows)
        mWindows->renderProgressWindow(mRunWindow);
}
