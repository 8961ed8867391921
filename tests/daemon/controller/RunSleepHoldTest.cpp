// A scheduled run keeps the machine awake: logind's block inhibitor is taken when the run starts
// and let go at each of its ends, and when the daemon stops under it.
#include "FakeSystemLogind.h"
#include "NorvaneDaemonController.h"
#include "RunEndFixture.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class RunSleepHold : public RunEndFixture {
protected:
    void SetUp() override {
        if (!FakeSystemLogind::canRun())
            GTEST_SKIP() << "dbus-daemon is not installed";
        system = std::make_unique<FakeSystemLogind>(root);
        ASSERT_TRUE(system->registered());
        controller->power().start();
        backedUpFile = root.path("home/alice/a.txt");
        QDir().mkpath(QFileInfo(backedUpFile).path());
        tessaryExtension::saveToFile("a", backedUpFile);
    }
    void TearDown() override {
        controller.reset();
        system.reset();
    }

    // The run as the dispatch hands it over: the run is marked as started, no engine runs yet.
    void startRun(const QStringList& backupSet) {
        NorvaneDaemonController& run = *controller;
        run.mIsRunning = run.mISScheduleBackup = true;
        run.mIsBackupRunning = false;
        run.mSelectedFilePaths = backupSet;
        run.ExecuteBackup();
    }
    bool runHasEnded() const {
        return !controller->isRunning() && !controller->isBackupRunning() && !engineRuns(1) && !engineRuns(2);
    }
    QList<Inhibitor> blocks() const { return system->logind().inhibitors("block"); }

    std::unique_ptr<FakeSystemLogind> system;
    QString backedUpFile;
};

TEST_F(RunSleepHold, EveryEndOfARunLetsTheMachineSleepAgain) {
    NorvaneDaemonController& run = *controller;
    const struct {
        const char* name;
        bool toolKeepsRunning;
        std::function<QStringList(const QString&)> backupSet;
        std::function<void()> end;
    } cases[] = {
        {"refused: nothing to back up", false, [](const QString&) { return QStringList(); }, [] {}},
        {"completed", false, [](const QString& file) { return QStringList{file}; }, [] {}},
        {"failed: nothing could be listed", false,
         [this](const QString&) { return QStringList{root.path("home/alice/gone")}; }, [] {}},
        {"cancelled", true, [](const QString& file) { return QStringList{file}; },
         [&run] { run.cancelBackupProcess(); }},
        {"cut off", true, [](const QString& file) { return QStringList{file}; },
         [&run] { run.stopBackupDueToCutoff(); }},
    };
    for (const auto& check : cases) {
        QFile::remove(root.path("tool/keep-running"));
        if (check.toolKeepsRunning)
            toolKeepsRunning();
        const qsizetype taken = blocks().size();
        startRun(check.backupSet(backedUpFile));
        ASSERT_EQ(blocks().size(), taken + 1) << check.name << ": the run holds sleep from its start";
        const Inhibitor block = blocks().constLast();
        if (check.toolKeepsRunning) {
            ASSERT_TRUE(runEventsUntil([this] { return engineRuns(1); })) << check.name;
            EXPECT_FALSE(block.releasedWithin(0)) << check.name << ": held while the tool transfers";
        }
        check.end();
        EXPECT_TRUE(runEventsUntil([&block] { return block.releasedWithin(0); })) << check.name;
        ASSERT_TRUE(runEventsUntil([this] { return runHasEnded(); })) << check.name;
    }
}

TEST_F(RunSleepHold, ADaemonStoppingUnderARunLetsTheMachineSleepAgain) {
    toolKeepsRunning();
    startRun({backedUpFile});
    ASSERT_TRUE(runEventsUntil([this] { return engineRuns(1); }));
    ASSERT_EQ(blocks().size(), 1);
    const Inhibitor block = blocks().constFirst();
    EXPECT_FALSE(block.releasedWithin(0));
    controller.reset();
    EXPECT_TRUE(block.releasedWithin(2000));
}

} // namespace
