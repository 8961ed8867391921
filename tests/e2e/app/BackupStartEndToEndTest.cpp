#include "BackupSet.h"
#include "CoreLogin.h"
#include "DaemonWorld.h"
#include "DistributedNotificationCenter.h"
#include "NorvaneforMacController.h"
#include "OperationStatusFile.h"
#include "PrivateBus.h"
#include "PropertyList.h"
#include "RecordingWindows.h"
#include "SchedulesArchive.h"
#include "StandinWorld.h"

#include "Clock.h"

#include <QDBusConnection>
#include <QDir>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The daemon runs the account's scheduled backup while the user starts one in the application
// and answers "Yes" to stopping the scheduled one: the daemon's run stops, both its engines with
// it, and ends as cancelled.
TEST(BackupStartEndToEnd, YesAtTheScheduleAlertStopsTheDaemonsRunningBackup) {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    StandinWorld world;
    ASSERT_TRUE(world.started());
    QVariantMap account = world.classicAccount("alice-secret");
    account.insert("linkRateKBps", 256);
    world.putAccount("alice", account);
    // Random content of 1200 × 40 KiB is 48,000 KiB, so that the run is still transferring when
    // the user steps in. The modulo spreads it over eight folders of 150 files.
    for (int i = 0; i < 1200; ++i)
        ASSERT_TRUE(writeRandomFile(
            world.path(QString("home/alice/Large set/part %1/piece %2.bin").arg(i % 8).arg(i)), 40 * 1024));
    const QString setFile = world.path("alice-backupset.plist");
    PropertyList::write(setFile, QVariantList{world.path("home/alice/Large set")});
    // A start 30 seconds in the past makes the job already due when the daemon comes up.
    ASSERT_TRUE(SchedulesArchive::write({scheduledJob(wholeSeconds(Clock::now().addSecs(-30)), 2, setFile)}));
    DaemonRun daemon(world);
    ASSERT_TRUE(waitFor([&] { return transferProcessesOf(world).tools.size() == 2; }, 90))
        << scheduleSessionText().toStdString();

    PrivateBus bus(world.root(), PrivateBus::Kind::Session);
    ASSERT_FALSE(bus.address().isEmpty());
    {
        DistributedNotificationCenter center(QDBusConnection::connectToBus(bus.address(), "backup-start"));
        QObject owner;
        NorvaneforMacController* shell = CoreLogin("alice", "alice-secret").logIn(center, &owner);
        ASSERT_NE(shell, nullptr);
        RecordingWindows windows;
        shell->setWindows(&windows);
        shell->backupSet().setSelectedFilePaths({world.path("home/alice/Large set/part 0")});
        // Queued before the backup starts, because the question is asked and answered inside
        // executeBackupFrom.
        windows.noOrYesAnswers = {true};

        EXPECT_EQ(shell->executeBackupFrom(NorvaneforMacController::BackupOrigin::Button),
                  NorvaneforMacController::BackupStart::Started);
        EXPECT_EQ(windows.questions.size(), 1);
        // The windows object is destroyed before owner and center, so the shell must let go of it
        // first.
        shell->setWindows(nullptr);
    }
    // The connection is dropped by name only after the block has destroyed the center that uses
    // it.
    QDBusConnection::disconnectFromBus("backup-start");

    ASSERT_TRUE(
        waitFor([] { return scheduleSessionText().contains("Backup operation canceled by user"); }, 90))
        << scheduleSessionText().toStdString();
    EXPECT_TRUE(waitFor([&] { return transferProcessesOf(world).isEmpty(); }, 30));
    // Checked once the processes are gone, so a success line written late would be caught too.
    EXPECT_FALSE(scheduleSessionText().contains("Successfully completed backup"));
}

} // namespace
