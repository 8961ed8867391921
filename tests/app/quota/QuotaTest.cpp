#include "QuotaDisplay.h"
#include "QuotaRecalculation.h"
#include "RecordingWindows.h"
#include "ShellWorld.h"
#include "StandinWorld.h"

#include "DaemonRequestFile.h"
#include "DeletionJournalJob.h"
#include "EngineFileJournal.h"
#include "NVDatabaseWrapper.h"
#include "PropertyList.h"
#include "QuotaFile.h"
#include "SharedFileChecks.h"
#include "TSLocalizedString.h"
#include "TSUtility.h"
#include "TestTime.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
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
    // A total of zero or less is replaced by 2048, so 1024 used gives 50. A used value of 200 of
    // 100 is capped at 100, and a negative or NaN one counts as 0. The critical flag turns at the
    // same step as the rounding: 89.4 gives 89 and is not critical, 89.5 gives 90 and is.
    for (const DisplayCase& c :
         {DisplayCase{0, 1024, 50, false}, DisplayCase{-5, 1024, 50, false}, DisplayCase{100, 200, 100, true},
          DisplayCase{100, 89.4, 89, false}, DisplayCase{100, 89.5, 90, true}, DisplayCase{100, -3, 0, false},
          DisplayCase{100, std::numeric_limits<double>::quiet_NaN(), 0, false}}) {
        const QuotaDisplay display = QuotaDisplay::from(c.total, c.used);
        EXPECT_EQ(display.percent, c.percent) << c.total << " " << c.used;
        EXPECT_EQ(display.critical, c.critical) << c.total << " " << c.used;
    }
}

TEST(QuotaDisplay, TheQuotaIsUsedUpWithinTenMegabytes) {
    EXPECT_TRUE(QuotaDisplay::isUsedUp(100, 95));
    // The limit itself counts as used up: 100 - 90 leaves exactly 10, while 100 - 89 leaves 11.
    EXPECT_TRUE(QuotaDisplay::isUsedUp(100, 90));
    EXPECT_FALSE(QuotaDisplay::isUsedUp(100, 89));
    // With -20 taken as 0, 5 MB are left and the quota is used up; taken as it stands it would
    // leave 25.
    EXPECT_TRUE(QuotaDisplay::isUsedUp(5, -20)) << "a negative used value counts as none";
}

// The recalculation against the account service's stand-in.
class QuotaRecalculationWorld : public testing::Test {
protected:
    void SetUp() override {
        appCoreTestApp();
        ASSERT_TRUE(world.started());
        // In a query string & parts the fields, # ends the query and + reads as a space, so a
        // password sent without escaping would arrive changed and be refused.
        QVariantMap account = world.classicAccount("p&#+w");
        // In bytes: 104857600 / 1048576 is the total of 100 MB and 10485760 / 1048576 the 10 MB
        // used that the tests read back.
        account.insert("quotaBytes", 104857600);
        account.insert("quotaUsedBytes", 10485760);
        world.putAccount("alice", account);
    }
    QuotaRecalculation::Account account() const {
        const QString host = QString("127.0.0.1:%1").arg(world.httpsPort());
        return {host, "alice", "p&#+w", "alice", "p&#+w", details};
    }

    // Must stay declared above details: members are initialised in the order of their declaration,
    // and the initialiser of details calls world.path().
    StandinWorld world;
    QString details = world.path("quota/UserDetails.plist");
};

TEST_F(QuotaRecalculationWorld, APasswordWithQueryCharactersRecalculates) {
    QuotaRecalculation recalculation;
    QSignalSpy finished(&recalculation, &QuotaRecalculation::finished);
    recalculation.runScriptForQuotaRecalculation(account());
    // The call returns before the answer is in, so the running flag is already up here and falls
    // only while the wait below lets events through.
    EXPECT_TRUE(recalculation.isScriptRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, TestTime::scaled(60000)));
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
    // The second call still asks the daemon, hence two requests to it, but it sends nothing to the
    // service. The first request is not cancelled, and its answer still ends in finished.
    recalculation.recalculateAutomatically(account());
    EXPECT_FALSE(recalculation.isScriptRunning());
    ASSERT_EQ(daemon.count(), 2);
    EXPECT_EQ(daemon.at(1).at(0).toString(), "quta");
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, TestTime::scaled(60000)));
    // The wait above returns at the first finished signal; this pause gives a wrongly sent second
    // request time to report as well.
    QTest::qWait(200);
    EXPECT_EQ(finished.count(), 1) << "the second call sent nothing";
}

TEST_F(QuotaRecalculationWorld, TheTotalAloneKeepsTheUsedFigureAndLeavesNoRequestOutstanding) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(details).path()));
    // The service would report 10 MB used, so a 42 that survives shows that only the total was
    // replaced, from 5 to 100.
    ASSERT_TRUE(QuotaFile(details).store(5, 42));
    QuotaRecalculation recalculation;
    QSignalSpy finished(&recalculation, &QuotaRecalculation::finished);
    QSignalSpy failed(&recalculation, &QuotaRecalculation::recalculationFailed);
    recalculation.requestTotalQuota(account());
    // A request for the total alone does not count as a running recalculation, so the flag stays
    // down even while the answer is awaited.
    EXPECT_FALSE(recalculation.isScriptRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, TestTime::scaled(60000)));
    EXPECT_DOUBLE_EQ(QuotaFile(details).read().total, 100.0);
    EXPECT_DOUBLE_EQ(QuotaFile(details).read().used, 42.0);
    EXPECT_EQ(failed.count(), 0);
}

// "10485760:1048576<tab>ok" is a used quota of 1024 MB; the HTML page of a refused login is no
// answer and leaves the stored figures alone.
TEST_F(QuotaRecalculationWorld, TheUsedQuotaIsTheSecondKilobyteFieldAndAnHtmlAnswerStoresNothing) {
    QVariantMap entry = world.classicAccount("p&#+w");
    // The cast comes before the multiplication because 10485760 * 1024 is 10737418240, more than a
    // 32-bit int can hold.
    entry.insert("quotaBytes", qint64(10485760) * 1024);
    entry.insert("quotaUsedBytes", qint64(1048576) * 1024);
    world.putAccount("alice", entry);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(details).path()));
    ASSERT_TRUE(QuotaFile(details).store(5, 7));
    struct Case {
        const char* password;
        double used;
        int failures;
    };
    // The order matters: the figures are stored once, before the loop, so the refused login must
    // run first to find the 7 still there. The right password then replaces it with 1048576 / 1024
    // = 1024.
    for (const Case& c : {Case{"wrong", 7.0, 1}, Case{"p&#+w", 1024.0, 0}}) {
        QuotaRecalculation::Account brandB = account();
        brandB.storagePassword = c.password;
        brandB.accountUser.clear();
        QuotaRecalculation recalculation;
        QSignalSpy finished(&recalculation, &QuotaRecalculation::finished);
        QSignalSpy failed(&recalculation, &QuotaRecalculation::recalculationFailed);
        recalculation.runScriptForQuotaRecalculation(brandB);
        // A refused login ends in finished too, so one wait serves both cases and the failure
        // count tells them apart.
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, TestTime::scaled(60000)));
        EXPECT_DOUBLE_EQ(QuotaFile(details).read().used, c.used) << c.password;
        EXPECT_EQ(failed.count(), c.failures) << c.password;
    }
}

// A figure no account can have, used space below zero or a total of 20 digits, makes the
// recalculation a failed one: the stored figures stay, and the session log says why.
TEST_F(QuotaRecalculationWorld, AFigureNoAccountCanHaveStoresNothingAndFails) {
    struct Case {
        const char* name;
        const char* key;
        QVariant value;
    };
    // The total is given as text because 20 nines fit in no 64-bit integer. The used figure is a
    // valid number, just below zero.
    const QList<Case> cases{{"used below zero", "quotaUsedBytes", qint64(-5120)},
                            {"a total of 20 digits", "quotaText", "99999999999999999999"}};
    ASSERT_TRUE(QDir().mkpath(QFileInfo(details).path()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap entry = world.classicAccount("p&#+w");
        entry.insert(c.key, c.value);
        world.putAccount("alice", entry);
        // Stored anew in each round, so a figure let through by the first case cannot affect the
        // second.
        ASSERT_TRUE(QuotaFile(details).store(5, 7));
        QuotaRecalculation::Account recalculationOnly = account();
        recalculationOnly.accountUser.clear();
        QuotaRecalculation recalculation;
        QSignalSpy finished(&recalculation, &QuotaRecalculation::finished);
        QSignalSpy failed(&recalculation, &QuotaRecalculation::recalculationFailed);
        QSignalSpy updated(&recalculation, &QuotaRecalculation::quotaUpdated);
        // The log may already hold this line from an earlier round, so the test counts it
        // beforehand and expects one more.
        const qsizetype logged =
            tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveSessionLog"))
                .count("gave no used space that can be true");
        recalculation.runScriptForQuotaRecalculation(recalculationOnly);
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, TestTime::scaled(60000)));
        EXPECT_EQ(QuotaFile(details).read(), (QuotaFile::Figures{5, 7, false}));
        EXPECT_EQ(failed.count(), 1);
        EXPECT_EQ(updated.count(), 0);
        EXPECT_EQ(tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveSessionLog"))
                      .count("gave no used space that can be true"),
                  logged + 1);
    }
}

TEST_F(QuotaRecalculationWorld, AStoppedRecalculationStoresNothing) {
    QuotaRecalculation recalculation;
    QSignalSpy finished(&recalculation, &QuotaRecalculation::finished);
    recalculation.runScriptForQuotaRecalculation(account());
    recalculation.stop();
    // An answer could be delivered only while events run, so without this pause the checks below
    // would pass even if stop() did nothing.
    QTest::qWait(300);
    EXPECT_EQ(finished.count(), 0);
    // Nothing was stored beforehand in this test, so the mere presence of the file would mean that
    // the stopped run had written it.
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

TEST_F(QuotaShell, TheUsedUpAlertShowsOncePerOpeningOfTheMainWindow) {
    // 95 of 100 leaves 5 MB and raises the alert; 89 leaves 11 MB, just past the limit of 10.
    for (const ExceedCase& c : {ExceedCase{100, 95, true}, ExceedCase{100, 89, false}}) {
        RecordingWindows windows;
        controller().setWindows(&windows);
        fillSession("alice", false);
        const QString path = controller().pathForApplicationFile(NorvaneforMacController::kUserDetailsPath);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(QuotaFile(path).store(c.total, c.used));
        // Raised once per round and not between the two calls below, so the second call must not
        // add a sheet.
        controller().flags().mainWindowLaunched = true;
        LifecycleServices& lifecycle = controller();
        lifecycle.displayQuotaExceedOnLogin();
        lifecycle.displayQuotaExceedOnLogin();
        EXPECT_EQ(windows.calls.count("beginSheet Quota Exceeded"), c.alert ? 1 : 0) << c.used;
        // The recorder lives for one round only; the controller has to let go of it before it is
        // destroyed.
        controller().setWindows(nullptr);
    }
}

TEST_F(QuotaShell, TheWindowShowsTheStoredShare) {
    fillSession("alice", false);
    const QString path = controller().pathForApplicationFile(NorvaneforMacController::kUserDetailsPath);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    // With no total, 2048 MB stands in for it, and 1024 / 2048 gives the 50 per cent expected
    // below.
    ASSERT_TRUE(QuotaFile(path).store(0, 1024));
    static_cast<LifecycleServices&>(controller()).loadQuotaDetails();
    EXPECT_EQ(controller().mainWindowState().quotaPercent, 50) << "no total counts as 2048 MB";
    EXPECT_EQ(controller().mainWindowState().quotaLabel, "50");
}

// A user's recalculation against a quota server that is not there: each click says whether one is
// under way, and the failure is told once.
class QuotaRecalculationShell : public ShellWorld {
protected:
    // The default brand lets googletest build the fixture without arguments, while a derived
    // fixture can pass another brand and keep the same set-up.
    explicit QuotaRecalculationShell(const QString& brand = "norvane") : ShellWorld(brand) {}
    void SetUp() override {
        ShellWorld::SetUp();
        // A skip inside the base SetUp() returns from that function only, so without this check
        // the rest would run on a shell that was not set up.
        if (IsSkipped())
            return;
        controller().setWindows(&windows);
        fillSession("alice", false);
        // Listening on port 0 makes the system pick a free port. The server is destroyed when
        // SetUp() ends, which leaves an address where connections are refused.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        controller().session().gQuotaServerName = QString("127.0.0.1:%1").arg(closed.serverPort());
        const QString quota = controller().pathForApplicationFile(NorvaneforMacController::kUserDetailsPath);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(quota).path()));
        ASSERT_TRUE(QuotaFile(quota).store(100, 20));
    }
    void TearDown() override {
        // The recorder is taken away before the base is torn down, so nothing done there reaches
        // it.
        controller().setWindows(nullptr);
        ShellWorld::TearDown();
    }
    // The daemon was asked to bring the user's file list and quota up to date.
    bool daemonAsked() {
        return DaemonRequestFile(controller().pathForApplicationFile(NorvaneforMacController::kBGFilePath))
            .pendingUsers()
            .contains(controller().ldbUserName());
    }
    QString ldbDetails() {
        return controller().pathForApplicationFile(NorvaneforMacController::kLDBDetailsFilePath);
    }
    // The daemon has listed the account: its master is there.
    void putMaster() {
        // An empty file is enough to make recalculateQuota() take the path with the database,
        // although no record can be read from it.
        const QString master = QDir(controller().pathForApplicationFile(NorvaneforMacController::kLDBFolder))
                                   .filePath(controller().ldbUserName() + ".ib");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(master).path()));
        writeBytes(master, QByteArray());
    }

    RecordingWindows windows;
};

TEST_F(QuotaRecalculationShell, WithoutTheDatabaseEachClickSaysWhetherOneIsUnderWay) {
    // The argument is true for a user's click and false for an automatic recalculation; it decides
    // whether a failure opens a sheet.
    controller().recalculateQuota(true);
    EXPECT_EQ(windows.calls.count("beginSheet Recalculation Started"), 1);
    EXPECT_TRUE(controller().isQuotaScriptRunning());
    EXPECT_EQ(controller().mainWindowState().quotaLabel, "Recalculating in progress…");
    EXPECT_TRUE(daemonAsked());
    // The first run is still outstanding because no events have been processed since it began, so
    // this click gets the other sheet and the count of started ones stays at 1.
    controller().recalculateQuota(true);
    EXPECT_EQ(windows.calls.count("beginSheet Recalculation In Progress"), 1);
    EXPECT_EQ(windows.calls.count("beginSheet Recalculation Started"), 1);

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !controller().isQuotaScriptRunning(); }, TestTime::scaled(60000)));
    // The sheet has a wait of its own, since it need not be open yet when the running flag falls.
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows.calls.count("beginSheet Quota Error") == 1; },
                                TestTime::scaled(10000)));
    EXPECT_FALSE(controller().flags().alertForQuotaError);
    controller().recalculateQuota(false);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !controller().isQuotaScriptRunning(); }, TestTime::scaled(60000)));
    // Gives a late error sheet time to open before the count is taken.
    QTest::qWait(100);
    EXPECT_EQ(windows.calls.count("beginSheet Quota Error"), 1) << "an automatic one fails silently";
}

TEST_F(QuotaRecalculationShell, WithTheDatabaseTheListingFlagsDecide) {
    putMaster();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ldbDetails()).path()));
    // A listing is wanted and none is done yet: the state in which a click may start one.
    ASSERT_TRUE(
        PropertyList::write(ldbDetails(), QVariantMap{{"Should perform listing for recalculate", true},
                                                      {"Is listing done for recalculate", false}}));
    controller().recalculateQuota(true);
    EXPECT_EQ(windows.calls.count("beginSheet Recalculation Started"), 1);
    // The click takes the wish for a listing back and leaves the done flag down. With both false a
    // listing is under way, which is why the second click below reports progress and starts
    // nothing.
    const QVariantMap flags = PropertyList::readDictionary(ldbDetails());
    EXPECT_EQ(flags.value("Should perform listing for recalculate"), false);
    EXPECT_EQ(flags.value("Is listing done for recalculate"), false);
    EXPECT_TRUE(daemonAsked());
    EXPECT_FALSE(controller().isQuotaScriptRunning()) << "a total of 10 MB or more is not asked for";
    EXPECT_EQ(controller().mainWindowState().quotaLabel, "Recalculating in progress…")
        << "the daemon's listing is still to come";

    controller().recalculateQuota(true);
    EXPECT_EQ(windows.calls.count("beginSheet Recalculation In Progress"), 1);
    EXPECT_EQ(windows.calls.count("beginSheet Recalculation Started"), 1);
}

// The used quota is the database's sum with the changes not merged yet: a folder of 10 MB deleted
// from an account of 10 MB leaves nothing used, and the total stays. A database that cannot be
// read leaves the stored figure, never a made-up nothing.
TEST_F(QuotaRecalculationShell, TheUsedQuotaIsTheDatabasesSumWithItsChanges) {
    const QString folder = controller().pathForApplicationFile(NorvaneforMacController::kLDBFolder);
    const QString quota = controller().pathForApplicationFile(NorvaneforMacController::kUserDetailsPath);
    NVDatabaseWrapper master;
    ASSERT_TRUE(master.initializeDatabaseAtPath(folder, controller().ldbUserName(), 1));
    // The folder's record has size 0 and the file's record carries all 10485760 bytes, so the sum
    // is exactly 10 MB.
    ASSERT_TRUE(master.insertRecord(
        {EngineFileJournal::databasePath("/Docs", QString()), "2012-01-05", 0, "NA", "NA", true, "NA", "NA"},
        false, 1));
    ASSERT_TRUE(master.insertRecord({EngineFileJournal::databasePath("/Docs/big.bin", QString()),
                                     "2012-01-05", 10485760, "NA", "NA", false, "NA", "NA"},
                                    false, 1));
    // Closed before the controller is asked, so it reads a finished file that the test no longer
    // holds open.
    master.closeDatabase();
    // Reads the stored file again on each call, which lets the waits below poll for the
    // controller's update.
    const auto used = [&quota] { return QuotaFile(quota).read().used; };

    controller().updateQuotaDetailsFromLDB();
    // SetUp() stored 20, so a 10 can only come from the database's sum.
    ASSERT_TRUE(QTest::qWaitFor([&] { return used() == 10; }, TestTime::scaled(20000))) << used();
    DeletionJournalJob* job = controller().recordDeletedPaths({"/Docs/"});
    ASSERT_NE(job, nullptr);
    QSignalSpy recorded(job, &DeletionJournalJob::finished);
    // The deletion must be recorded before the next update; otherwise the sum could still be 10
    // MB. The spy is attached before events run again.
    ASSERT_TRUE(recorded.wait(TestTime::scaled(20000)));
    controller().updateQuotaDetailsFromLDB();
    ASSERT_TRUE(QTest::qWaitFor([&] { return used() == 0; }, TestTime::scaled(20000))) << used();
    EXPECT_EQ(QuotaFile(quota).read().total, 100);
    EXPECT_EQ(controller().mainWindowState().quotaUsed, TSUtility::formatedFileSizeAsString(0.0));

    // Set back to 20, which differs from both earlier sums, 10 and 0, so the last check can tell
    // an untouched figure from a computed one.
    ASSERT_TRUE(QuotaFile(quota).store(100, 20));
    writeBytes(QDir(folder).filePath(controller().ldbUserName() + ".ib"), "not a database");
    controller().updateQuotaDetailsFromLDB();
    // The figure is not expected to change, so it cannot show when the update is over. The trace
    // line does; checking for 20 before it appears would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"))
                .contains("The used quota was not read from the file list");
        },
        TestTime::scaled(20000)));
    EXPECT_EQ(used(), 20);
}

class QuotaRecalculationShellBrandB : public QuotaRecalculationShell {
protected:
    QuotaRecalculationShellBrandB() : QuotaRecalculationShell("tessary") {}
};

// With the database in use, brand B asks the service for an account whose total is not yet known
// (below 10 MB) and spins the quota's spinner until the answers are in; a known total stops it.
TEST_F(QuotaRecalculationShellBrandB, ASmallTotalIsAskedForWithTheSpinnerOn) {
    putMaster();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ldbDetails()).path()));
    ASSERT_TRUE(PropertyList::write(ldbDetails(), QVariantMap{{"Is listing done for recalculate", true}}));
    const QString quota = controller().pathForApplicationFile(NorvaneforMacController::kUserDetailsPath);
    // 5 MB is below the limit of 10 and counts as a total not yet known, so the service is asked
    // although the master is there.
    ASSERT_TRUE(QuotaFile(quota).store(5, 1));
    controller().recalculateQuota(true);
    EXPECT_TRUE(controller().isQuotaScriptRunning());
    EXPECT_TRUE(controller().mainWindowState().quotaSpinning);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !controller().isQuotaScriptRunning(); }, TestTime::scaled(60000)));
    // The quota server set in SetUp() refuses connections, so the spinner has to stop after a
    // failed request too.
    EXPECT_FALSE(controller().mainWindowState().quotaSpinning);

    ASSERT_TRUE(QuotaFile(quota).store(100, 1));
    // Switched on by hand, so finding it off afterwards shows that the call stopped it, not that
    // it never ran.
    controller().mainWindowState().quotaSpinning = true;
    controller().recalculateQuota(true);
    EXPECT_FALSE(controller().isQuotaScriptRunning());
    EXPECT_FALSE(controller().mainWindowState().quotaSpinning);
}

} // namespace
