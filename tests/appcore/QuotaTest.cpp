#include "QuotaDisplay.h"
#include "QuotaRecalculation.h"
#include "RecordingWindows.h"
#include "ShellWorld.h"
#include "StandinWorld.h"

#include "QuotaFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

struct DisplayCase {
    double total;
    double used;
    int percent;
    bool critical;
};

TEST(QuotaDisplay, TheShareUsedInWholePerCent) {
    for (const DisplayCase& c :
         {DisplayCase{0, 1024, 50, false}, DisplayCase{-5, 1024, 50, false}, DisplayCase{100, 200, 100, true},
          DisplayCase{100, 89.4, 89, false}, DisplayCase{100, 89.5, 90, true}, DisplayCase{100, -3, 0, false},
          DisplayCase{100, std::numeric_limits<double>::quiet_NaN(), 0, false}}) {
        const QuotaDisplay display = QuotaDisplay::from(c.total, c.used);
        EXPECT_EQ(display.percent, c.percent) << c.total << " " << c.used;
        EXPECT_EQ(display.critical, c.critical) << c.total << " " << c.used;
    }
}

// The limit is inclusive: 100 - 90 leaves exactly 10 and counts as used up, 100 - 89 leaves 11 and
// does not. In the last case -20 is taken as 0, which leaves 5; subtracting it as it stands would
// leave 25 and turn the answer round.
TEST(QuotaDisplay, TheQuotaIsUsedUpWithinTenMegabytes) {
    EXPECT_TRUE(QuotaDisplay::isUsedUp(100, 95));
    EXPECT_TRUE(QuotaDisplay::isUsedUp(100, 90));
    EXPECT_FALSE(QuotaDisplay::isUsedUp(100, 89));
    EXPECT_TRUE(QuotaDisplay::isUsedUp(5, -20)) << "a negative used value counts as none";
}

// The recalculation against the account service's stand-in.
class QuotaRecalculationWorld : public testing::Test {
protected:
    // The service counts in bytes and the file in units of 1048576 bytes, so these two values come
    // back as 100 and 10. The password holds characters with a meaning of their own in a query: a
    // bare "&" would end the value, "#" would start the fragment and "+" could be read as a space.
    void SetUp() override {
        appCoreTestApp();
        ASSERT_TRUE(world.started());
        QVariantMap account = world.classicAccount("p&#+w");
        account.insert("quotaBytes", 104857600);
        account.insert("quotaUsedBytes", 10485760);
        world.putAccount("alice", account);
    }
    QuotaRecalculation::Account account() const {
        const QString host = QString("127.0.0.1:%1").arg(world.httpsPort());
        return {host, "alice", "p&#+w", "alice", "p&#+w", details};
    }

    // Must stay declared before details, whose initialiser calls world.path(); members are
    // initialised in the order of declaration.
    StandinWorld world;
    QString details = world.path("quota/UserDetails.plist");
};

TEST_F(QuotaRecalculationWorld, APasswordWithQueryCharactersRecalculates) {
    QuotaRecalculation recalculation;
    QSignalSpy finished(&recalculation, &QuotaRecalculation::finished);
    recalculation.runScriptForQuotaRecalculation(account());
    // The flag is already set when the call returns, while the answer can only arrive once the
    // wait below runs the event loop.
    EXPECT_TRUE(recalculation.isScriptRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 60000));
    EXPECT_FALSE(recalculation.isScriptRunning());
    const QuotaFile::Figures figures = QuotaFile(details).read();
    EXPECT_DOUBLE_EQ(figures.total, 100.0);
    EXPECT_DOUBLE_EQ(figures.used, 10.0);
}

TEST_F(QuotaRecalculationWorld, AnAutomaticRecalculationWhileOneIsOutstandingOnlyClearsTheFlag) {
    QuotaRecalculation recalculation;
    QSignalSpy finished(&recalculation, &QuotaRecalculation::finished);
    QSignalSpy daemon(&recalculation, &QuotaRecalculation::daemonRequested);
    recalculation.recalculateAutomatically(account());
    EXPECT_TRUE(recalculation.isScriptRunning());
    recalculation.recalculateAutomatically(account());
    EXPECT_FALSE(recalculation.isScriptRunning());
    // Both calls ask for the daemon, though only the first one sends a request to the service.
    ASSERT_EQ(daemon.count(), 2);
    EXPECT_EQ(daemon.at(1).at(0).toString(), "quta");
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, 60000));
    // The wait above ends at the first signal, so a second answer needs this extra time to show
    // itself.
    QTest::qWait(200);
    EXPECT_EQ(finished.count(), 1) << "the second call sent nothing";
}

TEST_F(QuotaRecalculationWorld, AStoppedRecalculationStoresNothing) {
    QuotaRecalculation recalculation;
    QSignalSpy finished(&recalculation, &QuotaRecalculation::finished);
    recalculation.runScriptForQuotaRecalculation(account());
    recalculation.stop();
    // Leaves time for a late answer, which would emit the signal or create the file if stopping
    // had not dropped it.
    QTest::qWait(300);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(QuotaFile(details).exists());
}

} // namespace

namespace {

struct ExceedCase {
    double total;
    double used;
    bool alert;
};

class QuotaShell : public ShellWorld {};

// The launched flag is set once for each case and the alert is asked for twice, so a count of 1
// shows that the second request was held back. With 95 of 100 used 5 are left and the sheet comes;
// with 89 used 11 are left and it does not.
TEST_F(QuotaShell, TheUsedUpAlertShowsOncePerOpeningOfTheMainWindow) {
    for (const ExceedCase& c : {ExceedCase{100, 95, true}, ExceedCase{100, 89, false}}) {
        RecordingWindows windows;
        controller().setWindows(&windows);
        fillSession("alice", false);
        const QString path = controller().pathForApplicationFile(NorvaneforMacController::kUserDetailsPath);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(QuotaFile(path).store(c.total, c.used));
        controller().flags().mainWindowLaunched = true;
        LifecycleServices& lifecycle = controller();
        lifecycle.displayQuotaExceedOnLogin();
        lifecycle.displayQuotaExceedOnLogin();
        EXPECT_EQ(windows.calls.count("beginSheet Quota Exceeded"), c.alert ? 1 : 0) << c.used;
        // The windows object ends with this round of the loop while the controller lives on, so
        // its pointer has to be taken back first.
        controller().setWindows(nullptr);
    }
}

TEST_F(QuotaShell, TheWindowShowsTheStoredShare) {
    fillSession("alice", false);
    const QString path = controller().pathForApplicationFile(NorvaneforMacController::kUserDetailsPath);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    ASSERT_TRUE(QuotaFile(path).store(0, 1024));
    static_cast<LifecycleServices&>(controller()).loadQuotaDetails();
    // 1024 of the assumed 2048 is 50; the label carries the bare number without a per cent sign.
    EXPECT_EQ(controller().mainWindowState().quotaPercent, 50) << "no total counts as 2048 MB";
    EXPECT_EQ(controller().mainWindowState().quotaLabel, "50");
}

} // namespace
