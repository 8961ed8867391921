#include "BackupSetInfo.h"
#include "ExclusionRules.h"
#include "RecordingWindows.h"
#include "SharedFileChecks.h"
#include "ShellWorld.h"
#include "TestTime.h"

#include <QDir>
#include <QTest>

namespace {

using FolderSizeShell = ShellWorld;

// The backup-set table's menu measures the selected row's folder away from the main thread and
// shows its size in a sheet; without a selected row or node nothing is measured.
TEST_F(FolderSizeShell, TheSelectedRowsSizeComesAsASheet) {
    RecordingWindows windows;
    controller().setWindows(&windows);
    const QString folder = root.path("home/alice/Projects");
    ASSERT_TRUE(QDir().mkpath(folder));
    writeBytes(folder + "/plan.txt", QByteArray(3000, 'x'));

    controller().performAction("showFolderSize:");
    controller().performAction("showBackupSetFolderSize:");
    EXPECT_TRUE(windows.sheets.isEmpty());

    controller().setSelectedBackupSetPath(folder);
    controller().performAction("showBackupSetFolderSize:");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windows.sheets.isEmpty(); }, TestTime::scaled(20000)));
    const SheetRequest& sheet = windows.sheets.first();
    EXPECT_EQ(sheet.context, "Folder Size");
    EXPECT_EQ(sheet.title, controller().applicationName());
    EXPECT_TRUE(sheet.text.startsWith("Size of folder (" + folder + ")  is ")) << sheet.text.toStdString();
    EXPECT_FALSE(sheet.text.contains("excluded"));
    controller().setWindows(nullptr);
}

// The information window's way to the exclusions opens the preferences on their exclusion pane,
// but not while a job runs.
TEST_F(FolderSizeShell, ViewingTheExcludedFilesOpensTheExclusionPaneUnlessAJobRuns) {
    RecordingWindows windows;
    controller().setWindows(&windows);
    fillSession("alice", false);
    controller().flags().backupRunning = true;
    controller().performAction("viewExcludedFiles:");
    EXPECT_TRUE(windows.calls.filter("Preferences").isEmpty());
    EXPECT_FALSE(windows.calls.contains("selectExcludeTab"));

    controller().flags().backupRunning = false;
    controller().performAction("showBackupSetInfo:");
    controller().performAction("viewExcludedFiles:");
    EXPECT_EQ(windows.calls.filter(QRegularExpression("Preferences|ExcludeTab|closeInfo")),
              (QStringList{"closeInfoWindow", "showPreferencesWindow", "selectExcludeTab"}));
    controller().setWindows(nullptr);
}

// The window opens at once; the exclusions' sizes follow from a worker, and a window closed or
// opened again meanwhile is never given an earlier opening's figures.
TEST_F(FolderSizeShell, TheInformationWindowShowsTheExclusionsSizesOnceMeasured) {
    RecordingWindows windows;
    controller().setWindows(&windows);
    const QString measuring =
        "showInfoWindow Default exclusions: Calculating... / Your exclusions: Calculating...";

    controller().performAction("showBackupSetInfo:");
    EXPECT_EQ(windows.calls.filter("InfoWindow"), QStringList{measuring});
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows.calls.filter("InfoWindow").size() == 2; },
                                TestTime::scaled(20000)));
    EXPECT_EQ(windows.calls.filter("InfoWindow").last(),
              "showInfoWindow Default exclusions: 0 bytes / Your exclusions: 0 bytes");

    windows.calls.clear();
    controller().performAction("showBackupSetInfo:");
    controller().performAction("closeInfoWindow:");
    controller().performAction("closeInfoWindow:");
    QTest::qWait(300);
    EXPECT_EQ(windows.calls.filter("InfoWindow"), (QStringList{measuring, "closeInfoWindow"}));
    controller().setWindows(nullptr);
}

TEST(BackupSetInfo, EachListCountsItsTrueEntriesAndNothingMissing) {
    TempRoot root;
    writeBytes(root.path("cache/a.bin"), QByteArray(3000, 'a'));
    writeBytes(root.path("cache/deep/b.bin"), QByteArray(1000, 'b'));
    writeBytes(root.path("kept/c.bin"), QByteArray(500, 'c'));
    writeBytes(root.path("notes.txt"), QByteArray(70, 'n'));
    ExclusionRules::Lists lists;
    lists.defaults = {{root.path("cache"), true}, {root.path("kept"), false}};
    lists.user = {{root.path("notes.txt"), true}, {root.path("gone"), true}};
    const BackupSetInfo info = BackupSetInfo::measure(ExclusionRules(lists));
    EXPECT_FALSE(info.measuring);
    EXPECT_EQ(info.defaultExclusionBytes, 4000u);
    EXPECT_EQ(info.userExclusionBytes, 70u);
    EXPECT_EQ(info.userExclusionText(), "Your exclusions: 70 bytes");
}

} // namespace
