// The clean-up steps both programs take: their own engines are stopped, and at start-up only the
// processes of their own transfer tools that a crashed run recorded.
#include "RunCleanup.h"
#include "ClassicEngine.h"
#include "NorvaneProcessLib.h"
#include "QuietRunHost.h"
#include "RunEnginePair.h"
#include "RunProfile.h"
#include "RunSentFiles.h"
#include "RunState.h"
#include "RunTestApp.h"
#include "SilentEngineOwner.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "TestChild.h"
#include "TestTime.h"
#include "TransferProcessRecord.h"
#include "TwoEngineRun.h"
#include "tessaryExtension.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

// A copy of the sleep program where the configuration table puts the tool of the key.
void installTool(const TempRoot& root, const char* key) {
    const QString path = TSLocalizedString(key);
    QFile::remove(path);
    // The sleeper goes to bin under the bare file name, so it replaces the removed tool only if
    // the configured path lies in the root's bin folder. The caller has to check that first.
    installSleeper(root, "bin/" + QFileInfo(path).fileName());
}

struct LeftOverCase {
    const char* name;
    RunProfile profile;
    // The program's own tools, and the other program's classic tool.
    const char* own[2];
    const char* others;
};

// Both programs own the tool of ExecuterPathOrka. Only their classic tools differ, and the classic
// tool of one is the foreign one of the other.
const LeftOverCase kLeftOver[] = {
    {"daemon", RunProfile::daemon(), {"SchedulerExecuterPath", "ExecuterPathOrka"}, "ExecuterPath"},
    {"application", RunProfile::application(), {"ExecuterPath", "ExecuterPathOrka"}, "SchedulerExecuterPath"},
};

// Of five children only two may end: a process has to be in the record and also run one of the
// program's own tools. The other three each miss one of these conditions.
TEST(RunCleanupLeftOver, OnlyRecordedProcessesOfTheProgramsOwnToolsAreStopped) {
    TempRoot root;
    for (const char* key : {"SchedulerExecuterPath", "ExecuterPath", "ExecuterPathOrka"}) {
        // Checked before the tool is installed, because installTool removes the file at the
        // configured path; with a path outside the temporary root it would delete a file that is
        // not the test's.
        ASSERT_EQ(QFileInfo(TSLocalizedString(key)).path(), root.path("bin")) << key;
        installTool(root, key);
    }
    const QString unrelatedProgram = installSleeper(root, "bin/" + uniqueName("other"));
    for (const LeftOverCase& check : kLeftOver) {
        SCOPED_TRACE(check.name);
        TestChild ownClassic(TSLocalizedString(check.own[0]), {"tool", "30"});
        TestChild ownOrka(TSLocalizedString(check.own[1]), {"tool", "30"});
        TestChild otherProgram(TSLocalizedString(check.others), {"tool", "30"});
        TestChild unrelated(unrelatedProgram, {"other", "30"});
        // Runs the same file as ownClassic with the same arguments, so only the missing pid in the
        // record keeps it alive.
        TestChild notRecorded(TSLocalizedString(check.own[0]), {"tool", "30"});
        for (const TestChild* child : {&ownClassic, &ownOrka, &otherProgram, &unrelated, &notRecorded})
            ASSERT_TRUE(child->started());
        const QString path = root.path("state/TransferProcesses.txt");
        const TransferProcessRecord record(path);
        // The last entry is no number, and the two own tools still have to be stopped with it in
        // the record.
        record.record({QString::number(ownClassic.pid()), QString::number(ownOrka.pid()),
                       QString::number(otherProgram.pid()), QString::number(unrelated.pid()), "garbage"});

        // No engine exists here, as at the start of a program: the processes to stop are known
        // from the record alone.
        std::unique_ptr<NorvaneProcessLib> none;
        const RunEnginePair engines(none, none);
        RunState state;
        RunSentFiles sent;
        RunCleanup(engines, state, sent, check.profile).stopLeftOverTransferProcesses(record);

        // Ending by SIGTERM tells a stopped child from one whose sleep ran out. Waiting for both
        // own children first also puts the checks on the surviving ones after the stopping.
        EXPECT_TRUE(endedBy(ownClassic.waitForEnd(), SIGTERM));
        EXPECT_TRUE(endedBy(ownOrka.waitForEnd(), SIGTERM));
        EXPECT_TRUE(otherProgram.isRunning()) << "the other program's transfer is its own";
        EXPECT_TRUE(unrelated.isRunning()) << "a recorded pid that does not run a tool is left alone";
        EXPECT_TRUE(notRecorded.isRunning());
        EXPECT_FALSE(QFileInfo::exists(path)) << "the record is forgotten";
    }
}

TEST(RunCleanupStop, AProgramStopsOnlyTheTransfersOfItsOwnTools) {
    const struct {
        const char* name;
        RunProfile profile;
        const char* ownFileKey;
        const char* otherFileKey;
    } cases[] = {
        {"daemon", RunProfile::daemon(), "SchedulerRSyncCancelFilePath", "RSyncCancelFilePath"},
        {"application", RunProfile::application(), "RSyncCancelFilePath", "SchedulerRSyncCancelFilePath"},
    };
    TempRoot root;
    std::unique_ptr<NorvaneProcessLib> none;
    const RunEnginePair engines(none, none);
    RunState state;
    RunSentFiles sent;
    for (const auto& check : cases) {
        SCOPED_TRACE(check.name);
        const QString own = TSLocalizedString(check.ownFileKey);
        const QString other = TSLocalizedString(check.otherFileKey);
        ASSERT_NE(own, other);
        ASSERT_TRUE(own.startsWith(root.path()));
        // The second pass needs both files gone: the daemon's pass leaves its cancel file behind,
        // and that is the other program's file in the application's pass, where it must not exist.
        QFile::remove(own);
        QFile::remove(other);
        const RunCleanup cleanup(engines, state, sent, check.profile);
        EXPECT_EQ(cleanup.cancelFilePath(), own);

        // One file carries both states: allowing leaves it empty, stopping leaves 3 in it. The
        // order shows that stopping replaces what allowing left.
        ASSERT_TRUE(cleanup.allowOwnTransfers());
        EXPECT_EQ(tessaryExtension::loadStringFromFile(own), "");
        ASSERT_TRUE(cleanup.stopOwnTransfers());
        EXPECT_EQ(tessaryExtension::loadStringFromFile(own), "3");
        EXPECT_FALSE(QFileInfo::exists(other)) << "the other program's tools go on";
    }
}

TEST(RunCleanupEngines, StoppingEndsTheRunningEnginesAndTheRecordFollowsThem) {
    runTestApp();
    TempRoot root;
    const QString sleeper = installSleeper(root, "bin/" + uniqueName("engine"));
    SilentEngineOwner owner;
    std::unique_ptr<NorvaneProcessLib> one = std::make_unique<NorvaneProcessLib>(&owner);
    std::unique_ptr<NorvaneProcessLib> two = std::make_unique<NorvaneProcessLib>(&owner);
    const RunEnginePair engines(one, two);
    RunState state;
    RunSentFiles sent;
    const RunProfile profile = RunProfile::application();
    const RunCleanup cleanup(engines, state, sent, profile);
    const TransferProcessRecord record(root.path("state/TransferProcesses.txt"));

    // The result tells whether there was an engine to stop: false here, true further down with
    // engine two running.
    EXPECT_FALSE(cleanup.stopRunningEngines()) << "nothing was running";
    two->setArguments({sleeper, "30"});
    two->startProcess();
    // The pid is waited for too, since the record written next is compared with it.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return two->isRunning() && two->processId() > 0; }, TestTime::scaled(10000)));
    cleanup.recordTransferProcesses(record);
    EXPECT_EQ(tessaryExtension::loadStringFromFile(root.path("state/TransferProcesses.txt")).trimmed(),
              QString::number(two->processId()));

    EXPECT_TRUE(cleanup.stopRunningEngines());
    // The engine is not expected to have ended when stopRunningEngines returns. The record is
    // written again only after the end, when no pid is left to record.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !two->isRunning(); }, TestTime::scaled(20000)));
    cleanup.recordTransferProcesses(record);
    // With no engine running the record file goes away, instead of staying empty or keeping a pid
    // that no longer belongs to the run.
    EXPECT_FALSE(QFileInfo::exists(root.path("state/TransferProcesses.txt")));
}

// Hears the requests a run's flush files for the keeper of the file list.
class RequestRecordingHost : public QuietRunHost {
public:
    void requestFileListUpdate(const QString& code) override { requests << code; }
    QStringList requests;
};

// The keeper of the file list is told what kind of run ended: a restore sent nothing to the
// account, and filing it as a backup would have the keeper merge a backup that never ran.
TEST(RunCleanupFlush, TheRequestFiledNamesTheKindOfTheRun) {
    runTestApp();
    const struct {
        const char* name;
        bool restore;
        const char* code;
    } cases[] = {{"backup", false, "bckp"}, {"restore", true, "rstr"}};
    for (const auto& c : cases) {
        RequestRecordingHost host;
        const RunProfile profile = RunProfile::application();
        const ClassicEngine classic;
        const auto run = std::make_unique<TwoEngineRun>(profile, classic, host);
        // The backup case begins nothing, so a run just built files the code of a backup, and
        // beginRestore is what makes it file the other one.
        if (c.restore)
            run->beginRestore({"/restore/target", false, nullptr}, {"/Docs/a.txt"});
        RunState state;
        RunSentFiles sent;
        const RunEnginePair engines(run);
        RunCleanup(engines, state, sent, profile).flushRunRecords(nullptr, host);
        // Comparing with a list of one code also proves that exactly one request was filed. The
        // host is new in each pass, so nothing is left from the one before.
        EXPECT_EQ(host.requests, QStringList{c.code}) << c.name;
    }
}

} // namespace
