// The throttle files follow the preferences and the idle state; a pause holds them at "-1" and
// a resume gives back exactly what was there.
#include "DaemonPreferences.h"
#include "DaemonTestApp.h"
#include "HostPaths.h"
#include "NorvaneDaemonController.h"
#include "PropertyList.h"
#include "TempRoot.h"
#include "ThrottleFiles.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Each account kind has its own throttle file, with a second file in the same folder that has to
// carry the same text. The tests drive the controller and then read the files back, since the
// files are what it produces.
class Throttle : public ::testing::Test {
protected:
    void SetUp() override {
        daemonTestApp();
        qputenv("NORVANE_CONSOLE_USER", HostPaths::userName().toUtf8());
        controller.gNorvaneUserName = "alice";
        controller.guserName = "alice";
        PropertyList::write(
            controller.pathForApplicationFile(NorvaneDaemonController::kLastUserLoginDetailsFilePath),
            QVariantMap{{"NorvaneUsername", "alice"}});
    }
    void TearDown() override { qunsetenv("NORVANE_CONSOLE_USER"); }

    // The rate for a machine in use goes under the key with "Idle" in its name, and the rate for
    // an idle machine or for throttling switched off goes under the plain key. The names suggest
    // the opposite, so take care when adding a case.
    void setPreferences(bool enabled, int inUse, int otherwise) {
        PropertyList::write(controller.pathForApplicationFile(NorvaneDaemonController::kDeamonPreferencePath),
                            QVariantMap{{"EnableBandwidthThrottleKey", enabled},
                                        {"BandwidthThrottleForIdleKey", inUse},
                                        {"BandwidthThrottleKey", otherwise}});
    }
    QString file(bool orka) const {
        return controller.pathForApplicationFile(
            orka ? NorvaneDaemonController::kBandwidthThrottleFilePathForOrka
                 : NorvaneDaemonController::kSchedulerBandwidthThrottleFilePath);
    }
    static QString text(const QString& path) { return tessaryExtension::loadStringFromFile(path); }
    static QString besideIt(const QString& path) { return QFileInfo(path).path() + "/NVThrottleB.txt"; }
    // The pause file lies in the folder of the Orka file, and the tests look for it there for both
    // account kinds.
    QString pauseFile() const { return QFileInfo(file(true)).path() + "/pause.txt"; }

    TempRoot root;
    NorvaneDaemonController controller;
};

// In-use rate 30 applies when throttling is on and the machine is not idle; in the other cases it
// is 80. An Orka account gets that number as it stands, a classic one gets what is left to 100: 30
// becomes 70 and 80 becomes 20.
TEST_F(Throttle, TheRateFollowsThePreferencesTheIdleStateAndTheAccountKind) {
    const struct {
        bool enabled;
        bool idle;
        bool orka;
        const char* expected;
    } cases[] = {
        {true, false, true, "30"}, {true, false, false, "70"}, {true, true, true, "80"},
        {true, true, false, "20"}, {false, false, true, "80"}, {false, false, false, "20"},
    };
    setPreferences(true, 30, 80);
    for (const auto& check : cases) {
        setPreferences(check.enabled, 30, 80);
        controller.mIsOrkaUser = check.orka;
        controller.mIsSystemInIdleState = check.idle;
        controller.bandwidthThrottingValueWriteToFile();
        EXPECT_EQ(text(file(check.orka)), check.expected) << check.enabled << check.idle << check.orka;
        EXPECT_EQ(text(besideIt(file(check.orka))), check.expected);
    }
}

// A preference file damaged after a run read it keeps that run's rate: no rate at all would let
// an Orka transfer use none of the line and a classic one all of it.
TEST_F(Throttle, ADamagedPreferenceFileKeepsTheRateTheRunRead) {
    setPreferences(true, 30, 80);
    const QString preferences =
        controller.pathForApplicationFile(NorvaneDaemonController::kDeamonPreferencePath);
    // This successful read is what leaves a rate to fall back on, so it has to come before the
    // damage.
    ASSERT_TRUE(DaemonPreferences(preferences).read());
    QFile damaged(preferences);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("<?xml version=\"1.0\"?><plist><dict><key>Enab");
    // Closing writes the broken text out before the controller looks at the file.
    damaged.close();
    controller.mIsOrkaUser = true;
    controller.bandwidthThrottingValueWriteToFile();
    EXPECT_EQ(text(file(true)), "30");
}

TEST_F(Throttle, GoingIdleOrActiveDuringARunRewritesTheRateAtOnce) {
    setPreferences(true, 30, 80);
    controller.mIsOrkaUser = true;
    controller.mIsBackupRunning = true;
    controller.bandwidthThrottingValueWriteToFile();
    // The idle handlers are called directly, without waiting for a timer, and no write is asked
    // for in between: the handlers have to rewrite the file themselves.
    controller.timerBeginsIdling(nullptr);
    EXPECT_EQ(text(file(true)), "80");
    controller.timerFinishedIdling(nullptr);
    EXPECT_EQ(text(file(true)), "30");
}

TEST_F(Throttle, APreferenceChangeReachesAnExistingFileAtTheNextRefresh) {
    setPreferences(true, 30, 80);
    controller.mIsOrkaUser = true;
    // The refresh below updates files that exist and makes none, so the file has to be written
    // once before the preference changes.
    controller.bandwidthThrottingValueWriteToFile();
    setPreferences(true, 55, 80);
    controller.updateBandwidthThrottleInfo();
    EXPECT_EQ(text(file(true)), "55");
    EXPECT_EQ(text(besideIt(file(true))), "55");
    EXPECT_FALSE(QFileInfo::exists(file(false))) << "the refresh makes no file";
}

// pauseResume is a toggle: the first call pauses and the second resumes.
TEST_F(Throttle, PauseHoldsBothFilesAndResumeRestoresTheExactText) {
    for (const bool orka : {true, false}) {
        setPreferences(true, 30, 80);
        controller.mIsOrkaUser = orka;
        controller.bandwidthThrottingValueWriteToFile();
        const QString before = text(file(orka));

        controller.pauseResume();
        EXPECT_TRUE(controller.isPause);
        EXPECT_EQ(text(file(orka)), "-1");
        EXPECT_EQ(text(besideIt(file(orka))), "-1");
        EXPECT_EQ(text(pauseFile()), "1");

        // The preference changes to 45 during the pause. Neither writer may put it in the file,
        // and the resume gives back the old text, 30 or 70, not a rate worked out from 45.
        setPreferences(true, 45, 80);
        controller.updateBandwidthThrottleInfo();
        controller.bandwidthThrottingValueWriteToFile();
        EXPECT_EQ(text(file(orka)), "-1") << "nothing touches a paused file";

        controller.pauseResume();
        EXPECT_FALSE(controller.isPause);
        EXPECT_EQ(text(file(orka)), before);
        EXPECT_EQ(text(besideIt(file(orka))), before);
        EXPECT_EQ(text(pauseFile()), "0");
    }
}

// No file was written before the pause, so there is no text to give back and the resume has to
// work out the rate: 100 - 30 = 70 for a classic account.
TEST_F(Throttle, AResumeAfterAPauseThatFoundNoFileGivesTheRateInForce) {
    setPreferences(true, 30, 80);
    controller.mIsOrkaUser = false;
    controller.pauseResume();
    controller.pauseResume();
    EXPECT_EQ(text(file(false)), "70");
}

// A pause keeps only a rate for its resume: the "-1" of a pause nothing resumed, or any other
// text, would hold the transfers for good once written back.
TEST_F(Throttle, APauseOverAnythingButARateResumesToTheRateInForce) {
    setPreferences(true, 30, 80);
    for (const bool orka : {true, false}) {
        // A kept text has to be a number in the range of a percentage: "101" is just past its
        // upper end, "fast" is no number and the empty text holds nothing.
        for (const char* found : {"-1", "", "fast", "101"}) {
            controller.mIsOrkaUser = orka;
            // The throttle file is planted directly here, and its folder may not have been made
            // yet.
            QDir().mkpath(QFileInfo(file(orka)).path());
            tessaryExtension::saveToFile(found, file(orka));
            controller.pauseResume();
            // Shows that the pause took hold; without it the rate found below could come from some
            // other write.
            ASSERT_EQ(text(file(orka)), "-1");
            controller.pauseResume();
            EXPECT_EQ(text(file(orka)), orka ? "30" : "70") << orka << " found " << found;
            EXPECT_EQ(text(besideIt(file(orka))), orka ? "30" : "70");
        }
    }
}

// Switching throttling on stores the flag and writes the file at once. The control shows the
// stored rate of 30, while the classic file holds its complement, 70.
TEST_F(Throttle, TheWindowsControlsStoreTheRateUnderTheKeyThatApplies) {
    setPreferences(false, 30, 80);
    controller.mIsOrkaUser = false;
    controller.enableBandwidthThroutingCheckBox(true);
    const QString path = controller.pathForApplicationFile(NorvaneDaemonController::kDeamonPreferencePath);
    EXPECT_TRUE(PropertyList::readDictionary(path).value("EnableBandwidthThrottleKey").toBool());
    EXPECT_EQ(controller.getThroutingValue(), 30) << "the in-use rate is shown once throttling is on";
    EXPECT_EQ(text(file(false)), "70");

    // Despite its name this stores the number it is given. With throttling on and the machine in
    // use, 25 goes under the in-use key and the other key keeps its 80.
    controller.getSliderValue(25);
    const QVariantMap stored = PropertyList::readDictionary(path);
    EXPECT_EQ(stored.value("BandwidthThrottleForIdleKey").toInt(), 25);
    EXPECT_EQ(stored.value("BandwidthThrottleKey").toInt(), 80);
    EXPECT_EQ(controller.getThroutingValue(), 25);
}

} // namespace

namespace {

// The monitor's pause (the files at "-1" and the pause file at "1") is the monitor's to resume:
// neither the progress refresh nor a change of the idle state writes a rate over it.
TEST_F(Throttle, APauseMadeElsewhereHoldsUntilItIsResumedThere) {
    // pauseResume is never called here, so the files alone tell the controller that there is a
    // pause. It has to respect them on the refresh and on both changes of the idle state, even
    // with a backup running.
    for (const bool orka : {true, false}) {
        setPreferences(true, 30, 80);
        controller.mIsOrkaUser = orka;
        controller.mIsBackupRunning = true;
        controller.bandwidthThrottingValueWriteToFile();
        const ThrottleFiles files(file(orka));
        ASSERT_TRUE(files.write(ThrottleFiles::kPaused) && files.writePause(true));

        controller.updateBandwidthThrottleInfo();
        controller.timerBeginsIdling(nullptr);
        controller.timerFinishedIdling(nullptr);
        EXPECT_TRUE(files.holds("-1")) << orka;

        // Only the pause file is released; the throttle files still hold "-1". Once the pause file
        // no longer says "1", the two calls below are free to replace that with the rate in force.
        ASSERT_TRUE(files.writePause(false));
        controller.updateBandwidthThrottleInfo();
        controller.bandwidthThrottingValueWriteToFile();
        EXPECT_TRUE(files.holds(orka ? "30" : "70")) << orka;
    }
}

} // namespace
