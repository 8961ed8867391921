// Continuous protection end to end: the daemon's controller watches a folder of an Orka account
// through the kernel's events, and its interval rounds back the changes up with the stand-in
// transfer tool into the stand-in storage. The interval is shortened; everything else is real.
// A daemon program with protection on also stops within two seconds when asked to.
#include "ContinuousProtection.h"
#include "DaemonWorld.h"
#include "EventWait.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "PropertyList.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"
#include "TestTime.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The instance is built on the first call and handed out again afterwards, since a process may
// hold only one QCoreApplication. It is created with new and never deleted, so no destructor runs
// for it at exit. argc and argv are static because Qt keeps referring to them for as long as the
// application object lives.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "test_e2e";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return *instance;
}

// Fills the template configured under the key with the user's name; cleanPath then folds doubled
// slashes and dot segments.
QString accountFile(const char* key, const QString& user) {
    return QDir::cleanPath(NorvaneDaemonController::fillTemplate(TSLocalizedString(key), {user}));
}

// A failed ASSERT leaves only this function: the failure is recorded, but prepareAccount carries
// on with its next file.
void writePlist(const QString& path, const QVariant& value) {
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(PropertyList::write(path, value));
}

// The files the application leaves for an Orka account that chose continuous protection of one
// folder: login details, account kind, key choice, exclusions, the backup set and the settings.
void prepareAccount(StandinWorld& world, const NorvaneDaemonController& controller, const QString& user,
                    const QString& folder, const QVariantMap& exclusions) {
    // The storage side gets the same password, "olga-secret" for olga, that goes encrypted into
    // the login details below. The two must agree for a login to succeed.
    world.putAccount(user, world.orkaAccount(user + "-secret"));
    writePlist(controller.pathForApplicationFile(NorvaneDaemonController::kLastUserLoginDetailsFilePath),
               QVariantMap{{"NorvaneUsername", user},
                           {"TessaryUserName", user},
                           {"NorvanePassword", tessaryExtension::encryptedString(user + "-secret")},
                           {"UserAtServer", user + "@127.0.0.1::tessary"},
                           {"serverName", "127.0.0.1"}});
    writePlist(accountFile("OrkaUserDetails", user), QVariantMap{{"user", user}});
    writePlist(accountFile("DefaultKeyPath", user), QVariantMap{{user, "DEFAULT"}});
    // Exclusions are keyed by account name, so one preference file can hold those of several
    // accounts.
    writePlist(controller.pathForApplicationFile(NorvaneDaemonController::kApplicationPreferenceFile),
               QVariantMap{{user, exclusions}});
    writePlist(accountFile("BackupsetPath", user), QVariantList{folder});
    writePlist(accountFile("CDPFilePath", user), QVariantMap{{"Enabled", "1"}, {"Frequency", 1}});
}

// SetUp builds the account and an in-process controller afresh for each test. The controller is
// declared after the world it works in, and TearDown drops it explicitly while that world still
// exists.
class ContinuousProtectionEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        ASSERT_TRUE(world.started());
        // Set before the controller is constructed and removed only after it is destroyed, so the
        // controller sees one console user throughout its life.
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        watched = world.path("home/olga/Documents");
        elsewhere = world.path("home/olga/Elsewhere");
        QDir().mkpath(watched + "/private");
        QDir().mkpath(elsewhere);
        // The controller has to exist before prepareAccount, which asks it for file paths.
        // createEngines follows only when the account's files are written.
        controller = std::make_unique<NorvaneDaemonController>();
        prepareAccount(world, *controller, "olga", watched,
                       {{"User specified Exclusion", QVariantMap{{watched + "/private", true}}},
                        {"Partial File Exclusion", QVariantMap{{"secret", true}}}});
        controller->createEngines();
        controller->mRunWaitScale = 0.01;
        // Rounds of 1.5 seconds in place of 30.
        controller->continuousProtection().setIntervalScale(0.05);
    }
    void TearDown() override {
        controller.reset();
        qunsetenv("NORVANE_CONSOLE_USER");
    }

    // mid(1) drops the leading slash: "/a/b.txt" is looked up as "a/b.txt" in olga's storage.
    QString stored(const QString& path) const { return world.stored("olga", path.mid(1)); }
    // Compares whole contents, so a copy that is still partial or out of date counts as not
    // arrived. Existence is asked first, so a missing copy is never compared.
    bool arrivedIntact(const QString& path) const {
        return QFileInfo::exists(stored(path)) && fileContents(stored(path)) == fileContents(path);
    }
    // Both flags must be clear at the same moment. The result is false if that does not happen
    // within 30 seconds, so callers have to assert it.
    bool waitForRunsToSettle() {
        return EventWait::until(
            [this] { return !controller->isRunning() && !controller->mISCDPBackupRunning; }, 30000);
    }

    StandinWorld world;
    QString watched;
    QString elsewhere;
    std::unique_ptr<NorvaneDaemonController> controller;
};

// Covers each way a file can change under the watch: made, modified, moved in, moved out, deleted,
// and made inside new folders. It first waits for what must arrive, and only then checks what must
// not.
TEST_F(ContinuousProtectionEndToEnd,
       ChangesInTheWatchedFolderReachTheAccountWithinTheIntervalAndExclusionsDoNot) {
    // These files exist before the watch starts and are never backed up as they stand. Whatever
    // reaches the storage later therefore comes from a change made under the watch.
    const QString modified = world.makeFile("home/olga/Documents/modified.txt", "before\n");
    const QString leaving = world.makeFile("home/olga/Documents/leaving.txt", "moves out\n");
    const QString deleted = world.makeFile("home/olga/Documents/deleted.txt", "goes away\n");
    const QString arriving = world.makeFile("home/olga/Elsewhere/arriving.bin", randomBytes(300 * 1024));
    controller->continuousProtection().initializeCDP();
    ASSERT_TRUE(EventWait::until(
        [this] { return controller->continuousProtection().watch().isWatcherWatching(); }, 5000));

    const QString created = watched + "/created.bin";
    ASSERT_TRUE(writeRandomFile(created, 2 * 1024 * 1024 + 17));
    writeText(modified, "before\nand after\n");
    // A move from an unwatched folder shows the watch only its arriving half, and the move out on
    // the next line only its leaving half.
    ASSERT_TRUE(QFile::rename(arriving, watched + "/arrived.bin"));
    ASSERT_TRUE(QFile::rename(leaving, elsewhere + "/left.txt"));
    ASSERT_TRUE(QFile::remove(deleted));
    // Left out by its folder's full path, while the next file is left out by the part "secret"
    // within its name. The .DS_Store file matches neither exclusion set in SetUp, yet is expected
    // to stay out too.
    const QString excludedFolder = world.makeFile("home/olga/Documents/private/diary.txt", "private\n");
    const QString excludedName = world.makeFile("home/olga/Documents/my-secret-plan.txt", "secret\n");
    const QString finderFile = world.makeFile("home/olga/Documents/.DS_Store", "finder\n");
    // Two folder levels and the file appear in one go, so the file may already exist before a
    // watch on its folder can be set.
    const QString newFolderFile =
        world.makeFile("home/olga/Documents/new/deeper/inside.txt", "made at once\n");

    // Started after the last change, so the time spent making the files is not counted. Each file
    // may take up to 20 seconds to arrive, but all four together must stay under 15.
    QElapsedTimer sinceChanges;
    sinceChanges.start();
    for (const QString& path : {created, modified, watched + "/arrived.bin", newFolderFile})
        ASSERT_TRUE(EventWait::until([&] { return arrivedIntact(path); }, 20000))
            << path.toStdString() << "\n"
            << EventWait::daemonTrace().right(3000).toStdString();
    // The first round comes 1.5 seconds after the start; the run itself takes a moment more.
    EXPECT_LT(sinceChanges.elapsed(), 15000);
    // Absence proves something only once no run is under way; a file still being sent would
    // otherwise pass as excluded.
    ASSERT_TRUE(waitForRunsToSettle());
    for (const QString& path :
         {leaving, elsewhere + "/left.txt", deleted, excludedFolder, excludedName, finderFile})
        EXPECT_FALSE(QFileInfo::exists(stored(path))) << path.toStdString();

    // A later round backs up a rename within the folder and a further change.
    ASSERT_TRUE(QFile::rename(created, watched + "/renamed.bin"));
    writeText(modified, "third version\n");
    ASSERT_TRUE(EventWait::until(
        [&] { return arrivedIntact(watched + "/renamed.bin") && arrivedIntact(modified); }, 20000));
    ASSERT_TRUE(waitForRunsToSettle());
    // By now at least two rounds have sent files, so a log for each run would show up as more than
    // one match.
    const QStringList logs = QDir(TSLocalizedString("ApplicationRootFolderPath") + "/SessionLogs")
                                 .entryList({"Continuous_Backup *"}, QDir::Files);
    EXPECT_EQ(logs.size(), 1) << "one log serves the day";
}

// Runs the daemon as a separate program, unlike the test above, because the end of a process is
// what is measured.
TEST_F(ContinuousProtectionEndToEnd, TheDaemonWithProtectionOnStopsWithinTwoSeconds) {
    // Makes 2000 folders spread over 20 parents, so folder 45 becomes tree/5/45. The protection
    // thus has a large tree in hand when the stop comes.
    for (int folder = 0; folder < 2000; ++folder)
        QDir().mkpath(watched + QString("/tree/%1/%2").arg(folder % 20).arg(folder));
    // The controller from SetUp goes first, so that it and the daemon program do not work on the
    // same account at once.
    controller.reset();
    DaemonRun daemon(world);
    ASSERT_TRUE(
        waitFor([] { return EventWait::daemonTrace().contains("STARTMonitoring ********:30; 0"); }, 15));
    const QString request = TSLocalizedString("UninstallPath");
    ASSERT_TRUE(PropertyList::write(request, QVariantMap{{"KILLDAEMON", true}}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !QFileInfo::exists(request) || daemon.process().state() != QProcess::Running; },
        TestTime::scaled(15000)));
    // Timing begins after the wait above, so the daemon's delay in noticing the request is not
    // counted. The 5-second limit is wider than the 2 seconds allowed: a stop taking 3 seconds
    // ends the wait but fails the check on the clock.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(daemon.process().waitForFinished(5000));
    EXPECT_LT(clock.elapsed(), 2000);
    // Tells an ending of the daemon's own from a crash; the exit code itself is not checked.
    EXPECT_EQ(daemon.process().exitStatus(), QProcess::NormalExit);
}

} // namespace
