// Quitting from the menu with a classic account's snapshots on tells the stand-in service to switch
// them off before the application ends; with them off, or for an Orka account, the application
// ends at once and asks nothing.
#include "DistributedNotificationCenter.h"
#include "NorvaneforMacController.h"
#include "PropertyList.h"
#include "RecordingWindows.h"
#include "ShellWorld.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "UserDefaults.h"
#include "tessaryExtension.h"

#include <QDBusConnection>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ostream>

namespace {

const QString kPassword = QStringLiteral("p&+#%w");

class SnapshotQuit : public testing::Test {
protected:
    void SetUp() override {
        appCoreTestApp();
        ASSERT_TRUE(world.started());
    }
    // The pointer is still null if a test ended before logIn().
    void TearDown() override {
        if (controller)
            controller->setWindows(nullptr);
    }

    // The service has snapshots on in every case; only the kind of account and the local setting
    // vary. Both are in place before a test quits, so the outcome depends on these two arguments
    // alone.
    void logIn(bool orka, bool snapshotsShown) {
        QVariantMap account = orka ? world.orkaAccount(kPassword) : world.classicAccount(kPassword);
        account.insert("snapshotsEnabled", true);
        world.putAccount("ann", account);
        UserDefaults(UserDefaults::path()).setObject(snapshotsShown, UserDefaults::kShowSnapshots);
        controller = NorvaneforMacController::init(center, &owner);
        controller->setWindows(&windows);
        AccountSession& session = controller->session();
        session.gNorvaneUserName = "ann";
        session.gQuotaServerName = QString("127.0.0.1:%1").arg(world.httpsPort());
        session.gWebDAVServerName = session.gQuotaServerName;
        controller->setCurrentTessaryUserName("ann");
        controller->setCurrentTessaryUserPassword(kPassword);
        controller->setOrkaUserStatus(orka, false);
    }

    // Reads the service's own account file, so the answer does not rest on what the controller
    // believes.
    bool snapshotsOnAtTheService() const {
        return PropertyList::readDictionary(world.storage() + "/accounts.plist")
            .value("ann")
            .toMap()
            .value("snapshotsEnabled")
            .toBool();
    }

    StandinWorld world;
    DistributedNotificationCenter center{QDBusConnection(QStringLiteral("no bus"))};
    RecordingWindows windows;
    // Declared after the world, the center and the windows, and therefore destroyed before them.
    QObject owner;
    NorvaneforMacController* controller = nullptr;
};

// Covers the one combination that has to wait: a classic account with snapshots shown. The quit
// signal may come only after the answer, and by then the service, the local setting and the trace
// file must all tell of the change.
TEST_F(SnapshotQuit, TheServiceHearsOfTheSwitchOffBeforeTheApplicationEnds) {
    logIn(false, true);
    QSignalSpy quits(controller, &NorvaneforMacController::quitRequested);
    controller->performAction("terminate:");
    // The event loop has not run since the action, so an immediate quit would already be counted
    // here.
    EXPECT_EQ(quits.count(), 0) << "the application waits for the service's answer";
    ASSERT_TRUE(quits.wait(30000));
    EXPECT_EQ(quits.at(0).at(0).toInt(), 0);
    EXPECT_FALSE(snapshotsOnAtTheService());
    EXPECT_FALSE(UserDefaults(UserDefaults::path()).objectForKey(UserDefaults::kShowSnapshots).toBool());
    EXPECT_TRUE(tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"))
                    .contains("disabled 'Snapshots'"));
}

struct QuietCase {
    const char* name;
    bool orka;
    bool shown;
};

// GoogleTest finds this overload through the parameter's namespace and prints the case's name in
// its messages instead of the raw bytes.
void PrintTo(const QuietCase& quiet, std::ostream* out) {
    *out << quiet.name;
}

class SnapshotQuitAtOnce : public SnapshotQuit, public testing::WithParamInterface<QuietCase> {};

TEST_P(SnapshotQuitAtOnce, TheApplicationEndsAtOnceAndAsksNothing) {
    logIn(GetParam().orka, GetParam().shown);
    QSignalSpy quits(controller, &NorvaneforMacController::quitRequested);
    controller->performAction("terminate:");
    // Checked without waiting: the signal has to be emitted inside performAction() itself.
    EXPECT_EQ(quits.count(), 1);
    // Still on at the service, which shows that no switch-off was carried out there.
    EXPECT_TRUE(snapshotsOnAtTheService());
}

// Each case differs from the waiting one in a single value: the first hides the snapshots, the
// second has them shown but is an Orka account. The names become part of the test names, so they
// may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Accounts, SnapshotQuitAtOnce,
                         testing::Values(QuietCase{"ClassicWithSnapshotsHidden", false, false},
                                         QuietCase{"Orka", true, true}),
                         [](const testing::TestParamInfo<QuietCase>& info) { return info.param.name; });

} // namespace
