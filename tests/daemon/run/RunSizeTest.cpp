// The run's size measured in the background: excluded entries count 0, the others come from the
// disk-usage tool or, where it fails, from a walk; the exclusion totals of the preferences.
#include "DaemonTestApp.h"
#include "DiskUsage.h"
#include "EventWait.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "ProcessTable.h"
#include "PropertyList.h"
#include "RunSizeCalculation.h"
#include "TempRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using DiskUsage::du;
using DiskUsage::writeFile;

// The backup set holds an excluded folder, "Doc", next to "Documents", whose name begins with the
// same letters. A prefix test without a component boundary would count both as zero.
class RunSize : public ::testing::Test {
protected:
    void SetUp() override {
        daemonTestApp();
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        set = root.path("set");
        writeFile(set + "/Doc/old.txt", 5000);
        writeFile(set + "/Documents/report.txt", 12000);
        writeFile(set + "/Documents/deeper/notes.txt", 700);
        writeFile(set + "/photo.raw", 65536);
        controller.gNorvaneUserName = "alice";
        // Results are taken over only while this is true, as the test of late results shows, so
        // each test starts as if a run were under way.
        controller.mIsRunning = true;
        controller.mSelectedFilePaths = {set + "/Doc", set + "/Documents", set + "/photo.raw"};
        RunExclusions::Rules rules;
        rules.user = {{set + "/Doc", true}};
        rules.excludeHidden = true;
        controller.mExclusions.setRules(rules);
    }
    // The variable belongs to the whole process and would reach later tests if it were not
    // removed.
    void TearDown() override {
        controller.mIsRunning = false;
        qunsetenv("NORVANE_CONSOLE_USER");
    }

    // A path that is not in the table also reads as 0. The tests therefore wait until the table
    // has all three entries before they take a 0 as proof of an exclusion.
    quint64 tableValue(const QString& path) {
        return controller.runSizeCalculation().backupsetTable().value(path).toULongLong();
    }

    // Declared before the controller and so destroyed after it: the folder outlives the object
    // that works in it.
    TempRoot root;
    QString set;
    NorvaneDaemonController controller;
};

TEST_F(RunSize, AnExcludedEntryCountsZeroAndTheOthersAddUpToTheRunsTotal) {
    controller.calculateSizeInBackground();
    ASSERT_TRUE(EventWait::until([&] { return controller.runSizeCalculation().backupsetTable().size() == 3; },
                                 20000));
    EXPECT_EQ(tableValue(set + "/Doc"), 0u);
    // du -sb counts the folders' own entries as well as the file contents, so the expected figure
    // is asked of the tool and not written as 12000 + 700.
    EXPECT_EQ(tableValue(set + "/Documents"), du({"-sb"}, set + "/Documents"))
        << "Documents is not inside Doc";
    EXPECT_EQ(tableValue(set + "/photo.raw"), 65536u);
    EXPECT_EQ(controller.mTotalSize, du({"-sb"}, set + "/Documents") + 65536);
    EXPECT_EQ(controller.runSizeCalculation().totalBackupSize(), controller.mTotalSize);
}

TEST_F(RunSize, AFolderTheToolCannotMeasureIsWalkedInstead) {
    const QString broken = root.path("broken-du");
    QFile script(broken);
    script.open(QIODevice::WriteOnly);
    script.write("#!/bin/sh\nexit 1\n");
    // The script has to be closed before it is launched: its text must be on disk, and Linux
    // refuses to execute a file that is still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    controller.runSizeCalculation().calculator().setLaunchPath(broken);

    controller.calculateSizeInBackground();
    ASSERT_TRUE(EventWait::until([&] { return controller.runSizeCalculation().backupsetTable().size() == 3; },
                                 20000));
    // Three entries in the table do not by themselves show that the walk has ended, so the figures
    // are read only when no walk is in flight.
    ASSERT_TRUE(
        EventWait::until([&] { return controller.runSizeCalculation().walksInFlight() == 0; }, 20000));
    EXPECT_EQ(tableValue(set + "/Documents"), du({"-sb"}, set + "/Documents"));
    EXPECT_EQ(controller.mTotalSize, du({"-sb"}, set + "/Documents") + 65536);
}

TEST_F(RunSize, TheEndOfARunStopsTheSizeCalculationAndItsTool) {
    const QString slowTool = root.path("slow-du");
    // A copy of sleep under a path of its own lets the process table find this test's tool and no
    // other sleep on the machine.
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable("sleep"), slowTool));
    const QString launcher = root.path("du-launcher");
    QFile script(launcher);
    script.open(QIODevice::WriteOnly);
    // With exec the shell turns into the slow tool and keeps its process id, so the process the
    // calculator started is the very one looked for. Its 60 seconds far outlast the waits below,
    // so it cannot seem stopped merely because it finished.
    script.write(QString("#!/bin/sh\nexec '%1' 60\n").arg(slowTool).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    controller.runSizeCalculation().calculator().setLaunchPath(launcher);

    controller.calculateSizeInBackground();
    // The tool has to be seen running first; otherwise its absence after the stop would prove
    // nothing.
    ASSERT_TRUE(
        EventWait::until([&] { return !ProcessTable::pidsForExecutable(slowTool).isEmpty(); }, 10000));
    controller.killFileManagers();
    EXPECT_FALSE(controller.runSizeCalculation().calculator().isCalculatingSize());
    EXPECT_TRUE(EventWait::until([&] { return ProcessTable::pidsForExecutable(slowTool).isEmpty(); }, 5000))
        << "the disk-usage tool is not left running";
}

// waitUntilDone lets the work finish without delivering its results, which come with
// processEvents. Clearing the flag between the two makes them arrive after the end of the run, and
// the total has to stay 0.
TEST_F(RunSize, ResultsArrivingAfterTheRunEndedAreDropped) {
    controller.calculateSizeInBackground();
    controller.runSizeCalculation().waitUntilDone();
    controller.mIsRunning = false;
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.mTotalSize, 0u);
}

// The first list's results are still undelivered when the second list starts, so processEvents has
// those of both to deal with. Only the second list's single entry, 65536 bytes, may remain in the
// table and the total.
TEST_F(RunSize, AStartedListLeavesNothingOfTheListBeforeIt) {
    controller.calculateSizeInBackground();
    controller.runSizeCalculation().waitUntilDone();
    controller.mSelectedFilePaths = {set + "/photo.raw"};
    controller.calculateSizeInBackground();
    controller.runSizeCalculation().waitUntilDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.runSizeCalculation().backupsetTable().keys(), QStringList{set + "/photo.raw"});
    EXPECT_EQ(controller.mTotalSize, 65536u);
}

// Entries set to false do not count, so Documents adds nothing and the user's total is 5000 +
// 65536 = 70536. Unlike du -sb, this figure for a folder holds the bytes of its files alone.
TEST_F(RunSize, ExclusionTotalsAddUpTheTrueEntriesOfThePreferences) {
    writeFile(set + "/cache/big.bin", 30000);
    PropertyList::write(
        controller.pathForApplicationFile(NorvaneDaemonController::kApplicationPreferenceFile),
        QVariantMap{
            {"alice", QVariantMap{{"User specified Exclusion", QVariantMap{{set + "/Doc", true},
                                                                           {set + "/photo.raw", true},
                                                                           {set + "/Documents", false}}},
                                  {"Default Exclusion", QVariantMap{{set + "/cache", true}}}}}});
    EXPECT_EQ(controller.totalSizeOfUserExclusion(), 5000u + 65536u);
    EXPECT_EQ(controller.totalSizeOfDefaultExclusion(), 30000u);

    // Other programs write and remove files on the volume while it is measured: the figure is
    // checked against the used space before and after, with room for what they did meanwhile.
    const auto usedSpace = [] {
        const QStorageInfo volume(HostPaths::underRoot("/"));
        return quint64(volume.bytesTotal() - volume.bytesFree());
    };
    // The room is 268435456 bytes, given on both sides of the comparison.
    constexpr quint64 kMeanwhile = 256 * 1024 * 1024;
    const quint64 before = usedSpace();
    const quint64 measured = controller.runSizeCalculation().calculateSizeOfFile("/");
    const quint64 after = usedSpace();
    EXPECT_LE(measured, std::max(before, after) + kMeanwhile);
    // The excluded sizes, 100536 bytes together, are allowed for because the measured figure may
    // lack them. They are added on the left instead of subtracted on the right, since quint64
    // would wrap round below zero.
    EXPECT_GE(measured + 5000 + 65536 + 30000 + kMeanwhile, std::min(before, after));
    EXPECT_EQ(controller.runSizeCalculation().calculateSizeOfFile(set + "/photo.raw"), 65536u);
    EXPECT_EQ(controller.runSizeCalculation().calculateSizeOfFile(set + "/not-there"), 0u);
}

} // namespace
