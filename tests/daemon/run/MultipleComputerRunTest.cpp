/*
 * Lets two computers of one account choose their folders and back up into them, then checks that
 * neither disturbs the other. For each computer dueJob prepares a schedule that is already due,
 * decideFolder asks a controller for the destination, and backUp runs the daemon program until the
 * job has moved on. Which computer is meant depends on environment variables, so the steps for the
 * second one must come after SecondMachine is built.
 */
#include "Clock.h"
#include "DaemonTestApp.h"
#include "DaemonWorld.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "StandinWorld.h"
#include "TSLocalizedString.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A second machine: its own root and configuration, the same account and services.
class SecondMachine {
public:
    explicit SecondMachine(const StandinWorld& world) : mRoot(world.path("machine2")) {
        // The old values have to be saved before the variables are overwritten, since the
        // destructor puts them back.
        mOldRoot = qgetenv("NORVANE_ROOT");
        mOldResources = qgetenv("NORVANE_RESOURCES");
        QDir().mkpath(mRoot + "/resources");
        // The new resources folder starts out empty, so the text table is brought over from the
        // first machine's folder.
        QFile::copy(QString::fromUtf8(mOldResources) + "/Localizable.plist",
                    mRoot + "/resources/Localizable.plist");
        qputenv("NORVANE_ROOT", QFile::encodeName(mRoot));
        qputenv("NORVANE_RESOURCES", QFile::encodeName(mRoot + "/resources"));
    }
    ~SecondMachine() {
        qputenv("NORVANE_ROOT", mOldRoot);
        qputenv("NORVANE_RESOURCES", mOldResources);
    }
    // A copy would put the old environment back when it is destroyed, while the other object is
    // still in use.
    SecondMachine(const SecondMachine&) = delete;
    SecondMachine& operator=(const SecondMachine&) = delete;
    QString path(const QString& relative) const { return mRoot + "/" + relative; }

private:
    QString mRoot;
    QByteArray mOldRoot;
    QByteArray mOldResources;
};

// Each computer of the account decides its folder from the account's top folder (as the
// application does at login), then the daemon program backs its set up.
class MultipleComputerRun : public ::testing::Test {
protected:
    void SetUp() override {
        daemonTestApp();
        ASSERT_TRUE(world.started());
        world.putAccount("alice", world.classicAccount("alice-secret"));
    }

    NorvaneScheduleItem dueJob(const QString& folder, const QString& setFile) const {
        PropertyList::write(setFile, QVariantList{folder});
        // Thirty seconds in the past makes the job due as soon as the daemon looks. The time goes
        // through wholeSeconds because backUp compares it for equality with what the archive gives
        // back.
        NorvaneScheduleItem job = scheduledJob(wholeSeconds(Clock::now().addSecs(-30)), 2, setFile);
        job.setQuotaServerName(QString("127.0.0.1:%1").arg(world.httpsPort()));
        return job;
    }

    // The computer's folder as the account's top folder decides it.
    QString decideFolder(const NorvaneScheduleItem& job) const {
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        QString folder;
        {
            // The inner block destroys the controller before the console user is removed from the
            // environment.
            NorvaneDaemonController controller;
            controller.gNorvaneUserName = controller.guserName = "alice";
            controller.gPasswordString = "alice-secret";
            controller.gQuotaServerName = job.quotaServername();
            controller.gCurrentSchedule = job;
            // Reading the account's top folder is what settles the name; the result is then found
            // in mDestinationPath.
            controller.parseURL("/");
            folder = controller.mDestinationPath;
        }
        qunsetenv("NORVANE_CONSOLE_USER");
        return folder;
    }

    // Archives the job as the only one and runs the daemon until the stored time has moved by
    // exactly one day, the sign that the run was dealt with. value(0) yields a default item if the
    // archive is empty, so polling simply goes on.
    void backUp(const NorvaneScheduleItem& job) {
        ASSERT_TRUE(SchedulesArchive::write({job}));
        DaemonRun daemon(world);
        ASSERT_TRUE(waitFor(
            [&] { return SchedulesArchive::read().value(0).scheduleTime() == job.scheduleTime().addDays(1); },
            90))
            << scheduleSessionText().toStdString();
    }

    StandinWorld world;
};

TEST_F(MultipleComputerRun, TwoComputersOfOneAccountEachBackUpIntoTheirOwnFolder) {
    // Letters and digits are kept in upper case, blanks and the # are dropped and _MAC is added,
    // which gives OFFICEMAC2_MAC.
    writeText(world.path("etc/machine-info"), "PRETTY_HOSTNAME=\"Office Mac #2\"\n");
    const QString first = world.makeFile("home/alice/Set/report.txt", "from the office");
    const NorvaneScheduleItem officeJob = dueJob(world.path("home/alice/Set"), world.path("set.plist"));
    EXPECT_EQ(decideFolder(officeJob), "OFFICEMAC2_MAC") << "an account without files";
    backUp(officeJob);
    // The source file's full path is appended to the computer's folder, so both can be joined
    // without a separator.
    EXPECT_EQ(fileContents(world.stored("alice", "OFFICEMAC2_MAC" + first)), "from the office");

    // From here to the end of the test the environment points to the second root, while world
    // still provides the account and its storage.
    SecondMachine den(world);
    writeText(den.path("etc/machine-info"), "PRETTY_HOSTNAME='Den (PC)'\n");
    const QString second = den.path("home/alice/Set/report.txt");
    writeText(second, "from the den");
    const NorvaneScheduleItem denJob = dueJob(den.path("home/alice/Set"), den.path("set.plist"));
    EXPECT_EQ(decideFolder(denJob), "DENPC_MAC") << "the account holds another computer's folder";
    backUp(denJob);

    EXPECT_EQ(fileContents(world.stored("alice", "DENPC_MAC" + second)), "from the den");
    // The first computer's file is read again, because the second backup must not have replaced or
    // removed it.
    EXPECT_EQ(fileContents(world.stored("alice", "OFFICEMAC2_MAC" + first)), "from the office");
    EXPECT_EQ(PropertyList::readDictionary(TSLocalizedString("MultiplePCStateFilePath"))
                  .value("alice")
                  .toMap()
                  .value("EnableMultipleMacBackupKey"),
              "1");
}

} // namespace
