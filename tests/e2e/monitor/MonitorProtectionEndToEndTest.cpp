// The monitor's continuous-protection switch beside the daemon program watching the account's
// folder: switched off in the monitor, the daemon stops watching within 10 seconds, and a file
// changed afterwards is never sent.
#include "DaemonWorld.h"
#include "DistributedNotificationCenter.h"
#include "EventWait.h"
#include "MonitorEndToEnd.h"
#include "NorvaneMonitorController.h"
#include "PropertyList.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace {

TEST_F(MonitorEndToEnd, ProtectionSwitchedOffInTheMonitorStopsTheDaemonsWatch) {
    useOrkaAccount(0);
    ASSERT_TRUE(rememberOrkaLogin());
    const QString watched = world.path("home/alice/Documents");
    ASSERT_TRUE(QDir().mkpath(watched));
    ASSERT_TRUE(PropertyList::write(accountFile("BackupsetPath"), QVariantList{watched}));
    ASSERT_TRUE(PropertyList::write(accountFile("CDPFilePath"),
                                    QVariantMap{{"Username", kUser}, {"Enabled", "1"}, {"Frequency", 1}}));
    DaemonRun daemon(world, std::nullopt, bus->address());
    ASSERT_TRUE(waitFor([] { return EventWait::daemonTrace().contains("STARTMonitoring ********:30"); }, 30))
        << EventWait::daemonTrace().toStdString();

    DistributedNotificationCenter center(QDBusConnection::connectToBus(bus->address(), "monitor"));
    NorvaneMonitorController controller(center, QDBusConnection::connectToBus(bus->address(), "monitor"));
    controller.start(world.path("bin/norvane-monitor"));
    controller.addCdpItem();
    ASSERT_TRUE(controller.menu().item(5).checked);
    controller.continuousDataProtectionSelected();
    controller.onCDPYesButton();
    QElapsedTimer sinceSwitch;
    sinceSwitch.start();
    ASSERT_TRUE(waitFor([] { return EventWait::daemonTrace().contains("stopMonitoring"); }, 30));
    EXPECT_LT(sinceSwitch.elapsed(), 10000);

    // Longer than a round of the 30-second interval and the run it would start.
    const QString changed = world.makeFile("home/alice/Documents/changed.txt", "changed afterwards\n");
    waitFor([] { return false; }, 45);
    EXPECT_FALSE(QFileInfo::exists(world.stored(kUser, changed.mid(1))));
    EXPECT_FALSE(EventWait::daemonTrace().contains("STARTMonitoring --"));
    QDBusConnection::disconnectFromBus("monitor");
}

} // namespace
