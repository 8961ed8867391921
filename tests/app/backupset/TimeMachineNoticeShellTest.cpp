#include "RecordingWindows.h"
#include "ShellWorld.h"

#include "BackupSet.h"
#include "HostPaths.h"

#include <QDir>

namespace {

using TimeMachineShell = ShellWorld;

// There are no Time Machine folders on Linux: a fixture volume holding one wakes the notice.
TEST_F(TimeMachineShell, TheNoticeWakesOnlyForAVolumeHoldingATimeMachineFolderInTheSet) {
    RecordingWindows windows;
    controller().setWindows(&windows);
    const QString folder = root.path("media/Backup Disk/Backups.backupdb");
    controller().displayTimeMachineMessageIfInBackupSet({folder, root.path("home/Docs")});
    EXPECT_TRUE(windows.calls.filter("showTimeMachineNotice").isEmpty()) << "dormant without the folder";
    ASSERT_TRUE(QDir().mkpath(folder));
    controller().displayTimeMachineMessageIfInBackupSet({root.path("home/Docs")});
    EXPECT_TRUE(windows.calls.filter("showTimeMachineNotice").isEmpty()) << "the set does not take it in";
    controller().displayTimeMachineMessageIfInBackupSet({folder, root.path("home/Docs")});
    EXPECT_EQ(windows.calls.filter("showTimeMachineNotice"),
              QStringList({"showTimeMachineNotice " + HostPaths::resourcesFolder() + "/icon.svg 1"}));
    controller().setWindows(nullptr);
}

// The user taking the folder into the set wakes the notice as a set loaded holding it does; later
// edits that keep it do not show it again.
TEST_F(TimeMachineShell, TheNoticeWakesWhenATimeMachineFolderIsAddedToTheSet) {
    RecordingWindows windows;
    controller().setWindows(&windows);
    const QString folder = root.path("media/Backup Disk/Backups.backupdb");
    ASSERT_TRUE(QDir().mkpath(folder));
    BackupSet& set = controller().backupSet();
    set.setSelectedFilePaths({root.path("home/Docs")});
    EXPECT_TRUE(windows.calls.filter("showTimeMachineNotice").isEmpty());
    set.setSelectedFilePaths({root.path("home/Docs"), folder});
    set.setSelectedFilePaths({folder});
    set.setSelectedFilePaths({folder, root.path("home/Music")});
    EXPECT_EQ(windows.calls.filter("showTimeMachineNotice"),
              QStringList({"showTimeMachineNotice " + HostPaths::resourcesFolder() + "/icon.svg 1"}));
    controller().setWindows(nullptr);
}

} // namespace
