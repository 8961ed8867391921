#include "Clock.h"
#include "DaemonWorld.h"
#include "EventWait.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Gives the tests a started world with one classic account, alice, and the path of her backup set,
// which the scheduled jobs name.
class DaemonEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.started());
        world.putAccount("alice", world.classicAccount("alice-secret"));
        backupSet = world.path("alice-backupset.plist");
        // An empty list is a valid set with nothing to send, so a run logs on, finds no items and
        // ends quickly. A test that needs a real transfer overwrites this file.
        PropertyList::write(backupSet, QVariantList());
    }
    StandinWorld world;
    QString backupSet;
};

TEST_F(DaemonEndToEnd, StartsIdleThenDispatchesADueJobAndMovesItToItsNextTime) {
    // Whole seconds, because the time read back from the archive is compared for equality with one
    // computed from this value.
    const QDateTime due = wholeSeconds(Clock::now().addSecs(-30));
    // Kind 2 is a daily job: once handled, its time is the old one plus one day, not the moment of
    // the run plus one day.
    ASSERT_TRUE(SchedulesArchive::write({scheduledJob(due, 2, backupSet)}));
    DaemonRun daemon(world);
    ASSERT_TRUE(waitFor([] { return schedulerStateCode() == "0"; }, 10));

    // The empty backup set makes the run end right after its checks; the job is then daily again.
    ASSERT_TRUE(waitFor(
        [&] {
            // The size is checked before items[0], so an archive that reads as empty counts as not
            // yet done instead of being indexed.
            const QList<NorvaneScheduleItem> items = SchedulesArchive::read();
            // The job moves on just before idle is written back.
            return items.size() == 1 && items[0].scheduleTime() == due.addDays(1) &&
                   schedulerStateCode() == "0";
        },
        15));
    const QList<NorvaneScheduleItem> items = SchedulesArchive::read();
    EXPECT_EQ(items[0].status(), 0);
    const QString sessions = TSLocalizedString("SessionLogsFolderPath");
    const QStringList logs = QDir(sessions).entryList({"Schedule *"}, QDir::Files);
    // One dispatch leaves exactly one session log; a second would mean that the job ran twice. The
    // assertion also guards logs[0] below.
    ASSERT_EQ(logs.size(), 1);
    const QString log = tessaryExtension::loadStringFromFile(sessions + "/" + logs[0]);
    EXPECT_TRUE(log.contains("Successfully logged on to 'alice' account")) << log.toStdString();
    EXPECT_TRUE(log.contains("There are no items found in the Backup set")) << log.toStdString();
}

// The application's transfer tool watches the cancel file the two programs share (its run wrote
// "1" there); the daemon's start, its dispatch and the login try before a run stop only what the
// daemon itself started.
TEST_F(DaemonEndToEnd, StartUpDispatchAndLoginTryLeaveTheApplicationsTransferAlone) {
    const QString shared = TSLocalizedString("RSyncCancelFilePath");
    QDir().mkpath(QFileInfo(shared).path());
    ASSERT_TRUE(tessaryExtension::saveToFile("1", shared));
    QProcess applicationTool;
    // The word after the script becomes $0, so the shared path is $1. The loop ends only when the
    // file reads 3, which makes the process a witness: if it is still running, it never saw a
    // stop.
    applicationTool.start("/bin/sh",
                          {"-c", R"sh(while [ "$(cat "$1" 2>/dev/null)" != 3 ]; do sleep 0.1; done)sh",
                           "application-tool", shared});
    ASSERT_TRUE(applicationTool.waitForStarted());
    const QDateTime due = wholeSeconds(Clock::now().addSecs(-30));
    ASSERT_TRUE(SchedulesArchive::write({scheduledJob(due, 2, backupSet)}));

    DaemonRun daemon(world);
    ASSERT_TRUE(waitFor(
        [&] {
            const QList<NorvaneScheduleItem> items = SchedulesArchive::read();
            return items.size() == 1 && items[0].scheduleTime() == due.addDays(1) &&
                   schedulerStateCode() == "0";
        },
        15));
    EXPECT_TRUE(scheduleSessionText().contains("Successfully logged on to 'alice' account"));
    // Both checks are needed: the file shows what was left at the end, the process shows whether a
    // 3 was seen there in between.
    EXPECT_EQ(tessaryExtension::loadStringFromFile(shared), "1");
    EXPECT_EQ(applicationTool.state(), QProcess::Running);
    // The file still holds "1", so the loop would not end by itself.
    applicationTool.kill();
    applicationTool.waitForFinished();
}

// Three hours late is too late to run, while 20 and 10 seconds late still count as due. All three
// jobs move on, but only the two due ones leave a session log.
TEST_F(DaemonEndToEnd, AJobThatIsNotDueIsMovedOnAndTwoDueJobsRunOneAfterTheOther) {
    const QDateTime past = wholeSeconds(Clock::now().addSecs(-3 * 3600));
    const QDateTime dueOne = wholeSeconds(Clock::now().addSecs(-20));
    const QDateTime dueTwo = wholeSeconds(Clock::now().addSecs(-10));
    ASSERT_TRUE(SchedulesArchive::write({scheduledJob(past, 3, backupSet), scheduledJob(dueOne, 2, backupSet),
                                         scheduledJob(dueTwo, 2, backupSet)}));
    DaemonRun daemon(world);
    ASSERT_TRUE(waitFor(
        [&] {
            int movedOn = 0;
            for (const NorvaneScheduleItem& item : SchedulesArchive::read())
                movedOn += item.scheduleTime() > Clock::now() ? 1 : 0;
            // Every new time lies ahead: the weekly job lands 7 days minus 3 hours from now, the
            // daily ones a little under 24 hours from now.
            return movedOn == 3;
        },
        30));
    QList<QDateTime> times;
    for (const NorvaneScheduleItem& item : SchedulesArchive::read()) {
        EXPECT_EQ(item.status(), 0);
        times.append(item.scheduleTime());
    }
    // Kind 3 is weekly, hence seven days from the old time. The times are looked up by value, so
    // the order of jobs in the archive does not matter.
    EXPECT_TRUE(times.contains(past.addDays(7)));
    EXPECT_TRUE(times.contains(dueOne.addDays(1)));
    EXPECT_TRUE(times.contains(dueTwo.addDays(1)));
    const QStringList logs =
        QDir(TSLocalizedString("SessionLogsFolderPath")).entryList({"Schedule *"}, QDir::Files);
    EXPECT_EQ(logs.size(), 2);
}

TEST_F(DaemonEndToEnd, StopAndCutOffCodesAreActedOnAndIdleIsWrittenBack) {
    DaemonRun daemon(world);
    // Idle must be reached first, or a "0" written during start-up could replace the code below
    // and pass for the answer to it.
    ASSERT_TRUE(waitFor([] { return schedulerStateCode() == "0"; }, 10));
    for (const char* code : {"3", "5"}) {
        ASSERT_TRUE(tessaryExtension::saveToFile(code, schedulerStateFile()));
        // The file holds the code just saved, so reading "0" again shows that the daemon has acted
        // and written it back.
        EXPECT_TRUE(waitFor([] { return schedulerStateCode() == "0"; }, 12)) << code;
    }
    EXPECT_EQ(daemon.process().state(), QProcess::Running);
}

TEST_F(DaemonEndToEnd, AnInteractiveBackupOfTheSameUserDefersTheScheduledRun) {
    // A program of the application's name runs, as it does while the user backs up by hand.
    const QString application = world.path("bin/norvane");
    QDir().mkpath(QFileInfo(application).path());
    // A copy of sleep under this name gives the process list a running program called norvane
    // without starting the real application.
    ASSERT_TRUE(QFile::copy("/bin/sleep", application));
    QFile::setPermissions(application, QFile::ReadOwner | QFile::ExeOwner);
    QProcess running;
    running.start(application, {"60"});
    ASSERT_TRUE(running.waitForStarted());
    // The status names alice, the same user as the scheduled job.
    PropertyList::write(TSLocalizedString("ApplicationStatusPath"), QVariantMap{{"Interactive", "alice"}});
    const QDateTime due = wholeSeconds(Clock::now().addSecs(-30));
    ASSERT_TRUE(SchedulesArchive::write({scheduledJob(due, 2, backupSet)}));
    DaemonRun daemon(world);
    // value(0) gives a default item when the list is empty, so the poll goes on instead of failing
    // on an index.
    ASSERT_TRUE(
        waitFor([&] { return SchedulesArchive::read().value(0).scheduleTime() == due.addDays(1); }, 20));
    EXPECT_TRUE(
        QDir(TSLocalizedString("SessionLogsFolderPath")).entryList({"Schedule *"}, QDir::Files).size() <= 1);
    const QString daemonLog = tessaryExtension::loadStringFromFile(TSLocalizedString("ScheduledBackupLog"));
    EXPECT_FALSE(daemonLog.contains("There are no items found")) << "the run must not have started";
    running.kill();
    running.waitForFinished();
}

// A daemon preference file of 50 MB is refused unread, as a damaged one: the daemon starts and
// goes on checking its jobs, refuses the run that needs the file, saying why, and backs the set up
// at the next job once the file is sound again.
TEST_F(DaemonEndToEnd, APreferenceFileOf50MBIsRefusedUnreadAndTheDaemonKeepsWorking) {
    const QString kept = world.makeFile("home/alice/Set/kept.txt", "kept");
    ASSERT_TRUE(PropertyList::write(backupSet, QVariantList{world.path("home/alice/Set")}));
    const QString preferences = TSLocalizedString("DeamonPreferencePath");
    // 50 shifted left by 20 bits is 52428800 bytes, the number expected in the trace message
    // below.
    const qint64 size = qint64(50) << 20;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(preferences).path()));
    {
        // The inner block closes the file before the daemon starts. Resizing sets the length
        // without writing 50 MB of data.
        QFile file(preferences);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    }
    ASSERT_TRUE(
        SchedulesArchive::write({scheduledJob(wholeSeconds(Clock::now().addSecs(-30)), 2, backupSet)}));
    DaemonRun daemon(world);

    const QString refusal = "The preference file " + preferences + " could not be read";
    ASSERT_TRUE(waitFor([&] { return scheduleSessionText().contains(refusal); }, 30))
        << scheduleSessionText().toStdString();
    EXPECT_TRUE(EventWait::daemonTrace().contains(
        QString("The file %1 is of %2 bytes, larger than any such file: it is not read")
            .arg(preferences)
            .arg(size)));
    EXPECT_FALSE(QFileInfo::exists(world.stored("alice", kept))) << "the refused run sent nothing";

    ASSERT_TRUE(PropertyList::write(preferences, QVariantMap()));
    // The daemon moves the refused job on just before it writes idle, so an archive written
    // earlier could be overwritten by that update.
    ASSERT_TRUE(waitFor([] { return schedulerStateCode() == "0"; }, 15));
    ASSERT_TRUE(
        SchedulesArchive::write({scheduledJob(wholeSeconds(Clock::now().addSecs(-5)), 2, backupSet)}));
    // This run sends a real file, so it gets a far longer wait than the runs over an empty set.
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(world.stored("alice", kept)); }, 120))
        << scheduleSessionText().toStdString();
    EXPECT_EQ(daemon.process().state(), QProcess::Running);
}

TEST_F(DaemonEndToEnd, AnUninstallRequestStopsTheDaemonAndIsRemoved) {
    DaemonRun daemon(world);
    ASSERT_TRUE(waitFor([] { return schedulerStateCode() == "0"; }, 10));
    const QString request = TSLocalizedString("UninstallPath");
    ASSERT_TRUE(PropertyList::write(request, QVariantMap{{"KILLDAEMON", false}}));
    // That nothing happens cannot be polled for, so the test gives the daemon time to notice the
    // request before checking that it still runs.
    QThread::sleep(6);
    EXPECT_EQ(daemon.process().state(), QProcess::Running) << "a request without the flag is ignored";
    ASSERT_TRUE(PropertyList::write(request, QVariantMap{{"KILLDAEMON", true}}));
    ASSERT_TRUE(daemon.process().waitForFinished(10000));
    // A normal exit with code 0 tells an orderly shutdown from a crash or a kill, which would also
    // end the wait above.
    EXPECT_EQ(daemon.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(daemon.process().exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(request));
}

} // namespace
