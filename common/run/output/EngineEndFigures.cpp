/*
 * Recomputes the progress window when an engine ends. Both engines' counters, the in-sync total
 * and the run's output state go into one input, ProgressFigures does the arithmetic, and the
 * results are written to the window's state. Though show is const, it also changes the run's
 * output state, where the new time estimate replaces the old one.
 */
#include "EngineEndFigures.h"

#include "Extention.h"
#include "ProgressWindowState.h"
#include "RunOutputState.h"

EngineEndFigures::EngineEndFigures(const NorvaneProcessLib* engineOne, const NorvaneProcessLib* engineTwo,
                                   RunOutputState& output, const ProgressFigures::Rules& rules)
    : mEngineOne(engineOne), mEngineTwo(engineTwo), mOutput(output), mRules(rules) {}

ProgressFigures EngineEndFigures::show(ProgressWindowState& shown) const {
    const double inSync = Extention::totalSizeValue();
    ProgressFigures::Input input;
    input.engineOne = ProgressFigures::EngineCounters::of(mEngineOne);
    input.engineTwo = ProgressFigures::EngineCounters::of(mEngineTwo);
    // The in-sync total counts as done here and is taken off the bytes to move below. With 1000
    // bytes in all, 300 in sync and 200 sent, 500 are done (50%) and 500 are left.
    input.engineOnePreviousSizeTemp = inSync;
    input.inSyncTotal = inSync;
    input.totalSize = mOutput.mTotalSize;
    input.elapsedSeconds = mOutput.elapsedSeconds();
    input.estimatedTimeRequired = mOutput.mEstimatedTimeRequired;
    input.rules = mRules;
    const ProgressFigures figures(input);
    const ProgressFigures::RemainingTime remaining = figures.remainingTime();
    mOutput.mEstimatedTimeRequired = remaining.estimatedTimeRequired;
    shown.level = int(figures.percent());
    shown.progressText = figures.progressText();
    const double speed =
        mRules.speedOfRun ? figures.runSpeed()
                          : ProgressFigures::calulateAverageTransferSpeed(mOutput.mTransferSpeedValueArray);
    // While the total size is 0 there is no text, and the earlier status line stays.
    if (const std::optional<QString> status = figures.transferStatusText(speed))
        shown.transferStatus = *status;
    shown.estimatedTime = remaining.text;
    return figures;
}
