#include "Clock.h"
#include "DaemonWorld.h"
#include "HostPaths.h"
#include "NorvaneSchedulerController.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Controller = NorvaneSchedulerController;

// The archive jobs are filed with this frequency. The first test then saves its job as a once job
// and reads 0 back, so the difference shows that the edit reached the archive.
constexpr int kDaily = 2;

// The scheduler window's controller against the real daemon and the stand-ins: what a user does
// in the window, the daemon sees through the Schedules archive and the scheduler state file.
class SchedulerEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.started());
        QVariantMap account = world.classicAccount("alice-secret");
        account.insert("linkRateKBps", 256);
        world.putAccount("alice", account);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(schedulerStateFile()).path()));
        ASSERT_TRUE(tessaryExtension::saveToFile("0", schedulerStateFile()));
    }

    // A backup set big enough that a run on the slow link lasts a while.
    QString backupSet(const QString& setFile) {
        // Sixty pieces of 64 KiB make 3840 KiB, about 15 seconds at the account's rate of 256.
        // That leaves the polling time to see the job in progress; a smaller set or a faster link
        // could finish between two looks.
        for (int i = 0; i < 60; ++i)
            EXPECT_TRUE(
                writeRandomFile(world.path(QString("home/alice/Set/piece %1.bin").arg(i)), 64 * 1024));
        EXPECT_TRUE(QDir().mkpath(QFileInfo(setFile).path()));
        EXPECT_TRUE(PropertyList::write(setFile, QVariantList{world.path("home/alice/Set")}));
        return setFile;
    }

    // The password is stored encrypted, as the other fields are not, and must stay the one the
    // account was made with in SetUp. An ASSERT that fails in here leaves only this helper, and
    // the calling test goes on.
    void loginDetails() {
        const QString file = Controller::pathForApplicationFile(Controller::kLastUserLoginDetailsFilePath);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        ASSERT_TRUE(PropertyList::write(
            file, QVariantMap{{"NorvaneUsername", "alice"},
                              {"Username", "alice"},
                              {"Password", tessaryExtension::encryptedString("alice-secret")},
                              {"UserAtServer", "alice@127.0.0.1::tessary"},
                              {"serverName", "127.0.0.1"}}));
    }

    // Refreshes as the window's timer does until the condition holds on the list.
    bool refreshUntil(const std::function<bool(const QList<NorvaneScheduleItem>&)>& condition, int seconds) {
        return waitFor(
            [&] {
                // The list is reloaded before each look, because the daemon changes the job
                // outside this process's controller; without it the condition would be judged on
                // an old list.
                controller.ReloadSchedules();
                return condition(controller.configuredSchedules());
            },
            seconds);
    }

    // The once job ran to its end: it left the list, the state is idle and the session says so.
    void expectRunCompleted() {
        // The three waits follow one another with limits of their own: the list empties, the state
        // returns to "0", then the session text names the success. An empty list alone would not
        // do, since a job could also leave it without a completed backup.
        ASSERT_TRUE(
            refreshUntil([](const QList<NorvaneScheduleItem>& items) { return items.isEmpty(); }, 120))
            << scheduleSessionText().toStdString();
        EXPECT_TRUE(waitFor([] { return schedulerStateCode() == "0"; }, 15));
        EXPECT_TRUE(
            waitFor([] { return scheduleSessionText().contains("Successfully completed backup"); }, 60))
            << scheduleSessionText().toStdString();
    }

    // The status is compared as the text the window shows, so a reworded status string would make
    // the waits built on this time out.
    static bool anyInProgress(const QList<NorvaneScheduleItem>& items) {
        return std::any_of(items.cbegin(), items.cend(), [](const NorvaneScheduleItem& item) {
            return item.statusString() == "In progress";
        });
    }

    // QCoreApplication keeps a reference to argc, so argc is a member declared ahead of it. The
    // order below matters too: the application exists before the world and the controller and is
    // destroyed after them, and the spy comes after the controller it listens to.
    int argc = 0;
    QCoreApplication application{argc, nullptr};
    StandinWorld world;
    Controller controller;
    QSignalSpy alerts{&controller, &Controller::alertRequested};
};

TEST_F(SchedulerEndToEnd, ASavedOnceScheduleIsRunByTheDaemonAndLeavesTheList) {
    const QString setFile = backupSet(world.path("alice-backupset.plist"));
    // Dated a day ahead, so the daemon has no reason to start the job before the edit below makes
    // it due now.
    ASSERT_TRUE(
        SchedulesArchive::write({scheduledJob(wholeSeconds(Clock::now().addDays(1)), kDaily, setFile)}));
    DaemonRun daemon(world);
    controller.ReloadSchedules();
    controller.editSchedule(controller.configuredSchedules().at(0));
    controller.sheet().updateScheduleTimeSettings(NextRunRules::OnceRow, true, Clock::now());
    ASSERT_EQ(controller.updateSchedulerEditWindow(), Controller::SaveResult::Closed);
    ASSERT_EQ(SchedulesArchive::read().size(), 1);
    EXPECT_EQ(SchedulesArchive::read().at(0).frequency(), 0);
    // The "2" the save files is the running daemon's to take at any moment: what it does with it
    // is shown by the run below.

    ASSERT_TRUE(refreshUntil(anyInProgress, 90)) << scheduleSessionText().toStdString();
    // Called only after the job was seen in progress; otherwise a "0" from before the run could
    // pass for its end.
    expectRunCompleted();
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(SchedulerEndToEnd, StopTransferEndsTheRunningBackupWithinTenSeconds) {
    const QString setFile = backupSet(world.path("alice-backupset.plist"));
    // The start time already lies 30 seconds back when the daemon comes up, and the test expects
    // the job to be taken all the same.
    ASSERT_TRUE(
        SchedulesArchive::write({scheduledJob(wholeSeconds(Clock::now().addSecs(-30)), kDaily, setFile)}));
    DaemonRun daemon(world);
    // Waiting for a real transfer process first makes sure that the stop meets a running tool, not
    // a job that is still being prepared.
    ASSERT_TRUE(waitFor([&] { return !transferProcessesOf(world).tools.isEmpty(); }, 90))
        << scheduleSessionText().toStdString();
    ASSERT_TRUE(refreshUntil(anyInProgress, 30));
    const NorvaneScheduleItem running = controller.configuredSchedules().at(0);
    QSignalSpy questions(&controller, &Controller::questionAsked);
    // Stopping only raises a question at first; the confirm call with true carries it out. The "3"
    // is read straight afterwards without waiting, so it must be in the state file by the time
    // confirm returns.
    controller.stopRunningSchedule(running);
    ASSERT_EQ(questions.count(), 1);
    controller.confirm(Controller::Question::StopTransfer, true);
    EXPECT_EQ(schedulerStateCode(), "3");
    EXPECT_TRUE(waitFor([&] { return transferProcessesOf(world).isEmpty(); }, 10))
        << scheduleSessionText().toStdString();
    // The processes would also be gone after an ordinary end, so this line is what tells a
    // cancelled run from a finished one.
    EXPECT_TRUE(
        waitFor([] { return scheduleSessionText().contains("Backup operation canceled by user"); }, 15))
        << scheduleSessionText().toStdString();
}

TEST_F(SchedulerEndToEnd, TheMenusImmediateBackupRunsOnceAndRefusesASecondMeanwhile) {
    loginDetails();
    // The controller's path holds "%@" where the user name belongs; the set must lie at the path
    // for "alice", the name in the login details, because backupNow is given no path.
    const QString setFile =
        QString(Controller::pathForApplicationFile(Controller::kBackupsetPath)).replace("%@", "alice");
    backupSet(setFile);
    DaemonRun daemon(world);
    controller.backupNow();
    // The message reads alerts.at(0), which is evaluated only if the assertion fails, and then
    // there is an alert to read.
    ASSERT_TRUE(alerts.isEmpty()) << alerts.at(0).at(1).toString().toStdString();
    // Asked again at once, while the first request is still pending, so exactly one alert is due.
    // Its second argument is the text.
    controller.backupNow();
    ASSERT_EQ(alerts.count(), 1);
    EXPECT_EQ(alerts.at(0).at(1).toString(),
              "Immediate schedule has already been scheduled. Please try after it completes.");

    ASSERT_TRUE(refreshUntil(anyInProgress, 90)) << scheduleSessionText().toStdString();
    expectRunCompleted();
}

} // namespace
