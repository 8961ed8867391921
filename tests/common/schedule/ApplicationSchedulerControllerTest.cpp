/*
 * Drives the scheduler controller without a window, mostly in its application variant, and checks
 * what it stores, what it asks for through signals and which item its sheet holds. A typical test
 * writes jobs into the schedules archive, calls one controller action, then reads the archive back
 * or looks at the signal spies. The fixture gives these tests a temporary root, a fixed clock and
 * a controller with its spies, and job times are offsets from that fixed time. The trace test
 * stands apart: it builds its own root and controller for the application and the monitor in turn.
 */
#include "NorvaneSchedulerController.h"

#include "Clock.h"
#include "ErrorReport.h"
#include "HostPaths.h"
#include "LoginDetails.h"
#include "MultipleMacState.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "StateTextFile.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Controller = NorvaneSchedulerController;

// The clock is fixed at this time in the fixture, so an offset of 120 seconds means a job due at
// 10:02 and a negative offset one already past.
const QDateTime kNow(QDate(2025, 3, 3), QTime(10, 0), Qt::UTC);

// Builds a job as the archive would hold it. The destination and the path under /old/ are values a
// proposal does not have, so a test can tell a stored value from one the controller put in its
// place. Status 1 stands for a job in progress.
NorvaneScheduleItem job(const QString& user, int frequency, int status = 0, qint64 secondsFromNow = 3600) {
    NorvaneScheduleItem item;
    item.setUsername(user + "-storage");
    item.setNorvaneUserName(user);
    item.setFrequency(frequency);
    item.setStatus(status);
    item.setDestination("OLD_MAC");
    item.setScheduleTime(kNow.addSecs(secondsFromNow));
    item.setProcessReferenceFile("/old/" + user + "/BackupSet.plist");
    return item;
}

// The logged-in account's item as the application proposes it for a new schedule.
NorvaneScheduleItem proposal(const QString& user) {
    NorvaneScheduleItem item;
    item.setNorvaneUserName(user);
    item.setUsername(user + "-storage");
    item.setPassword(user + "-scrambled");
    item.setUserAtServer(user + "-storage@s1.example.net::tessary");
    item.setServerName("s1.example.net");
    item.setQuotaServerName("quota.example.net");
    // Differs from the /old/ path in job(), which lets a test see that an opened schedule was
    // given the current backup set file.
    item.setProcessReferenceFile("/new/" + user + "/BackupSet.plist");
    // 13:00, a time no stored job in these tests uses, so finding it in the sheet means the
    // proposed item was opened.
    item.setScheduleTime(kNow.addSecs(3 * 3600));
    return item;
}

// Asks the controller for the path, so the tests read and write the same file that the controller
// works with.
QString stateFile() {
    return Controller::pathForApplicationFile(Controller::kSchedulerState);
}

// The members are built before the constructor's body runs, so the controller already exists when
// the clock is fixed and the shown user is set.
class ApplicationScheduler : public ::testing::Test {
protected:
    ApplicationScheduler() {
        Clock::setFixedNow(kNow);
        // Makes only the folder. The state file itself is left to the tests, since one of the
        // cases depends on its absence.
        QDir().mkpath(QFileInfo(stateFile()).path());
        // The storage name, not the account name: it has to match the user name that job("alice")
        // builds with its suffix.
        mController.setShownUser("alice-storage");
    }
    // The clock is set for the whole process, so the fixed time must not stay behind for tests
    // that run later.
    ~ApplicationScheduler() override { Clock::setFixedNow(QDateTime()); }

    // Collects one argument of every recorded emission, oldest first. Comparing the result with a
    // one-element list therefore also proves that the signal came exactly once.
    QStringList texts(const QSignalSpy& spy, int argument) const {
        QStringList all;
        for (const QList<QVariant>& call : spy)
            all.append(call.at(argument).toString());
        return all;
    }

    // The order of the members matters: the root is built before the controller and outlives it,
    // and the spies need a finished controller to connect to.
    TempRoot mRoot;
    Controller mController{Controller::Variant::Application};
    QSignalSpy mAlerts{&mController, &Controller::alertRequested};
    QSignalSpy mQuestions{&mController, &Controller::questionAsked};
    QSignalSpy mMainAlerts{&mController, &Controller::mainWindowAlertRequested};
    QSignalSpy mMainSheets{&mController, &Controller::mainWindowSheetRequested};
    QSignalSpy mWindowSheets{&mController, &Controller::sheetRequested};
};

} // namespace

// The application's run-now copy backs up where the account's multiple-computer entry says, even
// before there is a state file, and it queues the run for the daemon when the daemon has made no
// scheduler state file yet.
TEST_F(ApplicationScheduler, RunNowTakesTheMultipleComputerDestinationAndMakesTheStateFile) {
    // No value means that the file is not made at all. A folder that is set but empty still makes
    // a multiple-computer entry, one that names no folder.
    struct Case {
        const char* name;
        std::optional<QString> folder;
        std::optional<QString> state;
        QString destination;
        QString stateAfter;
    };
    // The last case shows two fallbacks at once: an empty folder gives the default destination,
    // and state 1, a run under way, stays 1 instead of becoming 2.
    const Case cases[] = {
        {"no multiple-computer file, no state file", std::nullopt, std::nullopt, "MyNorvane", "2"},
        {"on with a folder, idle state", QString("DESK_MAC"), QString("0"), "DESK_MAC", "2"},
        {"on without a folder, a run under way", QString(), QString("1"), "MyNorvane", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the fixture's root, so the files of the case before must go, or "no
        // file" would not hold.
        QFile::remove(MultipleMacState::path());
        QFile::remove(stateFile());
        if (c.folder) {
            ASSERT_TRUE(MultipleMacState(MultipleMacState::path()).setEnabled("alice", *c.folder));
        }
        if (c.state) {
            ASSERT_TRUE(StateTextFile::write(stateFile(), *c.state));
        }
        // The archive is written before the reload, because configuredSchedules() is read right
        // after it and must already hold this job.
        ASSERT_TRUE(SchedulesArchive::write({job("alice", 2)}));
        mController.ReloadSchedules();
        mController.ImmidiatelyRunSchedule(mController.configuredSchedules().at(0));
        const QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
        // The original job stays first and the copy is added behind it as a once job, frequency 0.
        // The size is asserted because stored[1] is read next.
        ASSERT_EQ(stored.size(), 2);
        EXPECT_EQ(stored[1].frequency(), 0);
        EXPECT_EQ(stored[1].destination(), c.destination);
        EXPECT_EQ(StateTextFile::load(stateFile()).text, c.stateAfter);
    }
}

// The job has status 0, so there is nothing to stop and the controller answers with an alert. The
// delete ends at the question: nothing here confirms it.
TEST_F(ApplicationScheduler, StopAndDeleteAskInTheApplicationsWords) {
    ASSERT_TRUE(SchedulesArchive::write({job("alice", 2)}));
    mController.ReloadSchedules();
    mController.stopRunningSchedule(mController.configuredSchedules().at(0));
    EXPECT_EQ(texts(mAlerts, 1), QStringList{"Select the respective scheduled job that is currently in "
                                             "progress to stop the backup operation of the same."});
    mController.deleteSchedule(mController.configuredSchedules());
    EXPECT_EQ(texts(mQuestions, 1), QStringList{"Are you sure you wish to delete the scheduled job?"});
}

// The application's form names the logged-in account from its own login details, says which
// architecture the account is on in the trace, and the report's account line and interactive
// trace carry the account's label and exclusion lists.
TEST_F(ApplicationScheduler, TheErrorReportIsTheLoggedInAccounts) {
    NorvaneScheduleItem session;
    session.setNorvaneUserName("alice");
    session.setUsername("alice-storage");
    // The lambda holds its own copy of the item, so it does not depend on the local variable when
    // the controller calls it.
    mController.setSessionItem([session] { return std::optional<NorvaneScheduleItem>(session); });
    const QString details = HostPaths::homeFolder() + "/.config/norvane/LoginDetails-alice.plist";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(details).path()));
    ASSERT_TRUE(PropertyList::write(details, QVariantMap{{"NorvaneUsername", "alice"},
                                                         {"Username", "alice-storage"},
                                                         {"serverName", "s1.example.net"},
                                                         {"alice-storage", "orka2.example.net"}}));
    // The preferences are keyed by account name, and the excluded paths and patterns are the keys
    // of the inner maps, not their values.
    ASSERT_TRUE(PropertyList::write(
        Controller::pathForApplicationFile(Controller::kApplicationPreferenceFile),
        QVariantMap{
            {"alice", QVariantMap{{"User specified Exclusion", QVariantMap{{"/home/alice/Videos", true}}},
                                  {"Partial File Exclusion", QVariantMap{{"*.tmp", true}}}}}}));
    // A spy records only what is emitted after it is made, so it has to exist before
    // showErrorReport() is called.
    QSignalSpy forms(&mController, &Controller::errorReportRequested);

    mController.showErrorReport();
    ASSERT_EQ(forms.count(), 1);
    EXPECT_EQ(forms.at(0).at(0).toString(), "Norvane Username:");
    EXPECT_EQ(forms.at(0).at(1).toString(), "alice");
    EXPECT_TRUE(mAlerts.isEmpty());

    const ErrorReport::Context context = mController.reportContext("alice");
    ErrorReport::Form form;
    form.userName = "alice";
    const QString text = ErrorReport::reportText(form, context);
    EXPECT_TRUE(text.contains("\nNorvane Username: alice \n"));
    // The trace is the third log, so at least three must be there before at(2) is read.
    ASSERT_GE(context.logs.size(), 3);
    const QString trace = context.logs.at(2);
    EXPECT_TRUE(trace.contains("New Architecture"));
    // indexOf gives -1 for text that is missing. Once the first heading is known to be at 0 or
    // later, each following "greater than" proves both that the text is present and that it stands
    // under the right heading.
    const qsizetype users = trace.indexOf("User selection exclusion list:");
    const qsizetype partial = trace.indexOf("Partial exclusion list:");
    ASSERT_GE(users, 0);
    EXPECT_GT(trace.indexOf("/home/alice/Videos"), users);
    EXPECT_GT(partial, trace.indexOf("/home/alice/Videos"));
    EXPECT_GT(trace.indexOf("*.tmp"), partial);
}

// Each program's scheduler writes its trace lines into that program's own trace file.
TEST(SchedulerTrace, EachVariantTracesIntoItsProgramsFile) {
    struct Case {
        Controller::Variant variant;
        const char* own;
        const char* other;
    };
    const Case cases[] = {
        {Controller::Variant::Application, "InteractiveTraceFilePath", "MonitorTraceFilePath"},
        {Controller::Variant::Monitor, "MonitorTraceFilePath", "InteractiveTraceFilePath"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.own);
        // A new root for each case keeps the first program's trace from being found when the
        // second is checked. It is declared before the controller so that it outlives it.
        TempRoot root;
        Controller controller(c.variant);
        NorvaneScheduleItem session = job("alice", 2);
        controller.setSessionItem([session] { return std::optional<NorvaneScheduleItem>(session); });
        controller.newSchedule();
        ASSERT_TRUE(controller.isEditingSchedule());
        EXPECT_TRUE(tessaryExtension::loadStringFromFile(TSLocalizedString(c.own))
                        .contains("Start of newSchedule In SchedulerController"));
        // The same line must be missing here: without this check, a controller that wrote into
        // both files would pass.
        EXPECT_FALSE(tessaryExtension::loadStringFromFile(TSLocalizedString(c.other))
                         .contains("Start of newSchedule In SchedulerController"));
    }
}

// A job of the account that runs refuses the edit with a sheet on the main window; another
// account's running job does not.
TEST_F(ApplicationScheduler, ScheduleBackupARunningJobOfTheAccountRefusesTheSheet) {
    // Both accounts have a running job and bob's comes first, so the refusal has to come from
    // alice's own job further down the list.
    ASSERT_TRUE(SchedulesArchive::write({job("bob", 2, 1, 3600), job("alice", 2, 1, 7200)}));
    mController.scheduleBackup(proposal("alice"));
    ASSERT_EQ(mMainAlerts.count(), 1);
    EXPECT_EQ(mMainAlerts.at(0).at(1).toString(),
              "You already have a scheduled job which is in progress. Please try after it completes.");
    EXPECT_EQ(mMainSheets.count(), 0);
    EXPECT_FALSE(mController.isEditingSchedule());

    // Only alice's status changes. There is no ReloadSchedules() call, so the new outcome also
    // shows that scheduleBackup() takes in the rewritten archive itself.
    ASSERT_TRUE(SchedulesArchive::write({job("bob", 2, 1, 3600), job("alice", 2, 0, 7200)}));
    mController.scheduleBackup(proposal("alice"));
    // The spy keeps counting through the test: the 1 is the refusal from the first half, and no
    // second alert was added.
    EXPECT_EQ(mMainAlerts.count(), 1);
    EXPECT_EQ(mMainSheets.count(), 1);
    EXPECT_TRUE(mController.isEditingSchedule());
}

// An account without a schedule gets the proposed item, daily on every day, over the main window;
// saving it adds it with the account's session values.
TEST_F(ApplicationScheduler, ScheduleBackupAnAccountWithoutAScheduleGetsTheProposedDailyItem) {
    // Another account's job that the reload leaves as it is: it backs up to the brand's folder.
    NorvaneScheduleItem others = job("bob", 2, 0, 3600);
    others.setDestination("MyNorvane");
    ASSERT_TRUE(SchedulesArchive::write({others}));
    mController.scheduleBackup(proposal("alice"));
    ASSERT_EQ(mMainSheets.count(), 1);
    EXPECT_EQ(mWindowSheets.count(), 0);
    EXPECT_TRUE(mController.sheet().isNewSchedule());
    EXPECT_EQ(mController.sheet().firstRowTitle(), "Daily Schedule");
    EXPECT_TRUE(mController.sheet().isRowOn(NextRunRules::FirstRow));
    EXPECT_FALSE(mController.sheet().isRowOn(NextRunRules::OnceRow));
    EXPECT_EQ(mController.sheet().days().count(), 7);

    // Until this call the new item exists only in the sheet; saving is what adds it to the
    // archive, behind bob's job.
    EXPECT_EQ(mController.updateSchedulerEditWindow(), Controller::SaveResult::Closed);
    const QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_TRUE(stored[0].isEqualToScheduleItem(others));
    EXPECT_EQ(stored[1].norvaneUserName(), "alice");
    EXPECT_EQ(stored[1].password(), "alice-scrambled");
    EXPECT_EQ(stored[1].userAtServer(), "alice-storage@s1.example.net::tessary");
    EXPECT_EQ(stored[1].serverName(), "s1.example.net");
    EXPECT_EQ(stored[1].frequency(), 2);
    // Only the time of day is compared, 13:00 from the proposal; the date of the next run is left
    // open.
    EXPECT_EQ(stored[1].scheduleTime().time(), kNow.addSecs(3 * 3600).time());
    EXPECT_EQ(stored[1].processReferenceFile(), "/new/alice/BackupSet.plist");
}

// The item opened is the account's first that is not a once job about to run (within five
// minutes either way); it names the backup set's file as it is now, and a kind of chosen days
// without days opens on Monday to Friday. With none, the proposed item opens as a new one.
TEST_F(ApplicationScheduler, ScheduleBackupTheFirstItemNotAboutToRunIsOpened) {
    // opened is an index into stored, and no value means that the proposal opens as a new
    // schedule. An empty days list means the days are not checked.
    struct Case {
        const char* name;
        QList<NorvaneScheduleItem> stored;
        std::optional<qsizetype> opened;
        QList<int> days;
    };
    // With the clock at 10:00, once jobs at 10:02 and 09:56 are passed over, while one at 10:06:40
    // is opened. The offsets of 300 and -300 show that the limit itself still counts as about to
    // run. A repeating job due in 60 seconds is opened all the same.
    const Case cases[] = {
        {"a once job due soon is passed over", {job("alice", 0, 0, 120), job("alice", 3, 0, 600)}, 1, {}},
        {"a once job just due is passed over", {job("alice", 0, 0, -240), job("alice", 1, 0, 60)}, 1, {}},
        {"a once job later than five minutes", {job("alice", 0, 0, 400), job("alice", 2, 0, 600)}, 0, {}},
        {"another account's job is not opened", {job("bob", 2, 0, 600), job("alice", 4, 0, 900)}, 1, {}},
        {"only once jobs about to run",
         {job("alice", 0, 0, 300), job("alice", 0, 0, -300)},
         std::nullopt,
         {}},
        {"chosen days without days", {job("alice", 5, 0, 600)}, 0, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A controller of its own for each case, so that a sheet left open by one case cannot be
        // taken for the result of the next.
        Controller controller(Controller::Variant::Application);
        ASSERT_TRUE(SchedulesArchive::write(c.stored));
        controller.scheduleBackup(proposal("alice"));
        ASSERT_TRUE(controller.isEditingSchedule());
        const NorvaneScheduleItem& shown = controller.sheet().item();
        if (!c.opened) {
            EXPECT_TRUE(controller.sheet().isNewSchedule());
            EXPECT_EQ(shown.scheduleTime(), kNow.addSecs(3 * 3600));
            continue;
        }
        EXPECT_FALSE(controller.sheet().isNewSchedule());
        const NorvaneScheduleItem& expected = c.stored.at(*c.opened);
        EXPECT_EQ(shown.frequency(), expected.frequency());
        EXPECT_EQ(shown.scheduleTime(), expected.scheduleTime());
        // The stored job named a file under /old/, so this path can only have come from the
        // proposal, while frequency and time stay those of the stored job.
        EXPECT_EQ(shown.processReferenceFile(), "/new/alice/BackupSet.plist");
        if (!c.days.isEmpty()) {
            EXPECT_EQ(shown.selectedDaysForSchedule(), c.days);
            EXPECT_EQ(controller.sheet().days().selectedDays(), c.days);
            EXPECT_EQ(controller.sheet().firstRowTitle(), "Week-Day(s)");
        }
    }
}
