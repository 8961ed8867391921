/*
 * Times small round trips to the display on a worker thread and adds up how much of a given period
 * fell into the slow ones. The worker appends to mLate and lateMsWithin() reads it under the same
 * mutex, so it can be asked while probing goes on.
 */
#include "DisplayLateness.h"

#include "ThreadSchedulerTimes.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <xcb/xcb.h>

namespace {

constexpr std::chrono::milliseconds kInterval{5};
// A reply that took less came from a display that was merely busy for a turn.
constexpr qint64 kLateMs = 20;

} // namespace

DisplayLateness::DisplayLateness(const QString& display)
    : mConnection(xcb_connect(display.toUtf8().constData(), nullptr)), mWorker([this] { probe(); }) {}

DisplayLateness::~DisplayLateness() {
    stop();
}

// Setting the flag under the mutex keeps the wake-up from being missed. The join comes before the
// disconnect because the worker still uses the connection. A second call finds nothing left to do.
void DisplayLateness::stop() {
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mStopped.notify_all();
    if (mWorker.joinable())
        mWorker.join();
    if (mConnection)
        xcb_disconnect(mConnection);
    mConnection = nullptr;
}

void DisplayLateness::probe() {
    std::unique_lock<std::mutex> lock(mMutex);
    while (!xcb_connection_has_error(mConnection) && !mStop) {
        // Unlocked during the round trip, so a slow display does not hold up lateMsWithin().
        lock.unlock();
        const ThreadSchedulerTimes before = ThreadSchedulerTimes::ofThisThread();
        const qint64 askedMs = QDateTime::currentMSecsSinceEpoch();
        std::free(xcb_get_input_focus_reply(mConnection, xcb_get_input_focus(mConnection), nullptr));
        const qint64 answeredMs = QDateTime::currentMSecsSinceEpoch();
        const qint64 ownWaitMs =
            (ThreadSchedulerTimes::ofThisThread().waitingNs - before.waitingNs) / 1000000;
        lock.lock();
        // Asked at 1000, answered at 1050 with 10 ms of own waiting: 40 is over 20, so 1000 to
        // 1040 is kept.
        if (answeredMs - askedMs - ownWaitMs > kLateMs)
            mLate << Late{askedMs, answeredMs - ownWaitMs};
        mStopped.wait_for(lock, kInterval, [this] { return mStop; });
    }
}

qint64 DisplayLateness::lateMsWithin(qint64 fromMs, qint64 untilMs) const {
    const std::lock_guard<std::mutex> lock(mMutex);
    qint64 late = 0;
    for (const Late& stretch : mLate)
        late += std::max<qint64>(0, std::min(untilMs, stretch.untilMs) - std::max(fromMs, stretch.fromMs));
    return late;
}
