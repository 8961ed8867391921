#pragma once

#include <QTimer>

#include <functional>

// Counts the turns of the calling thread's event loop during which a condition held (a work in
// progress, a request not yet answered). A thread that waited for the work instead of going on
// turns at most once while it is in progress; one that goes on turns many times. It counts events,
// not time, so a loaded machine only makes the count larger.
class EventLoopTurns {
public:
    explicit EventLoopTurns(std::function<bool()> condition);
    int count() const;

private:
    QTimer mTimer;
    std::function<bool()> mCondition;
    int mCount = 0;
};
