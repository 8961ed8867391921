// An engine of the shared run started by the run itself: on a later list or again on the same
// one, it gets its program's command line and carries what it sent before into its totals; and
// whichever program runs it, its child cannot outlive the thread that started it.
#include "ClassicEngine.h"
#include "EngineCommandLineRows.h"
#include "NorvaneProcessLib.h"
#include "OrkaEngine.h"
#include "QuietRunHost.h"
#include "RunProfile.h"
#include "RunTestApp.h"
#include "TempRoot.h"
#include "TestChild.h"
#include "TestTime.h"
#include "TwoEngineRun.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace EngineRows;

// The run's files where the table's rows put them, and the row's account values for every start.
class RowHost : public QuietRunHost {
public:
    // Index 0 maps to SourceA and Err1, index 1 to SourceB and Err2: the source lists go by
    // letter, the error logs by engine number, which counts from one.
    RowHost(const RunProfile& profile, const QString& folder) {
        for (int index = 0; index < 2; ++index) {
            const QString letter = index == 0 ? "A" : "B";
            mPaths.insert(profile.files.source[index], folder + "/Source" + letter);
            mPaths.insert(profile.files.errorLog[index], folder + "/Err" + QString::number(index + 1));
        }
    }

    // A key the constructor did not enter gives an empty path.
    QString runFilePath(const QString& key) const override { return mPaths.value(key); }
    void logRunLine(const QString& line) override { session << line; }
    void traceRunLine(const QString& line) override { traces << line; }
    EngineStart prepareEngineStart(int, EngineStart::Way) override { return start; }

    // Handed out unchanged for either engine and either way, so a test fills it before it calls
    // launchEngine.
    EngineStart start;
    QStringList traces;
    QStringList session;

private:
    QHash<QString, QString> mPaths;
};

RunProfile profileOf(Profile profile) {
    return profile == Profile::Daemon ? RunProfile::daemon() : RunProfile::application();
}

// The engines are static so that the returned reference stays valid for as long as a run uses it.
// The cast gives both branches the base type; without it the two unrelated classes have no common
// one.
const EngineKind& kindOf(Kind kind) {
    static const ClassicEngine classic;
    static const OrkaEngine orka;
    return kind == Kind::Orka ? static_cast<const EngineKind&>(orka) : classic;
}

// A tool that takes any arguments and keeps running until it is stopped.
QString installWaitingTool(const TempRoot& root) {
    const QString path = root.path("bin/" + uniqueName("tool"));
    QDir().mkpath(QFileInfo(path).path());
    // With exec the shell becomes the sleep, so the process id the engine reports is the process
    // that waits, with no second child behind it. The sixty seconds bound how long a leftover can
    // stay.
    EXPECT_TRUE(tessaryExtension::saveToFile("#!/bin/sh\nexec sleep 60\n", path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

class TwoEngineRunLaunch : public ::testing::Test {
protected:
    TwoEngineRunLaunch() { runTestApp(); }

    // The members below are built from root in this order, so it has to stay first.
    TempRoot root;
    const QString folder = root.path("run");
    // Kept as a member so that the folder is made during construction, before a test body puts
    // files in it.
    const bool made = QDir().mkpath(folder);
    const QString tool = installWaitingTool(root);
};

TEST_F(TwoEngineRunLaunch, ALaterListIsStartedWithItsProgramsLineAndTheSizesSentBeforeCarriedOver) {
    for (const Row& row : kRows) {
        if (row.way != EngineStart::Way::LoadSharing)
            continue;
        SCOPED_TRACE(row.name);
        const RunProfile profile = profileOf(row.profile);
        RowHost host(profile, folder);
        host.start = startForRow(row, folder);
        host.start.tool = tool;
        TwoEngineRun run(profile, kindOf(row.kind), host);
        NorvaneProcessLib* engine = run.engine(row.engine);
        // Stand for what the engine sent on its earlier lists; the launch has to carry both into
        // the totals of the previous session, checked below as 1000 and 300.
        engine->setCumulativeSizeForSession(1000);
        engine->setCumalativeIncrimaentalSkipSize(300);

        ASSERT_TRUE(run.launchEngine(row.engine, EngineStart::Way::LoadSharing));
        // The row's {r} stands for the run folder. The line is split at single spaces, so no
        // argument, the folder included, may hold one. The first word is the program, replaced by
        // the waiting tool.
        QStringList expected = QString(row.expected).replace("{r}", folder).split(' ');
        expected[0] = tool;
        EXPECT_EQ(engine->arguments(), expected);
        EXPECT_EQ(engine->cumulativeSizeTillPrevSession(), 1000);
        EXPECT_EQ(engine->cumulativeIncrimaentalSkipSizeTillPrevSession(), 300);
        EXPECT_TRUE(engine->isRunning());
    }
}

TEST_F(TwoEngineRunLaunch, ALaterListWhoseSourceIsGoneStartsNothingAndSaysWhichEngine) {
    for (const int number : {1, 2}) {
        SCOPED_TRACE(number);
        const RunProfile profile = RunProfile::application();
        RowHost host(profile, folder);
        Row row = kRows[0];
        row.engine = number;
        host.start = startForRow(row, folder);
        host.start.tool = tool;
        // Removed only after the start values were made, so they still name a list that is no
        // longer there.
        QFile::remove(host.start.sourceList);
        TwoEngineRun run(profile, kindOf(Kind::Classic), host);

        EXPECT_FALSE(run.launchEngine(number, EngineStart::Way::LoadSharing));
        EXPECT_FALSE(run.engine(number)->isRunning());
        EXPECT_TRUE(host.traces.contains(
            QString("ProcessLoadSharingForEngine: %1 source file not exist").arg(number)))
            << host.traces.join('\n').toStdString();
    }
}

// The run object outlives the thread that started its engine, so only the kernel can end the
// engine's child when that thread ends: every way and every program starts its children so.
TEST_F(TwoEngineRunLaunch, EveryEngineChildEndsWithTheThreadThatStartedIt) {
    // Four of the eight combinations are enough to pair each program with each kind and each way,
    // and each kind with each way.
    const struct {
        const char* name;
        Profile profile;
        Kind kind;
        EngineStart::Way way;
    } cases[] = {
        {"daemon classic first start", Profile::Daemon, Kind::Classic, kFirst},
        {"daemon orka load sharing", Profile::Daemon, Kind::Orka, kShared},
        {"application classic load sharing", Profile::Application, Kind::Classic, kShared},
        {"application orka first start", Profile::Application, Kind::Orka, kFirst},
    };
    for (const auto& check : cases) {
        SCOPED_TRACE(check.name);
        const RunProfile profile = profileOf(check.profile);
        RowHost host(profile, folder);
        Row row = kRows[0];
        row.way = check.way;
        host.start = startForRow(row, folder);
        host.start.tool = tool;
        host.start.privateKeyFile = folder + "/tskey.txt";

        // Declared outside the thread's function, so the end of the thread does not destroy the
        // run and thereby stop the child itself.
        std::unique_ptr<TwoEngineRun> run;
        qint64 pid = 0;
        std::unique_ptr<QThread> starter(QThread::create([&] {
            run = std::make_unique<TwoEngineRun>(profile, kindOf(check.kind), host);
            // A failed launch leaves pid at 0, which the check after the wait reports with the
            // traces.
            if (run->launchEngine(1, check.way))
                pid = run->engine(1)->processId();
            // Qt lets an object be moved only from the thread it lives in, so the starter hands
            // all three over before it ends.
            QThread* main = QCoreApplication::instance()->thread();
            run->engine(1)->moveToThread(main);
            run->engine(2)->moveToThread(main);
            run->moveToThread(main);
        }));
        starter->start();
        ASSERT_TRUE(starter->wait(QDeadlineTimer(10000)));
        ASSERT_GT(pid, 0) << host.traces.join('\n').toStdString();

        // Unscaled, ten seconds is well short of the tool's sixty, so the child ending by itself
        // does not pass for the kernel ending it.
        EXPECT_TRUE(QTest::qWaitFor([pid] { return !processRuns(pid); }, TestTime::scaled(10000)))
            << "the engine's child outlived the thread that started it";
        run.reset();
    }
}

} // namespace
