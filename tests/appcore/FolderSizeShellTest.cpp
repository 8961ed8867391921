#include "RecordingWindows.h"
#include "SharedFileChecks.h"
#include "ShellWorld.h"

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
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windows.sheets.isEmpty(); }, 20000));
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
    controller().performAction("viewExcludedFiles:");
    EXPECT_EQ(windows.calls.filter(QRegularExpression("Preferences|ExcludeTab")),
              (QStringList{"showPreferencesWindow", "selectExcludeTab"}));
    controller().setWindows(nullptr);
}

} // namespace
