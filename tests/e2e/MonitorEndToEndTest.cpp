// The daemon program and the monitor program of one user on one session bus of the test's own,
// during a scheduled run of a large tree of an Orka account: the monitor's tick finds the user's
// cut-off minute and writes "5", and the daemon stops the run and goes back to idle.
#include "Clock.h"
#include "DaemonWorld.h"
#include "EventWait.h"
#include "HostPaths.h"
#include "PrivateBus.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestChild.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

const QString kUser = QStringLiteral("alice");
constexpr int kDaily = 2;

QString accountFile(const char* key) {
    return QDir::cleanPath(TSLocalizedString(key).replace("%@", kUser));
}

class MonitorEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.started());
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        bus = std::make_unique<PrivateBus>(world.root(), PrivateBus::Kind::Session);
        ASSERT_FALSE(bus->address().isEmpty());
        qputenv(bus->environmentVariable(), bus->address().toUtf8());
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    void TearDown() override {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("QT_QPA_PLATFORM");
    }

    void useOrkaAccount() {
        QVariantMap values = world.orkaAccount(kUser + "-secret");
        values.insert("linkRateKBps", 256);
        world.putAccount(kUser, values);
        PropertyList::write(accountFile("OrkaUserDetails"), QVariantMap{{"UserName", kUser}});
        PropertyList::write(accountFile("DefaultKeyPath"), QVariantMap{{kUser, "DEFAULT"}});
        const QString details = QDir::cleanPath(
            TSLocalizedString("LastUserLoginDetailsFilePath").replace("%@", HostPaths::homeFolder()));
        QDir().mkpath(QFileInfo(details).path());
        PropertyList::write(details, QVariantMap{{"NorvaneUsername", kUser}});
    }

    void scheduleLargeSet() {
        const QString folder = world.path("home/alice/Large set");
        for (int i = 0; i < 1200; ++i)
            ASSERT_TRUE(
                writeRandomFile(QString("%1/part %2/piece %3.bin").arg(folder).arg(i % 8).arg(i), 40 * 1024));
        const QString setFile = world.path("alice-backupset.plist");
        PropertyList::write(setFile, QVariantList{folder});
        ASSERT_TRUE(SchedulesArchive::write(
            {scheduledJob(wholeSeconds(Clock::now().addSecs(-30)), kDaily, setFile)}));
    }

    // The cut-off in the minute 20 seconds from now: the monitor's ticks, 10 seconds apart, fall
    // into that minute wherever in it the monitor starts. Its last second is what the daemon's
    // own check waits for, so the monitor's code comes first.
    void setCutOffSoon() {
        const QDateTime soon = Clock::now().addSecs(20);
        const QDateTime cutOff(soon.date(), QTime(soon.time().hour(), soon.time().minute(), 59));
        PropertyList::write(
            TSLocalizedString("ApplicationPreferenceFile").replace("%@", HostPaths::homeFolder()),
            QVariantMap{{kUser, QVariantMap{{"EnableCutoffTimeKey", true}, {"CutoffTimeKey", cutOff}}}});
    }

    StandinWorld world;
    std::unique_ptr<PrivateBus> bus;
};

TEST_F(MonitorEndToEnd, TheMonitorsCutOffStopsTheDaemonsScheduledRun) {
    useOrkaAccount();
    scheduleLargeSet();
    DaemonRun daemon(world, std::nullopt, bus->address());
    ASSERT_TRUE(waitFor([&] { return transferProcessesOf(world).tools.size() == 2; }, 90))
        << scheduleSessionText().toStdString();
    setCutOffSoon();
    TestChild monitor(NORVANE_MONITOR_PROGRAM, {});
    ASSERT_TRUE(monitor.started());
    ASSERT_TRUE(
        waitFor([&] { return scheduleSessionText().contains("Backup stopped due to cut-off time"); }, 120))
        << scheduleSessionText().toStdString();
    EXPECT_TRUE(
        waitFor([&] { return schedulerStateCode() == "0" && transferProcessesOf(world).isEmpty(); }, 30));
    EXPECT_FALSE(scheduleSessionText().contains("Successfully completed backup"));
    EXPECT_TRUE(monitor.isRunning());
}

} // namespace
