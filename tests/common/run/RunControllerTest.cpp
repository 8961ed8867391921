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
#include "RunTestApp.h"
#include "SilentEngineOwner.h"
#include "TempRoot.h"
#include "TestChild.h"
#include "TestTime.h"

#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The program's side: what it was asked to carry out.
class RecordingActions : public RunController::Actions {
public:
    // Kept twice: the pointers serve the tests that only look at retries, and the entry in calls
    // shows where the retry stands among the other steps.
    void retryEngineAfterWait(NorvaneProcessLib* engine) override {
        retried.push_back(engine);
        done("retry", engine);
    }
    void checkBeforeRetry() override { ++checksBeforeRetry; }
    bool isTunnelInUse() const override { return tunnel; }
    // The question stays open until the test answers it.
    void askToLeaveTunnel(std::function<void(bool)> answer) override {
        ++tunnelQuestions;
        tunnelAnswer = std::move(answer);
    }
    // Gives the user's answer. The tunnel is switched off before the answer is delivered, so
    // whoever asks isTunnelInUse from then on sees it gone. The stored function is emptied before
    // it is called, so a question can be answered only once; calling this with no open question
    // throws std::bad_function_call.
    void answerTunnelQuestion(bool leave) {
        if (leave)
            tunnel = false;
        std::exchange(tunnelAnswer, {})(leave);
    }
    // Runs the step at once and counts it, so a test can tell steps that ran through the guard
    // from steps that were dropped.
    void runEngineStep(const std::function<void()>& step) override {
        ++guardedSteps;
        step();
    }

    RunController::RunView runView() const override { return view; }
    bool isQuotaExceeded() override { return quotaExceeded; }
    void stopForRequest() override { done("stop steps"); }
    void deleteProcessFileList() override { done("delete lists"); }
    // Only notes the request. Calling the controller's takeEngineEnd from here would mix the steps
    // of a second end into the calls of the first.
    void takeEngineEndAgain(NorvaneProcessLib* engine) override { done("end again", engine); }
    bool continueBackupOrRestoreForEngine(NorvaneProcessLib* engine) override {
        done("next list", engine);
        return nextListReady;
    }
    void processLoadSharingForEngine(NorvaneProcessLib* engine) override { done("share", engine); }
    void showRetry(int engine) override { calls.push_back("show retry " + std::to_string(engine)); }
    // The test of an engine that takes its next list looks for this 7 in the run's
    // mFileInSyncCount.
    int inSyncFileCount() const override { return 7; }
    void OperationSUcessFailure(NorvaneProcessLib* engine) override { done("report", engine); }
    void cleanUpSection() override { done("clean up"); }
    void markRunIdle() override { done("idle"); }
    void settleRunFigures() override { done("settle"); }
    void updateUIforSyncFiles() override { done("refresh"); }
    void stopNormalEndForQuota(NorvaneProcessLib* engine) override { done("quota end", engine); }
    // Two different ends reach the program through this one call. The flag picks the entry: true
    // when both engines have used up their retries.
    void endRunForConnectionFailure(bool both) override { done(both ? "exhausted end" : "connection end"); }
    void takeCancelOutcome(NorvaneProcessLib* engine) override { done("cancel end", engine); }
    void takeCutoffOutcome(NorvaneProcessLib* engine) override { done("cut-off end", engine); }
    void takeCompletedOutcome(NorvaneProcessLib* engine) override { done("completed end", engine); }
    void endRunForFailedStart(const QString& reason) override {
        done("failed start end");
        failedStartReasons << reason;
    }

    // Engines by their number in the calls: "share 2".
    void nameEngines(NorvaneProcessLib* one, NorvaneProcessLib* two) { names = {{one, "1"}, {two, "2"}}; }

    std::vector<NorvaneProcessLib*> retried;
    RunController::RunView view;
    bool quotaExceeded = false;
    bool nextListReady = true;
    std::vector<std::string> calls;
    int checksBeforeRetry = 0;
    bool tunnel = false;
    int tunnelQuestions = 0;
    std::function<void(bool)> tunnelAnswer;
    int guardedSteps = 0;
    QStringList failedStartReasons;

private:
    // Builds the entry the tables compare: the step alone when there is no engine, else the
    // engine's number behind it. Engine two's share becomes "share 2", and an engine that was not
    // named becomes "share ?".
    void done(const std::string& what, NorvaneProcessLib* engine = nullptr) {
        const auto name = names.find(engine);
        calls.push_back(engine ? what + " " + (name == names.end() ? "?" : name->second) : what);
    }

    std::map<NorvaneProcessLib*, std::string> names;
};

class RecordingStarts : public EngineStarts {
public:
    void startClassicEngine(int, const QString&) override {}
    void startOrkaEngine(int, const QString&) override {}
    void shareClassicLoad(NorvaneProcessLib* engine) override { classic.push_back(engine); }
    void shareOrkaLoad(NorvaneProcessLib* engine) override { orka.push_back(engine); }

    std::vector<NorvaneProcessLib*> classic;
    std::vector<NorvaneProcessLib*> orka;
};

// Holds the function that makes the profile, not the profile itself, so the profile is made anew
// for each test's fixture.
struct ProfileCase {
    const char* name;
    RunProfile (*make)();
};

// GoogleTest finds this function by the parameter's type and prints the name with it; otherwise it
// would show the raw bytes.
void PrintTo(const ProfileCase& check, std::ostream* out) {
    *out << check.name;
}

// Each program's run takes the same decisions; the fixture is the program's run by its profile.
class RunControllerTest : public ::testing::TestWithParam<ProfileCase> {
protected:
    RunControllerTest() { actions.nameEngines(one.get(), two.get()); }

    NorvaneProcessLib* engine(int number) const { return engines.engine(number); }
    // Returns the counter in the run state itself, so tests set it as well as read it. Any number
    // but 1 means engine two.
    int& count(int number) { return number == 1 ? state.mRetryCountEngine1 : state.mRetryCountEngine2; }
    bool& retryFlag(int number) {
        return number == 1 ? state.mEngineOneRetryFlag : state.mEngineTwoRetryFlag;
    }

    // Keeps engine two running a sleeper until the test ends.
    void runEngineTwo() {
        runTestApp();
        if (sleeper.isEmpty())
            sleeper = installSleeper(root, "bin/" + uniqueName("engine"));
        two->setArguments({sleeper, "60"});
        two->startProcess();
        // A failed assertion here leaves only this helper; the calling test goes on with its next
        // statement.
        ASSERT_TRUE(QTest::qWaitFor([&] { return two->isRunning() && two->processId() > 0; },
                                    TestTime::scaled(10000)));
    }
    void failTwiceThroughTheTunnelAndAnswer(bool leave);
    void endEngineTwo() {
        two->stopProcess();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !two->isRunning(); }, TestTime::scaled(20000)));
    }

    // The order of the members matters. The controller is built from the state, engines, cleanup,
    // clock, starts and actions, so it comes last and is destroyed first. The temporary root comes
    // first and outlives the engines that run a program from it.
    TempRoot root;
    QString sleeper;
    SilentEngineOwner owner;
    std::unique_ptr<NorvaneProcessLib> one = std::make_unique<NorvaneProcessLib>(&owner);
    std::unique_ptr<NorvaneProcessLib> two = std::make_unique<NorvaneProcessLib>(&owner);
    RunState state;
    RunSentFiles sent;
    const RunProfile profile = GetParam().make();
    RunEnginePair engines{one, two};
    RunCleanup cleanup{engines, state, sent, profile};
    FakeRunClock clock;
    RecordingActions actions;
    RecordingStarts starts;
    RunController controller{state, engines, cleanup, clock, starts, actions};
};

// The wait goes by the count after it was raised: counts 1, 6, 15 and 16 wait ten seconds, while
// 7, 11 and 14 wait two minutes. An engine already at 16 gets no retry, asks for no wait and keeps
// its count.
TEST_P(RunControllerTest, AnEngineIsRetriedAfterTenSecondsOrTwoMinutesUntilItsSixteenthRetry) {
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
            const std::size_t waitsBefore = clock.waits().size();

            EXPECT_EQ(controller.scheduleRetry(engine(number), false), check.retried);
            if (!check.retried) {
                EXPECT_EQ(clock.waits().size(), waitsBefore);
                EXPECT_EQ(count(number), check.countBefore);
                continue;
            }
            EXPECT_EQ(count(number), check.countBefore + 1);
            EXPECT_EQ(clock.waits().back(), check.waitSeconds);
            // With a count of 6 before the retry this asks for the delay of 7, which is 120
            // seconds.
            EXPECT_EQ(RunController::retryDelaySeconds(check.countBefore + 1), check.waitSeconds);
            // Stopping one second short shows that the wait is really kept; the last second then
            // has to bring the retry.
            clock.advance(check.waitSeconds - 1);
            EXPECT_TRUE(actions.retried.empty()) << "started before its wait was over";
            clock.advance(1);
            EXPECT_EQ(actions.retried, std::vector<NorvaneProcessLib*>{engine(number)});
        }
    }
}

TEST_P(RunControllerTest, NoRetryForAnEngineWithoutItsFlagForAStoppedRunOrForAnEngineOfNoRun) {
    NorvaneProcessLib stranger(nullptr);
    // Only engine one has its flag set, so its refusal below comes from the stopped run, and
    // engine two's from the missing flag.
    retryFlag(1) = true;
    EXPECT_FALSE(controller.scheduleRetry(engine(1), true)) << "stopped run";
    EXPECT_FALSE(controller.scheduleRetry(engine(2), false)) << "no flag";
    EXPECT_FALSE(controller.scheduleRetry(&stranger, false)) << "not the run's engine";
    EXPECT_FALSE(controller.scheduleRetry(nullptr, false));
    // A refusal leaves no trace: no step waits, the count stays as it was and the check before a
    // retry is not made.
    EXPECT_EQ(clock.waitingSteps(), 0);
    EXPECT_EQ(count(1), 0);
    EXPECT_EQ(actions.checksBeforeRetry, 0);
}

// Only a first retry, from count 0, touches the other engine, and only if that one has used ten or
// more: 12 and 10 drop to 5, while 9 stays 9. Later retries, from 1 or 7, leave even 12 and 15
// alone.
TEST_P(RunControllerTest, TheFirstRetryOfOneEngineGivesTheOtherAtMostFiveRetriesUsedAgain) {
    const struct {
        int countBefore;
        int otherBefore;
        int otherAfter;
    } cases[] = {{0, 12, 5}, {0, 10, 5}, {0, 9, 9}, {0, 0, 0}, {1, 12, 12}, {7, 15, 15}};
    for (const int number : {1, 2}) {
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

// From the second retry through the tunnel the user decides whether the files may go in clear;
// the retries wait for the one answer, and a run without the tunnel ends as a connection failure.
void RunControllerTest::failTwiceThroughTheTunnelAndAnswer(bool leave) {
    actions.view.running = actions.view.backupRunning = true;
    actions.tunnel = true;
    retryFlag(1) = true;
    ASSERT_TRUE(controller.scheduleRetry(engine(1), false));
    EXPECT_EQ(actions.tunnelQuestions, 0) << "the first retry keeps the tunnel";
    // The first retry waits ten seconds and starts without a question. The next failure is the
    // second, which raises the count from 1 to 2 and asks.
    clock.advance(10);
    ASSERT_EQ(actions.retried.size(), 1u);

    retryFlag(1) = true;
    ASSERT_TRUE(controller.scheduleRetry(engine(1), false));
    EXPECT_EQ(actions.tunnelQuestions, 1);
    // Engine two fails through the tunnel too while the question is open: the same answer.
    retryFlag(2) = true;
    // Puts engine two at its second retry as well; from count 0 it would be a first retry, which
    // asks nothing.
    count(2) = 1;
    ASSERT_TRUE(controller.scheduleRetry(engine(2), false));
    EXPECT_EQ(actions.tunnelQuestions, 1);
    // Longer than either wait, ten seconds or two minutes, so it is the open question and not the
    // clock that holds the retries back.
    clock.advance(200);
    EXPECT_EQ(actions.retried.size(), 1u) << "no retry before the answer";
    EXPECT_TRUE(retryFlag(1) && retryFlag(2)) << "the run waits for the retries";

    actions.answerTunnelQuestion(leave);
    clock.advance(10);
}

TEST_P(RunControllerTest, FromTheSecondRetryTheRunGoesOnWithoutTheTunnelWhenTheUserSaysSo) {
    failTwiceThroughTheTunnelAndAnswer(true);
    // One retry from before the question, then the two that were held back by it, in the order in
    // which they asked.
    EXPECT_EQ(actions.retried, (std::vector<NorvaneProcessLib*>{engine(1), engine(1), engine(2)}));
    EXPECT_TRUE(actions.failedStartReasons.isEmpty());
    // Without the tunnel there is nothing more to ask.
    retryFlag(1) = true;
    ASSERT_TRUE(controller.scheduleRetry(engine(1), false));
    EXPECT_EQ(actions.tunnelQuestions, 1);
}

TEST_P(RunControllerTest, FromTheSecondRetryARunWhoseUserKeepsTheTunnelEndsAsAConnectionFailure) {
    failTwiceThroughTheTunnelAndAnswer(false);
    // The one retry is the first, from before the question. Both engines were waiting for the
    // answer, yet the failure of the run is reported once.
    EXPECT_EQ(actions.retried.size(), 1u);
    EXPECT_EQ(actions.failedStartReasons, QStringList{RunController::keptTunnelReason()});
    EXPECT_TRUE(state.mEngineStartFailed) << "no engine of the run starts again";
}

TEST_P(RunControllerTest, AnAnswerAboutTheTunnelOfARunThatEndedDoesNothing) {
    actions.tunnel = true;
    count(1) = 1;
    retryFlag(1) = true;
    ASSERT_TRUE(controller.scheduleRetry(engine(1), false));
    ASSERT_EQ(actions.tunnelQuestions, 1);
    // A new run starts between the question and the answer. Keeping the tunnel would have ended
    // the old run as a failure; now the answer may neither start a retry nor end the new run.
    controller.beginRun();
    actions.answerTunnelQuestion(false);
    clock.advance(200);
    EXPECT_TRUE(actions.retried.empty());
    EXPECT_TRUE(actions.failedStartReasons.isEmpty());
}

// Without the tunnel (an Orka run, or SSL off) a retry asks nothing and changes no setting.
TEST_P(RunControllerTest, ARetryWithoutTheTunnelAsksNothing) {
    // Past the first retry, so that only the missing tunnel keeps the question away. This is the
    // fourth retry, which waits ten seconds.
    count(1) = 3;
    retryFlag(1) = true;
    ASSERT_TRUE(controller.scheduleRetry(engine(1), false));
    EXPECT_EQ(actions.tunnelQuestions, 0);
    clock.advance(10);
    EXPECT_EQ(actions.retried, std::vector<NorvaneProcessLib*>{engine(1)});
}

// Lists are numbered from 0, so with list 2 handed over and 3 written the next would be list 3,
// which is not there yet: the end waits. With list 1 handed over, list 2 is ready. A value of -1
// means that none was handed over. In the row where the writer is done, the same numbers that
// waited before no longer do.
TEST_P(RunControllerTest, TheEndWaitsForTheWriterOnlyWhileTheListAnEngineWouldTakeNextIsBeingWritten) {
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

TEST_P(RunControllerTest, TheEndIsTakenAgainEveryFiveSecondsUntilTheWriterIsDone) {
    bool writing = true;
    int checks = 0;
    // Stands for the end being taken again and asks for the next check itself. It captures itself
    // by reference, so it has to be a named function that still exists when the clock runs the
    // step.
    std::function<void()> again = [&] {
        ++checks;
        if (checks == 3)
            writing = false;
        controller.recheckWhileWriting(writing, again);
    };
    // The checks come at 5, 10 and 15 seconds. The third sets writing to false, so its own call
    // asks for no further wait and the long advance at the end adds no check.
    ASSERT_TRUE(controller.recheckWhileWriting(writing, again));
    clock.advance(4);
    EXPECT_EQ(checks, 0);
    clock.advance(1);
    EXPECT_EQ(checks, 1);
    clock.advance(10);
    EXPECT_EQ(checks, 3);
    clock.advance(60);
    EXPECT_EQ(checks, 3) << "the writer is done: no more waits";
    EXPECT_EQ(clock.waits(), (std::vector<double>{5, 5, 5}));
    EXPECT_FALSE(controller.recheckWhileWriting(false, again));
    EXPECT_EQ(clock.waitingSteps(), 0);
}

TEST_P(RunControllerTest, AStepLeftWaitingByAnEndedRunDoesNothingInTheNext) {
    int steps = 0;
    // The steps add 1, 10 and 100, so the sum tells which ones ran: 10 means that beginRun dropped
    // the first and dropWaitingSteps the last.
    controller.afterRunWait(10, [&] { ++steps; });
    controller.beginRun();
    controller.afterRunWait(10, [&] { steps += 10; });
    controller.afterRunWait(20, [&] { steps += 100; });
    clock.advance(10);
    EXPECT_EQ(steps, 10);
    controller.dropWaitingSteps();
    clock.advance(10);
    EXPECT_EQ(steps, 10);
    EXPECT_EQ(actions.guardedSteps, 1) << "each step that runs is guarded by the program";
}

TEST_P(RunControllerTest, TheRunEndsOnceAndANewRunMayEndAgain) {
    // The value of a run whose cancel end was already taken, set here to see that beginRun puts it
    // back.
    state.firstTimeCancel = false;
    EXPECT_TRUE(controller.takeRunEnd());
    EXPECT_FALSE(controller.takeRunEnd());
    EXPECT_FALSE(controller.takeRunEnd());
    controller.beginRun();
    EXPECT_TRUE(state.firstTimeCancel) << "the end guards are the new run's";
    EXPECT_TRUE(controller.takeRunEnd());
    EXPECT_FALSE(controller.takeRunEnd());
}

// The limit of ten holds for either engine on its own and lies below the limit of the retries: an
// engine at 13 is still retried, but no outcome is reported any more.
TEST_P(RunControllerTest, NoOutcomeIsReportedOnceAnEngineRetriedMoreThanTenTimes) {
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

TEST_P(RunControllerTest, TheHandedOverListIsStartedTheWayTheAccountsEngineKindStarts) {
    // The engines are crossed, two for classic and one for Orka, so that a mixed-up engine or kind
    // shows.
    controller.shareLoad(ClassicEngine(), engine(2));
    controller.shareLoad(OrkaEngine(), engine(1));
    EXPECT_EQ(starts.classic, std::vector<NorvaneProcessLib*>{engine(2)});
    EXPECT_EQ(starts.orka, std::vector<NorvaneProcessLib*>{engine(1)});
}

// A run in the middle of its lists: four written and done, the second handed over.
RunController::RunView midRun() {
    // The starting point of the end cases. Handed-over list 1 is the second, as lists count from
    // 0, so lists 2 and 3 are ready and the writer is not waited for.
    RunController::RunView view;
    view.running = view.backupRunning = true;
    view.listsWritten = 4;
    view.listHandedOver = 1;
    view.writerDone = true;
    return view;
}

struct EndCase {
    const char* name;
    // A plain function pointer takes only lambdas without captures, so what a case may change is
    // handed in as arguments.
    void (*arrange)(RunState&, RunController::RunView&, RecordingActions&);
    // Engine two still runs when engine one ends.
    bool otherRuns;
    // How long the test lets the run wait after the end.
    double waitSeconds;
    std::vector<std::string> calls;
};

// Rows without a cancel, cut-off, quota or retry flag split on listsWritten. With several lists
// the run looks for the next one first; with a single list it goes straight to the end part, seen
// as report and refresh and, once nothing holds it back, settle and an end.
const EndCase kEngineOneEnds[] = {
    {"a list is ready: the engine takes it",
     [](RunState&, RunController::RunView&, RecordingActions&) {},
     true,
     0,
     {"next list 1", "share 1", "report 1"}},
    {"no list is ready while the other engine runs: the run goes on",
     [](RunState&, RunController::RunView&, RecordingActions& a) { a.nextListReady = false; },
     true,
     0,
     {"next list 1", "report 1"}},
    {"no list is ready and nothing runs: the run ends",
     [](RunState&, RunController::RunView&, RecordingActions& a) { a.nextListReady = false; },
     false,
     0,
     {"next list 1", "clean up", "report 1", "clean up", "idle"}},
    {"the writer still writes the next list: the end is taken again after five seconds",
     [](RunState&, RunController::RunView& v, RecordingActions&) {
         // List 2 is handed over and three are written, so the next, list 3, is still missing
         // while the writer works. The end is put off before even the report is made.
         v.writerDone = false;
         v.listsWritten = 3;
         v.listHandedOver = 2;
     },
     true,
     5,
     {"end again 1"}},
    {"one list and the writer done: the run completes",
     [](RunState&, RunController::RunView& v, RecordingActions&) { v.listsWritten = 1; },
     false,
     0,
     {"report 1", "refresh", "settle", "completed end 1"}},
    {"one list and the writer not done: the end part waits for it",
     [](RunState&, RunController::RunView& v, RecordingActions&) {
         // With a single list the unfinished writer leads to no timed check; it only holds back
         // the settling and the completed end.
         v.listsWritten = 1;
         v.writerDone = false;
     },
     false,
     0,
     {"report 1", "refresh"}},
    {"one list and the other engine runs: the end part waits for it",
     [](RunState&, RunController::RunView& v, RecordingActions&) { v.listsWritten = 1; },
     true,
     0,
     {"report 1", "refresh"}},
    {"a retryable error: the engine is retried after its wait and nothing else",
     [](RunState& s, RunController::RunView&, RecordingActions&) { s.mEngineOneRetryFlag = true; },
     true,
     10,
     {"retry 1"}},
    {"the quota is used up and nothing runs: the quota end",
     [](RunState&, RunController::RunView&, RecordingActions& a) { a.quotaExceeded = true; },
     false,
     0,
     {"quota end 1"}},
    {"the quota is used up while the other engine runs: the end part",
     [](RunState&, RunController::RunView&, RecordingActions& a) { a.quotaExceeded = true; },
     true,
     0,
     {"report 1", "refresh"}},
    {"a cancel with nothing running: the lists go after two seconds and the cancel end follows",
     [](RunState&, RunController::RunView& v, RecordingActions&) { v.cancelled = true; },
     false,
     2,
     {"stop steps", "delete lists", "report 1", "refresh", "settle", "cancel end 1"}},
    {"a cancel while the other engine runs: it is stopped and its own end goes on",
     [](RunState&, RunController::RunView& v, RecordingActions&) { v.cancelled = true; },
     true,
     2,
     {"stop steps"}},
    {"a cancel already taken in this run: no second cancel end",
     [](RunState& s, RunController::RunView& v, RecordingActions&) {
         // These values stand for a run whose cancel end is already taken: the stop steps and the
         // deletion of the lists are repeated, but no end follows the settling.
         v.cancelled = true;
         v.backupRunning = false;
         s.firstTimeCancel = false;
     },
     false,
     2,
     {"stop steps", "delete lists", "report 1", "refresh", "settle"}},
    {"the program's stop time: the cut-off end",
     [](RunState&, RunController::RunView& v, RecordingActions&) { v.cutOff = true; },
     false,
     2,
     {"stop steps", "delete lists", "report 1", "refresh", "settle", "cut-off end 1"}},
    {"stopped for the quota: the lists go, then the end of a run that ran",
     [](RunState&, RunController::RunView& v, RecordingActions&) { v.quotaStopped = true; },
     false,
     2,
     {"stop steps", "delete lists", "report 1", "refresh", "settle", "completed end 1"}},
    {"both engines retried more than fourteen times: the connection-failure end",
     [](RunState& s, RunController::RunView& v, RecordingActions&) {
         // Fifteen lies above fourteen for both engines. That tells this row from the last one,
         // where only engine one is out of retries and the other connection end is taken.
         s.mRetryCountEngine1 = s.mRetryCountEngine2 = 15;
         v.listsWritten = 1;
     },
     false,
     0,
     {"report 1", "refresh", "settle", "exhausted end"}},
    {"engine two's retry is shown but not taken: it is taken now",
     [](RunState& s, RunController::RunView& v, RecordingActions&) {
         // The array retryShown counts from 0, so index 1 is engine two. Its count of 3 leaves it
         // retries, so its end is taken again instead of the run failing.
         s.mRetryCountEngine2 = 3;
         v.retryShown[1] = true;
         v.listsWritten = 1;
     },
     false,
     0,
     {"report 1", "refresh", "settle", "end again 2"}},
    {"a retry is shown for an engine out of retries: the connection-failure end",
     [](RunState& s, RunController::RunView& v, RecordingActions&) {
         // At 16 no further retry is granted, so the retry that is shown cannot come and the run
         // ends.
         s.mRetryCountEngine1 = 16;
         v.retryShown[0] = true;
         v.listsWritten = 1;
     },
     false,
     0,
     {"report 1", "refresh", "settle", "connection end"}},
};

TEST_P(RunControllerTest, AnEnginesEndTakesTheOneStepItsRunCallsFor) {
    for (const EndCase& check : kEngineOneEnds) {
        SCOPED_TRACE(check.name);
        // A run ends only once, so beginRun has to open the end guards that the row before used
        // up. The row's own arrangement comes after the defaults, so that it can override them.
        controller.beginRun();
        state.clearRetries();
        state.mRetryCountEngine1 = 3;
        actions.calls.clear();
        actions.view = midRun();
        actions.quotaExceeded = false;
        actions.nextListReady = true;
        check.arrange(state, actions.view, actions);
        if (check.otherRuns)
            runEngineTwo();

        controller.takeEngineEnd(engine(1));
        clock.advance(check.waitSeconds);
        EXPECT_EQ(actions.calls, check.calls);
        EXPECT_EQ(clock.waitingSteps(), 0) << "nothing is left waiting";
        // In the row with a cancel the controller stops engine two itself, so it may have ended
        // already. Either way it is idle before the next row starts.
        if (check.otherRuns && two->isRunning())
            endEngineTwo();
    }
}

TEST_P(RunControllerTest, AnEngineThatTakesItsNextListStartsItsRetriesAfresh) {
    runEngineTwo();
    state.mRetryCountEngine1 = 6;
    state.mRetryCountEngine2 = 4;
    actions.view = midRun();
    // List 2 is ready, so engine one takes it: its count falls from 6 to 0, while engine two keeps
    // its 4.
    controller.takeEngineEnd(engine(1));
    EXPECT_EQ(state.mRetryCountEngine1, 0);
    EXPECT_EQ(state.mRetryCountEngine2, 4);
    EXPECT_EQ(state.mFileInSyncCount, 7);
    endEngineTwo();
}

// The engines differ here: engine two's retry is followed by a report even if the run has ended,
// while engine one's rows have none. In a run cancelled meanwhile the engine is not started, and
// its end is taken again instead.
TEST_P(RunControllerTest, ARetryStartsTheEngineAgainOnlyInARunThatGoesOn) {
    const struct {
        const char* name;
        int engine;
        bool running;
        bool cancelled;
        std::vector<std::string> calls;
    } cases[] = {
        {"engine one", 1, true, false, {"show retry 1", "share 1"}},
        {"engine two, then the report", 2, true, false, {"show retry 2", "share 2", "report 2"}},
        {"a run stopped meanwhile takes its stop", 1, true, true, {"end again 1"}},
        {"a run that ended starts nothing", 1, false, false, {}},
        {"engine two of a run that ended: the report only", 2, false, false, {"report 2"}},
    };
    for (const auto& check : cases) {
        SCOPED_TRACE(check.name);
        actions.calls.clear();
        actions.view = midRun();
        actions.view.running = check.running;
        actions.view.cancelled = check.cancelled;
        retryFlag(check.engine) = true;
        controller.retryEngine(engine(check.engine));
        EXPECT_EQ(actions.calls, check.calls);
        EXPECT_FALSE(retryFlag(check.engine)) << "the retry is taken";
    }
}

// A tool that cannot be started would not start on a retry or on the next list either: the run
// ends as a failure that names the tool and why, once its other engine has stopped, whatever the
// engine's retry flag and the run's lists say, and a later end of the run changes nothing.
TEST_P(RunControllerTest, AToolThatCannotStartEndsTheRunAsAFailureOnceWithoutARetry) {
    runTestApp();
    const QString missing = root.path("bin/" + uniqueName("missing-tool"));
    // A restore's end names a restore: its record and session log must not call it a backup.
    const struct {
        const char* name;
        bool otherRunning;
        bool restore;
        // Empty where engine two still runs: the failed start is reported only after that engine
        // has stopped.
        std::vector<std::string> firstEnd;
        const char* reason;
    } cases[] = {
        {"the other engine idle", false, false, {"failed start end"}, "backup"},
        {"the other engine stopped first", true, false, {}, "backup"},
        {"a restore", false, true, {"failed start end"}, "restore"},
    };
    for (const auto& check : cases) {
        SCOPED_TRACE(check.name);
        controller.beginRun();
        actions.calls.clear();
        actions.failedStartReasons.clear();
        actions.view = midRun();
        actions.view.restore = check.restore;
        if (check.otherRunning)
            runEngineTwo();
        one->setArguments({missing});
        one->startProcess();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !one->launchError().isEmpty() && !one->isRunning(); },
                                    TestTime::scaled(10000)));
        // In an ordinary end this flag would schedule a retry; the launch error has to overrule
        // it.
        retryFlag(1) = true;

        controller.takeEngineEnd(one.get());
        EXPECT_EQ(actions.calls, check.firstEnd);
        if (check.otherRunning) {
            // The test does not stop engine two itself. The controller has to do it, and only then
            // does the test pass on that engine's end.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !two->isRunning(); }, TestTime::scaled(20000)))
                << "the other engine stops";
            controller.takeEngineEnd(two.get());
        }
        controller.takeEngineEnd(one.get());
        EXPECT_EQ(actions.calls, std::vector<std::string>{"failed start end"});
        EXPECT_TRUE(actions.retried.empty());
        EXPECT_EQ(clock.waitingSteps(), 0) << "no retry waits";
        ASSERT_EQ(actions.failedStartReasons.size(), 1);
        // Only the beginning is compared, since what stands in the brackets depends on the launch
        // error; the path of the missing tool is looked for separately.
        EXPECT_TRUE(actions.failedStartReasons.first().startsWith(
            QString("Unable to continue %1 operation. Reason: the transfer tool could not be started (")
                .arg(check.reason)))
            << actions.failedStartReasons.first().toStdString();
        EXPECT_TRUE(actions.failedStartReasons.first().contains(missing));
    }
}

const ProfileCase kProfiles[] = {{"daemon", &RunProfile::daemon}, {"application", &RunProfile::application}};

// Runs each TEST_P of the fixture once per profile, under a name that ends in /daemon or
// /application.
INSTANTIATE_TEST_SUITE_P(Programs, RunControllerTest, ::testing::ValuesIn(kProfiles),
                         [](const ::testing::TestParamInfo<ProfileCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
