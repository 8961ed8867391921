// The main window's schedule strip: its line at a fixed clock, and the scheduler it opens.
#include "RecordingWindows.h"
#include "ShellWorld.h"

#include "BackupSet.h"
#include "Clock.h"
#include "NextScheduleMessage.h"
#include "SchedulesArchive.h"

#include <QSignalSpy>
#include <QTimeZone>

namespace {

QDateTime utc(int day, int hour, int minute) {
    return QDateTime(QDate(2027, 3, day), QTime(hour, minute), QTimeZone::utc());
}

// A status of 1 marks the item as running, as the table below uses it; the default of 0 is an item
// that is waiting.
NorvaneScheduleItem job(int frequency, const QDateTime& time, int status = 0) {
    NorvaneScheduleItem item;
    item.setUsername("alice-storage");
    item.setNorvaneUserName("alice");
    item.setFrequency(frequency);
    item.setStatus(status);
    item.setScheduleTime(time);
    return item;
}

} // namespace

// 3 March 2027 is a Wednesday.
TEST(NextScheduleMessage, TheLineForTheAccountsNextSchedule) {
    // The clock stands at 10:00 UTC on the Wednesday. A daily 09:00 item has missed today's run,
    // so its line names Thursday 4 March, while running and once items keep their stored Monday 1
    // March even though it has passed.
    const NextRunRules tenOClock(utc(3, 10, 0), QTimeZone::utc());
    const struct {
        const char* name;
        std::optional<NorvaneScheduleItem> next;
        QString line;
    } cases[] = {
        {"no schedule", std::nullopt, "No scheduled jobs"},
        {"daily, passed today", job(NextRunRules::Daily, utc(1, 9, 0)),
         " Next scheduled transfer time : Thu Mar 04 2027 09:00:00 AM"},
        {"a running item shows its own time", job(NextRunRules::Daily, utc(1, 9, 0), 1),
         " Next scheduled transfer time : Mon Mar 01 2027 09:00:00 AM"},
        {"a once item shows its own time", job(NextRunRules::Once, utc(1, 9, 0)),
         " Next scheduled transfer time : Mon Mar 01 2027 09:00:00 AM"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextScheduleMessage::text(c.next, tenOClock), c.line) << c.name;
}

using NextScheduleStrip = ShellWorld;

TEST_F(NextScheduleStrip, ALoginShowsTheAccountsNextScheduleAndTheTimerRefreshesIt) {
    // The expected line depends on the current time, so the clock is fixed before the login
    // computes it.
    Clock::setFixedNow(utc(3, 10, 0));
    RecordingWindows windows;
    controller().setWindows(&windows);
    // Only the storage name is changed to bob's; the login name stays alice. An hourly item would
    // come up sooner than alice's daily one, so the line would differ if items were matched by
    // login name or not filtered at all.
    NorvaneScheduleItem someoneElse = job(NextRunRules::Hourly, utc(1, 9, 15));
    someoneElse.setUsername("bob-storage");
    ASSERT_TRUE(SchedulesArchive::write({someoneElse, job(NextRunRules::Daily, utc(1, 9, 0))}));
    fillSession("alice", false);
    ASSERT_TRUE(controller().onLoginSuccess());
    const QString line = " Next scheduled transfer time : Thu Mar 04 2027 09:00:00 AM";
    EXPECT_TRUE(windows.calls.contains("renderNextSchedule " + line))
        << windows.calls.join("\n").toStdString();
    EXPECT_EQ(controller().mainWindowState().nextScheduleMessage, line);

    // Alice's item is gone from the archive, and calling displayNextSchedule directly shows that
    // the line is built from a new read of the archive, not from the item found at login.
    ASSERT_TRUE(SchedulesArchive::write({someoneElse}));
    controller().displayNextSchedule();
    EXPECT_EQ(windows.calls.last(), "renderNextSchedule No scheduled jobs");
    // The controller belongs to the fixture and outlives the local windows object, so its pointer
    // is cleared before that object is destroyed. The other tests here end the same way.
    controller().setWindows(nullptr);
    Clock::setFixedNow(QDateTime());
}

// A schedule runs the saved set, so the strip's click opens the account's schedule over the main
// window only once the set is saved; a set that cannot be saved asks for files instead.
TEST_F(NextScheduleStrip, TheStripsClickOpensTheSchedulerOnlyForASavedSet) {
    RecordingWindows windows;
    controller().setWindows(&windows);
    fillSession("alice", false);
    ASSERT_TRUE(controller().onLoginSuccess());
    QSignalSpy scheduler(&controller(), &NorvaneforMacController::manageSchedulesRequested);

    // With no files selected the set cannot be saved, so the click ends in the notice sheet.
    controller().backupSet().setSelectedFilePaths({});
    controller().performAction("scheduleBackup:");
    EXPECT_EQ(scheduler.count(), 0);
    EXPECT_EQ(windows.calls.filter("beginSheet").value(0), "beginSheet Schedule Backup");
    EXPECT_EQ(windows.sheetTexts.value(0),
              "Select file(s)/folder(s) to be included in your Default Backup set and schedule for backup.");

    controller().backupSet().setSelectedFilePaths({root.path("home/Documents")});
    controller().performAction("scheduleBackup:");
    EXPECT_EQ(windows.calls.filter("showScheduleSheet").size(), 1) << windows.calls.join("\n").toStdString();
    // Still the one sheet from the first click, as calls was not cleared in between: the second
    // click added no notice.
    EXPECT_EQ(windows.calls.filter("beginSheet").size(), 1);
    // The strip's click shows the schedule sheet through the windows object and does not emit
    // manageSchedulesRequested; that signal comes from the toolbar button below.
    EXPECT_EQ(scheduler.count(), 0);

    // The toolbar button saves what it can and opens the scheduler either way.
    controller().backupSet().setSelectedFilePaths({});
    controller().performAction("onSchedulerButtonClick:");
    EXPECT_EQ(scheduler.count(), 1);
    // The empty selection was a change to the set, so an unmodified set shows that the button
    // saved it before opening the scheduler.
    EXPECT_FALSE(controller().backupSet().isModified());
    controller().setWindows(nullptr);
}

// The notice is answered after the set was loaded: only the schedule button opens the schedule,
// at once.
TEST_F(NextScheduleStrip, TheFirstLoginNoticesButtonsBringTheMainWindowBack) {
    RecordingWindows windows;
    controller().setWindows(&windows);
    fillSession("alice", false);
    ASSERT_TRUE(controller().onLoginSuccess());
    QSignalSpy scheduler(&controller(), &NorvaneforMacController::manageSchedulesRequested);
    const struct {
        const char* button;
        bool scheduleOpened;
    } cases[] = {
        {"automaticScheduleEdit:", true}, {"automaticBackupEdit:", false}, {"automaticMessageClose:", false}};
    for (const auto& c : cases) {
        // Both recorders are cleared for each button, so the first call seen is this button's own
        // and no earlier request counts for it.
        windows.calls.clear();
        scheduler.clear();
        controller().performAction(c.button);
        EXPECT_EQ(windows.calls.value(0), "raiseFrontWindow") << c.button;
        // A request for the schedule may show as the signal, as the notice asking for files or as
        // the schedule sheet, depending on the set. Any of them counts, because the test is about
        // whether the button asks, not how it is answered.
        const bool asked = scheduler.count() > 0 ||
                           !windows.calls.filter("beginSheet Schedule Backup").isEmpty() ||
                           !windows.calls.filter("showScheduleSheet").isEmpty();
        EXPECT_EQ(asked, c.scheduleOpened) << c.button;
    }
    controller().setWindows(nullptr);
}
