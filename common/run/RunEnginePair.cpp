/*
 * Each lookup goes through pointers to the owner's unique_ptrs, so an engine or run replaced
 * between two calls is picked up, and those unique_ptrs must outlive the pair.
 */
#include "RunEnginePair.h"

#include "NorvaneProcessLib.h"
#include "TwoEngineRun.h"

NorvaneProcessLib* RunEnginePair::engine(int number) const {
    if (mRun)
        return *mRun ? (*mRun)->engine(number) : nullptr;
    if (number == 1)
        return mOne->get();
    return number == 2 ? mTwo->get() : nullptr;
}

int RunEnginePair::numberOf(const NorvaneProcessLib* engine) const {
    // Without the null test, a null argument would equal an engine not made yet and be numbered 1.
    if (engine && engine == this->engine(1))
        return 1;
    return engine && engine == this->engine(2) ? 2 : 0;
}

bool RunEnginePair::isAnyRunning() const {
    const NorvaneProcessLib* one = engine(1);
    const NorvaneProcessLib* two = engine(2);
    // With no current run both engines are null and the last test stops at *mRun, so the answer is
    // false.
    return (one && one->isRunning()) || (two && two->isRunning()) ||
           (mRun && *mRun && ((*mRun)->isLaunchAwaited() || (*mRun)->isEndAwaited()));
}

bool RunEnginePair::isRestore() const {
    return mRun && *mRun && (*mRun)->isRestore();
}
