/*
 * Tests the idle timer's switch between in use and idle with a source whose idle time the test
 * sets. Most tests call checkIdleStatus or checkIfStillIdle directly, then read the delegate's
 * recorded events and the delays the timer has scheduled, so no real time passes. One test runs
 * the event loop for real, and the last uses a source that holds its answers back until the test
 * releases them.
 */
#include "SystemIdleTimer.h"
#include "IdleSource.h"
#include "SystemIdleTimerDelegate.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace std::chrono_literals;
using std::chrono::milliseconds;

namespace {

// Idle times as the test sets them.
class FedIdleSource : public IdleSource {
public:
    // The pointer is read anew at every question, so a test changes the idle time by assigning its
    // variable between checks. The variable is not owned and must outlive the timer.
    explicit FedIdleSource(qint64* seconds) : mSeconds(seconds) {}
    qint64 secondsSinceLastInput() override { return *mSeconds; }

private:
    qint64* mSeconds;
};

class RecordingDelegate : public SystemIdleTimerDelegate {
public:
    void timerBeginsIdling(SystemIdleTimer* timer) override { record("begins", timer); }
    void timerContinuesIdling(SystemIdleTimer* timer) override { record("continues", timer); }
    void timerFinishedIdling(SystemIdleTimer* timer) override { record("finished", timer); }

    QStringList events;
    SystemIdleTimer* sender = nullptr;
    std::function<void(const QString&)> onEvent;

private:
    // The event is stored before onEvent runs, so the record is complete even if the handler
    // invalidates the timer or quits the loop.
    void record(const QString& event, SystemIdleTimer* timer) {
        events.append(event);
        sender = timer;
        if (onEvent)
            onEvent(event);
    }
};

// Timers need the application object of the thread; most cases call the callbacks themselves
// and read what the timer scheduled.
class SystemIdleTimerTest : public testing::Test {
protected:
    // Timers made here share the fixture's idleSeconds and delegate by address. A test that makes
    // two timers feeds both the same idle time and collects their events in one list.
    std::unique_ptr<SystemIdleTimer> makeTimer(double interval, bool withDelegate = true) {
        auto timer =
            std::make_unique<SystemIdleTimer>(interval, std::make_unique<FedIdleSource>(&idleSeconds));
        if (withDelegate)
            timer->setDelegate(&delegate);
        return timer;
    }

    int argc = 1;
    char name[16] = "idle-timer-test";
    char* argv[1] = {name};
    QCoreApplication application{argc, argv};
    qint64 idleSeconds = 0;
    RecordingDelegate delegate;
};

} // namespace

TEST_F(SystemIdleTimerTest, FirstCheckComesAfterTheInterval) {
    const auto timer = makeTimer(60);
    EXPECT_EQ(timer->pendingIdleCheck(), milliseconds(60s));
    EXPECT_FALSE(timer->pendingStillIdleCheck());
    EXPECT_FALSE(timer->continuingIdleInterval());
}

TEST_F(SystemIdleTimerTest, WhileInUseTheNextCheckComesWhenTheIntervalWouldBeReached) {
    const auto timer = makeTimer(60);
    // The next check is due after the interval less the idle time so far: 60 - 20 = 40 s, 60 - 59
    // = 1 s. A negative idle time counts as 0, so -5 gives 60 s and not 65 s.
    const struct {
        qint64 idle;
        milliseconds next;
    } cases[] = {{0, 60s}, {20, 40s}, {59, 1s}, {-5, 60s}};
    for (const auto& c : cases) {
        idleSeconds = c.idle;
        timer->checkIdleStatus();
        EXPECT_EQ(timer->pendingIdleCheck(), c.next) << c.idle;
        EXPECT_FALSE(timer->pendingStillIdleCheck()) << c.idle;
    }
    EXPECT_TRUE(delegate.events.isEmpty());
}

TEST_F(SystemIdleTimerTest, IdlenessBeginsContinuesAndFinishesWithInput) {
    const auto timer = makeTimer(60);
    // Exactly the interval already counts as idle. The single idle check then gives way to two
    // timers: a look for input after 1 s and the continuing report after a full interval.
    idleSeconds = 60;
    timer->checkIdleStatus();
    EXPECT_EQ(delegate.events, QStringList{"begins"});
    EXPECT_EQ(delegate.sender, timer.get());
    EXPECT_FALSE(timer->pendingIdleCheck());
    EXPECT_EQ(timer->pendingStillIdleCheck(), milliseconds(1s));
    EXPECT_EQ(timer->continuingIdleInterval(), milliseconds(60s));

    // Still idle: "begins" is not sent again and both timers stay set as they were.
    idleSeconds = 75;
    timer->checkIfStillIdle();
    EXPECT_EQ(delegate.events, QStringList{"begins"});
    EXPECT_EQ(timer->pendingStillIdleCheck(), milliseconds(1s));
    EXPECT_EQ(timer->continuingIdleInterval(), milliseconds(60s));

    // Input came a second ago, so idling ends. The next check is a full 60 s away, not the 59 s
    // that the rule for a machine in use would give.
    idleSeconds = 1;
    timer->checkIfStillIdle();
    EXPECT_EQ(delegate.events, (QStringList{"begins", "finished"}));
    EXPECT_EQ(timer->pendingIdleCheck(), milliseconds(60s));
    EXPECT_FALSE(timer->pendingStillIdleCheck());
    EXPECT_FALSE(timer->continuingIdleInterval());
}

// The one-second check runs even with nobody to tell, so the timer still looks for the end of
// idling; only the report, which would have no receiver, is left out.
TEST_F(SystemIdleTimerTest, WithoutADelegateNoContinuingReportRuns) {
    const auto timer = makeTimer(60, false);
    idleSeconds = 100;
    timer->checkIdleStatus();
    EXPECT_EQ(timer->pendingStillIdleCheck(), milliseconds(1s));
    EXPECT_FALSE(timer->continuingIdleInterval());
}

// The two states hold different timers, the idle check in one and the still-idle check and report
// in the other, so each needs its own case.
TEST_F(SystemIdleTimerTest, InvalidateStopsEveryTimerInEitherState) {
    const auto waiting = makeTimer(60);
    waiting->invalidate();
    EXPECT_FALSE(waiting->pendingIdleCheck());

    const auto idle = makeTimer(60);
    idleSeconds = 90;
    idle->checkIdleStatus();
    idle->invalidate();
    EXPECT_FALSE(idle->pendingIdleCheck());
    EXPECT_FALSE(idle->pendingStillIdleCheck());
    EXPECT_FALSE(idle->continuingIdleInterval());
}

TEST_F(SystemIdleTimerTest, ADelegateThatInvalidatesFromItsMessageStopsEverything) {
    for (const QString stopOn : {"begins", "finished"}) {
        const auto timer = makeTimer(60);
        // The delegate calls invalidate while the timer is still inside its own check. Whatever
        // that check does after sending the message must not schedule anything again. The handler
        // refers to this turn's timer and is therefore replaced on every turn.
        delegate.onEvent = [&](const QString& event) {
            if (event == stopOn)
                timer->invalidate();
        };
        idleSeconds = 90;
        timer->checkIdleStatus();
        // "finished" can only be sent by a timer that is already idle, so this case first goes
        // idle at 90 s and then reports input.
        if (stopOn == "finished") {
            idleSeconds = 0;
            timer->checkIfStillIdle();
        }
        EXPECT_FALSE(timer->pendingIdleCheck()) << stopOn.toStdString();
        EXPECT_FALSE(timer->pendingStillIdleCheck()) << stopOn.toStdString();
        EXPECT_FALSE(timer->continuingIdleInterval()) << stopOn.toStdString();
    }
}

TEST_F(SystemIdleTimerTest, AnIntervalBelowOneSecondIsTakenAsOneSecond) {
    // NaN needs its own case because every ordered comparison with it is false, so a plain test
    // for "less than one" would let it through.
    for (const double interval : {0.0, -3.0, 0.25, std::nan("")}) {
        const auto timer = makeTimer(interval);
        EXPECT_EQ(timer->timeInterval(), 1.0) << interval;
        EXPECT_EQ(timer->pendingIdleCheck(), milliseconds(1s)) << interval;
    }
    // Infinity has no value in whole milliseconds, so the timer has to settle on a finite delay.
    // The test asks only that it be longer than a day, not for an exact limit.
    const auto huge = makeTimer(std::numeric_limits<double>::infinity());
    ASSERT_TRUE(huge->pendingIdleCheck());
    EXPECT_GT(*huge->pendingIdleCheck(), milliseconds(24h));
}

TEST_F(SystemIdleTimerTest, RunsOnTheEventLoopFromIdleToInputAgain) {
    // With an interval of 1 s and 5 s of idle time the first check reports "begins". The first
    // continuing report sets the idle time to 0, and the next still-idle check then sends
    // "finished", which ends the loop.
    const auto timer = makeTimer(1);
    idleSeconds = 5;
    QEventLoop loop;
    delegate.onEvent = [&](const QString& event) {
        // The user comes back while the machine is reported idle.
        if (event == "continues")
            idleSeconds = 0;
        if (event == "finished")
            loop.quit();
    };
    // A guard: if "finished" never comes, the loop ends after 10 s and the checks below fail
    // instead of the test hanging.
    QTimer::singleShot(10s, &loop, &QEventLoop::quit);
    loop.exec();

    // The one-second check and the continuing report may come in either order when both are due.
    ASSERT_GE(delegate.events.size(), 3);
    EXPECT_EQ(delegate.events.first(), "begins");
    EXPECT_EQ(delegate.events.last(), "finished");
    // Everything between the first and the last event must be a continuing report. Their number is
    // left open, as it depends on which timer fires first.
    for (qsizetype i = 1; i + 1 < delegate.events.size(); ++i)
        EXPECT_EQ(delegate.events[i], "continues");
    EXPECT_EQ(timer->pendingIdleCheck(), milliseconds(1s));
    EXPECT_FALSE(timer->continuingIdleInterval());
}

namespace {

// A source that answers later, as logind over the bus does: the answer waits for the test.
class LateIdleSource : public IdleSource {
public:
    qint64 secondsSinceLastInput() override { return 0; }
    // The context is ignored on purpose of the test: an answer is delivered even to an invalidated
    // timer, which must then drop it itself. The 0 from the direct call would mean a machine in
    // use, so the idle result below can only come from the held answer.
    void askSecondsSinceLastInput(QObject*, Answer answer) override { pending.append(std::move(answer)); }

    QList<Answer> pending;
};

} // namespace

// Nothing is decided and no check is timed until the answer comes; an answer that comes after
// the timer was invalidated is dropped.
TEST_F(SystemIdleTimerTest, ACheckWaitsForTheAnswerWithoutHoldingTheThread) {
    auto source = std::make_unique<LateIdleSource>();
    // The reference is taken before the move, because the unique_ptr is null afterwards. The timer
    // owns the source, so the reference holds as long as the timer does.
    LateIdleSource& late = *source;
    SystemIdleTimer timer(60, std::move(source));
    timer.setDelegate(&delegate);
    timer.checkIdleStatus();
    ASSERT_EQ(late.pending.size(), 1);
    EXPECT_FALSE(timer.pendingIdleCheck());
    EXPECT_TRUE(delegate.events.isEmpty());
    // The answer is taken out of the list before it is called, so a question asked in reply would
    // be a new entry. 61 s is past the 60 s interval and starts idling.
    late.pending.takeFirst()(61);
    EXPECT_EQ(delegate.events, QStringList{"begins"});
    EXPECT_EQ(timer.pendingStillIdleCheck(), milliseconds(1s));

    timer.checkIfStillIdle();
    ASSERT_EQ(late.pending.size(), 1);
    timer.invalidate();
    // An idle time of 0 would normally send "finished" and schedule a new check; after invalidate
    // it must do neither.
    late.pending.takeFirst()(0);
    EXPECT_EQ(delegate.events, QStringList{"begins"});
    EXPECT_FALSE(timer.pendingIdleCheck());
}
