// The daemon told to stop by the service manager in the middle of a run: the list writer and the
// tools end, the state reads idle again, and nothing the run had scheduled for later starts
// anything once the stop has begun.
#include "NorvaneDaemonController.h"
#include "NorvaneProcessLib.h"
#include "PropertyList.h"
#include "RunEndFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString kStoppedLine = QStringLiteral("the backup service was stopped");

class Termination : public RunEndFixture {
protected:
    Termination() {
        toolKeepsRunning();
        controller->mIsRunning = controller->mISScheduleBackup = true;
        controller->writeSchedulerState("1");
    }
    void startEngine(int engine) {
        controller->processLoadSharingForEngine(engine == 1 ? controller->engineOne()
                                                            : controller->engineTwo());
        ASSERT_TRUE(runEventsUntil([this, engine] { return engineRuns(engine); }));
    }
    bool statusNamesTheRun() const {
        return PropertyList::readDictionary(
                   controller->pathForApplicationFile(NorvaneDaemonController::kApplicationStatusPath))
            .contains("Schedule");
    }
};

// The writer asks the main thread for the run's state at every entry and waits for the answer;
// a stop that only waited for the writer would wait for ever.
TEST_F(Termination, AStopWhileTheListWriterWaitsOnTheMainThreadEndsTheWriterAndTheRun) {
    QStringList set;
    for (int i = 0; i < 20000; ++i)
        set << root.path(QString("gone/%1").arg(i));
    QDir().mkpath(root.path("home/alice"));
    QFile late(root.path("home/alice/late.txt"));
    ASSERT_TRUE(late.open(QIODevice::WriteOnly));
    late.close();
    set << late.fileName();
    controller->mSelectedFilePaths = set;
    controller->ExecuteBackup();
    ASSERT_TRUE(runEventsUntil([this] { return controller->mIsBackupRunning; }));

    controller->stopForTermination(SIGTERM);

    EXPECT_TRUE(controller->mRun.mFilesEnumerationComplete.load()) << "the writer still runs";
    EXPECT_FALSE(controller->mIsRunning);
    EXPECT_FALSE(controller->mIsBackupRunning);
    EXPECT_EQ(schedulerState(), "0");
    EXPECT_FALSE(statusNamesTheRun());
    EXPECT_TRUE(sessionFile().contains(kStoppedLine));
    runEventsFor(500);
    EXPECT_TRUE(toolStarts().isEmpty()) << "the late file was handed to a tool after the stop";
}

TEST_F(Termination, AStopEndsTheRunsToolsAndNoLaterStepOfTheRunStartsThemAgain) {
    prepareRun(2, true);
    startEngine(1);
    startEngine(2);
    ASSERT_TRUE(runEventsUntil([this] { return toolStarts().size() == 2; }));

    controller->stopForTermination(SIGTERM);

    EXPECT_FALSE(engineRuns(1));
    EXPECT_FALSE(engineRuns(2));
    EXPECT_FALSE(QFileInfo::exists(controller->transferProcessesPath()));
    EXPECT_EQ(schedulerState(), "0");
    EXPECT_FALSE(statusNamesTheRun());
    EXPECT_EQ(occurrences(sessionFile(), kStoppedLine), 1);
    runEventsFor(1500); // an engine's end, and a retry it would start, come within this
    EXPECT_EQ(toolStarts().size(), 2) << "a tool was started again after the stop";
    EXPECT_FALSE(engineRuns(1) || engineRuns(2));
}

} // namespace
