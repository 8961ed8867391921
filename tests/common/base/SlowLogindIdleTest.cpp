/*
 * Checks that idle time is asked of logind without blocking the thread, using a fake logind on a
 * bus of its own that delays each answer by 2 s. A test sets the session's idle state, starts a
 * question or a SystemIdleTimer, and then runs the event loop until the answer arrives. Turns of
 * the loop counted in the meantime show that the thread was free.
 */
#include "EventLoopTurns.h"
#include "FakeSystemLogind.h"
#include "IdleTime.h"
#include "SystemIdleTimer.h"
#include "SystemIdleTimerDelegate.h"
#include "TempRoot.h"
#include "TestTime.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <ctime>

namespace {

using namespace std::chrono_literals;

const QString slowSession = QStringLiteral("/org/freedesktop/login1/session/_32");

// Gives a past moment on the monotonic clock in microseconds, the form of IdleSinceHintMonotonic.
// With the clock at 500.25 s, 90 seconds ago is (500 - 90) * 1000000 + 250000 = 410250000. The
// machine must have been up for longer than the seconds asked for, as the result is unsigned.
quint64 monotonicMicrosecondsAgo(qint64 seconds) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return quint64(now.tv_sec - seconds) * 1000000 + quint64(now.tv_nsec / 1000);
}

// Continuing reports are not recorded, so the list can be compared exactly however long idling
// lasts.
class IdleSwitchRecorder : public SystemIdleTimerDelegate {
public:
    void timerBeginsIdling(SystemIdleTimer*) override { events << "begins"; }
    void timerFinishedIdling(SystemIdleTimer*) override { events << "finished"; }
    QStringList events;
};

class SlowLogind : public testing::Test {
protected:
    void SetUp() override {
        // A skip here keeps the test body from running, but TearDown still runs and then resets a
        // pointer that is still null.
        if (!FakeSystemLogind::canRun())
            GTEST_SKIP() << "dbus-daemon is not installed";
        system = std::make_unique<FakeSystemLogind>(root);
        ASSERT_TRUE(system->registered());
        system->logind().setAnswerDelay(2s);
    }
    void TearDown() override { system.reset(); }

    void setIdleFor(qint64 seconds) {
        system->logind().setActiveSession(slowSession,
                                          {{"Name", "bert"},
                                           {"Class", "user"},
                                           {"IdleHint", seconds > 0},
                                           {"IdleSinceHintMonotonic", monotonicMicrosecondsAgo(seconds)}});
    }

    // QCoreApplication keeps references to argc and argv, so these members must stand before it
    // and outlive it.
    int argc = 1;
    char name[15] = "slow-logind";
    char* argv[1] = {name};
    QCoreApplication application{argc, argv};
    TempRoot root;
    std::unique_ptr<FakeSystemLogind> system;
};

// Each of logind's two answers takes 2 s: the thread goes on meanwhile, and the answer is the
// session's idle time.
TEST_F(SlowLogind, TheIdleTimeIsAskedWithoutHoldingTheThread) {
    setIdleFor(90);
    QObject context;
    std::optional<qint64> answered;
    const EventLoopTurns turnsWhileAsking([&] { return !answered.has_value(); });
    IdleTime().askSecondsSinceLastInput(&context, [&](qint64 seconds) { answered = seconds; });
    EXPECT_FALSE(answered);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.has_value(); }, TestTime::scaled(30000)));
    // The session was idle for 90 s when set, and two answers of 2 s each pass before the result,
    // hence about 94. The margin accepts 88 to 100.
    EXPECT_NEAR(double(*answered), 94, 6);
    EXPECT_GT(turnsWhileAsking.count(), 1);
}

// The idle switch of the application and the daemon: idling begins and ends as logind says, and
// the thread never waits for it.
TEST_F(SlowLogind, TheIdleSwitchFollowsASlowLogindWithoutHoldingTheThread) {
    setIdleFor(120);
    IdleSwitchRecorder recorder;
    const EventLoopTurns turnsWhileLogindAnswers([this] { return system->logind().answersPending() > 0; });
    SystemIdleTimer timer(1);
    timer.setDelegate(&recorder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.events.contains("begins"); }, TestTime::scaled(30000)));
    // The state changes only after "begins" has been seen; changed earlier, the timer might never
    // find the session idle.
    setIdleFor(0);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return recorder.events.contains("finished"); }, TestTime::scaled(30000)));
    EXPECT_EQ(recorder.events, (QStringList{"begins", "finished"}));
    EXPECT_GT(turnsWhileLogindAnswers.count(), 1);
}

// A context that goes away before the answer takes the answer with it.
TEST_F(SlowLogind, NoAnswerReachesAContextThatWentAway) {
    setIdleFor(90);
    bool answered = false;
    auto context = std::make_unique<QObject>();
    IdleTime().askSecondsSinceLastInput(context.get(), [&](qint64) { answered = true; });
    // The context dies before the event loop has run, so the answer is still outstanding at this
    // point.
    context.reset();
    QObject waiter;
    bool later = false;
    // The second question is asked after the first and takes as long, so once it is answered the
    // first answer would have arrived too. Without it, the final check could pass simply because
    // nothing had come yet.
    IdleTime().askSecondsSinceLastInput(&waiter, [&](qint64) { later = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later; }, TestTime::scaled(30000)));
    EXPECT_FALSE(answered);
}

} // namespace
