// The daemon's throttle files steering the running Orka transfer tool: a pause from the progress
// window holds the transfer, the resume lets it finish, and a rate set in the preferences reaches
// the file and the next transfer.
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "PropertyList.h"
#include "StandinWorld.h"
#include "TestApplication.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// The account and the tool's ORKA_PASSWORD both take this value; they have to agree for the
// transfer to be let in.
const QString kPassword = "throttle-secret";

// The controller writes the throttle files and the tool reads them while it runs; neither is told
// of the other. The tests change a rate only through the controller and judge it by the file's
// text and by how the transfer behaves.
class ThrottleEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        testApplication();
        ASSERT_TRUE(world.started());
        // Set before the controller is constructed and removed only after it is gone, so the
        // controller sees the same console user for its whole life.
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        controller = std::make_unique<NorvaneDaemonController>();
        controller->gNorvaneUserName = "olga";
        controller->guserName = "olga";
        controller->mIsOrkaUser = true;
        PropertyList::write(
            controller->pathForApplicationFile(NorvaneDaemonController::kLastUserLoginDetailsFilePath),
            QVariantMap{{"NorvaneUsername", "olga"}});
        controller->setOrkaBandwidthFileForUser("olga");
        QDir().mkpath(world.path("run"));
        // The tool gets this file as --chk-cancel. It stays empty in both tests, so that only the
        // throttle can hold a transfer back.
        writeText(world.path("run/cancel.txt"), "");
    }
    void TearDown() override {
        controller.reset();
        qunsetenv("NORVANE_CONSOLE_USER");
    }

    void useAccount(int linkRateKBps) {
        QVariantMap account = world.orkaAccount(kPassword);
        account.insert("linkRateKBps", linkRateKBps);
        world.putAccount("olga", account);
    }
    // Mind the keys: inUse goes under BandwidthThrottleForIdleKey and otherwise under
    // BandwidthThrottleKey. With (false, 30, 0) the file is expected to read "0", the otherwise
    // value; with (true, 25, 100) it reads "25", the inUse value.
    void setPreferences(bool enabled, int inUse, int otherwise) {
        PropertyList::write(
            controller->pathForApplicationFile(NorvaneDaemonController::kDeamonPreferencePath),
            QVariantMap{{"EnableBandwidthThrottleKey", enabled},
                        {"BandwidthThrottleForIdleKey", inUse},
                        {"BandwidthThrottleKey", otherwise}});
    }
    // Engine one of an Orka run, with the daemon's own throttle option.
    std::unique_ptr<QProcess> startTransfer(const QString& list) {
        return world.start("ExecuterPathOrka",
                           {"--relative", "--add-progress", "--xml-output", "--timeout=900",
                            "--errlog-from=" + world.path("run/errors.txt"), "--temp=" + world.path("run"),
                            "--port=443", controller->mBandwidthFilePath1,
                            "--proxy=", "--chk-cancel=" + world.path("run/cancel.txt"),
                            "--files-from=" + list, "/", "olga@127.0.0.1::tessary/"},
                           {{"ORKA_PASSWORD", kPassword}});
    }
    // The first engine's file. The second engine's, NVThrottleB.txt, is looked for in the same
    // folder.
    QString throttleFile() const {
        return controller->pathForApplicationFile(NorvaneDaemonController::kBandwidthThrottleFilePathForOrka);
    }

    StandinWorld world;
    std::unique_ptr<NorvaneDaemonController> controller;
};

TEST_F(ThrottleEndToEnd, APausedTransferHoldsUntilItIsResumedAndThenFinishes) {
    useAccount(2000);
    setPreferences(false, 30, 0);
    const QString source = world.makeFile("home/olga/big.bin", randomBytes(600 * 1024));
    const QString list = world.writeList("run/list.txt", {source});
    controller->bandwidthThrottingValueWriteToFile();
    ASSERT_EQ(tessaryExtension::loadStringFromFile(throttleFile()), "0");

    // One call serves both ways: the first puts "-1" into the file, the second below brings back
    // the "0" that stood there before.
    controller->pauseResume();
    ASSERT_EQ(tessaryExtension::loadStringFromFile(throttleFile()), "-1");
    // Started only after the pause is in the file, so the tool is held from its first read.
    // Unpaused, 600 KiB at 2000 KiB/s would take about 0.3 seconds, so still running after 1.5
    // seconds shows the hold and not a slow link.
    std::unique_ptr<QProcess> tool = startTransfer(list);
    EXPECT_FALSE(tool->waitForFinished(1500)) << "a paused transfer holds";
    EXPECT_EQ(tool->state(), QProcess::Running);
    // Only a difference is asked for, which covers both a file not stored yet and one stored in
    // part.
    EXPECT_NE(fileContents(world.stored("olga", source)), fileContents(source));

    controller->pauseResume();
    EXPECT_EQ(tessaryExtension::loadStringFromFile(throttleFile()), "0");
    // The same process must finish after the resume; it is not started again.
    ASSERT_TRUE(tool->waitForFinished(30000));
    EXPECT_EQ(tool->exitCode(), 0) << tool->readAllStandardError().toStdString();
    EXPECT_EQ(fileContents(world.stored("olga", source)), fileContents(source));
}

TEST_F(ThrottleEndToEnd, ARateSetInThePreferencesReachesTheFileAndTheNextTransfer) {
    useAccount(400);
    setPreferences(false, 30, 100);
    // Written once with throttling off, so the "25" read below has to come from the changed
    // preferences and updateBandwidthThrottleInfo, not from the first write.
    controller->bandwidthThrottingValueWriteToFile();
    setPreferences(true, 25, 100);
    controller->updateBandwidthThrottleInfo();
    ASSERT_EQ(tessaryExtension::loadStringFromFile(throttleFile()), "25");
    // A run has two engines with a throttle file each, so a new rate has to reach both.
    ASSERT_EQ(tessaryExtension::loadStringFromFile(QFileInfo(throttleFile()).path() + "/NVThrottleB.txt"),
              "25");

    // A quarter of 400 KiB/s: 150 KiB need at least a second and a half.
    const QString source = world.makeFile("home/olga/rated.bin", randomBytes(150 * 1024));
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QProcess> tool = startTransfer(world.writeList("run/rated.txt", {source}));
    ASSERT_TRUE(tool->waitForFinished(30000));
    EXPECT_EQ(tool->exitCode(), 0) << tool->readAllStandardError().toStdString();
    // At 100 KiB/s the 150 KiB take 1.5 seconds, and 1300 ms leaves some room for timing. At the
    // full 400 KiB/s they would take under 0.4 seconds, so a rate that was ignored falls well
    // below the bound.
    EXPECT_GE(clock.elapsed(), 1300);
    EXPECT_EQ(fileContents(world.stored("olga", source)), fileContents(source));
}

} // namespace
