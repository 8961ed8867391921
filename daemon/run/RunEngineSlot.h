#pragma once

#include "RunEnginePair.h"

class NorvaneProcessLib;

// One engine of the daemon's current run, by the name the daemon's areas know it by: the run
// owns its engines, and the next run has engines of its own. Empty while the daemon has made no
// run.
class RunEngineSlot {
public:
    RunEngineSlot(const RunEnginePair& engines, int number) : mEngines(engines), mNumber(number) {}

    NorvaneProcessLib* get() const { return mEngines.engine(mNumber); }
    NorvaneProcessLib* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    const RunEnginePair& mEngines;
    int mNumber;
};
