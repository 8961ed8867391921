/*
 * Reads the processor clock outside the stopwatch, which keeps those calls out of the elapsed
 * time. For RUSAGE_CHILDREN the work must wait for its child before it returns, or that child's
 * time is missed.
 */
#include "BestRound.h"

#include "ProcessorClock.h"
#include "Stopwatch.h"

void BestRound::time(benchmark::State& state, const std::function<void()>& work) {
    const double processor = ProcessorClock::seconds(mWho);
    const Stopwatch stopwatch;
    work();
    const double seconds = stopwatch.seconds();
    mProcessor.add(ProcessorClock::seconds(mWho) - processor);
    state.SetIterationTime(seconds);
    mElapsed.add(seconds);
}
