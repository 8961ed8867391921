#pragma once

#include "RunTimer.h"

#include <QDateTime>

#include <functional>
#include <vector>

// The run's waits on a clock the test moves: a step runs when the test moves the clock past its
// time, and Clock::now() tells that time meanwhile.
class FakeRunClock : public RunTimer {
public:
    FakeRunClock();
    ~FakeRunClock() override;

    void after(double seconds, std::function<void()> step) override;
    // Moves the clock on, running the steps whose time comes, earliest first.
    void advance(double seconds);
    // The waits asked for so far, in order.
    const std::vector<double>& waits() const { return mWaits; }
    int waitingSteps() const { return static_cast<int>(mWaiting.size()); }

private:
    struct Waiting {
        double due;
        std::function<void()> step;
    };

    QDateTime mStart;
    double mNow = 0;
    std::vector<Waiting> mWaiting;
    std::vector<double> mWaits;
};
