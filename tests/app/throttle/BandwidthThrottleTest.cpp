/*
 * Drives BandwidthThrottle over throttle files in a temporary folder and reads back the text it
 * writes there. SetUp names the files and stores the preferences; a test then gives its throttle
 * an account with setAccount before any other call, and moves the rate through the idle callbacks,
 * the check box or pauseResume. The files outlive a single BandwidthThrottle, so a test can put
 * two of them over the same transfers or start one on a file that is already paused.
 */
#include "BandwidthThrottle.h"
#include "DaemonPreferences.h"
#include "IdleSource.h"
#include "SharedFileChecks.h"
#include "ShellWorld.h"
#include "SystemIdleTimer.h"
#include "TempRoot.h"
#include "ThrottleFiles.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// An idle source whose reading is a variable of the test. It keeps the pointer and not a copy, so
// a change shows at the next reading, and the variable has to outlive the source.
class FedIdleSource : public IdleSource {
public:
    explicit FedIdleSource(qint64* seconds) : mSeconds(seconds) {}
    qint64 secondsSinceLastInput() override { return *mSeconds; }

private:
    qint64* mSeconds;
};

// A changed number shows that the file at the path was replaced, even by one with the same text. 0
// stands for a file that cannot be examined.
ino_t inodeOf(const QString& path) {
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// An account's throttle files with the slow-down on: 25 per cent while the machine is in use, 100
// while it is idle.
class BandwidthThrottleTest : public ::testing::Test {
protected:
    void SetUp() override {
        appCoreTestApp();
        files.daemonPreferences = root.path("data/DaemonPreferences.plist");
        files.orkaValueFile = root.path("data/alice/Orka/NVThrottleA.txt");
        files.valueFile = files.orkaValueFile;
        files.pauseValueFile = files.orkaValueFile;
        files.interactiveFolder = root.path("data/alice/Interactive");
        const DaemonPreferences preferences(files.daemonPreferences);
        ASSERT_TRUE(preferences.setBandwidthThrottle(false, 100));
        ASSERT_TRUE(preferences.setBandwidthThrottleEnabled(true, 25));
        flags.backupRunning = true;
    }

    // An empty path means the value file as named at the time of the call, so the result follows a
    // test that changes files.valueFile.
    QString valueText(const QString& path = QString()) const {
        return QString::fromUtf8(bytesOf(path.isEmpty() ? files.valueFile : path));
    }
    // Found from pauseValueFile, which stays on the Orka file even where a test points valueFile
    // at the classic one.
    QString pauseText() const { return valueText(ThrottleFiles(files.pauseValueFile).pauseFile()); }

    TempRoot root;
    ShellFlags flags;
    BandwidthThrottle::Files files;
};

} // namespace

TEST_F(BandwidthThrottleTest, TheRateFollowsTheMachinesIdlenessByAccountKind) {
    struct Case {
        bool orka;
        const char* inUse;
        const char* idle;
    };
    // The Orka file holds the share allowed and the classic file the share held back. In use, 25
    // is written as 25 or as 100 - 25 = 75; idle, 100 is written as 100 or as 100 - 100 = 0.
    for (const Case& c : {Case{true, "25", "100"}, Case{false, "75", "0"}}) {
        files.valueFile =
            root.path(c.orka ? "data/alice/Orka/NVThrottleA.txt" : "data/alice/Classic/Throttle.txt");
        BandwidthThrottle throttle(flags);
        throttle.setAccount(files, "alice", c.orka);
        qint64 idleSeconds = 0;
        SystemIdleTimer timer(60, std::make_unique<FedIdleSource>(&idleSeconds));
        timer.setDelegate(&throttle);
        throttle.bandwidthThrottingValueWriteToFile();
        EXPECT_EQ(valueText(), c.inUse);
        // One second past the 60 given to the timer. checkIdleStatus notices that idleness has
        // begun and checkIfStillIdle that it has ended, so the reading is changed before each
        // call.
        idleSeconds = 61;
        timer.checkIdleStatus();
        EXPECT_TRUE(throttle.isSystemInIdleState());
        EXPECT_EQ(valueText(), c.idle);
        EXPECT_EQ(valueText(ThrottleFiles(files.valueFile).secondEngineFile()), c.idle);
        idleSeconds = 0;
        timer.checkIfStillIdle();
        EXPECT_EQ(valueText(), c.inUse);
        // Detached while both still exist, so the timer holds no pointer to the throttle when they
        // are destroyed.
        timer.setDelegate(nullptr);
    }
}

TEST_F(BandwidthThrottleTest, AnEqualValueWritesNothing) {
    BandwidthThrottle throttle(flags);
    throttle.setAccount(files, "alice", true);
    throttle.bandwidthThrottingValueWriteToFile();
    // Taken after the first write, which creates the file. The two calls that follow arrive at the
    // same 25, so the inode must not change.
    const ino_t before = inodeOf(files.valueFile);
    throttle.bandwidthThrottingValueWriteToFile();
    throttle.updateBandwidthThrottleInfo();
    EXPECT_EQ(inodeOf(files.valueFile), before);
}

TEST_F(BandwidthThrottleTest, PauseHoldsTheTransfersAndResumeRestoresTheExactText) {
    BandwidthThrottle throttle(flags);
    throttle.setAccount(files, "alice", true);
    // 37 is neither of the stored rates, 25 and 100, so finding it after the resume shows that the
    // kept text came back and was not worked out again.
    ASSERT_TRUE(ThrottleFiles(files.valueFile).write("37"));
    throttle.pauseResume();
    EXPECT_EQ(throttle.controls().pauseTitle, "Resume");
    EXPECT_TRUE(throttle.controls().pausedShown);
    // A pause takes the rate's place in the value file as "-1", while the pause file beside it
    // says "1" or, after the resume, "0".
    EXPECT_TRUE(ThrottleFiles(files.valueFile).holds("-1"));
    EXPECT_EQ(pauseText(), "1");

    // Nothing the settings or the machine do while paused lets the transfers go on.
    throttle.timerBeginsIdling(nullptr);
    throttle.enableBandwidthThroutingCheckBox(false);
    throttle.updateBandwidthThrottleInfo();
    throttle.timerFinishedIdling(nullptr);
    EXPECT_TRUE(ThrottleFiles(files.valueFile).holds("-1"));

    throttle.pauseResume();
    EXPECT_EQ(throttle.controls().pauseTitle, "Pause");
    // The slow-down was switched off during the pause, which would give 100, but the kept text
    // wins over it.
    EXPECT_TRUE(ThrottleFiles(files.valueFile).holds("37"));
    EXPECT_EQ(pauseText(), "0");
}

// Two programs pause the same transfers, in either order of resuming: each keeps only a rate, so
// neither ever writes back "-1" or nothing, and the last resume leaves a rate.
TEST_F(BandwidthThrottleTest, TwoPausesOverEachOtherNeverLeaveTheTransfersHeld) {
    for (const bool firstResumesFirst : {true, false}) {
        ASSERT_TRUE(ThrottleFiles(files.valueFile).write("37"));
        BandwidthThrottle application(flags);
        BandwidthThrottle monitor(flags);
        application.setAccount(files, "alice", true);
        monitor.setAccount(files, "alice", true);
        application.pauseResume();
        // The application's pause kept 37 and wrote "-1". The monitor now finds "-1", which is not
        // a rate, and so keeps nothing.
        monitor.pauseResume();
        EXPECT_TRUE(monitor.savedThrottleValue().isEmpty());
        BandwidthThrottle& first = firstResumesFirst ? application : monitor;
        BandwidthThrottle& second = firstResumesFirst ? monitor : application;
        first.pauseResume();
        second.pauseResume();
        // Only the application kept 37, so the rate left may depend on who resumes last. The test
        // asks just that it is a rate.
        const QString left = valueText();
        EXPECT_TRUE(ThrottleFiles::isRate(left)) << left.toStdString();
        EXPECT_TRUE(ThrottleFiles(files.valueFile).holds(left));
    }
}

// A monitor restarted while paused has kept nothing: its resume writes the rate in force.
TEST_F(BandwidthThrottleTest, AResumeWithoutAKeptRateWritesTheRateInForce) {
    ASSERT_TRUE(ThrottleFiles(files.valueFile).write(ThrottleFiles::kPaused));
    BandwidthThrottle throttle(flags);
    throttle.setAccount(files, "alice", true);
    // The first call pauses over a file that already says "-1" and keeps nothing; the second
    // resumes. The slow-down is on and the machine in use, so the rate in force is 25.
    throttle.pauseResume();
    throttle.pauseResume();
    EXPECT_TRUE(ThrottleFiles(files.valueFile).holds("25"));
}

TEST_F(BandwidthThrottleTest, NobodyLoggedInWritesNoFile) {
    BandwidthThrottle throttle(flags);
    // The paths are filled in, so it is the empty user name alone that must hold back the writes.
    throttle.setAccount(files, "", true);
    throttle.timerBeginsIdling(nullptr);
    throttle.timerFinishedIdling(nullptr);
    throttle.enableBandwidthThroutingCheckBox(true);
    throttle.bandwidthThrottingValueWriteToFile();
    EXPECT_FALSE(QFileInfo::exists(files.valueFile));
    EXPECT_FALSE(QFileInfo::exists(ThrottleFiles(files.valueFile).secondEngineFile()));
}

// A classic account's interactive transfer reads no throttle file: its window never says paused.
TEST_F(BandwidthThrottleTest, AClassicAccountsWindowDoesNotClaimAPause) {
    BandwidthThrottle throttle(flags);
    throttle.setAccount(files, "alice", false);
    throttle.pauseResume();
    EXPECT_FALSE(throttle.controls().pausedShown);
    EXPECT_EQ(throttle.controls().pauseTitle, "Resume");
}

TEST_F(BandwidthThrottleTest, TheCheckBoxAndTheSliderStoreTheirRate) {
    BandwidthThrottle throttle(flags);
    throttle.setAccount(files, "alice", true);
    throttle.enableBandwidthThroutingCheckBox(false);
    EXPECT_EQ(throttle.controls().value, 100);
    EXPECT_FALSE(throttle.controls().autopauseShown);
    // With the slow-down off, the slider edits the other rate: 60 replaces the stored 100, and the
    // 25 for a machine in use stays for when the box is checked again.
    throttle.getSliderValue(60);
    const DaemonPreferences::Settings stored = DaemonPreferences(files.daemonPreferences).readOrDefaults();
    EXPECT_FALSE(stored.isBandwidthThrottleEnabled());
    EXPECT_EQ(stored.bandwidthThrottleOtherwise(), 60);
    EXPECT_EQ(stored.bandwidthThrottleWhileInUse(), 25);
    EXPECT_TRUE(ThrottleFiles(files.valueFile).holds("100"))
        << "the slider leaves the file to the next rewrite";
}
