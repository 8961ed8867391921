#pragma once

#include "BestTime.h"

#include <benchmark/benchmark.h>

#include <functional>

// A side's best round in elapsed and in processor time; the processor time is this process's
// (RUSAGE_SELF) or that of the children it waited for (RUSAGE_CHILDREN).
class BestRound {
public:
    explicit BestRound(int who) : mWho(who) {}

    // Times one round of work and gives its elapsed time to the benchmark.
    void time(benchmark::State& state, const std::function<void()>& work);
    const BestTime& elapsed() const { return mElapsed; }
    const BestTime& processor() const { return mProcessor; }

private:
    int mWho;
    BestTime mElapsed;
    BestTime mProcessor;
};
