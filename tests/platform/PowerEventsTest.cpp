/*
 * Checks PowerEvents against a fake logind on a private bus: which sleep locks it takes and gives
 * back, which calls it sends and which wake times it keeps. The bus cases set up the bus address
 * before they build PowerEvents, then read what the fake recorded and what TraceCapture collected.
 * The wake timer cases need no bus but depend on a capability of this process, so they skip where
 * it cannot be changed or used.
 */
#include "PowerEvents.h"
#include "FakeSystemLogind.h"
#include "TempRoot.h"
#include "TestTime.h"
#include "TraceCapture.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <memory>

// The system bus connection is made once per process, so every case here runs in a process of
// its own (as CTest runs them) and points DBUS_SYSTEM_BUS_ADDRESS at a bus of its own first.
// No case reaches the real logind: a suspend or power-off only ever lands in FakeLogind.

namespace {

class PowerEventsTest : public testing::Test {
protected:
    // The pointer is null in cases that never started the fake, and reset() then does nothing.
    void TearDown() override {
        system.reset();
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    // GTEST_SKIP and ASSERT_TRUE return from this helper only, not from the test that called it.
    // Each caller therefore checks IsSkipped() and HasFatalFailure() and returns itself; going on
    // after a skip would use a null system.
    void useFakeLogind() {
        if (!FakeSystemLogind::canRun())
            GTEST_SKIP() << "dbus-daemon is not installed";
        system = std::make_unique<FakeSystemLogind>(root);
        ASSERT_TRUE(system->registered());
    }
    // Call only after useFakeLogind() has succeeded, as system is null until then.
    FakeLogind& logind() { return system->logind(); }

    // QCoreApplication keeps a reference to argc and uses argv for its whole life, so these are
    // members declared, and thus constructed, before it. The 17 letters and the closing zero fill
    // name exactly; the inhibitor case expects this same name to reach logind.
    int argc = 1;
    char name[18] = "power-events-test";
    char* argv[1] = {name};
    QCoreApplication application{argc, argv};
    TempRoot root;
    std::unique_ptr<FakeSystemLogind> system;
};

// Takes CAP_WAKE_ALARM out of this process's effective set, as for a daemon run without it.
bool dropWakeAlarmCapability() {
    // Version 3 spreads the capability bits over two 32-bit words, hence two data elements; pid 0
    // means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    // CAP_WAKE_ALARM is 35, so the index is 35 / 32 = 1 and the bit 35 % 32 = 3. Reading the sets
    // first keeps the other capabilities as they were.
    data[CAP_TO_INDEX(CAP_WAKE_ALARM)].effective &= ~CAP_TO_MASK(CAP_WAKE_ALARM);
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Creating a timer on the alarm clock already needs CAP_WAKE_ALARM, so a timer opened and closed
// without being armed is enough to find out.
bool wakeAlarmsAvailable() {
    const int timer = ::timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC);
    if (timer < 0)
        return false;
    ::close(timer);
    return true;
}

} // namespace

TEST_F(PowerEventsTest, WithoutASystemBusEverythingFailsAndSaysWhy) {
    // Nothing creates this socket in the fresh temporary folder, so the connection fails without
    // touching the machine's real bus.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + root.path("no-such-socket")).toUtf8());
    TraceCapture trace;
    PowerEvents events;
    EXPECT_FALSE(events.start());
    EXPECT_TRUE(trace.contains("no system bus"));
    EXPECT_FALSE(events.beginRun());
    EXPECT_FALSE(events.isBlockingSleep());
    // Ending a run whose begin failed must be harmless.
    events.endRun();
    EXPECT_FALSE(events.powerOff());
    EXPECT_FALSE(events.suspend());
}

TEST_F(PowerEventsTest, ALogindThatRefusesLeavesNothingHeld) {
    useFakeLogind();
    if (IsSkipped() || HasFatalFailure())
        return;
    // Set before start(), whose delay inhibitor is the first request to be refused.
    logind().refuse(true);
    TraceCapture trace;
    PowerEvents events;
    EXPECT_FALSE(events.start());
    EXPECT_TRUE(trace.contains("logind refused a delay inhibitor"));
    EXPECT_FALSE(events.beginRun());
    EXPECT_FALSE(events.isBlockingSleep());
    EXPECT_FALSE(events.powerOff());
    EXPECT_TRUE(trace.contains("logind refused PowerOff"));
    EXPECT_FALSE(events.suspend());

    // A refusal does not spoil the next run, nor does the owed endRun() unbalance the count.
    logind().refuse(false);
    events.endRun();
    EXPECT_TRUE(events.beginRun());
    events.endRun();
    EXPECT_FALSE(events.isBlockingSleep());
}

TEST_F(PowerEventsTest, SleepWaitsForTheWillSleepHandlersAndWakingTakesTheDelayAgain) {
    useFakeLogind();
    if (IsSkipped() || HasFatalFailure())
        return;
    PowerEvents events;
    ASSERT_TRUE(events.start());
    ASSERT_EQ(logind().inhibitors().size(), 1);
    // A copy, used below to ask about this first lock after logind has recorded a second one.
    const Inhibitor first = logind().inhibitors().constFirst();
    EXPECT_EQ(first.arguments.value(0).toString(), "sleep");
    EXPECT_EQ(first.mode(), "delay");
    EXPECT_EQ(first.arguments.value(1).toString(), "power-events-test");

    bool heldDuringHandler = false;
    int willSleepCount = 0;
    int didWakeCount = 0;
    // Asking with a wait of 0 from inside the handler captures whether the lock is held at that
    // very moment; asking after the signal would be too late.
    QObject::connect(&events, &PowerEvents::willSleep, [&] {
        ++willSleepCount;
        heldDuringHandler = !first.releasedWithin(0);
    });
    QObject::connect(&events, &PowerEvents::didWake, [&] { ++didWakeCount; });

    // The signal travels over the bus, so qWaitFor() has to run the event loop before a handler
    // can be called.
    system->service().sendPrepareForSleep(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return willSleepCount == 1; }, TestTime::scaled(5000)));
    EXPECT_TRUE(heldDuringHandler) << "the machine must not sleep before the wake time is set";
    EXPECT_TRUE(first.releasedWithin(2000)) << "the delay is given back once the handlers ran";
    EXPECT_EQ(didWakeCount, 0);

    system->service().sendPrepareForSleep(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return didWakeCount == 1; }, TestTime::scaled(5000)));
    EXPECT_EQ(willSleepCount, 1);
    // The record keeps released locks too: the first delay, given back before sleep, and the one
    // taken on waking make 2.
    const QList<Inhibitor> delays = logind().inhibitors("delay");
    ASSERT_EQ(delays.size(), 2) << "the next sleep is delayed again";
    EXPECT_FALSE(delays.constLast().releasedWithin(100));
}

TEST_F(PowerEventsTest, SleepIsBlockedUntilTheLastOfOverlappingRunsEnds) {
    useFakeLogind();
    if (IsSkipped() || HasFatalFailure())
        return;
    PowerEvents events;
    EXPECT_TRUE(events.beginRun());
    EXPECT_TRUE(events.beginRun());
    ASSERT_EQ(logind().inhibitors("block").size(), 1) << "one lock covers both runs";
    const Inhibitor block = logind().inhibitors("block").constFirst();
    EXPECT_EQ(block.arguments.value(0).toString(), "sleep");

    events.endRun();
    EXPECT_TRUE(events.isBlockingSleep());
    EXPECT_FALSE(block.releasedWithin(100)) << "the other run still goes on";
    events.endRun();
    EXPECT_FALSE(events.isBlockingSleep());
    EXPECT_TRUE(block.releasedWithin(2000));

    // An unpaired end is harmless and does not make the next run's begin a no-op.
    events.endRun();
    EXPECT_TRUE(events.beginRun());
    // One lock from the overlapping runs, already released, plus a new one for this run.
    EXPECT_EQ(logind().inhibitors("block").size(), 2);
    events.endRun();
    EXPECT_FALSE(events.isBlockingSleep());
}

TEST_F(PowerEventsTest, PowerOffAndSuspendGoToLogindWithoutAskingTheUser) {
    useFakeLogind();
    if (IsSkipped() || HasFatalFailure())
        return;
    PowerEvents events;
    EXPECT_TRUE(events.powerOff());
    EXPECT_TRUE(events.suspend());
    // The false is logind's interactive argument: no authorization dialog may be raised, as nobody
    // may be there to answer it.
    EXPECT_EQ(logind().calls(), QStringList({"PowerOff(false)", "Suspend(false)"}));
}

TEST_F(PowerEventsTest, WithoutTheWakeAlarmCapabilityWakingFailsAndIsSaidOnce) {
    // The drop lasts for the rest of the process, which is one more reason for a process per case.
    if (!dropWakeAlarmCapability())
        GTEST_SKIP() << "cannot change this process's capabilities";
    TraceCapture trace;
    PowerEvents events;
    const QDateTime inAnHour = QDateTime::currentDateTimeUtc().addSecs(3600);
    EXPECT_FALSE(events.scheduleWake(inAnHour));
    EXPECT_FALSE(events.scheduleWake(inAnHour.addSecs(60)));
    EXPECT_FALSE(events.scheduledWake().isValid());
    events.cancelWake();
    // Two failed attempts and a cancel together leave a single line.
    ASSERT_EQ(trace.lines().size(), 1);
    EXPECT_TRUE(trace.contains("waking the machine for a job is not available"));
    EXPECT_TRUE(trace.contains("CAP_WAKE_ALARM"));
}

TEST_F(PowerEventsTest, TheWakeTimerHoldsTheLatestTimeUntilCancelled) {
    if (!wakeAlarmsAvailable())
        GTEST_SKIP() << "this process cannot arm wake alarms";
    TraceCapture trace;
    PowerEvents events;
    // An invalid time is refused silently; the check for an empty trace at the end covers this
    // call as well.
    EXPECT_FALSE(events.scheduleWake(QDateTime()));

    const QDateTime inAnHour = QDateTime::currentDateTimeUtc().addSecs(3600);
    ASSERT_TRUE(events.scheduleWake(inAnHour));
    EXPECT_EQ(events.scheduledWake(), inAnHour);

    const QDateTime inTwoHours = inAnHour.addSecs(3600);
    ASSERT_TRUE(events.scheduleWake(inTwoHours));
    EXPECT_EQ(events.scheduledWake(), inTwoHours) << "the new time replaces the old";

    events.cancelWake();
    EXPECT_FALSE(events.scheduledWake().isValid());

    // A time already past (a job that was due while the machine slept) wakes at once.
    EXPECT_TRUE(events.scheduleWake(QDateTime::currentDateTimeUtc().addSecs(-600)));
    EXPECT_FALSE(events.scheduledWake().isValid());
    // A timerfd takes an expiry of zero as an order to disarm, so the epoch is the one past time
    // that could be mistaken for a cancel. It has to succeed like the others.
    EXPECT_TRUE(events.scheduleWake(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)));
    EXPECT_TRUE(trace.lines().isEmpty());
}
