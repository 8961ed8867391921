#include "DistributedNotificationCenter.h"
#include "EventWait.h"
#include "NorvaneMonitorController.h"
#include "PropertyList.h"
#include "StandinWorld.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <gtest/gtest.h>

namespace {

struct VersionCase {
    const char* name;
    const char* latest;
    bool offered;
    const char* alert;
};

// The account service's version check over verified TLS; the answer arrives while the event
// loop runs, so the tick never waits for it.
class VersionCheckTest : public testing::TestWithParam<VersionCase> {
protected:
    int argc = 1;
    char name[13] = "test_monitor";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
};

TEST_P(VersionCheckTest, TheServicesAnswerIsShownWithoutWaitingForIt) {
    StandinWorld world;
    ASSERT_TRUE(world.started());
    ASSERT_TRUE(PropertyList::write(world.storage() + "/versions.plist",
                                    QVariantMap{{"NorvaneforMac", GetParam().latest}}));
    DistributedNotificationCenter center{QDBusConnection(QString())};
    NorvaneMonitorController monitor(center, QDBusConnection(QString()));
    QStringList offers;
    QStringList alerts;
    QObject::connect(&monitor, &NorvaneMonitorController::softwareUpdateOffered,
                     [&](const QString&, const QString& text) { offers << text; });
    QObject::connect(&monitor, &NorvaneMonitorController::alertRequested,
                     [&](const QString&, const QString& text) { alerts << text; });
    monitor.updateSoftware();
    EXPECT_TRUE(offers.isEmpty() && alerts.isEmpty());
    ASSERT_TRUE(EventWait::until([&] { return !offers.isEmpty() || !alerts.isEmpty(); }, 60000));
    EXPECT_EQ(offers.size(), GetParam().offered ? 1 : 0);
    EXPECT_EQ(alerts, GetParam().alert ? QStringList{GetParam().alert} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(
    Answers, VersionCheckTest,
    testing::Values(VersionCase{"Newer", "99.0", true, nullptr},
                    VersionCase{
                        "Same", "0.1", false,
                        "The latest version of Norvane for Mac is already installed on your computer."}),
    [](const testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

} // namespace
