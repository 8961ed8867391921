#pragma once

#include "TwoEngineRun.h"

#include <memory>

class NorvaneProcessLib;

// One engine of the daemon's current run, by the name the daemon's areas know it by: the run
// owns its engines, and a run made anew for another engine kind has engines of its own. Empty
// while the daemon has made no run.
class RunEngineSlot {
public:
    RunEngineSlot(const std::unique_ptr<TwoEngineRun>& run, int number) : mRun(run), mNumber(number) {}

    NorvaneProcessLib* get() const { return mRun ? mRun->engine(mNumber) : nullptr; }
    NorvaneProcessLib* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    const std::unique_ptr<TwoEngineRun>& mRun;
    int mNumber;
};
