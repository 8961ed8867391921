#include "SystemIdleTimer.h"

#include "IdleSource.h"
#include "IdleTime.h"
#include "SystemIdleTimerDelegate.h"

#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

using std::chrono::milliseconds;

constexpr milliseconds stillIdleCheckDelay{1000};

// The longest delay a timer takes.
constexpr double longestIntervalSeconds = INT_MAX / 1000.0;

double usableInterval(double seconds) {
    // Written so that NaN also becomes one second.
    if (!(seconds >= 1.0))
        return 1.0;
    return std::min(seconds, longestIntervalSeconds);
}

// Rounded up, so that a check never comes before the interval is reached.
milliseconds delayOf(double seconds) {
    return milliseconds(static_cast<int>(std::min(std::ceil(seconds * 1000.0), double(INT_MAX))));
}

std::optional<milliseconds> pendingInterval(const QTimer* timer) {
    if (!timer->isActive())
        return std::nullopt;
    return timer->intervalAsDuration();
}

QTimer* makeTimer(QObject* parent, bool singleShot) {
    auto* timer = new QTimer(parent);
    timer->setSingleShot(singleShot);
    return timer;
}

} // namespace

SystemIdleTimer::SystemIdleTimer(double timeInterval, std::unique_ptr<IdleSource> idleSource, QObject* parent)
    : QObject(parent), mIdleSource(idleSource ? std::move(idleSource) : std::make_unique<IdleTime>()),
      mTimeInterval(usableInterval(timeInterval)), mIdleTimer(makeTimer(this, true)),
      mStillIdleTimer(makeTimer(this, true)), mContinuingIdleTimer(makeTimer(this, false)) {
    connect(mIdleTimer, &QTimer::timeout, this, &SystemIdleTimer::checkIdleStatus);
    connect(mStillIdleTimer, &QTimer::timeout, this, &SystemIdleTimer::checkIfStillIdle);
    connect(mContinuingIdleTimer, &QTimer::timeout, this, [this] {
        if (mDelegate)
            mDelegate->timerContinuesIdling(this);
    });
    mIdleTimer->start(delayOf(mTimeInterval));
}

SystemIdleTimer::~SystemIdleTimer() = default;

// The idle time is asked without waiting for it: logind may be slow, and the timer runs on a
// window's thread. An answer that comes after invalidate() is dropped.
void SystemIdleTimer::askIdleTime(void (SystemIdleTimer::*then)(int idleSeconds)) {
    const int asked = mGeneration;
    mIdleSource->askSecondsSinceLastInput(this, [this, asked, then](qint64 seconds) {
        if (asked == mGeneration)
            (this->*then)(static_cast<int>(std::clamp<qint64>(seconds, 0, INT_MAX)));
    });
}

void SystemIdleTimer::checkIdleStatus() {
    mIdleTimer->stop();
    askIdleTime(&SystemIdleTimer::idleStatusKnown);
}

// The timers are set before the delegate hears of the change, so that a delegate that
// invalidates the timer from its message stops everything.
void SystemIdleTimer::idleStatusKnown(int idleSeconds) {
    const double remaining = mTimeInterval - idleSeconds;
    if (remaining > 0) {
        mIdleTimer->start(delayOf(remaining));
        return;
    }
    mStillIdleTimer->start(stillIdleCheckDelay);
    if (!mDelegate)
        return;
    mContinuingIdleTimer->start(delayOf(mTimeInterval));
    mDelegate->timerBeginsIdling(this);
}

void SystemIdleTimer::checkIfStillIdle() {
    mStillIdleTimer->stop();
    askIdleTime(&SystemIdleTimer::stillIdleKnown);
}

void SystemIdleTimer::stillIdleKnown(int idleSeconds) {
    if (idleSeconds > 1) {
        mStillIdleTimer->start(stillIdleCheckDelay);
        return;
    }
    mContinuingIdleTimer->stop();
    mIdleTimer->start(delayOf(mTimeInterval));
    if (mDelegate)
        mDelegate->timerFinishedIdling(this);
}

void SystemIdleTimer::invalidate() {
    ++mGeneration;
    mIdleTimer->stop();
    mStillIdleTimer->stop();
    mContinuingIdleTimer->stop();
}

SystemIdleTimerDelegate* SystemIdleTimer::delegate() const {
    return mDelegate;
}

void SystemIdleTimer::setDelegate(SystemIdleTimerDelegate* delegate) {
    mDelegate = delegate;
}

double SystemIdleTimer::timeInterval() const {
    return mTimeInterval;
}

std::optional<milliseconds> SystemIdleTimer::pendingIdleCheck() const {
    return pendingInterval(mIdleTimer);
}

std::optional<milliseconds> SystemIdleTimer::pendingStillIdleCheck() const {
    return pendingInterval(mStillIdleTimer);
}

std::optional<milliseconds> SystemIdleTimer::continuingIdleInterval() const {
    return pendingInterval(mContinuingIdleTimer);
}
