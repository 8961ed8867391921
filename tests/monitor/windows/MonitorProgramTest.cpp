#include "EventWait.h"
#include "HostPaths.h"
#include "NorvaneScheduleItem.h"
#include "PrivateBus.h"
#include "PropertyList.h"
#include "SchedulerState.h"
#include "SchedulesArchive.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "TestChild.h"
#include "XvfbDisplay.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

void writeDictionary(const QString& file, const QVariantMap& values) {
    QDir().mkpath(QFileInfo(file).path());
    ASSERT_TRUE(PropertyList::write(file, values));
}

QString inHome(const QString& key) {
    return QDir::cleanPath(TSLocalizedString(key).replace("%@", HostPaths::homeFolder()));
}

// The built program on the test's own session bus, without a tray: off screen, or on an X
// display of the test's own where no tray host runs. It claims its name, makes itself a login
// item, and its tick goes on writing the shared state.
class MonitorProgram : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        bus = std::make_unique<PrivateBus>(root, PrivateBus::Kind::Session);
        ASSERT_FALSE(bus->address().isEmpty());
        qputenv(bus->environmentVariable(), bus->address().toUtf8());
        if (!GetParam())
            return;
        display = std::make_unique<XvfbDisplay>();
        ASSERT_TRUE(display->started());
        qputenv("DISPLAY", display->display().toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    void TearDown() override {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DISPLAY");
        qputenv("QT_QPA_PLATFORM", platform);
    }

    QString trace() const {
        return tessaryExtension::loadStringFromFile(TSLocalizedString("MonitorTraceFilePath"));
    }

    int argc = 1;
    char name[20] = "test_monitorwindows";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
    TempRoot root;
    std::unique_ptr<PrivateBus> bus;
    // The platform the other tests of this program draw on.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    std::unique_ptr<XvfbDisplay> display;
};

TEST_P(MonitorProgram, RunsOnceAndKeepsTickingWithoutATray) {
    writeDictionary(inHome("LastUserLoginDetailsFilePath"), {{"NorvaneUsername", "alice"}});
    const QString webState = QDir::cleanPath(TSLocalizedString("WebmanagementFilePath"));
    writeDictionary(webState, {{"alice", "1"}, {"bob", "1"}});
    writeDictionary(QDir::cleanPath(TSLocalizedString("WebmanagementFilePathTemp")),
                    {{"alice", QVariantMap{{"User_State", "3"}}}});
    NorvaneScheduleItem job;
    job.setNorvaneUserName("alice");
    job.setStatus(1);
    ASSERT_TRUE(SchedulesArchive::write({job}));
    // A minute the ticks fall in whatever second the program starts at.
    const QDateTime cutoff = QDateTime::currentDateTime().addSecs(15);
    writeDictionary(inHome("ApplicationPreferenceFile"),
                    {{"alice", QVariantMap{{"EnableCutoffTimeKey", true}, {"CutoffTimeKey", cutoff}}}});

    TestChild first(NORVANE_MONITOR_PROGRAM, {});
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(EventWait::until(
        [&] {
            return PropertyList::readDictionary(webState) == QVariantMap{{"bob", "1"}};
        },
        30000));
    EXPECT_EQ(QDir(HostPaths::configHome() + "/autostart").entryList(QDir::Files).size(), 1);

    QProcess second;
    second.start(NORVANE_MONITOR_PROGRAM, {});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(EventWait::until([&] { return trace().contains("Activated by a second start"); }, 20000));
    EXPECT_TRUE(first.isRunning());
    EXPECT_EQ(QDir(HostPaths::configHome() + "/autostart").entryList(QDir::Files).size(), 1);

    EXPECT_TRUE(EventWait::until(
        [] { return SchedulerState(SchedulerState::path()).read() == SchedulerState::Code::CutoffReached; },
        120000));
}

// The shared files' readers say what they refuse through the programs' trace sink: the monitor's
// lines belong in its own trace log, where its user's support looks, not on a standard error.
TEST_P(MonitorProgram, WritesWhatItRefusesToItsOwnTraceLog) {
    const QString archive = SchedulesArchive::path();
    QDir().mkpath(QFileInfo(archive).path());
    QFile damaged(archive);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("<plist><array><dict><key>user");
    damaged.close();
    writeDictionary(inHome("LastUserLoginDetailsFilePath"), {{"NorvaneUsername", "alice"}});

    TestChild monitor(NORVANE_MONITOR_PROGRAM, {});
    ASSERT_TRUE(monitor.started());
    EXPECT_TRUE(EventWait::until(
        [&] {
            return trace().contains("Schedules archive damaged or unreadable, taken as empty: " + archive);
        },
        60000))
        << trace().toStdString();
    EXPECT_TRUE(monitor.isRunning());
}

INSTANTIATE_TEST_SUITE_P(Displays, MonitorProgram, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "XDisplayWithoutTrayHost" : "OffScreen");
                         });

} // namespace
