/*
 * Maps the run's two engine slots to the numbers 1 and 2 and back. Null is tested first, so it
 * gives 0 instead of matching an empty slot.
 */
#include "RunEnginePair.h"

#include "NorvaneProcessLib.h"

NorvaneProcessLib* RunEnginePair::engine(int number) const {
    if (number == 1)
        return mOne.get();
    return number == 2 ? mTwo.get() : nullptr;
}

int RunEnginePair::numberOf(const NorvaneProcessLib* engine) const {
    if (engine && engine == mOne.get())
        return 1;
    return engine && engine == mTwo.get() ? 2 : 0;
}

bool RunEnginePair::isAnyRunning() const {
    return (mOne && mOne->isRunning()) || (mTwo && mTwo->isRunning());
}
