// The decisions of a run when one of its engines ends, on a clock the test moves: the retries and
// their waits, the tunnel given up, the wait for the file-list writer, the run's single end.
#include "RunController.h"
#include "ClassicEngine.h"
#include "EngineStarts.h"
#include "FakeRunClock.h"
#include "NorvaneProcessLib.h"
#include "OrkaEngine.h"
#include "RunCleanup.h"
#include "RunEnginePair.h"
#include "RunProfile.h"
#include "RunSentFiles.h"
#include "RunState.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The program's side: what it was asked to carry out.
class RecordingActions : public RunController::Actions {
public:
    void retryEngineAfterWait(NorvaneProcessLib* engine) override { retried.push_back(engine); }
    void checkBeforeRetry() override { ++checksBeforeRetry; }
    bool isTunnelInUse() const override { return tunnel; }
    void leaveTunnel() override { ++tunnelsLeft; }
    // Clearing the flag makes isTunnelInUse answer false from here on, which is how the controller
    // learns on a later retry that the tunnel is gone.
    void turnTunnelOff() override {
        tunnel = false;
        ++tunnelsTurnedOff;
    }
    // The step runs at once, so its effects can be checked as soon as clock.advance returns. The
    // count shows that a step came through this guard and was not called directly.
    void runEngineStep(const std::function<void()>& step) override {
        ++guardedSteps;
        step();
    }

    std::vector<NorvaneProcessLib*> retried;
    int checksBeforeRetry = 0;
    bool tunnel = false;
    int tunnelsLeft = 0;
    int tunnelsTurnedOff = 0;
    int guardedSteps = 0;
};

class RecordingStarts : public EngineStarts {
public:
    void startClassicEngine(int, const QString&) override {}
    void startOrkaEngine(int, const QString&) override {}
    // Each kind of engine has its own list, so a load shared the wrong way shows up in one list
    // and is missing from the other.
    void shareClassicLoad(NorvaneProcessLib* engine) override { classic.push_back(engine); }
    void shareOrkaLoad(NorvaneProcessLib* engine) override { orka.push_back(engine); }

    std::vector<NorvaneProcessLib*> classic;
    std::vector<NorvaneProcessLib*> orka;
};

class RunControllerTest : public ::testing::Test {
protected:
    NorvaneProcessLib* engine(int number) const { return engines.engine(number); }
    // These helpers return references into the run's state, so a test can set up an earlier retry
    // history as well as read the result. Any number other than 1 means engine two.
    int& count(int number) { return number == 1 ? state.mRetryCountEngine1 : state.mRetryCountEngine2; }
    bool& retryFlag(int number) {
        return number == 1 ? state.mEngineOneRetryFlag : state.mEngineTwoRetryFlag;
    }

    // The order of these members matters: each is constructed from ones declared above it, and the
    // controller, which takes nearly all of them, comes last and is destroyed first.
    std::unique_ptr<NorvaneProcessLib> one = std::make_unique<NorvaneProcessLib>(nullptr);
    std::unique_ptr<NorvaneProcessLib> two = std::make_unique<NorvaneProcessLib>(nullptr);
    RunState state;
    RunSentFiles sent;
    const RunProfile profile = RunProfile::daemon();
    RunEnginePair engines{one, two};
    RunCleanup cleanup{engines, state, sent, profile};
    FakeRunClock clock;
    RecordingActions actions;
    RecordingStarts starts;
    RunController controller{state, engines, cleanup, clock, starts, actions};
};

TEST_F(RunControllerTest, AnEngineIsRetriedAfterTenSecondsOrTwoMinutesUntilItsSixteenthRetry) {
    // The wait depends on the count after the retry is added: counts 1 to 6 wait 10 seconds, 7 to
    // 14 wait 120, 15 and 16 wait 10 again. So 5 before gives 6 and 10 seconds, while 6 before
    // gives 7 and 120. At 16 the retry is refused.
    const struct {
        int countBefore;
        bool retried;
        double waitSeconds;
    } cases[] = {{0, true, 10},   {5, true, 10},  {6, true, 120}, {10, true, 120},
                 {13, true, 120}, {14, true, 10}, {15, true, 10}, {16, false, 0}};
    for (const int number : {1, 2}) {
        for (const auto& check : cases) {
            SCOPED_TRACE(testing::Message() << "engine " << number << ", count " << check.countBefore);
            state.clearRetries();
            actions.retried.clear();
            count(number) = check.countBefore;
            retryFlag(number) = true;
            // The clock keeps the waits of earlier cases, so a refused retry is recognised by a
            // list that has not grown, not by an empty one.
            const std::size_t waitsBefore = clock.waits().size();

            EXPECT_EQ(controller.scheduleRetry(engine(number), false), check.retried);
            if (!check.retried) {
                EXPECT_EQ(clock.waits().size(), waitsBefore);
                EXPECT_EQ(count(number), check.countBefore);
                continue;
            }
            EXPECT_EQ(count(number), check.countBefore + 1);
            EXPECT_EQ(clock.waits().back(), check.waitSeconds);
            EXPECT_EQ(RunController::retryDelaySeconds(check.countBefore + 1), check.waitSeconds);
            // Stopping one second short and then adding the last one pins the wait from both
            // sides. It also uses the wait up, so no step of this case is left to run in the next.
            clock.advance(check.waitSeconds - 1);
            EXPECT_TRUE(actions.retried.empty()) << "started before its wait was over";
            clock.advance(1);
            EXPECT_EQ(actions.retried, std::vector<NorvaneProcessLib*>{engine(number)});
        }
    }
}

TEST_F(RunControllerTest, NoRetryForAnEngineWithoutItsFlagForAStoppedRunOrForAnEngineOfNoRun) {
    NorvaneProcessLib stranger(nullptr);
    // Engine one has its flag, so the stopped run alone is the reason for the first refusal;
    // engine two is refused in a running run for lack of the flag.
    retryFlag(1) = true;
    EXPECT_FALSE(controller.scheduleRetry(engine(1), true)) << "stopped run";
    EXPECT_FALSE(controller.scheduleRetry(engine(2), false)) << "no flag";
    EXPECT_FALSE(controller.scheduleRetry(&stranger, false)) << "not the run's engine";
    EXPECT_FALSE(controller.scheduleRetry(nullptr, false));
    // A refusal leaves no trace: no step waits, no retry is counted and the program is not asked
    // for its check.
    EXPECT_EQ(clock.waitingSteps(), 0);
    EXPECT_EQ(count(1), 0);
    EXPECT_EQ(actions.checksBeforeRetry, 0);
}

TEST_F(RunControllerTest, TheFirstRetryOfOneEngineGivesTheOtherAtMostFiveRetriesUsedAgain) {
    // The other engine's count is lowered to 5 only when it has reached 10 and this engine is on
    // its first retry. A count of 9 stays 9, and 12 stays 12 when this engine has already retried
    // once.
    const struct {
        int countBefore;
        int otherBefore;
        int otherAfter;
    } cases[] = {{0, 12, 5}, {0, 10, 5}, {0, 9, 9}, {0, 0, 0}, {1, 12, 12}, {7, 15, 15}};
    for (const int number : {1, 2}) {
        // This turns 1 into 2 and 2 into 1, so the rule is checked in both directions.
        const int other = 3 - number;
        for (const auto& check : cases) {
            SCOPED_TRACE(testing::Message() << "engine " << number << ", counts " << check.countBefore << "/"
                                            << check.otherBefore);
            count(number) = check.countBefore;
            count(other) = check.otherBefore;
            retryFlag(number) = true;
            ASSERT_TRUE(controller.scheduleRetry(engine(number), false));
            EXPECT_EQ(count(other), check.otherAfter);
        }
    }
}

TEST_F(RunControllerTest, FromTheSecondRetryTheTunnelIsLeftOnceAndTurnedOff) {
    actions.tunnel = true;
    retryFlag(1) = true;
    ASSERT_TRUE(controller.scheduleRetry(engine(1), false));
    EXPECT_EQ(actions.tunnelsLeft, 0) << "the first retry keeps the tunnel";
    EXPECT_EQ(actions.tunnelsTurnedOff, 0);

    retryFlag(1) = true;
    ASSERT_TRUE(controller.scheduleRetry(engine(1), false));
    EXPECT_EQ(actions.tunnelsLeft, 1);
    EXPECT_EQ(actions.tunnelsTurnedOff, 1);
    // The other engine was not running through the tunnel: it is not stopped for a retry.
    clock.advance(3);
    // Three seconds is less than the ten-second waits of both retries, so neither has started yet,
    // while anything due sooner would have run and could have raised this flag.
    EXPECT_FALSE(retryFlag(2));

    retryFlag(1) = true;
    // The third retry would give up a tunnel too, but isTunnelInUse has answered false since the
    // second one turned it off.
    ASSERT_TRUE(controller.scheduleRetry(engine(1), false));
    EXPECT_EQ(actions.tunnelsLeft, 1) << "a tunnel already given up is not left again";
}

TEST_F(RunControllerTest, TheEndWaitsForTheWriterOnlyWhileTheListAnEngineWouldTakeNextIsBeingWritten) {
    // While the writer is not done, the end waits if handedOver + 1 is at least written: 2 + 1
    // reaches 3, but 1 + 1 does not, as a finished list is still there to take. With -1 the next
    // is 0, so it waits at 0 written and not at 2. A writer that is done is not waited for.
    const struct {
        int handedOver;
        int written;
        bool writerDone;
        bool waits;
    } cases[] = {{2, 3, false, true}, {3, 3, false, true},  {1, 3, false, false},
                 {2, 3, true, false}, {-1, 0, false, true}, {-1, 2, false, false}};
    for (const auto& check : cases)
        EXPECT_EQ(RunController::waitsForNextList(check.handedOver, check.written, check.writerDone),
                  check.waits)
            << check.handedOver << "/" << check.written << " done " << check.writerDone;
}

TEST_F(RunControllerTest, TheEndIsTakenAgainEveryFiveSecondsUntilTheWriterIsDone) {
    bool writing = true;
    int checks = 0;
    // The function passes itself on for the next check, so it needs a named std::function that
    // outlives the waiting steps. The third check clears writing before the call, so that call
    // schedules nothing more.
    std::function<void()> again = [&] {
        ++checks;
        if (checks == 3)
            writing = false;
        controller.recheckWhileWriting(writing, again);
    };
    ASSERT_TRUE(controller.recheckWhileWriting(writing, again));
    clock.advance(4);
    EXPECT_EQ(checks, 0);
    clock.advance(1);
    EXPECT_EQ(checks, 1);
    // Two checks fall into these ten seconds, and the second is scheduled only while the first
    // runs, so the clock must also run steps added during an advance.
    clock.advance(10);
    EXPECT_EQ(checks, 3);
    clock.advance(60);
    EXPECT_EQ(checks, 3) << "the writer is done: no more waits";
    // The first wait comes from the direct call and the other two from the first and second
    // checks.
    EXPECT_EQ(clock.waits(), (std::vector<double>{5, 5, 5}));
    EXPECT_FALSE(controller.recheckWhileWriting(false, again));
    EXPECT_EQ(clock.waitingSteps(), 0);
}

TEST_F(RunControllerTest, AStepLeftWaitingByAnEndedRunDoesNothingInTheNext) {
    int steps = 0;
    controller.afterRunWait(10, [&] { ++steps; });
    controller.beginRun();
    controller.afterRunWait(10, [&] { steps += 10; });
    controller.afterRunWait(20, [&] { steps += 100; });
    clock.advance(10);
    // The first step was due at the same moment, but beginRun made it void; had it run too, the
    // sum would be 11.
    EXPECT_EQ(steps, 10);
    controller.dropWaitingSteps();
    clock.advance(10);
    // The step due at 20 seconds was dropped at 10; otherwise the sum would now be 110.
    EXPECT_EQ(steps, 10);
    EXPECT_EQ(actions.guardedSteps, 1) << "each step that runs is guarded by the program";
}

TEST_F(RunControllerTest, TheRunEndsOnceAndANewRunMayEndAgain) {
    // Starting from false shows that beginRun itself sets the guard back to true.
    state.firstTimeCancel = false;
    EXPECT_TRUE(controller.takeRunEnd());
    EXPECT_FALSE(controller.takeRunEnd());
    EXPECT_FALSE(controller.takeRunEnd());
    controller.beginRun();
    EXPECT_TRUE(state.firstTimeCancel) << "the end guards are the new run's";
    EXPECT_TRUE(controller.takeRunEnd());
    EXPECT_FALSE(controller.takeRunEnd());
}

TEST_F(RunControllerTest, NoOutcomeIsReportedOnceAnEngineRetriedMoreThanTenTimes) {
    // The limit is inclusive and applies to each engine alone: 10 and 10 still report, while a
    // single 11 silences the outcome even if the other engine never retried.
    const struct {
        int one;
        int two;
        bool reported;
    } cases[] = {{0, 0, true}, {10, 10, true}, {11, 0, false}, {0, 11, false}, {16, 16, false}};
    for (const auto& check : cases) {
        count(1) = check.one;
        count(2) = check.two;
        EXPECT_EQ(controller.retriesAllowReport(), check.reported) << check.one << "/" << check.two;
    }
}

TEST_F(RunControllerTest, TheHandedOverListIsStartedTheWayTheAccountsEngineKindStarts) {
    // Kinds and engine numbers are crossed on purpose, classic with engine two and Orka with
    // engine one, so a choice made by number instead of kind would fail.
    controller.shareLoad(ClassicEngine(), engine(2));
    controller.shareLoad(OrkaEngine(), engine(1));
    EXPECT_EQ(starts.classic, std::vector<NorvaneProcessLib*>{engine(2)});
    EXPECT_EQ(starts.orka, std::vector<NorvaneProcessLib*>{engine(1)});
}

} // namespace
