/*
 * Drives the monitor through its menu actions, its tick and posted signals, and compares the
 * menu's marks, the alerts, the posted signals and the files on disk. The cases cover pausing, web
 * management, continuous protection, the backup failure flag and the progress request. Several of
 * these files are shared with other programs and changed under a lock, so some cases hold that
 * lock from elsewhere, and one starts this test binary again as a second program. Where an effect
 * comes through the event loop, settle() or EventWait runs before the check.
 */
#include "MonitorWorld.h"

#include "DaemonPreferences.h"
#include "DictionaryFile.h"
#include "EventWait.h"
#include "NorvaneSchedulerController.h"
#include "OtherProgramLock.h"
#include "PropertyList.h"
#include "StateTextFile.h"
#include "TSLocalizedString.h"
#include "ThrottleFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>

namespace {

using Menu = MonitorMenuModel;

QString text(const QString& file) {
    return StateTextFile::load(file).text;
}

// A failed ASSERT leaves only this helper: the failure is recorded, but the calling test goes on.
void writeText(const QString& file, const QString& value) {
    ASSERT_TRUE(StateTextFile::write(file, value));
}

class PauseTest : public MonitorWorld {
protected:
    // GoogleTest does not leave this method when the base SetUp() skips or fails fatally, so both
    // are asked for before the world is used.
    void SetUp() override {
        MonitorWorld::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The looked-up path has "%@" where the account name belongs.
        writeDictionary(QDir::cleanPath(TSLocalizedString("OrkaUserDetails").replace("%@", "alice")),
                        {{"a", 1}});
        files = std::make_unique<ThrottleFiles>(ThrottleFiles::valueFileOf("alice"));
    }
    // Finds the item by its tag at each call, so the title is the one shown at that moment.
    QString pauseTitle() { return monitor().menu().item(tagIndex(Menu::kPauseTag)).title; }

    std::unique_ptr<ThrottleFiles> files;
};

// Both throttle files start at "40". The pause puts "-1" in both and "1" in the pause file; the
// resume brings back "40" and "0". The title names what the next choice will do, so it reads as
// resume while paused.
TEST_F(PauseTest, PauseWritesMinusOneAndResumeTheExactEarlierText) {
    writeText(files->valueFile(), "40");
    writeText(files->secondEngineFile(), "40");
    monitor().pauseResume();
    EXPECT_TRUE(files->holds("-1"));
    EXPECT_EQ(text(files->pauseFile()), "1");
    EXPECT_EQ(pauseTitle(), NorvaneMonitorController::kResumeTitle);
    monitor().pauseResume();
    EXPECT_TRUE(files->holds("40"));
    EXPECT_EQ(text(files->pauseFile()), "0");
    EXPECT_EQ(pauseTitle(), NorvaneMonitorController::kPauseTitle);
}

// A monitor killed while paused: the new one reads the pause from the file, and its resume
// writes the rate of the preferences, since the rate before the pause died with the old one.
TEST_F(PauseTest, AfterARestartWhilePausedResumeWritesThePreferencesRate) {
    writeText(files->valueFile(), "-1");
    writeText(files->secondEngineFile(), "-1");
    writeText(files->pauseFile(), "1");
    // 70 stands in neither throttle file, so finding it there after the resume shows that it came
    // from the preferences.
    ASSERT_TRUE(DaemonPreferences(DaemonPreferences::path()).setBandwidthThrottle(false, 70));
    // Checked before any command is given: the title and the icon follow from the files alone.
    EXPECT_EQ(pauseTitle(), NorvaneMonitorController::kResumeTitle);
    EXPECT_EQ(monitor().iconName(), NorvaneMonitorController::kPauseIcon);
    monitor().pauseResume();
    EXPECT_TRUE(files->holds("70"));
    EXPECT_EQ(text(files->pauseFile()), "0");
}

// Another program's pause under the monitor's: the "-1" it finds is never the rate to restore.
TEST_F(PauseTest, APauseOverAPauseNeverRestoresMinusOne) {
    writeText(files->valueFile(), "-1");
    writeText(files->secondEngineFile(), "-1");
    // The first call pauses over a "-1" that is already there, the second resumes. Which rate
    // comes back is left open; it only has to be a rate.
    monitor().pauseResume();
    monitor().pauseResume();
    const std::optional<QString> restored = files->read();
    ASSERT_TRUE(restored);
    EXPECT_TRUE(ThrottleFiles::isRate(*restored)) << restored->toStdString();
}

// Two dictionaries are in play: the state file maps an account to "1" while web management is on
// for it, and the agent's report maps an account to a state and a message.
class WebManagementTest : public MonitorWorld {
protected:
    QString statePath() { return QDir::cleanPath(TSLocalizedString("WebmanagementFilePath")); }
    QString errorPath() { return QDir::cleanPath(TSLocalizedString("WebmanagementFilePathTemp")); }
    // Replaces the whole report with one for alice alone. The state is a digit kept as text.
    void agentReports(const QString& state) {
        writeDictionary(errorPath(), {{"alice", QVariantMap{{"User_State", state}, {"User_Message", "m"}}}});
    }
    // Reads the file at each call, so it shows what is stored and not what the monitor remembers.
    QVariantMap states() { return PropertyList::readDictionary(statePath()); }
};

TEST_F(WebManagementTest, AnAccountTheAgentCannotUseAnyMoreLosesItsEntryQuietly) {
    writeDictionary(statePath(), {{"alice", "1"}, {"bob", "1"}});
    monitor();
    // The mark has to be on first, or its absence after the tick would prove nothing.
    EXPECT_TRUE(isChecked(Menu::kWebManagementTag));
    agentReports("3");
    monitor().tick();
    // Only alice's entry goes; bob's, of whom the report says nothing, stays.
    EXPECT_EQ(states(), (QVariantMap{{"bob", "1"}}));
    EXPECT_FALSE(isChecked(Menu::kWebManagementTag));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(WebManagementTest, ARefusedPasswordRemovesTheEntryAndSaysSoOnce) {
    writeDictionary(statePath(), {{"alice", "1"}});
    agentReports("2");
    // Two ticks, while the list of alerts is compared as a whole: a second alert for the same
    // refusal would fail the test.
    monitor().tick();
    monitor().tick();
    EXPECT_FALSE(states().contains("alice"));
    EXPECT_FALSE(isChecked(Menu::kWebManagementTag));
    EXPECT_EQ(
        alerts,
        QStringList{"Authentication failed. Login to Norvane for Linux with your updated credentials."});
}

// The report is there before the switch, so the switch itself must be turned down, with no entry
// written.
TEST_F(WebManagementTest, SwitchingOnWithTheAccountRefusedStaysOff) {
    agentReports("4");
    monitor().webManagement();
    EXPECT_FALSE(isChecked(Menu::kWebManagementTag));
    EXPECT_FALSE(states().contains("alice"));
}

TEST_F(WebManagementTest, SwitchingOnAndOffWritesAndRemovesTheEntry) {
    monitor().webManagement();
    EXPECT_TRUE(isChecked(Menu::kWebManagementTag));
    // The whole dictionary is compared, so the switch may add nothing besides the account's entry.
    EXPECT_EQ(states(), (QVariantMap{{"alice", "1"}}));
    monitor().webManagement();
    EXPECT_FALSE(isChecked(Menu::kWebManagementTag));
    EXPECT_FALSE(states().contains("alice"));
}

// The switch waits for the lock from the event loop: the monitor's thread goes on (the tick
// runs meanwhile and does not undo the switch), and the change is made once the lock is free.
TEST_F(WebManagementTest, ASwitchWhileAnotherProgramHoldsTheLockIsMadeOnceItIsFree) {
    writeDictionary(statePath(), {{"bob", "1"}});
    monitor();
    OtherProgramLock other(statePath());
    ASSERT_TRUE(other.held());
    monitor().webManagement();
    // The choice is neither lost nor shown early: it is pending, and the mark stays off until the
    // file is really changed.
    EXPECT_TRUE(monitor().isWaitingForSharedFile());
    EXPECT_FALSE(isChecked(Menu::kWebManagementTag));
    // This tick reads a state file without alice while her switch is pending, and must not take
    // that as a reason to drop it.
    monitor().tick();
    EXPECT_EQ(states(), (QVariantMap{{"bob", "1"}}));
    other.release();
    // Waiting runs the event loop, which the pending switch needs in order to try the lock again.
    ASSERT_TRUE(EventWait::until([&] { return isChecked(Menu::kWebManagementTag); }));
    EXPECT_EQ(states(), (QVariantMap{{"alice", "1"}, {"bob", "1"}}));
    // With the entry stored, a further tick must leave the mark on.
    monitor().tick();
    EXPECT_TRUE(isChecked(Menu::kWebManagementTag));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(WebManagementTest, AStateFileThatCannotBeChangedLeavesTheSwitchAndSaysSo) {
    // No state file has been written in this test, so its folder may not exist yet.
    QDir().mkpath(QFileInfo(statePath()).path());
    QFile damaged(statePath());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("\x01\x02 not a list");
    damaged.close();
    monitor().webManagement();
    settle();
    EXPECT_FALSE(isChecked(Menu::kWebManagementTag));
    // The user gets one general sentence; the detail goes to the trace.
    EXPECT_EQ(alerts, QStringList{"Web Management could not be changed. Try again later."});
    EXPECT_TRUE(monitorTrace().contains("is not changed"));
}

// The other program of the lost-update test: this test program again, running only the child
// case, told the protection file by this variable.
const char* const childVariable = "NORVANE_MONITOR_OTHER_PROGRAM";

// The monitor changes its user's entries while another program changes another user's in the
// same files, each under the files' lock: no change is lost.
TEST_F(WebManagementTest, ChangesOfTwoProgramsInTheSameFilesAreAllKept) {
    const QString protection = path(NorvaneMonitorController::kCDPFilePath, "alice");
    writeDictionary(protection, {{"Username", "alice"}, {"Enabled", "0"}});
    monitor();
    // The signal is posted and settled before the protection item is used, so the monitor has
    // handled it by then.
    post("AddCDPItem");
    settle();
    QProcess other;
    // Starts from the current environment because setProcessEnvironment() replaces it entirely;
    // the child needs the same surroundings plus the variable that wakes its case.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childVariable, protection);
    other.setProcessEnvironment(environment);
    // Puts errors and normal output into one stream, so the check below and its failure message
    // see both.
    other.setProcessChannelMode(QProcess::MergedChannels);
    // Resolves to the running test binary wherever it was started from; the filter limits the
    // child to the one case.
    other.start(QFileInfo("/proc/self/exe").canonicalFilePath(),
                {"--gtest_filter=MonitorOtherProgram.ChangesAnotherUsersEntries"});
    ASSERT_TRUE(other.waitForStarted(10000));
    // Each switch is made, or waits for the other program's lock, before the next one.
    const auto switched = [&] {
        return EventWait::until([&] { return !monitor().isWaitingForSharedFile(); });
    };
    int switches = 0;
    // Keeps switching while the child writes, and makes at least two rounds even if the child ends
    // at once.
    while (other.state() != QProcess::NotRunning || switches < 2) {
        monitor().webManagement();
        ASSERT_TRUE(switched());
        monitor().continuousDataProtectionSelected();
        // The menu choice only raises the question; this answer makes the change.
        monitor().onCDPYesButton();
        ASSERT_TRUE(switched());
        ++switches;
        // Does not wait, but lets QProcess notice that the child has ended, which the loop's
        // condition depends on.
        other.waitForFinished(0);
    }
    const QByteArray output = other.readAll();
    // A child that skipped its case, or whose filter matched nothing, would also end without a
    // failure. Only one passed test and no skip prove that it wrote its entries.
    ASSERT_TRUE(output.contains("[  PASSED  ] 1 test") && !output.contains("SKIPPED"))
        << output.toStdString();
    // Both settings start off and flip once in each round, so an odd number leaves them on: three
    // rounds give on, four give off.
    const bool on = switches % 2 == 1;
    const QVariantMap stored = states();
    // Had the monitor written back a copy read before one of the child's changes, that "bob" entry
    // would be missing.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(stored.value("bob" + QString::number(i)), "1") << i;
    EXPECT_EQ(stored.contains("alice"), on);
    const QVariantMap settings = PropertyList::readDictionary(protection);
    // The child counts from 0 to 199 in this key, so its last value must remain beside the
    // monitor's own "Enabled".
    EXPECT_EQ(settings.value("Frequency").toInt(), 199);
    EXPECT_EQ(settings.value("Enabled").toString(), on ? "1" : "0");
}

// Without the variable, as in an ordinary run of the whole suite, the case skips itself. It uses
// no fixture: the protection file comes from the variable and the state file's path is looked up
// anew.
TEST(MonitorOtherProgram, ChangesAnotherUsersEntries) {
    const QString protection = qEnvironmentVariable(childVariable);
    if (protection.isEmpty())
        GTEST_SKIP() << "runs only as the other program of the lost-update test";
    const QString state = QDir::cleanPath(TSLocalizedString("WebmanagementFilePath"));
    // Alternates between the two files and takes the lock anew for each change, which gives the
    // monitor room to get in between.
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(DictionaryFile(state).change([i](QVariantMap& values) {
            values.insert("bob" + QString::number(i), "1");
            return true;
        }));
        ASSERT_TRUE(DictionaryFile(protection).change([i](QVariantMap& values) {
            values.insert("Frequency", i);
            return true;
        }));
    }
}

TEST_F(MonitorWorld, AnUnreadableProtectionFileKeepsTheMarkAndTellsNobody) {
    const QString protection = path(NorvaneMonitorController::kCDPFilePath, "alice");
    writeDictionary(protection, {{"Username", "alice"}, {"Enabled", "1"}});
    monitor();
    post("AddCDPItem");
    settle();
    ASSERT_TRUE(isChecked(Menu::kContinuousProtectionTag));
    // Damaged only after the mark has been set from a good file, so the mark can be seen to
    // survive the failed change.
    QFile damaged(protection);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("\x01\x02 not a list");
    damaged.close();
    monitor().continuousDataProtectionSelected();
    monitor().onCDPYesButton();
    settle();
    EXPECT_TRUE(isChecked(Menu::kContinuousProtectionTag));
    EXPECT_FALSE(posted.contains("CDPStateModified"));
    // The user is told once; the other programs are not, since nothing changed.
    EXPECT_EQ(alerts.size(), 1);
    QFile stored(protection);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The damaged bytes must remain as they were, not be replaced by a new dictionary.
    EXPECT_EQ(stored.readAll(), QByteArray("\x01\x02 not a list"));
}

TEST_F(MonitorWorld, TheProtectionSwitchWaitsForALockHeldElsewhereAndTellsTheOthersOnceMade) {
    const QString protection = path(NorvaneMonitorController::kCDPFilePath, "alice");
    writeDictionary(protection, {{"Username", "alice"}, {"Enabled", "0"}});
    monitor();
    post("AddCDPItem");
    settle();
    OtherProgramLock other(protection);
    ASSERT_TRUE(other.held());
    monitor().continuousDataProtectionSelected();
    monitor().onCDPYesButton();
    // Gives the event loop a chance to finish the switch, which must still be waiting because the
    // lock is held.
    settle();
    EXPECT_TRUE(monitor().isWaitingForSharedFile());
    EXPECT_FALSE(isChecked(Menu::kContinuousProtectionTag));
    EXPECT_FALSE(posted.contains("CDPStateModified"));
    other.release();
    ASSERT_TRUE(EventWait::until([&] { return isChecked(Menu::kContinuousProtectionTag); }));
    // The mark can appear before the signal has come round through the event loop, so that is
    // settled before it is looked for.
    settle();
    EXPECT_TRUE(posted.contains("CDPStateModified"));
    EXPECT_EQ(PropertyList::readDictionary(protection),
              (QVariantMap{{"Username", "alice"}, {"Enabled", "1"}}));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(MonitorWorld, SwitchingProtectionOffWritesTheFileAndTellsTheOthers) {
    const QString protection = path(NorvaneMonitorController::kCDPFilePath, "alice");
    writeDictionary(protection, {{"Username", "alice"}, {"Enabled", "1"}, {"Frequency", 5}});
    monitor();
    post("AddCDPItem");
    settle();
    monitor().continuousDataProtectionSelected();
    monitor().onCDPYesButton();
    settle();
    EXPECT_FALSE(isChecked(Menu::kContinuousProtectionTag));
    EXPECT_TRUE(posted.contains("CDPStateModified"));
    // "Frequency" is not the switch's business and must come through unchanged, so the stored
    // dictionary is edited, not rebuilt.
    EXPECT_EQ(PropertyList::readDictionary(protection),
              (QVariantMap{{"Username", "alice"}, {"Enabled", "0"}, {"Frequency", 5}}));
}

TEST_F(MonitorWorld, OnlyTheOwnBackupFailureFlagOpensTheScheduler) {
    const QString own = path(NorvaneMonitorController::kBackupFailCountFilePath, "alice");
    const QString other = path(NorvaneMonitorController::kBackupFailCountFilePath, "bob");
    writeDictionary(other, {{"ViewScheduleDetails", true}});
    // The spy is in place before the first tick, so an opening caused by bob's flag would be
    // counted.
    const QSignalSpy opened(&monitor().scheduler(), &NorvaneSchedulerController::windowRequested);
    monitor().tick();
    EXPECT_EQ(opened.count(), 0);
    EXPECT_TRUE(PropertyList::readDictionary(other).value("ViewScheduleDetails").toBool());
    writeDictionary(own, {{"ViewScheduleDetails", true}, {"Count", 3}});
    // The first tick opens the scheduler and clears the flag, so the second finds nothing to do;
    // "Count" stays at 3.
    monitor().tick();
    monitor().tick();
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(PropertyList::readDictionary(own), (QVariantMap{{"ViewScheduleDetails", false}, {"Count", 3}}));
}

// The daemon holds the failure file's lock: the tick does not wait for it, and a later tick
// clears the flag and opens the scheduler once.
TEST_F(MonitorWorld, ALockedBackupFailureFlagIsLeftForALaterTick) {
    const QString own = path(NorvaneMonitorController::kBackupFailCountFilePath, "alice");
    writeDictionary(own, {{"ViewScheduleDetails", true}});
    const QSignalSpy opened(&monitor().scheduler(), &NorvaneSchedulerController::windowRequested);
    {
        OtherProgramLock daemon(own);
        ASSERT_TRUE(daemon.held());
        monitor().tick();
        EXPECT_EQ(opened.count(), 0);
        // The flag must still be set, or the later tick would have nothing left to find.
        EXPECT_TRUE(PropertyList::readDictionary(own).value("ViewScheduleDetails").toBool());
    }
    monitor().tick();
    monitor().tick();
    EXPECT_EQ(opened.count(), 1);
    EXPECT_FALSE(PropertyList::readDictionary(own).value("ViewScheduleDetails").toBool());
}

TEST_F(MonitorWorld, ShowProgressWithNothingRunningSaysSoAndWritesNothing) {
    monitor().showProgress();
    settle();
    EXPECT_EQ(alerts, QStringList{NorvaneMonitorController::kNoBackupInProgress});
    // No request may be left behind in the progress file, and the application is not asked either.
    EXPECT_FALSE(QFileInfo::exists(path(NorvaneMonitorController::kSchedulerProgress)));
    EXPECT_FALSE(posted.contains("ShowInteractiveBackupProgress"));
}

TEST_F(MonitorWorld, ShowProgressAsksTheDaemonAndTheApplication) {
    // The one difference from the case before: a backup is under way, so the request is written to
    // the file and also posted.
    setInteractiveBackup("alice");
    monitor().showProgress();
    settle();
    EXPECT_TRUE(alerts.isEmpty());
    EXPECT_EQ(text(path(NorvaneMonitorController::kSchedulerProgress)), "1");
    EXPECT_TRUE(posted.contains("ShowInteractiveBackupProgress"));
}

} // namespace
