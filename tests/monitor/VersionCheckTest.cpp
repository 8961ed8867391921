#include "DistributedNotificationCenter.h"
#include "EventWait.h"
#include "NorvaneMonitorController.h"
#include "PropertyList.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestCertificates.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// The account service's version check over verified TLS, with the monitor on no bus. The answer
// arrives while the event loop runs, so the tick never waits for it.
class VersionCheckWorld : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(world.started());
        QObject::connect(&monitor, &NorvaneMonitorController::softwareUpdateOffered,
                         [this](const QString&, const QString& text) { offers << text; });
        QObject::connect(&monitor, &NorvaneMonitorController::alertRequested,
                         [this](const QString&, const QString& text) { alerts << text; });
        QObject::connect(&monitor, &NorvaneMonitorController::openUrlRequested,
                         [this](const QUrl& page) { opened << page.toString(); });
    }
    void serviceKnowsLatest(const char* version) {
        ASSERT_TRUE(PropertyList::write(world.storage() + "/versions.plist",
                                        QVariantMap{{"NorvaneforMac", version}}));
    }
    // An offer or an alert counts as shown; an opened page does not.
    bool shown() const { return !offers.isEmpty() || !alerts.isEmpty(); }
    static QString trace() {
        return tessaryExtension::loadStringFromFile(TSLocalizedString("MonitorTraceFilePath"));
    }

    int argc = 1;
    char name[13] = "test_monitor";
    char* argv[1] = {name};
    // Members are built in this order and destroyed in reverse, so the application object exists
    // before the world and the controller and outlives them. It keeps a reference to argc, which
    // must therefore stand above it.
    QCoreApplication app{argc, argv};
    StandinWorld world;
    DistributedNotificationCenter center{QDBusConnection(QString())};
    // Takes center by reference, so center has to be declared first.
    NorvaneMonitorController monitor{center, QDBusConnection(QString())};
    QStringList offers;
    QStringList alerts;
    QStringList opened;
};

struct VersionCase {
    const char* name;
    const char* latest;
    bool offered;
    // Null when no alert is expected.
    const char* alert;
};

class VersionCheckTest : public VersionCheckWorld, public testing::WithParamInterface<VersionCase> {};

TEST_P(VersionCheckTest, TheServicesAnswerIsShownWithoutWaitingForIt) {
    serviceKnowsLatest(GetParam().latest);
    monitor.updateSoftware();
    // The event loop has not run since the call, so nothing may be shown yet.
    EXPECT_FALSE(shown());
    ASSERT_TRUE(EventWait::until([&] { return shown(); }, 60000));
    EXPECT_EQ(offers.size(), GetParam().offered ? 1 : 0);
    EXPECT_EQ(alerts, GetParam().alert ? QStringList{GetParam().alert} : QStringList{});
    // Yes to the offer opens the package's download page of the brand in the browser.
    if (GetParam().offered) {
        monitor.onSUYesButton();
        EXPECT_EQ(opened, QStringList{"https://www.norvane.example/downloads/linux/"});
    }
}

// "99.0" expects one offer and an empty alert list, "0.1" no offer and exactly this alert.
INSTANTIATE_TEST_SUITE_P(
    Answers, VersionCheckTest,
    testing::Values(VersionCase{"Newer", "99.0", true, nullptr},
                    VersionCase{
                        "Same", "0.1", false,
                        "The latest version of Norvane for Linux is already installed on your computer."}),
    [](const testing::TestParamInfo<VersionCase>& info) { return std::string(info.param.name); });

// A server whose certificate another authority signed is not the service: whatever it would
// answer, the user is shown nothing.
TEST_F(VersionCheckWorld, AServerNotSignedByTheConfiguredAuthorityIsRefused) {
    // The table above shows that this version leads to an offer, so silence here comes from the
    // refusal and not from the answer.
    serviceKnowsLatest("99.0");
    ASSERT_TRUE(QDir().mkpath(world.path("other-authority")));
    const TestCertificates other(world.path("other-authority"));
    ASSERT_TRUE(other.isValid()) << other.error().toStdString();
    // QFile::copy does not overwrite, so the old file has to go first. Only the authority the
    // monitor is given changes; the server keeps its certificate.
    QFile::remove(world.caFile());
    ASSERT_TRUE(QFile::copy(other.caCertificatePath(), world.caFile()));
    monitor.updateSoftware();
    // Waiting for the failure in the trace comes first: without it, shown() would be false simply
    // because no answer had arrived yet.
    ASSERT_TRUE(EventWait::until([] { return trace().contains("The version check failed"); }, 60000))
        << trace().toStdString();
    EXPECT_FALSE(shown());
}

} // namespace
