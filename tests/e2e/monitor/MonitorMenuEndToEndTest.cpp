// The monitor's tray menu, clicked over the bus as the desktop's panel does, steering the
// daemon's scheduled run of an Orka account: progress shown on request, the run cancelled, and
// the transfer paused and resumed through the throttle files, also by a monitor that was
// killed while paused and started again.
#include "DaemonPreferences.h"
#include "DaemonWorld.h"
#include "DistributedNotificationCenter.h"
#include "EventWait.h"
#include "MonitorEndToEnd.h"
#include "StateTextFile.h"
#include "TSLocalizedString.h"
#include "ThrottleFiles.h"

#include <QDBusConnection>
#include <QDirIterator>
#include <QFileInfo>

#include <csignal>

namespace {

const QString kPause = QStringLiteral("Pause Backup");
const QString kResume = QStringLiteral("Resume Backup");
const QString kShowProgress = QStringLiteral("Show Progress...");
// Where the pause item stands in the menu.
constexpr int kPauseIndex = 3;

// All bytes of the account that have reached the storage so far.
qint64 storedBytes(const StandinWorld& world) {
    qint64 total = 0;
    QDirIterator files(world.stored("alice", QString()), QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        total += files.nextFileInfo().size();
    return total;
}

QString text(const QString& file) {
    return StateTextFile::load(file).text;
}

TEST_F(MonitorEndToEnd, TheMenuShowsTheRunsProgressAndCancelsTheRun) {
    useOrkaAccount(256);
    scheduleSet(1200);
    const DaemonPreferences preferences(DaemonPreferences::path());
    ASSERT_TRUE(preferences.setShowProgressForScheduledJob(false));
    DistributedNotificationCenter application(QDBusConnection::connectToBus(bus->address(), "application"));
    QStringList posted;
    QObject observer;
    application.addObserver(&observer, "ShowInteractiveBackupProgress",
                            [&posted](const QString&) { posted << "ShowInteractiveBackupProgress"; });
    ASSERT_TRUE(startMonitorWithTray());
    DaemonRun daemon(world, std::nullopt, bus->address());
    ASSERT_TRUE(waitFor([&] { return transferProcessesOf(world).tools.size() == 2; }, 90))
        << scheduleSessionText().toStdString();

    // The daemon acts on the request file only when it reads "1", and removes it.
    ASSERT_TRUE(menuShows(8, kShowProgress));
    ASSERT_TRUE(click(kShowProgress));
    EXPECT_TRUE(
        waitFor([&] { return preferences.readOrDefaults().showProgressForScheduledJob() == true; }, 30));
    EXPECT_TRUE(waitFor([&] { return posted.size() == 1; }, 30));
    EXPECT_TRUE(waitFor([] { return !QFileInfo::exists(TSLocalizedString("SchedulerProgress")); }, 30));

    ASSERT_TRUE(click("Cancel Backup"));
    EXPECT_TRUE(waitFor([&] { return transferProcessesOf(world).isEmpty(); }, 30));
    EXPECT_TRUE(
        waitFor([] { return scheduleSessionText().contains("Backup operation canceled by user"); }, 30))
        << scheduleSessionText().toStdString();
    EXPECT_FALSE(scheduleSessionText().contains("Successfully completed backup"));
    EXPECT_TRUE(monitor->isRunning());
    QDBusConnection::disconnectFromBus("application");
}

// Paused, the tool moves nothing; resumed by the same monitor, the text before the pause comes
// back exactly. A monitor killed while paused leaves the pause in the files: the next one offers
// to resume and restores the rate the preferences give, never the pause's "-1".
TEST_F(MonitorEndToEnd, PauseHoldsTheTransferAndResumeLetsTheRunFinish) {
    useOrkaAccount(256);
    scheduleSet(160);
    const ThrottleFiles files(ThrottleFiles::valueFileOf(kUser));
    ASSERT_TRUE(ThrottleFiles::isOrkaAccount(kUser));
    ASSERT_TRUE(startMonitorWithTray());
    ASSERT_TRUE(menuShows(kPauseIndex, kPause));
    DaemonRun daemon(world, std::nullopt, bus->address());
    ASSERT_TRUE(waitFor([&] { return transferProcessesOf(world).tools.size() == 2 && files.read(); }, 90))
        << scheduleSessionText().toStdString();
    const QString before = files.read().value_or(QString());
    ASSERT_TRUE(ThrottleFiles::isRate(before)) << before.toStdString();

    ASSERT_TRUE(click(kPause));
    ASSERT_TRUE(waitFor([&] { return files.holds(ThrottleFiles::kPaused); }, 30));
    EXPECT_EQ(text(files.pauseFile()), "1");
    EXPECT_TRUE(menuShows(kPauseIndex, kResume));
    // Whatever was on its way when the pause came has arrived by now.
    EventWait::forMilliseconds(2000);
    const qint64 heldAt = storedBytes(world);
    EventWait::forMilliseconds(3000);
    EXPECT_EQ(storedBytes(world), heldAt);
    ASSERT_TRUE(click(kResume));
    EXPECT_TRUE(waitFor([&] { return files.holds(before); }, 30))
        << files.read().value_or("none").toStdString();
    EXPECT_EQ(text(files.pauseFile()), "0");

    ASSERT_TRUE(menuShows(kPauseIndex, kPause));
    ASSERT_TRUE(click(kPause));
    ASSERT_TRUE(waitFor([&] { return files.holds(ThrottleFiles::kPaused); }, 30));
    ASSERT_EQ(::kill(monitor->pid(), SIGKILL), 0);
    EXPECT_TRUE(endedBy(monitor->waitForEnd(), SIGKILL));
    ASSERT_TRUE(startMonitorWithTray());
    ASSERT_TRUE(menuShows(kPauseIndex, kResume));
    ASSERT_TRUE(click(kResume));
    const QString computed = ThrottleFiles::rateText(
        DaemonPreferences(DaemonPreferences::path()).readOrDefaults().bandwidthThrottle(true), true);
    EXPECT_TRUE(waitFor([&] { return files.holds(computed); }, 30))
        << files.read().value_or("none").toStdString();
    EXPECT_TRUE(waitFor([] { return scheduleSessionText().contains("Successfully completed backup"); }, 120))
        << scheduleSessionText().toStdString();
    EXPECT_TRUE(ThrottleFiles::isRate(files.read().value_or(QString())));
}

} // namespace
