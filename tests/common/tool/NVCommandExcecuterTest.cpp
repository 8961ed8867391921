/*
 * Runs small Linux programs through one NVCommandExcecuter and checks the text, exit status,
 * environment, signals and delegate messages that result. Each test names a program with command()
 * and then starts it in one of two forms. The blocking form, excecuteWithProcessID, runs in the
 * test body, or on a worker thread through SynchronousRun when the test must act on a child that
 * is still alive. The asynchronous form, excecute, reports to RecordingDelegate while runUntil
 * turns the event loop.
 */
#include "NVCommandExcecuter.h"
#include "NVCommandDelegate.h"

#include "TempRoot.h"
#include "TestTime.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Keeps every piece in order of arrival. How the text is cut into pieces depends on the reads, so
// the tests compare the joined lists rather than single entries.
class RecordingDelegate : public NVCommandDelegate {
public:
    void updateProgress(const QString& text, NVCommandExcecuter*) override { progress.append(text); }
    void getOutput(const QString& text) override { output.append(text); }
    void getError(const QString& text) override { errors.append(text); }
    void onTaskCompletion() override { ++completions; }

    QStringList progress;
    QStringList output;
    QStringList errors;
    int completions = 0;
};

// Turns the event loop while it waits, which lets queued messages reach the delegate. Returns
// false when the scaled time is up, so callers have to check the result.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    return QTest::qWaitFor(done, TestTime::scaled(int(timeout.count())));
}

// The synchronous form on a worker thread, as callers use it.
class SynchronousRun {
public:
    // The thread's function uses this object and the runner, so both must stay in place until the
    // thread has ended.
    explicit SynchronousRun(NVCommandExcecuter& runner)
        : mThread(QThread::create([this, &runner] {
              error = QStringLiteral("untouched");
              output = runner.excecuteWithProcessID(&error, &processId);
              done = true;
          })) {
        mThread->start();
    }
    // Waits without a limit: if an assertion leaves a test early, this holds until the child ends,
    // so the sleeping children have a finite time.
    ~SynchronousRun() { mThread->wait(); }

    // The worker writes output and error without a lock; read them only after this has returned
    // true.
    bool finishesWithin(std::chrono::milliseconds time) { return mThread->wait(QDeadlineTimer(time)); }

    QString output;
    QString error;
    qint64 processId = 0;
    std::atomic<bool> done = false;

private:
    std::unique_ptr<QThread> mThread;
};

// A file that can't be opened gives an empty array, so a process that has ended looks the same as
// an empty file.
QByteArray procFile(qint64 pid, const char* name) {
    QFile file(QString("/proc/%1/%2").arg(pid).arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The state letter of /proc/<pid>/stat: 'T' for a stopped process.
char processState(qint64 pid) {
    const QByteArray stat = procFile(pid, "stat");
    // The program name stands in parentheses and may itself hold spaces or a ')', so the search
    // starts from the end. In "42 (sleep) S 1" the last ')' is at 9 and the state letter at 11.
    const qsizetype close = stat.lastIndexOf(')');
    return close >= 0 && close + 2 < stat.size() ? stat[close + 2] : '?';
}

class NVCommandExcecuterTest : public testing::Test {
protected:
    void command(const QString& program, const QStringList& arguments) {
        runner.setCommandString(program);
        runner.setCommandArguments(arguments);
    }

    int argc = 1;
    char name[24] = "nv-command-test";
    char* argv[1] = {name};
    // QCoreApplication keeps references to argc and argv, so they are members declared before it.
    QCoreApplication application{argc, argv};
    TempRoot root;
    RecordingDelegate delegate;
    // Declared last and so destroyed first, while the delegate it may point to and the application
    // still exist.
    NVCommandExcecuter runner;
};

TEST_F(NVCommandExcecuterTest, ReturnsTheOutputAndLeavesTheErrorUntouchedWhenNoneCame) {
    // printf repeats its format for each remaining argument, so every argument shows up as one
    // line, spaces and dashes intact.
    command("/usr/bin/printf", {"%s\n", "first argument", "--second=2"});
    QString error = "caller's value";
    qint64 pid = 0;
    EXPECT_EQ(runner.excecuteWithProcessID(&error, &pid), "first argument\n--second=2\n");
    EXPECT_EQ(error, "caller's value");
    EXPECT_GT(pid, 0);
    EXPECT_FALSE(runner.isRunning());
}

TEST_F(NVCommandExcecuterTest, TellsTheExitStatusAndWhetherASignalEndedTheRun) {
    const struct {
        const char* script;
        int exitCode;
        bool bySignal;
    } cases[] = {{"exit 0", 0, false}, {"exit 7", 7, false}, {"kill -TERM $$", 0, true}};
    for (const auto& check : cases) {
        SCOPED_TRACE(check.script);
        command("/bin/sh", {"-c", check.script});
        runner.excecuteWithProcessID(nullptr, nullptr);
        // The shell signals itself in the last row, so that run has no exit code to compare and
        // the row's 0 is only a filler.
        if (!check.bySignal) {
            EXPECT_EQ(runner.exitCode(), check.exitCode);
        }
        EXPECT_EQ(runner.endedBySignal(), check.bySignal);
    }
}

TEST_F(NVCommandExcecuterTest, NoOutputGivesNoResult) {
    command("/bin/true", {});
    // isNull, not isEmpty: a run without output gives a null string.
    EXPECT_TRUE(runner.excecuteWithProcessID(nullptr, nullptr).isNull());
}

TEST_F(NVCommandExcecuterTest, AMebibyteOnStandardErrorBesideALittleOutputCompletes) {
    // Each argument that is not a number makes printf print a line holding it on standard error.
    QStringList arguments{"%d\n"};
    // Ten arguments of 110000 characters put over 1100000 bytes on standard error, more than the
    // 1048576 of a mebibyte and far more than a pipe holds. The child would block for good if only
    // standard output were read.
    for (int i = 0; i < 10; ++i)
        arguments << QString(110000, QChar('a' + i));
    command("/usr/bin/printf", arguments);
    SynchronousRun run(runner);
    ASSERT_TRUE(run.finishesWithin(30s));
    EXPECT_EQ(run.output, QString("0\n").repeated(10));
    EXPECT_GT(run.error.toUtf8().size(), 1024 * 1024);
    EXPECT_EQ(run.error.count("expected a numeric value"), 10);
}

TEST_F(NVCommandExcecuterTest, ThePasswordIsInTheChildsEnvironmentOnly) {
    command("/bin/sleep", {"30"});
    runner.setPassword("pa55-w0rd");
    runner.setPasswordVariable("ORKA_PASSWORD");
    SynchronousRun run(runner);
    ASSERT_TRUE(runUntil([&] { return runner.isRunning(); }));
    const qint64 pid = runner.processId();

    const QByteArray environ = procFile(pid, "environ");
    ASSERT_FALSE(environ.isEmpty());
    EXPECT_TRUE(environ.split('\0').contains("ORKA_PASSWORD=pa55-w0rd"));
    EXPECT_FALSE(environ.split('\0').contains("RSYNC_PASSWORD=pa55-w0rd"));
    const QByteArray commandLine = procFile(pid, "cmdline");
    // The explicit length keeps the NUL bytes: 11 for the path with its NUL and 3 for "30" with
    // its own. The literal is split because "\030" would be read as one octal escape.
    EXPECT_EQ(commandLine, QByteArray("/bin/sleep\0"
                                      "30\0",
                                      14));
    // The variable must not leak into this process, from which later children would inherit it.
    EXPECT_FALSE(qEnvironmentVariableIsSet("ORKA_PASSWORD"));

    runner.stopProcess();
    ASSERT_TRUE(run.finishesWithin(5s));
}

TEST_F(NVCommandExcecuterTest, AStopRequestEndsABlockingWait) {
    const std::vector<std::function<void()>> stops = {[&] { runner.stopProcess(); },
                                                      [&] { runner.stopProcessForRestore(); },
                                                      [&] {
                                                          // A suspended process acts on a termination signal
                                                          // only once it is continued, so stopping a paused
                                                          // child is a case of its own.
                                                          runner.pause(true);
                                                          runner.stopProcessForRestore();
                                                      }};
    for (const auto& stop : stops) {
        command("/bin/sleep", {"30"});
        SynchronousRun run(runner);
        ASSERT_TRUE(runUntil([&] { return runner.isRunning(); }));
        stop();
        EXPECT_TRUE(run.finishesWithin(5s));
        EXPECT_FALSE(runner.isRunning());
    }
}

TEST_F(NVCommandExcecuterTest, PauseSuspendsAndResumesTheChild) {
    command("/bin/sleep", {"30"});
    SynchronousRun run(runner);
    ASSERT_TRUE(runUntil([&] { return runner.isRunning(); }));
    const qint64 pid = runner.processId();
    runner.pause(true);
    // The kernel's own state letter shows that the child is suspended. It is polled because a
    // signal takes effect some time after it is sent.
    EXPECT_TRUE(runUntil([&] { return processState(pid) == 'T'; }, 5s));
    runner.pause(false);
    EXPECT_TRUE(runUntil([&] { return processState(pid) != 'T'; }, 5s));
    runner.stopProcess();
    ASSERT_TRUE(run.finishesWithin(5s));
}

TEST_F(NVCommandExcecuterTest, ProgressReportsEachChunkAndTheEnd) {
    command("/usr/bin/printf", {"a\nb\n"});
    runner.setDelegate(&delegate);
    runner.shouldShowprogress(true);
    EXPECT_EQ(runner.excecuteWithProcessID(nullptr, nullptr), "a\nb\n");
    ASSERT_FALSE(delegate.progress.isEmpty());
    // An empty text marks the end of the run; it adds nothing to the joined text below.
    EXPECT_EQ(delegate.progress.last(), "");
    EXPECT_EQ(delegate.progress.join(""), "a\nb\n");
}

TEST_F(NVCommandExcecuterTest, AToolThatCannotBeStartedReportsWhy) {
    command("/nonexistent/norvane-tool", {"-v"});
    QString error;
    EXPECT_TRUE(runner.excecuteWithProcessID(&error, nullptr).isNull());
    EXPECT_TRUE(error.startsWith("/nonexistent/norvane-tool: ")) << error.toStdString();
}

TEST_F(NVCommandExcecuterTest, TheAsynchronousFormReportsChunksThenCompletion) {
    command("/usr/bin/printf", {"%d\n", "seven"});
    runner.setPassword("pw");
    runner.setDelegate(&delegate);
    runner.excecute();
    ASSERT_TRUE(runUntil([&] { return delegate.completions == 1; }));
    EXPECT_EQ(delegate.output.join(""), "0\n");
    EXPECT_TRUE(delegate.errors.join("").contains("expected a numeric value"));
    EXPECT_EQ(runner.outStr(), "0\n");
    EXPECT_EQ(runner.errorStr(), delegate.errors.join(""));
    EXPECT_FALSE(runner.isRunning());
    // The condition never holds, so this only turns the event loop for the whole time and lets a
    // second completion show itself.
    runUntil([] { return false; }, 300ms);
    EXPECT_EQ(delegate.completions, 1);
}

TEST_F(NVCommandExcecuterTest, TheAsynchronousFormCompletesWhenStoppedOrNotStarted) {
    runner.setDelegate(&delegate);
    command("/bin/sleep", {"30"});
    runner.excecute();
    ASSERT_TRUE(runUntil([&] { return runner.isRunning() && runner.processId() > 0; }));
    runner.stopProcessForRestore();
    ASSERT_TRUE(runUntil([&] { return delegate.completions == 1; }, 5s));

    command("/nonexistent/norvane-tool", {});
    runner.excecute();
    // The delegate is kept from the first run, so its count goes on to 2.
    ASSERT_TRUE(runUntil([&] { return delegate.completions == 2; }));
    EXPECT_TRUE(delegate.errors.join("").contains("/nonexistent/norvane-tool: "));
    EXPECT_FALSE(runner.isRunning());
}

} // namespace
