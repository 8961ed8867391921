// Continuous protection end to end: the daemon's controller watches a folder of an Orka account
// through the kernel's events, and its interval rounds back the changes up with the stand-in
// transfer tool into the stand-in storage. The interval is shortened; everything else is real.
// Every save reaches the account: a file saved again, appended to, or still being written while
// a round sends it ends there with its last content, and a file too large for continuous
// protection is named in the session log. A daemon program with protection on also stops within
// two seconds when asked to.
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
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "test_e2e";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return *instance;
}

QString accountFile(const char* key, const QString& user) {
    return QDir::cleanPath(NorvaneDaemonController::fillTemplate(TSLocalizedString(key), {user}));
}

void writePlist(const QString& path, const QVariant& value) {
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(PropertyList::write(path, value));
}

// The files the application leaves for an Orka account that chose continuous protection of one
// folder: login details, account kind, key choice, exclusions, the backup set and the settings.
void prepareAccount(StandinWorld& world, const NorvaneDaemonController& controller, const QString& user,
                    const QString& folder, const QVariantMap& exclusions) {
    world.putAccount(user, world.orkaAccount(user + "-secret"));
    writePlist(controller.pathForApplicationFile(NorvaneDaemonController::kLastUserLoginDetailsFilePath),
               QVariantMap{{"NorvaneUsername", user},
                           {"TessaryUserName", user},
                           {"NorvanePassword", tessaryExtension::encryptedString(user + "-secret")},
                           {"UserAtServer", user + "@127.0.0.1::tessary"},
                           {"serverName", "127.0.0.1"}});
    writePlist(accountFile("OrkaUserDetails", user), QVariantMap{{"user", user}});
    writePlist(accountFile("DefaultKeyPath", user), QVariantMap{{user, "DEFAULT"}});
    writePlist(controller.pathForApplicationFile(NorvaneDaemonController::kApplicationPreferenceFile),
               QVariantMap{{user, exclusions}});
    writePlist(accountFile("BackupsetPath", user), QVariantList{folder});
    writePlist(accountFile("CDPFilePath", user), QVariantMap{{"Enabled", "1"}, {"Frequency", 1}});
}

class ContinuousProtectionEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        application();
        ASSERT_TRUE(world.started());
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        watched = world.path("home/olga/Documents");
        elsewhere = world.path("home/olga/Elsewhere");
        QDir().mkpath(watched + "/private");
        QDir().mkpath(elsewhere);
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

    QString stored(const QString& path) const { return world.stored("olga", path.mid(1)); }
    bool arrivedIntact(const QString& path) const {
        return QFileInfo::exists(stored(path)) && fileContents(stored(path)) == fileContents(path);
    }
    bool waitForRunsToSettle() {
        return EventWait::until(
            [this] { return !controller->isRunning() && !controller->mISCDPBackupRunning; }, 30000);
    }
    void startWatching() {
        controller->continuousProtection().initializeCDP();
        ASSERT_TRUE(EventWait::until(
            [this] { return controller->continuousProtection().watch().isWatcherWatching(); }, 5000));
    }
    // Until a continuous run starts that was not under way when the wait began.
    bool waitForANewRun(int timeoutMs = 30000) {
        bool wasRunning = controller->mISCDPBackupRunning;
        return EventWait::until(
            [&] {
                const bool started = !wasRunning && controller->mISCDPBackupRunning;
                wasRunning = controller->mISCDPBackupRunning;
                return started;
            },
            timeoutMs);
    }
    // The day's continuous-backup log; each run in it begins with its log-on line.
    static QString continuousLog() {
        QString text;
        const QDir sessions(TSLocalizedString("ApplicationRootFolderPath") + "/SessionLogs");
        for (const QString& name : sessions.entryList({"Continuous_Backup *"}, QDir::Files, QDir::Name))
            text += QString::fromUtf8(fileContents(sessions.filePath(name)));
        return text;
    }
    struct Verdicts {
        int runs = 0;
        int allSent = 0;
        int notAllSent = 0;
    };
    // A run that left something out writes the transfer's success line and then its asterisked
    // verdict: it counts once, as a run that did not send everything.
    static Verdicts verdicts() {
        const QString log = continuousLog();
        const int asterisked = int(log.count("Backup completed successfully*."));
        return {int(log.count("Successfully logged on to 'olga' account")),
                int(log.count("Successfully completed backup")) - asterisked,
                int(log.count("Backup failed.")) + asterisked};
    }
    // Until no run is under way and every run of the log has said its verdict.
    bool waitForEveryVerdict() {
        return EventWait::until(
            [this] {
                const Verdicts said = verdicts();
                return !controller->isRunning() && !controller->mISCDPBackupRunning &&
                       said.runs == said.allSent + said.notAllSent;
            },
            30000);
    }

    StandinWorld world;
    QString watched;
    QString elsewhere;
    std::unique_ptr<NorvaneDaemonController> controller;
};

TEST_F(ContinuousProtectionEndToEnd,
       ChangesInTheWatchedFolderReachTheAccountWithinTheIntervalAndExclusionsDoNot) {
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
    ASSERT_TRUE(QFile::rename(arriving, watched + "/arrived.bin"));
    ASSERT_TRUE(QFile::rename(leaving, elsewhere + "/left.txt"));
    ASSERT_TRUE(QFile::remove(deleted));
    const QString excludedFolder = world.makeFile("home/olga/Documents/private/diary.txt", "private\n");
    const QString excludedName = world.makeFile("home/olga/Documents/my-secret-plan.txt", "secret\n");
    const QString finderFile = world.makeFile("home/olga/Documents/.DS_Store", "finder\n");
    const QString newFolderFile =
        world.makeFile("home/olga/Documents/new/deeper/inside.txt", "made at once\n");

    QElapsedTimer sinceChanges;
    sinceChanges.start();
    for (const QString& path : {created, modified, watched + "/arrived.bin", newFolderFile})
        ASSERT_TRUE(EventWait::until([&] { return arrivedIntact(path); }, 20000))
            << path.toStdString() << "\n"
            << EventWait::daemonTrace().right(3000).toStdString();
    // The first round comes 1.5 seconds after the start; the run itself takes a moment more.
    EXPECT_LT(sinceChanges.elapsed(), 15000);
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
    const QStringList logs = QDir(TSLocalizedString("ApplicationRootFolderPath") + "/SessionLogs")
                                 .entryList({"Continuous_Backup *"}, QDir::Files);
    EXPECT_EQ(logs.size(), 1) << "one log serves the day";
}

// Nothing else in the folder changes between the two saves: the second is a change of its own.
TEST_F(ContinuousProtectionEndToEnd, AFileEditedInPlaceInTwoRoundsArrivesWithItsSecondContent) {
    const QString readme = world.makeFile("home/olga/Documents/README", "first words\n");
    startWatching();
    QFile file(readme);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write("first edit\n");
    file.flush();
    ASSERT_TRUE(EventWait::until([&] { return arrivedIntact(readme); }, 20000))
        << EventWait::daemonTrace().right(3000).toStdString();
    ASSERT_TRUE(waitForEveryVerdict());

    ASSERT_TRUE(file.seek(0));
    file.write("the second edit, in place\n");
    file.close();
    ASSERT_TRUE(EventWait::until([&] { return arrivedIntact(readme); }, 20000))
        << fileContents(stored(readme)).toStdString() << "\n"
        << EventWait::daemonTrace().right(3000).toStdString();
    ASSERT_TRUE(waitForEveryVerdict()) << continuousLog().toStdString();
    const Verdicts said = verdicts();
    EXPECT_GE(said.runs, 2);
    EXPECT_EQ(said.notAllSent, 0) << continuousLog().toStdString();
}

// A log appended to every 100 ms, through several rounds that each send what it held then: the
// account ends with all of it.
TEST_F(ContinuousProtectionEndToEnd, AFileAppendedOverSeveralRoundsEndsWithItsLastContent) {
    const QString log = world.makeFile("home/olga/Documents/activity.log", "");
    startWatching();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::Append));
    int lines = 0;
    QTimer appender;
    appender.setInterval(100);
    QObject::connect(&appender, &QTimer::timeout, [&] {
        file.write(QString("line %1 of the log\n").arg(++lines).toUtf8());
        file.flush();
    });
    appender.start();
    for (int round = 0; round < 3; ++round)
        ASSERT_TRUE(waitForANewRun()) << EventWait::daemonTrace().right(3000).toStdString();
    appender.stop();
    file.close();
    ASSERT_TRUE(EventWait::until([&] { return arrivedIntact(log); }, 30000))
        << lines << " lines, the account holds " << fileContents(stored(log)).size() << " bytes";
    ASSERT_TRUE(waitForEveryVerdict()) << continuousLog().toStdString();
    const Verdicts said = verdicts();
    EXPECT_GE(said.runs, 3);
    EXPECT_EQ(said.notAllSent, 0) << continuousLog().toStdString();
}

// Each piece is written as a round's run starts, so that runs find the file growing under them;
// once the writing stops, the account holds the whole file.
TEST_F(ContinuousProtectionEndToEnd, ALargeFileWrittenSlowlyArrivesWhole) {
    const QString large = watched + "/recording.bin";
    startWatching();
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    constexpr int kPieces = 6;
    for (int piece = 0; piece < kPieces; ++piece) {
        file.write(randomBytes(4 * 1024 * 1024));
        ASSERT_TRUE(file.flush());
        if (piece + 1 < kPieces) {
            ASSERT_TRUE(waitForANewRun()) << "piece " << piece;
        }
    }
    file.close();
    ASSERT_TRUE(EventWait::until([&] { return arrivedIntact(large); }, 60000))
        << "the account holds " << QFileInfo(stored(large)).size() << " of " << QFileInfo(large).size()
        << " bytes";
    ASSERT_TRUE(waitForEveryVerdict()) << continuousLog().toStdString();
    EXPECT_EQ(verdicts().notAllSent, 0) << continuousLog().toStdString();
}

// A file over 500 MB (sparse: it costs no disk) stays out of continuous protection, said in the
// session log: on its own no run starts, beside another change the run counts it as not backed up
// and does not say that it completed successfully.
TEST_F(ContinuousProtectionEndToEnd, AFileOverTheSizeLimitIsNamedInTheSessionLog) {
    const QString huge = watched + "/disk-image.raw";
    const QString why = "Number of files not backed up for their size: 1  file(s)";
    startWatching();
    // Made elsewhere and moved in, so that no round finds it still small.
    QFile image(elsewhere + "/disk-image.raw");
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    ASSERT_TRUE(image.resize(600LL * 1024 * 1024));
    ASSERT_TRUE(image.rename(huge));
    ASSERT_TRUE(EventWait::until([&] { return continuousLog().contains(why); }, 20000))
        << EventWait::daemonTrace().right(3000).toStdString();
    EXPECT_TRUE(continuousLog().contains("\n" + huge)) << continuousLog().toStdString();
    EXPECT_EQ(verdicts().runs, 0) << "nothing else to send: no run";
    EXPECT_FALSE(continuousLog().contains("Successfully completed backup"));

    // Both changes come while a run is under way, so that one round takes them together.
    controller->mIsRunning = true;
    ASSERT_TRUE(image.resize(601LL * 1024 * 1024));
    image.close();
    const QString notes = world.makeFile("home/olga/Documents/notes.txt", "beside the image\n");
    ASSERT_TRUE(EventWait::until(
        [&] {
            return controller->mCDPBackupFiles.contains(huge) && controller->mCDPBackupFiles.contains(notes);
        },
        20000));
    controller->mIsRunning = false;
    ASSERT_TRUE(EventWait::until([&] { return arrivedIntact(notes); }, 20000))
        << EventWait::daemonTrace().right(3000).toStdString();
    ASSERT_TRUE(waitForEveryVerdict()) << continuousLog().toStdString();
    const QString log = continuousLog();
    EXPECT_EQ(log.count(why), 2) << log.toStdString();
    // The run left the large file out: it says so and does not claim to have sent everything.
    const Verdicts said = verdicts();
    EXPECT_EQ(said.runs, 1);
    EXPECT_EQ(said.notAllSent, 1) << log.toStdString();
    EXPECT_EQ(said.allSent, 0) << log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(stored(huge)));
}

TEST_F(ContinuousProtectionEndToEnd, TheDaemonWithProtectionOnStopsWithinTwoSeconds) {
    for (int folder = 0; folder < 2000; ++folder)
        QDir().mkpath(watched + QString("/tree/%1/%2").arg(folder % 20).arg(folder));
    controller.reset();
    DaemonRun daemon(world);
    ASSERT_TRUE(
        waitFor([] { return EventWait::daemonTrace().contains("STARTMonitoring ********:30; 0"); }, 15));
    const QString request = TSLocalizedString("UninstallPath");
    ASSERT_TRUE(PropertyList::write(request, QVariantMap{{"KILLDAEMON", true}}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !QFileInfo::exists(request) || daemon.process().state() != QProcess::Running; },
        TestTime::scaled(15000)));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(daemon.process().waitForFinished(5000));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(daemon.process().exitStatus(), QProcess::NormalExit);
}

} // namespace
