/*
 * Sends drops through the controller of the shell fixture, so that the drop operation works with
 * the controller's own flags and trace. Each test signs a session in first, performs or validates
 * a drop, and then reads the result from the flags, the trace file or the recorded window calls. A
 * refused restore shows itself only later, so that test waits on the event loop.
 */
#include "RecordingWindows.h"
#include "ShellWorld.h"

#include "TSLocalizedString.h"
#include "TestTime.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

using DragDropShell = ShellWorld;

QString trace() {
    return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"));
}

DraggedPaths::Drop dropOf(DraggedPaths::Source source, const QStringList& paths) {
    DraggedPaths::Drop drop;
    drop.source = source;
    drop.paths = paths;
    return drop;
}

TEST_F(DragDropShell, ADropOnTheAccountsTreeStartsTheBackupOfTheDraggedPathsNotOfTheSet) {
    fillSession("alice", false);
    QDir().mkpath(root.path("home/Docs"));
    QFile(root.path("home/Docs/a.txt")).open(QIODevice::WriteOnly);
    const QStringList dragged{root.path("home/Docs"), root.path("home/Docs/a.txt")};
    EXPECT_TRUE(controller().dropOperation().performDropOperation(
        dropOf(DraggedPaths::Source::LocalTree, dragged), DropOperation::Target::RemoteTree, QString()));
    EXPECT_TRUE(controller().flags().rowDragged) << "the backup-set file is not written for this run";
    // Two paths were dragged, but the file lies inside the folder, so one is left.
    EXPECT_TRUE(trace().contains("ExecuteBackup: 1 dragged path(s)"));
}

TEST_F(DragDropShell, ADropDuringARestoreIsRefused) {
    fillSession("alice", false);
    controller().flags().restoreRunning = true;
    EXPECT_FALSE(controller().dropOperation().validateDrop(DraggedPaths::Source::LocalTree,
                                                           DropOperation::Target::RemoteTree));
    // No restore stands behind this flag, so nothing else would take it back before the fixture is
    // torn down.
    controller().flags().restoreRunning = false;
}

TEST_F(DragDropShell, ARestoreIntoAFolderThatCannotBeWrittenShowsThePermissionSheet) {
    RecordingWindows windows;
    controller().setWindows(&windows);
    fillSession("alice", false);
    // The drop is accepted although the folder does not exist; the refusal follows as a sheet.
    EXPECT_TRUE(controller().dropOperation().performDropOperation(
        dropOf(DraggedPaths::Source::RemoteTree, {"/Docs"}), DropOperation::Target::LocalTree,
        root.path("missing-folder")));
    ASSERT_TRUE(
        QTest::qWaitFor([&windows] { return windows.calls.contains("beginSheet Permission denied!"); },
                        TestTime::scaled(20000)));
    EXPECT_FALSE(trace().contains("ExecuteRestore:"));
    EXPECT_FALSE(controller().flags().rowDragged) << "the backup set is saved again";
    // The windows object ends with this test body, before the fixture does, so the controller must
    // let go of it first.
    controller().setWindows(nullptr);
}

} // namespace
