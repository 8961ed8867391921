#include "EventLoopTurns.h"

#include <utility>

EventLoopTurns::EventLoopTurns(std::function<bool()> condition) : mCondition(std::move(condition)) {
    // A zero interval fires once per turn of the loop.
    mTimer.setInterval(0);
    QObject::connect(&mTimer, &QTimer::timeout, [this] {
        if (mCondition())
            ++mCount;
    });
    mTimer.start();
}

int EventLoopTurns::count() const {
    return mCount;
}
