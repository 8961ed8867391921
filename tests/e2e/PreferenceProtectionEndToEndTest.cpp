// An Orka account's continuous protection switched on in the preferences reaches the running
// daemon, which starts watching the backup set.
#include "DaemonWorld.h"
#include "EventWait.h"
#include "HostPaths.h"
#include "MonitorEndToEnd.h"
#include "PreferenceController.h"
#include "PropertyList.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QDir>

namespace {

// The preference controller runs inside the test process and the daemon as its own program, so the
// protection file is what the test checks between them.
TEST_F(MonitorEndToEnd, ProtectionSwitchedOnAtApplyMakesTheRunningDaemonWatch) {
    useOrkaAccount(0);
    const QString details = QDir::cleanPath(
        TSLocalizedString("LastUserLoginDetailsFilePath").replace("%@", HostPaths::homeFolder()));
    // Has to follow useOrkaAccount, which writes this same path with the user name alone; the
    // other way round, the short dictionary would be the one left.
    ASSERT_TRUE(PropertyList::write(
        details, QVariantMap{{"NorvaneUsername", kUser},
                             {"TessaryUserName", kUser},
                             {"NorvanePassword", tessaryExtension::encryptedString(kUser + "-secret")},
                             {"UserAtServer", kUser + "@127.0.0.1::tessary"},
                             {"serverName", "127.0.0.1"}}));
    const QString watched = world.path("home/alice/Documents");
    ASSERT_TRUE(QDir().mkpath(watched));
    ASSERT_TRUE(PropertyList::write(accountFile("BackupsetPath"), QVariantList{watched}));
    // Started before the preferences are applied, so that the switch has to reach a daemon already
    // running.
    DaemonRun daemon(world, std::nullopt, bus->address());

    const PreferenceAccount account = PreferenceAccount::configured(kUser, true, false);
    ASSERT_EQ(account.protectionFile, accountFile("CDPFilePath"));
    PreferenceController controller(account);
    PreferenceValues shown = controller.loadPreferences();
    // Protection must begin switched off, or applying it would change nothing and the test would
    // prove nothing.
    ASSERT_FALSE(shown.continuousProtection);
    shown.continuousProtection = true;
    controller.applyPreferences(shown);
    // Compares the whole dictionary, so an extra or missing key fails as well.
    EXPECT_EQ(PropertyList::readDictionary(account.protectionFile),
              (QVariantMap{{"Enabled", "1"}, {"Frequency", "1"}, {"Username", kUser}}));
    EXPECT_TRUE(waitFor([] { return EventWait::daemonTrace().contains("STARTMonitoring"); }, 30))
        << EventWait::daemonTrace().toStdString();
}

} // namespace
