/*
 * Checks how NorvaneProcessLib runs a child and what it tells its controller, with real programs
 * and, for the cutting of text, with direct calls of getData. A run is setArguments, startProcess
 * and then a turning event loop. When the child has ended the engine cleans up, and about a second
 * later it sends the finished message that most tests wait for. Clean-up empties the arguments, so
 * each run sets its own before it starts. The fixture shares one engine and one
 * RecordingController, whose counts and texts add up over the runs of a test.
 */
#include "NorvaneProcessLib.h"
#include "NorvaneProcessLibController.h"

#include "TempRoot.h"
#include "TestTime.h"
#include "TraceCapture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Records the messages and which engine sent the latest text or finished message. The lists are
// never emptied here; a test that compares a later run alone has to clear them.
class RecordingController : public NorvaneProcessLibController {
public:
    void updateProgress(const QString& text, NorvaneProcessLib* engine) override {
        output.append(text);
        sender = engine;
    }
    void getError(const QString& text, NorvaneProcessLib* engine) override {
        errors.append(text);
        sender = engine;
    }
    // Counted so that a test can show that a normal run doesn't send this message.
    void processStartedOfEngine(NorvaneProcessLib*) override { ++started; }
    void processFinishedOfEngine(NorvaneProcessLib* engine) override {
        ++finished;
        sender = engine;
        // Called after the count has gone up and from inside the engine's message, so a callback
        // that starts a run does so while the engine is still delivering the end of the last one.
        if (onFinished)
            onFinished();
    }

    QStringList output;
    QStringList errors;
    int started = 0;
    int finished = 0;
    NorvaneProcessLib* sender = nullptr;
    std::function<void()> onFinished;
};

// Runs the event loop until the condition holds or the time is up; true when it holds.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    return QTest::qWaitFor(done, TestTime::scaled(int(timeout.count())));
}

// Always spends the whole time, unscaled, with the event loop turning. It serves to show that no
// further message arrives.
void runFor(std::chrono::milliseconds time) {
    QTest::qWait(int(time.count()));
}

class NorvaneProcessLibTest : public testing::Test {
protected:
    int argc = 1;
    char name[32] = "norvane-process-lib-test";
    char* argv[1] = {name};
    // Holds references to argc and argv, which therefore come before it.
    QCoreApplication application{argc, argv};
    TempRoot root;
    RecordingController controller;
    // Comes after the controller and the application so that it is destroyed before them and never
    // holds a dangling controller.
    NorvaneProcessLib engine{&controller};
};

// One row of the table below: the channel selects which of the controller's lists is compared, and
// expected holds one entry for each message, so the cutting counts as well as the text.
struct ReadCase {
    const char* name;
    QProcess::ProcessChannel channel;
    std::vector<QByteArray> reads;
    QStringList expected;
};

// googletest finds this by argument-dependent lookup and shows the case's name in a failure
// instead of the raw bytes of the structure.
void PrintTo(const ReadCase& test, std::ostream* out) {
    *out << test.name;
}

class NorvaneProcessLibReads : public NorvaneProcessLibTest, public testing::WithParamInterface<ReadCase> {};

// Each element of reads is what one read of the child's pipe returned.
TEST_P(NorvaneProcessLibReads, DeliverTheTextAsTheOwnerExpects) {
    const ReadCase& read = GetParam();
    // No child is started: handing over the bytes directly fixes where each read ends, which a
    // real pipe wouldn't guarantee.
    for (const QByteArray& bytes : read.reads)
        engine.getData(read.channel, bytes);
    const QStringList& delivered =
        read.channel == QProcess::StandardOutput ? controller.output : controller.errors;
    EXPECT_EQ(delivered, read.expected);
    EXPECT_EQ(controller.sender, read.expected.isEmpty() ? nullptr : &engine);
}

// Standard output is delivered up to the last line feed and the rest is held. In
// AFragmentWaitsForItsLineFeed the second read completes "[uploading] a.txt\n" and leaves "[up",
// which goes out as "[uploaded] b.txt\n" after the fourth. Standard error isn't held for a line
// feed, only for the missing bytes of a character: "\xE2\x82" alone delivers nothing, and with
// "\xAC!" it gives one message. Bytes that can't form a character become replacement characters.
// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, NorvaneProcessLibReads,
    testing::Values(
        ReadCase{"ThreeLinesInOneReadGiveOneCall",
                 QProcess::StandardOutput,
                 {"one\ntwo\nthree\n"},
                 {"one\ntwo\nthree\n"}},
        ReadCase{"AFragmentWaitsForItsLineFeed",
                 QProcess::StandardOutput,
                 {"[up", "loading] a.txt\n[up", "loaded]", " b.txt\n"},
                 {"[uploading] a.txt\n", "[uploaded] b.txt\n"}},
        ReadCase{"TextAfterTheLastLineFeedIsHeld", QProcess::StandardOutput, {"done\npart"}, {"done\n"}},
        ReadCase{"EmptyLinesAreKept", QProcess::StandardOutput, {"a\n\nb\n"}, {"a\n\nb\n"}},
        ReadCase{"ASplitTwoByteCharacterArrivesWhole",
                 QProcess::StandardOutput,
                 {"caf\xC3", "\xA9\n"},
                 {QString::fromUtf8("caf\xC3\xA9\n")}},
        ReadCase{"AFourByteCharacterSplitOverThreeReadsArrivesWhole",
                 QProcess::StandardOutput,
                 {"\xF0\x9F", "\x98", "\x80 ok\n"},
                 {QString::fromUtf8("\xF0\x9F\x98\x80 ok\n")}},
        ReadCase{"InvalidBytesAreReplacedAndDoNotBlockLaterOutput",
                 QProcess::StandardOutput,
                 {"bad \xFF\xFE\n", "next\n"},
                 {QString::fromUtf8("bad \xEF\xBF\xBD\xEF\xBF\xBD\n"), "next\n"}},
        ReadCase{"ACutCharacterThatNeverCompletesDoesNotBlock",
                 QProcess::StandardOutput,
                 {"x\xE2\x82", "y\n", "z\n"},
                 {QString::fromUtf8("x\xE2\x82y\n"), "z\n"}},
        ReadCase{"ErrorTextComesAsRead",
                 QProcess::StandardError,
                 {"first par", "t\nsecond"},
                 {"first par", "t\nsecond"}},
        ReadCase{"ASplitCharacterOnStandardErrorArrivesWhole",
                 QProcess::StandardError,
                 {"\xE2\x82", "\xAC!"},
                 {QString::fromUtf8("\xE2\x82\xAC!")}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST_F(NorvaneProcessLibTest, ARunCleansUpAtTheEndAndReportsFinishedOnceAboutASecondLater) {
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(engine.terminationStatus(), 0);

    engine.setArguments({"/usr/bin/printf", "one\ntwo\nthree\n"});
    engine.startProcess();
    EXPECT_TRUE(engine.IsOperationIsRunning());
    EXPECT_GT(engine.processId(), 0);

    // The child writes nothing on standard error: clean-up follows its end at once.
    ASSERT_TRUE(runUntil([&] { return !engine.IsOperationIsRunning(); }));
    // Started when the poll notices the clean-up, a little after it happened, so the time measured
    // may fall short of the full delay; the limit of 900 ms below leaves room for that.
    QElapsedTimer sinceCleanup;
    sinceCleanup.start();
    EXPECT_EQ(controller.output, QStringList{"one\ntwo\nthree\n"});
    EXPECT_TRUE(controller.errors.isEmpty());
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(engine.terminationStatus(), 0);
    // Clean-up has emptied the arguments, so a second start needs them set again.
    EXPECT_TRUE(engine.arguments().isEmpty());
    // The end has two steps: the engine is already idle here while its owner hasn't been told yet.
    EXPECT_EQ(controller.finished, 0);

    ASSERT_TRUE(runUntil([&] { return controller.finished == 1; }));
    EXPECT_GE(sinceCleanup.elapsed(), 900);
    EXPECT_EQ(controller.sender, &engine);
    // Longer than the delay of the finished message, so a second one would arrive within this
    // time.
    runFor(1500ms);
    EXPECT_EQ(controller.finished, 1);
    EXPECT_EQ(controller.started, 0);
}

// The trace tells how soon after a child's end its end notice's timer started, on the monotonic
// clock other programs read too; one line per end, naming the child.
TEST_F(NorvaneProcessLibTest, EachEndIsTracedWithWhenItWasNoticedAndWhenItsNoticeTimerStarted) {
    // Has to exist before the first run, since it collects the trace lines that the runs write.
    const TraceCapture trace;
    // The groups are the child's process id, the time its end was noticed and the time the notice
    // timer started.
    const QRegularExpression line("^ShellWrapper - child (\\d+) ended: noticed at ([0-9.]+) ms, end notice "
                                  "timer started at ([0-9.]+) ms");
    QList<qint64> children;
    for (int run = 1; run <= 2; ++run) {
        engine.setArguments({"/usr/bin/printf", "one\n"});
        engine.startProcess();
        // Read right after the start, before the event loop can handle the child's end.
        children << engine.processId();
        ASSERT_TRUE(runUntil([&] { return controller.finished == run; }));
    }

    QList<qint64> traced;
    for (const QString& text : trace.lines()) {
        const QRegularExpressionMatch match = line.match(text);
        // Other trace lines may stand between the ones looked for and are passed over.
        if (!match.hasMatch())
            continue;
        traced << match.captured(1).toLongLong();
        EXPECT_LE(match.captured(2).toDouble(), match.captured(3).toDouble()) << text.toStdString();
    }
    // Comparing whole lists checks the order as well, and that no child has a missing or a second
    // line.
    EXPECT_EQ(traced, children);
}

TEST_F(NorvaneProcessLibTest, AChildWritingOnStandardErrorEndsTheSameWay) {
    // "twelve" isn't a number, so printf writes 0 on standard output and a complaint on standard
    // error: one child that uses both channels.
    engine.setArguments({"/usr/bin/printf", "%d\n", "twelve"});
    engine.startProcess();
    ASSERT_TRUE(runUntil([&] { return controller.finished == 1; }));
    EXPECT_EQ(controller.output, QStringList{"0\n"});
    // Error text comes as it was read, possibly in several pieces, hence the join.
    EXPECT_TRUE(controller.errors.join("").contains("expected a numeric value"))
        << controller.errors.join("").toStdString();
    EXPECT_FALSE(engine.IsOperationIsRunning());
}

TEST_F(NorvaneProcessLibTest, TheWrapperIsReusedAndUnfinishedTextOfARunIsDropped) {
    engine.setCumulativeSizeForSession(10);
    engine.setCumulativeSizeTillPrevSession(20);
    engine.setArguments({"/usr/bin/printf", "done\npartial"});
    engine.startProcess();
    // Starting a run resets the size of the session, while the size up to the previous session
    // keeps its 20, as the last check shows.
    EXPECT_EQ(engine.cumulativeSizeForSession(), 0);
    ASSERT_TRUE(runUntil([&] { return controller.finished == 1; }));

    engine.setArguments({"/usr/bin/printf", "next\n"});
    engine.startProcess();
    ASSERT_TRUE(runUntil([&] { return controller.finished == 2; }));
    // "partial" had no line feed and was still held when its run ended. If it were carried over,
    // the second entry would be "partialnext\n".
    EXPECT_EQ(controller.output, (QStringList{"done\n", "next\n"}));
    EXPECT_EQ(engine.cumulativeSizeTillPrevSession(), 20);
}

TEST_F(NorvaneProcessLibTest, AnOwnerMayStartTheNextRunFromTheFinishedMessage) {
    int runs = 0;
    controller.onFinished = [&] {
        // The first finished message makes runs 1 and starts the second child; the next makes it 2
        // and starts nothing, which ends the chain.
        if (++runs < 2) {
            engine.setArguments({"/usr/bin/printf", "again\n"});
            engine.startProcess();
        }
    };
    engine.setArguments({"/usr/bin/printf", "first\n"});
    engine.startProcess();
    ASSERT_TRUE(runUntil([&] { return controller.finished == 2; }));
    EXPECT_EQ(controller.output, (QStringList{"first\n", "again\n"}));
}

TEST_F(NorvaneProcessLibTest, AChildThatCannotBeStartedStillEndsTheEngine) {
    QFile notExecutable(root.path("tool"));
    ASSERT_TRUE(notExecutable.open(QIODevice::WriteOnly));
    notExecutable.close();
    notExecutable.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    // A path that doesn't exist, a file without execute permission and an empty argument list.
    // Each must still lead to one finished message, or an owner waiting for it would wait forever.
    const QList<QStringList> cases = {{"/nonexistent/norvane-tool", "-v"}, {root.path("tool")}, {}};
    int expectedFinished = 0;
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        engine.setArguments(arguments);
        engine.startProcess();
        ++expectedFinished;
        ASSERT_TRUE(runUntil([&] { return controller.finished == expectedFinished; }));
        EXPECT_FALSE(engine.IsOperationIsRunning());
        EXPECT_FALSE(engine.isRunning());
        // The reason is kept by the engine, as no child existed to write one on standard error.
        EXPECT_FALSE(engine.launchError().isEmpty());
    }
    // Longer than the delay of about a second, so a doubled message of the last case would be
    // counted.
    runFor(1200ms);
    EXPECT_EQ(controller.finished, expectedFinished);
    EXPECT_TRUE(controller.output.isEmpty());
}

TEST_F(NorvaneProcessLibTest, StoppingSignalsOnlyTheWrappersOwnChild) {
    const std::vector<std::function<void()>> stops = {[&] { engine.stopProcess(); },
                                                      [&] { engine.stopProcessForRestore(); }};
    QProcess bystander;
    // The same program as the engine's child, so a stop that chose its target by name would end
    // this one too.
    bystander.start("/bin/sleep", {"30"});
    ASSERT_TRUE(bystander.waitForStarted());

    int expectedFinished = 0;
    for (const auto& stop : stops) {
        engine.setArguments({"/bin/sleep", "30"});
        engine.startProcess();
        // Stopping is tested on a child that is known to run, not on one still being started.
        ASSERT_TRUE(runUntil([&] { return engine.isRunning(); }));
        stop();
        ++expectedFinished;
        ASSERT_TRUE(runUntil([&] { return controller.finished == expectedFinished; }, 5s));
        // After the end there is no child to signal: the stored id is never used.
        stop();
        EXPECT_EQ(bystander.state(), QProcess::Running);
    }
    bystander.kill();
    bystander.waitForFinished();
}

TEST_F(NorvaneProcessLibTest, TheEnvironmentReplacesTheInheritedOne) {
    engine.setArguments({"/usr/bin/env"});
    engine.startProcess();
    ASSERT_TRUE(runUntil([&] { return controller.finished == 1; }));
    // Without an environment of its own the child gets this process's, which holds NORVANE_ROOT.
    EXPECT_TRUE(controller.output.join("").contains("NORVANE_ROOT=" + root.path() + "\n"));

    QProcessEnvironment only;
    // The only variable the child may see. The program is given by its full path, so no PATH is
    // needed to find it.
    only.insert("RSYNC_PASSWORD", "s3cret");
    engine.setEnvironment(only);
    engine.setArguments({"/usr/bin/env"});
    // The comparison below is exact, so the first run's listing has to go.
    controller.output.clear();
    engine.startProcess();
    ASSERT_TRUE(runUntil([&] { return controller.finished == 2; }));
    EXPECT_EQ(controller.output, QStringList{"RSYNC_PASSWORD=s3cret\n"});
}

TEST_F(NorvaneProcessLibTest, SuppliedStreamsAndWorkingFolderAreUsedAndNotRead) {
    QDir().mkpath(root.path("work"));
    const QString outputFile = root.path("output.txt");
    // Only the output file, the working folder and the program are given; this engine starts
    // without a call of setArguments.
    NorvaneProcessLib supplied(&controller, QString(), outputFile, QString(), root.path("work"), std::nullopt,
                               {"/bin/pwd"});
    supplied.startProcess();
    ASSERT_TRUE(runUntil([&] { return controller.finished == 1; }));
    // The child writes straight to the file, so nothing passes through the engine to its
    // controller.
    EXPECT_TRUE(controller.output.isEmpty());
    QFile written(outputFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // pwd prints the folder with symbolic links resolved, so the expected path is made canonical
    // too.
    EXPECT_EQ(QString::fromUtf8(written.readAll()), QFileInfo(root.path("work")).canonicalFilePath() + "\n");
}

TEST_F(NorvaneProcessLibTest, WaitUntilExitReturnsWithTheRunCleanedUp) {
    engine.setArguments({"/bin/sleep", "0.2"});
    engine.startProcess();
    // Returns after clean-up but before the finished message, which still needs the event loop to
    // turn, as the last wait shows.
    engine.waitUntilExit();
    EXPECT_FALSE(engine.isRunning());
    EXPECT_FALSE(engine.IsOperationIsRunning());
    ASSERT_TRUE(runUntil([&] { return controller.finished == 1; }));
}

TEST_F(NorvaneProcessLibTest, DestroyingAWrapperEndsItsChildAndItsMessages) {
    auto owned = std::make_unique<NorvaneProcessLib>(&controller);
    owned->setArguments({"/bin/sleep", "30"});
    owned->startProcess();
    ASSERT_TRUE(runUntil([&] { return owned->isRunning(); }));
    // Taken while the wrapper exists, since the id is needed after its destruction.
    const qint64 pid = owned->processId();
    owned.reset();
    // A child that has ended but hasn't been waited for keeps its entry in /proc, so this shows
    // that it was also reaped.
    EXPECT_FALSE(QFileInfo::exists(QString("/proc/%1").arg(pid)));
    // Outlasts the delay of the finished message: one still pending for the destroyed wrapper
    // would arrive in this time.
    runFor(1500ms);
    EXPECT_EQ(controller.finished, 0);
}

} // namespace
