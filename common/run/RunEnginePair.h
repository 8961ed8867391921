#pragma once

#include <memory>

class NorvaneProcessLib;
class TwoEngineRun;

// The run's two engines, as the program that owns them holds them: the run's decisions and its
// clean-up name them by number and never own them. The program holds them either itself or as
// the engines of its current run, which it makes anew for each run.
class RunEnginePair {
public:
    RunEnginePair(const std::unique_ptr<NorvaneProcessLib>& one,
                  const std::unique_ptr<NorvaneProcessLib>& two)
        : mOne(&one), mTwo(&two) {}
    explicit RunEnginePair(const std::unique_ptr<TwoEngineRun>& run) : mRun(&run) {}

    // number: 1 or 2; nullptr for any other number or an engine not made yet.
    NorvaneProcessLib* engine(int number) const;
    // 1 or 2; 0 for anything that is not one of the run's engines.
    int numberOf(const NorvaneProcessLib* engine) const;
    // An engine of the run that took its list and waits to be started, or whose child has ended
    // and whose end is not told yet, counts as running: the other engine's end leaves the run
    // to it.
    bool isAnyRunning() const;
    // Whether the engines restore: only the engines of a run can; the program's own pair backs up.
    bool isRestore() const;

private:
    const std::unique_ptr<NorvaneProcessLib>* mOne = nullptr;
    const std::unique_ptr<NorvaneProcessLib>* mTwo = nullptr;
    const std::unique_ptr<TwoEngineRun>* mRun = nullptr;
};
