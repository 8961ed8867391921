#include "MonitorWorld.h"

#include "EventWait.h"
#include "FakeDaemonBus.h"
#include "HostPaths.h"
#include "LoginItemRegistry.h"
#include "MonitorInstance.h"

#include <QDBusConnection>
#include <QDir>
#include <QSignalSpy>

#include <thread>

namespace {

// The monitor re-adds itself at every start; the user still has one autostart entry.
TEST_F(MonitorWorld, TwoStartsLeaveOneLoginItem) {
    monitor();
    controller.reset();
    monitor();
    const std::optional<QVariantList> items = LoginItemRegistry::allLoginItems();
    ASSERT_TRUE(items);
    EXPECT_EQ(items->size(), 1);
    EXPECT_EQ(QDir(HostPaths::configHome() + "/autostart").entryList(QDir::Files).size(), 1);
    EXPECT_EQ(LoginItemRegistry::indexForLoginItemWithPath(root.path("bin/norvane-monitor")), 0);
}

// The first monitor owns the name; a second is told so after it has brought the first forward.
TEST_F(MonitorWorld, ASecondMonitorActivatesTheFirstAndStandsDown) {
    MonitorInstance first(QDBusConnection::connectToBus(bus->address(), "first"));
    QSignalSpy activated(&first, &MonitorInstance::activated);
    ASSERT_TRUE(first.claim());
    bool secondClaimed = true;
    // The second waits for the first's answer, which the first gives from the event loop.
    std::thread second([&] {
        MonitorInstance other(QDBusConnection::connectToBus(bus->address(), "second"));
        secondClaimed = other.claim();
    });
    EXPECT_TRUE(EventWait::until([&] { return activated.size() == 1; }, 20000));
    second.join();
    EXPECT_FALSE(secondClaimed);
    QDBusConnection::disconnectFromBus("first");
    QDBusConnection::disconnectFromBus("second");
}

} // namespace

namespace {

TEST_F(MonitorWorld, CancelBackupAsksTheDaemonOverTheBus) {
    QDBusConnection daemonBus = QDBusConnection::connectToBus(bus->address(), "daemon");
    FakeDaemonBus daemon;
    ASSERT_TRUE(daemonBus.registerVirtualObject("/Daemon", &daemon));
    ASSERT_TRUE(daemonBus.registerService("org.norvane.Daemon"));
    monitor().trigger("cancelBackup");
    EXPECT_TRUE(EventWait::until([&] { return daemon.cancels == 1; }, 20000));
    EXPECT_EQ(daemon.progressRequests, 0);
    daemonBus.unregisterService("org.norvane.Daemon");
    daemonBus.unregisterObject("/Daemon");
    QDBusConnection::disconnectFromBus("daemon");
}

} // namespace
