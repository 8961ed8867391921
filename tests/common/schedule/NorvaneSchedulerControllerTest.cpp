/*
 * Drives the scheduler controller the way its windows do and checks what it leaves in three
 * places: the schedules archive, the small state file and the alerts it emits. The fixture sets up
 * a temporary root, a fixed clock and signal spies, and helper functions write the login details,
 * backup sets and state a test starts from. Jobs are put into the archive, loaded with
 * ReloadSchedules, changed directly or through the edit sheet, and then read back from disk.
 * Delete and stop take two calls, the request and then confirm with the answer. Several tests hold
 * the archive's lock or change the file midway to act as another program.
 */
#include "NorvaneSchedulerController.h"

#include "Clock.h"
#include "EventWait.h"
#include "FileLock.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "SharedFileChange.h"
#include "StateTextFile.h"
#include "TempRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>

namespace {

using Controller = NorvaneSchedulerController;

// The queued times are expected as offsets from this moment. It lies in the morning, which leaves
// room for an evening proposal on the same day.
const QDateTime kNow(QDate(2025, 3, 3), QTime(10, 0), Qt::UTC);
const QString kAlreadyScheduled =
    "Immediate schedule has already been scheduled. Please try after it completes.";
const QString kNoBackupSet = "Please login to the Norvane and configure a backup set";
const QString kAlreadyMarked = "You already have a scheduled job that has been marked for immediate backup.";

QString path(int index) {
    return Controller::pathForApplicationFile(index);
}

// The ASSERT macros return from the function they stand in, so it has to return void. A failure
// here ends the helper and marks the test as failed, but the caller goes on.
void writePlist(const QString& file, const QVariant& value) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    ASSERT_TRUE(PropertyList::write(file, value));
}

// Replaces the details of the last login. The account "alice" gets the storage name
// "alice-storage", so a mix-up of the two names shows in the stored job.
void loginAs(const QString& user) {
    writePlist(path(Controller::kLastUserLoginDetailsFilePath),
               QVariantMap{{"NorvaneUsername", user},
                           {"Username", user + "-storage"},
                           {"Password", "scrambled"},
                           {"UserAtServer", user + "@s1.example.net"},
                           {"serverName", "s1.example.net"},
                           {"quotaServername", "quota.example.net"},
                           {"SSL", "YES"}});
}

// The configured path holds the placeholder %@ for the account. It is filled with the login name,
// not with the storage name.
QString backupSetOf(const QString& user) {
    return QString(path(Controller::kBackupsetPath)).replace("%@", user);
}

// The scheduler state as the daemon would find it; empty when the file is missing.
QString schedulerState() {
    // A missing file and an empty one both come out as empty text here. The tests that expect no
    // state file never write an empty one, so the two cannot be confused.
    const StateTextFile::Contents stored = StateTextFile::load(path(Controller::kSchedulerState));
    return stored.status == StateTextFile::Status::Missing ? QString() : stored.text;
}

void setSchedulerState(const QString& code) {
    const QString file = path(Controller::kSchedulerState);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    ASSERT_TRUE(StateTextFile::write(file, code));
}

// Uses the same naming as loginAs and a fixed time one hour after kNow, so two calls with the same
// arguments describe the same job and a test can build one again to ask for it.
NorvaneScheduleItem job(const QString& user, int frequency, int status = 0) {
    NorvaneScheduleItem item;
    item.setUsername(user + "-storage");
    item.setNorvaneUserName(user);
    item.setFrequency(frequency);
    item.setStatus(status);
    item.setDestination("MyNorvane");
    item.setScheduleTime(kNow.addSecs(3600));
    return item;
}

// Keeps the world of one test. The members' order matters: the root exists before the controller,
// and the spies come after the controller they watch and are destroyed before it.
class SchedulerWorld : public ::testing::Test {
protected:
    SchedulerWorld() {
        // This runs after the members are built, so the controller is constructed before the clock
        // is fixed; what the tests do afterwards sees kNow.
        Clock::setFixedNow(kNow);
        // Creates the folder for the state file but not the file, so tests can start from a
        // missing state.
        QDir().mkpath(QFileInfo(path(Controller::kSchedulerState)).path());
    }
    ~SchedulerWorld() override { Clock::setFixedNow(QDateTime()); }

    QStringList alerts() const {
        QStringList texts;
        // The second argument of the signal is the text; the first is not looked at by these
        // tests.
        for (const QList<QVariant>& call : mAlerts)
            texts.append(call.at(1).toString());
        return texts;
    }

    TempRoot mRoot;
    Controller mController;
    QSignalSpy mAlerts{&mController, &Controller::alertRequested};
    QSignalSpy mQuestions{&mController, &Controller::questionAsked};
};

} // namespace

TEST_F(SchedulerWorld, TheMenusImmediateBackupQueuesOnceAndRefusesASecond) {
    loginAs("alice");
    writePlist(backupSetOf("alice"), QVariantList{"/home/alice/Documents"});

    // Takes the account from the login details and the files from that account's backup set, with
    // no job selected.
    mController.backupNow();
    EXPECT_TRUE(alerts().isEmpty());
    const QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].frequency(), 0);
    // An immediate job is an ordinary once job, frequency 0, due 45 s from now.
    EXPECT_EQ(stored[0].scheduleTime(), kNow.addSecs(45));
    EXPECT_EQ(stored[0].norvaneUserName(), "alice");
    // The stored password text is passed on as it stands in the login details.
    EXPECT_EQ(stored[0].password(), "scrambled");
    EXPECT_EQ(stored[0].processReferenceFile(), backupSetOf("alice"));
    EXPECT_TRUE(stored[0].displayDesktopNotification());
    // The state becomes 2 even though there was no state file before, unlike the toolbar's
    // immediate backup, which leaves a missing file missing.
    EXPECT_EQ(schedulerState(), "2");
    EXPECT_TRUE(mController.isCondifugeredBackupNowItem());

    // The first job is still waiting, so the second request adds nothing and just tells the user.
    mController.backupNow();
    EXPECT_EQ(alerts(), QStringList{kAlreadyScheduled});
    EXPECT_EQ(SchedulesArchive::read().size(), 1);
}

TEST_F(SchedulerWorld, NoImmediateBackupWithoutLoginOrBackupSet) {
    struct Case {
        std::string name;
        bool login;
        QVariant backupSet;
    };
    // An invalid QVariant means that no backup-set file is written at all; the other values are
    // written and have to be judged by their content.
    const Case cases[] = {
        {"no login details", false, QVariantList{"/home/alice"}},
        {"no backup-set file", true, QVariant()},
        {"an empty backup set", true, QVariantList{}},
        {"a backup set that is no list", true, QVariantMap{{"a", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives through all the cases, so the files of the turn before are removed
        // first; otherwise the second case would still find a login or a set it should lack.
        QFile::remove(path(Controller::kLastUserLoginDetailsFilePath));
        QFile::remove(backupSetOf("alice"));
        if (c.login)
            loginAs("alice");
        if (c.backupSet.isValid())
            writePlist(backupSetOf("alice"), c.backupSet);
        mAlerts.clear();
        mController.backupNow();
        EXPECT_EQ(alerts(), QStringList{kNoBackupSet});
        EXPECT_TRUE(SchedulesArchive::read().isEmpty());
        // A refusal must not create the state file either.
        EXPECT_EQ(schedulerState(), QString());
    }
}

TEST_F(SchedulerWorld, TheToolbarsImmediateIsRefusedWhileAnotherOnceJobWaits) {
    // The waiting once job belongs to bob while alice's is the one selected, so the limit of one
    // immediate job holds across users.
    ASSERT_TRUE(SchedulesArchive::write({job("alice", 2), job("bob", 0)}));
    setSchedulerState("0");
    mController.ReloadSchedules();
    mController.ImmidiatelyRunSchedule(mController.configuredSchedules().at(0));
    EXPECT_EQ(alerts(), QStringList{kAlreadyMarked});
    EXPECT_EQ(SchedulesArchive::read().size(), 2);
    // The state goes from 0 to 2 although the request is refused, since a once job is waiting in
    // the archive.
    EXPECT_EQ(schedulerState(), "2");
}

TEST_F(SchedulerWorld, TheToolbarsImmediateCopiesTheSelectedJob) {
    NorvaneScheduleItem weekly = job("alice", 5);
    weekly.setSelectedDaysForSchedule({2, 4});
    weekly.setQuotaServerName("quota.example.net");
    ASSERT_TRUE(SchedulesArchive::write({weekly}));
    mController.ReloadSchedules();
    mController.ImmidiatelyRunSchedule(mController.configuredSchedules().at(0));
    EXPECT_TRUE(alerts().isEmpty());
    const QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    ASSERT_EQ(stored.size(), 2);
    // The selected job stays as it was; the immediate run is a separate entry appended after it.
    EXPECT_EQ(stored[0], weekly);
    EXPECT_EQ(stored[1].frequency(), 0);
    EXPECT_EQ(stored[1].scheduleTime(), kNow.addSecs(45));
    // The copy gets a day list of its own, {1}, and not the {2, 4} of the selected job.
    EXPECT_EQ(stored[1].selectedDaysForSchedule(), QList<int>{1});
    EXPECT_EQ(stored[1].quotaServername(), "quota.example.net");
    EXPECT_EQ(schedulerState(), QString()) << "a missing state file stays missing";
}

// Delete and the toolbar's immediate backup never wait for the archive's lock: while another
// program holds it the archive stays as it was, and each change is made, in the order asked, once
// the lock is let go; a lock that stays taken is told as such, naming the archive.
TEST_F(SchedulerWorld, DeleteAndTheToolbarsImmediateAreMadeOnceTheArchivesLockIsFree) {
    int argc = 0;
    // Waiting for the lock needs a running event loop. QCoreApplication keeps a reference to argc,
    // so that variable has to live at least as long.
    QCoreApplication application(argc, nullptr);
    const NorvaneScheduleItem doomed = job("alice", 4);
    const NorvaneScheduleItem kept = job("bob", 2);
    ASSERT_TRUE(SchedulesArchive::write({kept, doomed}));
    mController.ReloadSchedules();
    {
        // A second lock object stands in for the other program. It is let go at the end of this
        // block, which is what allows the queued changes to proceed.
        FileLock elsewhere(SchedulesArchive::path());
        ASSERT_EQ(elsewhere.lock(std::chrono::seconds(5)), FileLock::Result::Acquired);
        mController.deleteSchedule({doomed});
        // deleteSchedule just asks the question; the deletion is not started before this answer.
        mController.confirm(Controller::Question::DeleteSchedule, true);
        mController.ImmidiatelyRunSchedule(kept);
        EXPECT_TRUE(mController.isWaitingForSchedules());
        // Reading works while the lock is held, and both jobs are still there.
        EXPECT_EQ(SchedulesArchive::read().size(), 2);
    }
    // Runs the event loop until the queue is empty; the changes are made during this wait.
    EXPECT_TRUE(EventWait::until([&] { return !mController.isWaitingForSchedules(); }));
    const QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    // The count is 2 before and after: one job is deleted and one is added. The entries themselves
    // therefore have to be checked.
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0], kept);
    EXPECT_EQ(stored[1].frequency(), 0) << "the immediate copy of the kept job";
    EXPECT_TRUE(alerts().isEmpty());

    // This lock is held to the end of the test, so the deletion can never get through.
    FileLock elsewhere(SchedulesArchive::path());
    ASSERT_EQ(elsewhere.lock(std::chrono::seconds(5)), FileLock::Result::Acquired);
    mController.deleteSchedule({kept});
    mController.confirm(Controller::Question::DeleteSchedule, true);
    // The alert comes once the controller gives up on the lock, which takes far longer than an
    // ordinary event, hence the limit of 30000 ms.
    EXPECT_TRUE(EventWait::until([&] { return !alerts().isEmpty(); }, 30000));
    EXPECT_EQ(alerts(), QStringList{SharedFileChange::busyNotice(
                            QStringLiteral("The scheduled job was not deleted"), SchedulesArchive::path())});
    // The file is read while the lock is still held, so a late change cannot slip in between.
    EXPECT_EQ(SchedulesArchive::read(), stored);
}

TEST_F(SchedulerWorld, StopAsksAndWritesThreeOnlyForARunningJob) {
    struct Case {
        std::string name;
        int status;
        bool proceed;
        QString alert;
        QString state;
    };
    // Status 1 is a job in progress. The first case answers yes as well, to show that the refusal
    // comes from the job's status and not from the answer.
    const Case cases[] = {
        {"a waiting job", 0, true,
         "Please select the respective scheduled job that is currently in progress to stop the backup "
         "operation of the same.",
         "1"},
        {"a running job, cancelled", 1, false, "", "1"},
        {"a running job, proceed", 1, true, "", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, as the last one ends with 3.
        setSchedulerState("1");
        mAlerts.clear();
        mQuestions.clear();
        mController.stopRunningSchedule(job("alice", 2, c.status));
        EXPECT_EQ(alerts(), c.alert.isEmpty() ? QStringList() : QStringList{c.alert});
        EXPECT_EQ(mQuestions.size(), c.alert.isEmpty() ? 1 : 0);
        // In the first case no question was asked, so this yes has nothing to answer and the state
        // must stay at 1.
        mController.confirm(Controller::Question::StopTransfer, c.proceed);
        EXPECT_EQ(schedulerState(), c.state);
    }
}

TEST_F(SchedulerWorld, DeleteRemovesTheJobAndResetsTheState) {
    struct Case {
        std::string name;
        int status;
        bool proceed;
        QString stateBefore;
        QString alert;
        qsizetype left;
        QString stateAfter;
    };
    // A deletion sets the state to 0 whatever it read before, whereas a no or a refusal leaves it
    // alone. The running job is also answered with yes, which must have no effect without a
    // question.
    const Case cases[] = {
        {"yes while the state reads 5", 0, true, "5", "", 1, "0"},
        {"yes while the state reads 0", 0, true, "0", "", 1, "0"},
        {"no", 0, false, "5", "", 2, "5"},
        {"a running job", 1, true, "1", "You cannot delete a scheduled job which is in progress.", 2, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NorvaneScheduleItem doomed = job("alice", 4, c.status);
        // The job to delete stands second, so bob's is first whether or not the deletion happens,
        // and the check below fits all the cases.
        ASSERT_TRUE(SchedulesArchive::write({job("bob", 2), doomed}));
        setSchedulerState(c.stateBefore);
        mAlerts.clear();
        // The controller works on its loaded list, which has to be refreshed after the archive was
        // written behind its back.
        mController.ReloadSchedules();
        mController.deleteSchedule({doomed});
        mController.confirm(Controller::Question::DeleteSchedule, c.proceed);
        EXPECT_EQ(alerts(), c.alert.isEmpty() ? QStringList() : QStringList{c.alert});
        EXPECT_EQ(SchedulesArchive::read().size(), c.left);
        EXPECT_EQ(SchedulesArchive::read().at(0).norvaneUserName(), "bob");
        EXPECT_EQ(schedulerState(), c.stateAfter);
    }
    mAlerts.clear();
    // An empty selection is answered with an alert right away.
    mController.deleteSchedule({});
    EXPECT_EQ(alerts(), QStringList{"Select a scheduled job that you wish to delete."});
}

// Uses no fixture, so that the application object exists before the controller with its timer is
// made.
TEST(NorvaneSchedulerController, RefreshesOnlyWhileTheWindowShows) {
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    TempRoot root;
    Controller controller;
    // At 20 ms a running refresh would fire about five times in the 100 ms waits below, so a count
    // that stays the same means it is really stopped.
    controller.setRefreshInterval(20);
    QSignalSpy reloaded(&controller, &Controller::schedulesChanged);
    EXPECT_FALSE(controller.isRefreshing());
    EventWait::forMilliseconds(100);
    EXPECT_EQ(reloaded.count(), 0);
    controller.setWindowVisible(true);
    // Two reloads are needed to show that the refresh repeats; a single one could come from
    // showing the window.
    EXPECT_TRUE(EventWait::until([&] { return reloaded.count() >= 2; }));
    controller.setWindowVisible(false);
    EXPECT_FALSE(controller.isRefreshing());
    // Counted after the window was hidden, because reloads may have happened up to that moment.
    const qsizetype afterClose = reloaded.count();
    EventWait::forMilliseconds(100);
    EXPECT_EQ(reloaded.count(), afterClose);
}

TEST_F(SchedulerWorld, SavingAOnceScheduleQueuesItOnlyOverAnIdleState) {
    struct Case {
        std::string name;
        QString stateBefore;
        QString stateAfter;
    };
    // Just an idle state of 0 is raised to 2. A state of 1 is kept so that the run going on is not
    // overwritten, and a missing file, written here as an empty text, is not created.
    const Case cases[] = {
        {"idle", "0", "2"},
        {"a run going on", "1", "1"},
        {"no state file", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed in each turn, since the case without a state file would otherwise find the 1
        // left by the case before.
        QFile::remove(path(Controller::kSchedulerState));
        if (!c.stateBefore.isEmpty())
            setSchedulerState(c.stateBefore);
        ASSERT_TRUE(SchedulesArchive::write({job("alice", 2)}));
        mController.ReloadSchedules();
        mController.editSchedule(mController.configuredSchedules().at(0));
        ASSERT_TRUE(mController.isEditingSchedule());
        // Choosing the once row sets the time 30 s after the given moment, so the job is due at
        // 10:00:30, sooner than the 45 s of an immediate backup.
        mController.sheet().updateScheduleTimeSettings(NextRunRules::OnceRow, true, kNow);
        EXPECT_EQ(mController.updateSchedulerEditWindow(), Controller::SaveResult::Closed);
        const QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
        // The edited job replaces its old entry; a save that appended would leave two.
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored[0].frequency(), 0);
        EXPECT_EQ(stored[0].scheduleTime(), kNow.addSecs(30));
        EXPECT_EQ(schedulerState(), c.stateAfter);
        EXPECT_FALSE(mController.isEditingSchedule());
    }
}

TEST_F(SchedulerWorld, ASaveFromTheSheetKeepsTheDaemonsWritesToOtherJobs) {
    ASSERT_TRUE(SchedulesArchive::write({job("alice", 2), job("bob", 2)}));
    mController.ReloadSchedules();
    mController.editSchedule(mController.configuredSchedules().at(0));
    // Changes bob's job after the sheet was opened, as the daemon may. The controller's loaded
    // list is now out of date, and saving that whole list would undo this change.
    ASSERT_TRUE(SchedulesArchive::update([](QList<NorvaneScheduleItem>& items) {
        items[1].setStatus(1);
        items[1].setScheduleTime(kNow.addDays(1));
        return true;
    }));
    // Two selected days turn the daily job into one with frequency 5 and the days {1, 3}.
    mController.sheet().stateDidChange(DaySet::fromDays({1, 3}));
    EXPECT_EQ(mController.updateSchedulerEditWindow(), Controller::SaveResult::Closed);
    const QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].frequency(), 5);
    EXPECT_EQ(stored[0].selectedDaysForSchedule(), (QList<int>{1, 3}));
    // The save has to put alice's edit into the archive as it is now, so bob's new status and time
    // are still there.
    EXPECT_EQ(stored[1].status(), 1);
    EXPECT_EQ(stored[1].scheduleTime(), kNow.addDays(1));
}

TEST_F(SchedulerWorld, AllDaysOffAndUpdateDeletesTheJobUnlessItRuns) {
    for (const int status : {0, 1}) {
        SCOPED_TRACE(status);
        ASSERT_TRUE(SchedulesArchive::write({job("alice", 2), job("bob", 2)}));
        mController.ReloadSchedules();
        mController.editSchedule(mController.configuredSchedules().at(0));
        // The job starts running while its sheet is open. The sheet's own copy still has status 0,
        // so the save has to look at the stored status.
        if (status == 1) {
            ASSERT_TRUE(SchedulesArchive::update([](QList<NorvaneScheduleItem>& items) {
                items[0].setStatus(1);
                return true;
            }));
        }
        // An empty set of days means that the job is to be deleted when the sheet is saved.
        mController.sheet().stateDidChange(DaySet());
        EXPECT_EQ(mController.updateSchedulerEditWindow(), Controller::SaveResult::Closed);
        // The sheet closes in both cases, but the running job stays, so 2 jobs are left instead of
        // 1. Bob's is the last one either way.
        EXPECT_EQ(SchedulesArchive::read().size(), status == 0 ? 1 : 2);
        EXPECT_EQ(SchedulesArchive::read().last().norvaneUserName(), "bob");
    }
}

TEST_F(SchedulerWorld, BadAddressesOrALockHeldElsewhereKeepTheSheetOpenAndSaveNothing) {
    struct Case {
        std::string name;
        QString addresses;
        bool holdLock;
        QString alert;
    };
    // The two commas enclose an empty address. The last case has a good address, so the lock is
    // the one thing left that can stop the save.
    const Case cases[] = {
        {"two commas", "a@example.com,,b@example.com", false, "Provide a valid email address"},
        {"no address", "", false, "Enter an email address to receive the email notification"},
        {"the archive locked elsewhere", "a@example.com", true, "The schedule could not be saved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A once job comes first and is the one edited. All seven days would make it a daily job,
        // so a save that went through would show in the archive.
        ASSERT_TRUE(SchedulesArchive::write({job("alice", 0), job("alice", 2)}));
        setSchedulerState("0");
        mController.ReloadSchedules();
        mController.editSchedule(mController.configuredSchedules().at(0));
        mController.sheet().stateDidChange(DaySet::fromDays({0, 1, 2, 3, 4, 5, 6}));
        mController.sheet().setEmailNotification(true);
        mController.sheet().setEmailIds(c.addresses);
        const QList<NorvaneScheduleItem> before = SchedulesArchive::read();
        // The optional lets a single case hold the lock and let it go at a chosen point before the
        // end of the turn.
        std::optional<FileLock> elsewhere;
        if (c.holdLock) {
            elsewhere.emplace(SchedulesArchive::path());
            ASSERT_EQ(elsewhere->lock(std::chrono::seconds(5)), FileLock::Result::Acquired);
        }
        mAlerts.clear();
        EXPECT_EQ(mController.updateSchedulerEditWindow(), Controller::SaveResult::StaysOpen);
        elsewhere.reset();
        ASSERT_EQ(alerts().size(), 1);
        // Compared by its beginning, so the alert may go on with further detail.
        EXPECT_TRUE(alerts().at(0).startsWith(c.alert)) << alerts().at(0).toStdString();
        EXPECT_TRUE(mController.isEditingSchedule());
        // Reads back the same list as before the attempt: neither the days nor the address may be
        // stored in part.
        EXPECT_EQ(SchedulesArchive::read(), before);
        EXPECT_EQ(schedulerState(), "0");
        // Closes the sheet left open by the refusal, so the next case starts without one.
        mController.cancelSchedulerEditWindow();
    }
}

TEST_F(SchedulerWorld, ANewScheduleIsProposedForThisEveningAndAddedOnSave) {
    mController.newSchedule();
    // Without login details there is no account to make a job for, so an alert appears and no
    // sheet opens.
    EXPECT_EQ(alerts(), QStringList{"Login to Norvane using the Norvane for Linux application atleast once"});
    EXPECT_FALSE(mController.isEditingSchedule());

    loginAs("alice");
    mController.newSchedule();
    ASSERT_TRUE(mController.isEditingSchedule());
    const QDateTime proposed = mController.sheet().item().scheduleTime();
    EXPECT_EQ(proposed.date(), kNow.toLocalTime().date());
    // The proposal lies on kNow's own local day, at 18:01 or later.
    EXPECT_GE(proposed.toLocalTime().time(), QTime(18, 1));
    mController.sheet().stateDidChange(DaySet::fromDays({0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(mController.updateSchedulerEditWindow(), Controller::SaveResult::Closed);
    const QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].norvaneUserName(), "alice");
    // Seven selected days are stored as the daily frequency 2, not as frequency 5 with a full
    // list.
    EXPECT_EQ(stored[0].frequency(), 2);
    EXPECT_EQ(stored[0].password(), "scrambled");
    EXPECT_EQ(stored[0].quotaServername(), "quota.example.net");
}

// The application's window makes a new schedule from its logged-in account, not from the last
// login's details of whichever account logged in last, to run 45 seconds from now.
TEST_F(SchedulerWorld, TheApplicationsNewScheduleIsTheLoggedInAccountsSoon) {
    // Leaves alice as the last login, so a job made from the wrong source would carry her name and
    // password.
    loginAs("alice");
    NorvaneScheduleItem session;
    session.setNorvaneUserName("bob");
    session.setUsername("bob-storage");
    session.setPassword("bob-scrambled");
    session.setQuotaServerName("quota.bob.example.net");
    // The lambda holds a reference to the local session, and the controller outlives this test
    // body, so it must not be asked for a new schedule once session is gone.
    mController.setSessionItem([&session] { return std::optional<NorvaneScheduleItem>(session); });
    mController.newSchedule();
    ASSERT_TRUE(mController.isEditingSchedule());
    EXPECT_TRUE(mController.sheet().isNewSchedule());
    // With a session account the proposal is 45 s from now instead of the evening.
    EXPECT_EQ(mController.sheet().item().scheduleTime(), kNow.addSecs(45));
    mController.sheet().stateDidChange(DaySet::fromDays({0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(mController.updateSchedulerEditWindow(), Controller::SaveResult::Closed);
    const QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].norvaneUserName(), "bob");
    EXPECT_EQ(stored[0].password(), "bob-scrambled");
    EXPECT_EQ(stored[0].quotaServername(), "quota.bob.example.net");
}

TEST_F(SchedulerWorld, WithoutLoginOrBackupSetTheOlderImmediateBackupStartsTheApplicationByItsPath) {
    QSignalSpy launches(&mController, &Controller::launchApplicationRequested);
    // The cases build on each other: no files are removed between turns, and the launches are a
    // running total. The first two turns start the application once each, and the third adds none,
    // so the total stays at 2.
    const struct {
        std::string name;
        bool login;
        bool backupSet;
        QString alert;
        int launches;
    } cases[] = {
        {"no login", false, false, "Login to Norvane using the Norvane for Linux application atleast once",
         1},
        {"no backup-set file", true, false, "Login to Norvane for Linux to configure a backup set", 2},
        {"both", true, true, "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.login)
            loginAs("alice");
        if (c.backupSet)
            writePlist(backupSetOf("alice"), QVariantList{"/home/alice"});
        mAlerts.clear();
        mController.scheduleImmeadiateBackup();
        EXPECT_EQ(alerts(), c.alert.isEmpty() ? QStringList() : QStringList{c.alert});
        ASSERT_EQ(launches.count(), c.launches);
        // The signal carries the path of the program. In the third case this is still the launch
        // of the second one.
        EXPECT_EQ(launches.last().at(0).toString(), path(Controller::kApplicationExecPath));
        // A job is queued only when both the login and the backup set exist.
        EXPECT_EQ(SchedulesArchive::read().size(), c.backupSet ? 1 : 0);
    }
    EXPECT_TRUE(path(Controller::kApplicationExecPath).startsWith('/'));
}

TEST_F(SchedulerWorld, ClosingAllWindowsCancelsAnOpenSheetWithAMessageAndAgrees) {
    ASSERT_TRUE(SchedulesArchive::write({job("alice", 2)}));
    const QList<NorvaneScheduleItem> before = SchedulesArchive::read();
    mController.ReloadSchedules();
    QSignalSpy closed(&mController, &Controller::sheetClosed);
    // Asking whether the windows may close has a side effect when a sheet is open, so the case
    // without a sheet is checked first.
    EXPECT_TRUE(mController.canCloseAllWindows());
    EXPECT_TRUE(alerts().isEmpty()) << "no sheet, no message";
    EXPECT_EQ(closed.count(), 0);

    mController.editSchedule(mController.configuredSchedules().at(0));
    ASSERT_TRUE(mController.isEditingSchedule());
    mController.sheet().stateDidChange(DaySet::fromDays({1, 3}));
    // The answer is still yes: the sheet is cancelled with a message, and closing is not held up.
    EXPECT_TRUE(mController.canCloseAllWindows());
    EXPECT_EQ(alerts(), QStringList{"You cannot edit a scheduled job which is currently in progress."});
    EXPECT_FALSE(mController.isEditingSchedule());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(SchedulesArchive::read(), before) << "the edit is dropped";
}

TEST_F(SchedulerWorld, AJobIsCompletedOnceItLeftTheListOrIsMarkedCompleted) {
    // Differs from the job asked about in its time alone: a day after kNow against an hour, so 23
    // hours later.
    NorvaneScheduleItem rescheduled = job("alice", 2);
    rescheduled.setScheduleTime(kNow.addDays(1));
    const struct {
        const char* name;
        NorvaneScheduleItem listed;
        NorvaneScheduleItem asked;
        // A job counts as completed when no matching one is listed or when the listed one has
        // status 3. The moved job thus counts as done for the earlier time, although the same user
        // still has a job waiting.
        bool completed;
    } cases[] = {
        {"waiting in the list", job("alice", 2), job("alice", 2), false},
        {"running in the list", job("alice", 2, 1), job("alice", 2, 1), false},
        {"marked completed in the list", job("alice", 2, 3), job("alice", 2, 3), true},
        {"another user's job only", job("bob", 2), job("alice", 2), true},
        {"the list's one moved on to another day", rescheduled, job("alice", 2), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SchedulesArchive::write({c.listed}));
        // The answer comes from the controller's loaded list, so it is reloaded after each write.
        mController.ReloadSchedules();
        EXPECT_EQ(mController.isItemCompleted(c.asked), c.completed);
    }
}
