#pragma once

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

class IdleSource;
class QTimer;
class SystemIdleTimerDelegate;

// Watches for the machine being left alone: when no input has come for the interval it tells
// its delegate that idling begins, then that it continues once every interval, and that it has
// finished as soon as input comes again. The daemon keeps one of 60 seconds for its whole life.
//
// While waiting for idleness one check is pending, timed for the moment the interval would be
// reached if no input came; while idle a check runs every second. A check asks its source
// without waiting for the answer, and the next check is timed once the answer has come. All
// timers run on the thread that created the object.
class SystemIdleTimer : public QObject {
    Q_OBJECT

public:
    // Starts waiting: the first check comes after the interval. The interval is in seconds; as
    // idle time is counted in whole seconds, an interval below one second (or not a number) is
    // taken as one second. Without a source the idle time comes from logind (IdleTime).
    explicit SystemIdleTimer(double timeInterval, std::unique_ptr<IdleSource> idleSource = nullptr,
                             QObject* parent = nullptr);
    ~SystemIdleTimer() override;

    // The timers' callbacks: the check while waiting for idleness, and the one-second check
    // while idle.
    void checkIdleStatus();
    void checkIfStillIdle();

    // Stops every timer: no message reaches the delegate afterwards.
    void invalidate();

    SystemIdleTimerDelegate* delegate() const;
    void setDelegate(SystemIdleTimerDelegate* delegate);

    double timeInterval() const;

    // What is scheduled, as the time each pending timer was set to: the check while waiting,
    // the one-second check while idle, and the repeating report of continued idleness. Empty
    // when that timer is not running.
    std::optional<std::chrono::milliseconds> pendingIdleCheck() const;
    std::optional<std::chrono::milliseconds> pendingStillIdleCheck() const;
    std::optional<std::chrono::milliseconds> continuingIdleInterval() const;

private:
    void askIdleTime(void (SystemIdleTimer::*then)(int idleSeconds));
    void idleStatusKnown(int idleSeconds);
    void stillIdleKnown(int idleSeconds);

    std::unique_ptr<IdleSource> mIdleSource;
    // Counts the invalidations, so that an answer asked for before one is dropped.
    int mGeneration = 0;
    SystemIdleTimerDelegate* mDelegate = nullptr;
    double mTimeInterval;
    QTimer* mIdleTimer;
    QTimer* mStillIdleTimer;
    QTimer* mContinuingIdleTimer;
};
