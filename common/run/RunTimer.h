#pragma once

#include <functional>

// Where the run's later steps wait: the programs wait on their event loop, a test on a clock it
// moves itself. A step never blocks the thread it runs on.
class RunTimer {
public:
    virtual ~RunTimer() = default;
    // Runs the step once the seconds have passed, on the run's thread.
    virtual void after(double seconds, std::function<void()> step) = 0;
};
