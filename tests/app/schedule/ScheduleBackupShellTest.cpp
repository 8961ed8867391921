#include "Clock.h"
#include "DaySet.h"
#include "MultipleMacChoice.h"
#include "MultipleMacState.h"
#include "RecordingWindows.h"
#include "SchedulesArchive.h"
#include "SharedFileChecks.h"
#include "ShellWorld.h"

#include <QSignalSpy>

namespace {

using ScheduleBackupShell = ShellWorld;

// Later than any evening time the scheduler proposes for today.
const QDateTime kNow(QDate(2025, 3, 3), QTime(23, 59, 30), Qt::UTC);

NorvaneScheduleItem runningJob(const QString& user) {
    NorvaneScheduleItem item;
    item.setNorvaneUserName(user);
    item.setUsername(user + "-storage");
    item.setFrequency(2);
    item.setStatus(1);
    item.setScheduleTime(kNow.addSecs(-60));
    return item;
}

// The main window's "Schedule backup" opens the edit sheet over the main window for the logged-in
// account: a new item on the scheduler's server, proposed three hours from now once today's
// evening proposal has passed. While the account's job runs, a sheet says so instead; a closed
// edit sheet has the next schedule read again.
TEST_F(ScheduleBackupShell, TheSheetOpensOverTheMainWindowForTheLoggedInAccount) {
    Clock::setFixedNow(kNow);
    RecordingWindows windows;
    NorvaneforMacController& shell = controller();
    shell.setWindows(&windows);
    fillSession("alice", false);
    shell.flags().userLoggedIn = true;

    shell.performAction("scheduleBackup:");
    EXPECT_TRUE(windows.calls.contains("showScheduleSheet"));
    NorvaneSchedulerController& scheduler = shell.scheduler();
    ASSERT_TRUE(scheduler.isEditingSchedule());
    const NorvaneScheduleItem& item = scheduler.sheet().item();
    EXPECT_EQ(item.norvaneUserName(), "alice");
    EXPECT_EQ(item.username(), "alice-storage");
    EXPECT_EQ(item.userAtServer(), "alice-storage@storage.example::tessary");
    EXPECT_EQ(item.serverName(), "storage.example");
    EXPECT_EQ(item.scheduleTime(), kNow.addSecs(3 * 3600));
    scheduler.cancelSchedulerEditWindow();
    EXPECT_FALSE(scheduler.isEditingSchedule());

    windows.calls.clear();
    ASSERT_TRUE(SchedulesArchive::write({runningJob("alice")}));
    shell.performAction("scheduleBackup:");
    EXPECT_EQ(windows.calls, QStringList{"beginSheet Schedule In Progress"});
    EXPECT_FALSE(scheduler.isEditingSchedule());
    shell.setWindows(nullptr);
    Clock::setFixedNow(QDateTime());
}

// Saving the sheet for an account switched on for multiple computers without a folder name first
// stores this computer's folder, which the saved schedule then names; an account switched off
// backs up to the brand's folder.
TEST_F(ScheduleBackupShell, SavingTheSheetStoresThisComputersFolderFirst) {
    writeBytes(root.path("etc/machine-info"), "PRETTY_HOSTNAME=\"Desk\"\n");
    const QString computerFolder =
        MultipleMacChoice(FolderNameRule::Brand::Norvane, false, false).folderName("Desk");
    ASSERT_FALSE(computerFolder.isEmpty());
    const MultipleMacState state(MultipleMacState::path());
    ASSERT_TRUE(state.setEnabled("alice", QString()));
    ASSERT_TRUE(state.setDisabled("bob"));
    NorvaneforMacController& shell = controller();
    shell.flags().userLoggedIn = true;
    struct Case {
        QString user;
        QString destination;
        QString stored;
    };
    for (const Case& c : {Case{"alice", computerFolder, computerFolder}, Case{"bob", "MyNorvane", ""}}) {
        SCOPED_TRACE(c.user.toStdString());
        fillSession(c.user, false);
        shell.scheduler().newSchedule();
        shell.scheduler().sheet().stateDidChange(DaySet::fromDays({1, 2}));
        ASSERT_EQ(shell.scheduler().updateSchedulerEditWindow(),
                  NorvaneSchedulerController::SaveResult::Closed);
        EXPECT_EQ(SchedulesArchive::read().last().destination(), c.destination);
        EXPECT_EQ(state.entryFor(c.user).folderName, c.stored);
    }
}

} // namespace
