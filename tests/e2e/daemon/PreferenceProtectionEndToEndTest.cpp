// An Orka account's continuous protection switched on in the preferences reaches the running
// daemon, which starts watching the backup set.
#include "DaemonWorld.h"
#include "EventWait.h"
#include "MonitorEndToEnd.h"
#include "PreferenceController.h"
#include "PropertyList.h"

#include <QDir>

namespace {

// The daemon is started with protection still off and the preferences are applied afterwards, so
// the test covers a change picked up while running, not a setting read at startup.
TEST_F(MonitorEndToEnd, ProtectionSwitchedOnAtApplyMakesTheRunningDaemonWatch) {
    useOrkaAccount(0);
    ASSERT_TRUE(rememberOrkaLogin());
    const QString watched = world.path("home/alice/Documents");
    ASSERT_TRUE(QDir().mkpath(watched));
    ASSERT_TRUE(PropertyList::write(accountFile("BackupsetPath"), QVariantList{watched}));
    DaemonRun daemon(world, std::nullopt, bus->address());

    const PreferenceAccount account = PreferenceAccount::configured(kUser, true, false);
    // A differing path stops the test here, before a wait for a trace line that would then say
    // little about the cause.
    ASSERT_EQ(account.protectionFile, accountFile("CDPFilePath"));
    PreferenceController controller(account);
    PreferenceValues shown = controller.loadPreferences();
    ASSERT_FALSE(shown.continuousProtection);
    shown.continuousProtection = true;
    controller.applyPreferences(shown);
    // The whole dictionary is compared, so a missing or an extra key fails as well.
    EXPECT_EQ(PropertyList::readDictionary(account.protectionFile),
              (QVariantMap{{"Enabled", "1"}, {"Frequency", "1"}, {"Username", kUser}}));
    // The daemon is a separate process, so its trace is polled.
    EXPECT_TRUE(waitFor([] { return EventWait::daemonTrace().contains("STARTMonitoring"); }, 30))
        << EventWait::daemonTrace().toStdString();
}

} // namespace
