#include "RecordingWindows.h"
#include "ShellWorld.h"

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
    // The recorder keeps the calls of all three tries, so this also shows that exactly one notice
    // was asked for.
    EXPECT_EQ(windows.calls.filter("showTimeMachineNotice"),
              QStringList({"showTimeMachineNotice " + HostPaths::resourcesFolder() + "/icon.svg 1"}));
    // The recorder is a local of this test, so the controller must let go of its pointer before
    // the recorder is destroyed.
    controller().setWindows(nullptr);
}

} // namespace
