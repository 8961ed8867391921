/*
 * Keeps delayed steps in a list and runs them by due time as the test moves the clock, setting the
 * fixed time of Clock along with it.
 */
#include "FakeRunClock.h"

#include "Clock.h"

#include <algorithm>

FakeRunClock::FakeRunClock() : mStart(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC) {
    Clock::setFixedNow(mStart);
}

FakeRunClock::~FakeRunClock() {
    Clock::setFixedNow(QDateTime());
}

void FakeRunClock::after(double seconds, std::function<void()> step) {
    mWaits.push_back(seconds);
    mWaiting.push_back({mNow + seconds, std::move(step)});
}

void FakeRunClock::advance(double seconds) {
    const double target = mNow + seconds;
    for (;;) {
        const auto next = std::min_element(mWaiting.begin(), mWaiting.end(),
                                           [](const Waiting& a, const Waiting& b) { return a.due < b.due; });
        if (next == mWaiting.end() || next->due > target)
            break;
        mNow = next->due;
        Clock::setFixedNow(mStart.addMSecs(static_cast<qint64>(mNow * 1000)));
        // The step is moved out and its entry erased before it runs, because a step may call
        // after(), and the growing vector would invalidate the iterator.
        const std::function<void()> step = std::move(next->step);
        mWaiting.erase(next);
        step();
    }
    mNow = target;
    Clock::setFixedNow(mStart.addMSecs(static_cast<qint64>(mNow * 1000)));
}
