/*
 * Exercises the state that the application shares with the daemon, the monitor and the web agent
 * through files and notifications. A test plays the other side by writing a file or posting a
 * notice, then checks what the controller reads, shows or writes back. The rules under test are
 * that one side's change must not cost the other its entry, that a damaged file is not silently
 * overwritten, and that an entry counts only for the account it names. Notices are handled through
 * the event loop, so their effects are waited for.
 */
#include "ShellWorld.h"

#include "CDPSettings.h"
#include "DictionaryFile.h"
#include "MultipleMacState.h"
#include "OperationStatusFile.h"
#include "PropertyList.h"
#include "RecordingWindows.h"
#include "SharedFileChecks.h"
#include "TSLocalizedString.h"
#include "TestTime.h"
#include "WebManagementState.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <atomic>

namespace {

using SharedState = ShellWorld;

// Looks the path up by the same kind of key as the scheduler's state file. The tests plant entries
// here and expect the controller to use the same file.
QString statusFile() {
    return TSLocalizedString("ApplicationStatusPath");
}

// Doubt counts as running: a missing file and unreadable bytes both give true, and of the texts
// tried only "0" means idle.
TEST_F(SharedState, AScheduledJobRunsUnlessTheDaemonSaysIdle) {
    const QString state = TSLocalizedString("SchedulerState");
    EXPECT_TRUE(controller().isScheduleJobRunning()) << "no file";
    QDir().mkpath(QFileInfo(state).path());
    for (const auto& [text, running] :
         QList<std::pair<QByteArray, bool>>{{"0", false}, {"1", true}, {"3", true}, {"\x01\x02", true}}) {
        writeBytes(state, text);
        EXPECT_EQ(controller().isScheduleJobRunning(), running) << text.toStdString();
    }
}

TEST_F(SharedState, ClearingWithoutTheEntryLeavesTheFileUntouched) {
    QDir().mkpath(QFileInfo(statusFile()).path());
    // The planted entry belongs to the scheduler, so the file exists but holds nothing for the
    // interactive backup to clear.
    ASSERT_TRUE(PropertyList::write(statusFile(), QVariantMap{{"Schedule", "bob"}}));
    const QDateTime written = QFileInfo(statusFile()).lastModified();
    // Leaves a gap in time, so that a rewrite with equal content would still show as a later
    // modification time.
    QTest::qWait(20);
    controller().clearInteractiveBackupStatus();
    EXPECT_EQ(QFileInfo(statusFile()).lastModified(), written);
    controller().session().gNorvaneUserName = "alice";
    // Setting and then clearing must remove the interactive entry alone and leave the scheduler's
    // entry for bob in place.
    controller().setInteractiveBackupStatus();
    controller().clearInteractiveBackupStatus();
    EXPECT_EQ(PropertyList::readDictionary(statusFile()), (QVariantMap{{"Schedule", "bob"}}));
}

// Goes through three stages of one file: no entry, an entry for bob, then one for alice. Only the
// last matches the session's user name.
TEST_F(SharedState, TheContinuousBackupIsOursOnlyWhenItNamesTheAccount) {
    controller().session().gNorvaneUserName = "alice";
    EXPECT_FALSE(controller().isCDPRunnning());
    const OperationStatusFile status(statusFile());
    ASSERT_TRUE(status.setRunningUser(OperationStatusFile::Entry::Continuous, "bob"));
    EXPECT_FALSE(controller().isCDPRunnning());
    ASSERT_TRUE(status.setRunningUser(OperationStatusFile::Entry::Continuous, "alice"));
    EXPECT_TRUE(controller().isCDPRunnning());
}

TEST_F(SharedState, TheProtectionFileIsCreatedOnceAndFollowsTheBox) {
    controller().session().gNorvaneUserName = "alice";
    const QString path = controller().pathForApplicationFile(NorvaneforMacController::kCDPFilePath);
    EXPECT_EQ(controller().cdpState(), "0");
    // With no file yet, even switching the box off creates one, with the account's name and a
    // frequency of "1".
    controller().updateCdpFileWithSelectionState(false);
    EXPECT_EQ(PropertyList::readDictionary(path),
              (QVariantMap{{"Username", "alice"}, {"Enabled", "0"}, {"Frequency", "1"}}));
    // The frequency is changed to "15" behind the controller's back. The next update must alter
    // "Enabled" only; a file rebuilt from defaults would fall back to "1".
    ASSERT_TRUE(
        PropertyList::write(path, QVariantMap{{"Username", "alice"}, {"Enabled", "0"}, {"Frequency", "15"}}));
    controller().updateCdpFileWithSelectionState(true);
    EXPECT_EQ(PropertyList::readDictionary(path),
              (QVariantMap{{"Username", "alice"}, {"Enabled", "1"}, {"Frequency", "15"}}));
    EXPECT_EQ(controller().cdpState(), "1");
    // This setter has to change both the file and the window's state, so both are checked.
    controller().setCdpCheckboxState(false);
    EXPECT_EQ(controller().cdpState(), "0");
    EXPECT_FALSE(controller().mainWindowState().continuousProtectionChecked);
    // The entry says enabled, but for bob. Read for alice it must count as off, or one user's
    // choice would show up for another.
    ASSERT_TRUE(PropertyList::write(path, QVariantMap{{"Username", "bob"}, {"Enabled", "1"}}));
    EXPECT_EQ(controller().cdpState(), "0") << "another user's file";
}

TEST_F(SharedState, ADamagedProtectionFileIsNeverRewritten) {
    controller().session().gNorvaneUserName = "alice";
    const QString path = controller().pathForApplicationFile(NorvaneforMacController::kCDPFilePath);
    QDir().mkpath(QFileInfo(path).path());
    // Each kind of damage is applied to a clean path, followed by an attempt to switch protection
    // on.
    for (const FileDamage& damage : propertyListDamages()) {
        QFile::remove(path);
        damage.apply(path);
        // Damage may leave no regular file behind, and then the expected content is empty. Should
        // the update create a file with content in that case, the comparison below fails as well.
        const QByteArray before = QFileInfo(path).isFile() ? bytesOf(path) : QByteArray();
        controller().updateCdpFileWithSelectionState(true);
        if (QFileInfo(path).isFile()) {
            EXPECT_EQ(bytesOf(path), before) << damage.name;
        }
        // Damaged content reads as off, although the update just asked for on.
        EXPECT_EQ(controller().cdpState(), "0") << damage.name;
        QFile::remove(path);
    }
}

TEST_F(SharedState, TheMonitorsSwitchTurnsTheBoxOnAndOff) {
    controller().session().gNorvaneUserName = "alice";
    // The tests that post monitor notices call awakeFromNib() before the first post; those that
    // post none leave it out.
    controller().awakeFromNib();
    const QString path = controller().pathForApplicationFile(NorvaneforMacController::kCDPFilePath);
    // On comes first, so that the second round has a checked box to turn off and its wait can't
    // succeed at once.
    for (const bool on : {true, false}) {
        QDir().mkpath(QFileInfo(path).path());
        // The file is written before the notice because the notice carries no value: the
        // controller learns the new state by reading the file.
        ASSERT_TRUE(
            PropertyList::write(path, QVariantMap{{"Username", "alice"}, {"Enabled", on ? "1" : "0"}}));
        ASSERT_TRUE(monitorCenter->postNotificationName("CDPStateModified"));
        // qWaitFor() runs the event loop while it waits and returns as soon as the condition
        // holds, so the long limit costs time only on failure.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return controller().mainWindowState().continuousProtectionChecked == on; },
                            TestTime::scaled(10000)))
            << on;
    }
}

// The monitor's "Show Progress" brings the window of a transfer the application runs, and only
// then. The monitor's notices arrive in order: the box's switch posted after the idle request
// shows when that request was handled.
TEST_F(SharedState, TheMonitorsShowProgressBringsTheProgressWindowOfARun) {
    RecordingWindows windows;
    controller().setWindows(&windows);
    controller().session().gNorvaneUserName = "alice";
    controller().awakeFromNib();
    const QString cdp = controller().pathForApplicationFile(NorvaneforMacController::kCDPFilePath);
    QDir().mkpath(QFileInfo(cdp).path());
    // Flipped in each round, so the switch posted after the idle request always changes the box:
    // to on in the first round, to off in the second. A value that stayed the same would end the
    // wait before the notices had been handled.
    bool protection = false;
    for (const auto& [backup, restore] : {std::pair{true, false}, std::pair{false, true}}) {
        // Drops the calls of the previous round, whose progress window would otherwise break the
        // check that nothing is shown while idle.
        windows.calls.clear();
        ASSERT_TRUE(monitorCenter->postNotificationName("ShowInteractiveBackupProgress"));
        protection = !protection;
        ASSERT_TRUE(PropertyList::write(
            cdp, QVariantMap{{"Username", "alice"}, {"Enabled", protection ? "1" : "0"}}));
        ASSERT_TRUE(monitorCenter->postNotificationName("CDPStateModified"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return controller().mainWindowState().continuousProtectionChecked == protection; },
            TestTime::scaled(10000)));
        // Safe to read as final only after the wait above: the idle request was posted earlier and
        // has been handled by now.
        EXPECT_TRUE(windows.calls.filter("orderFrontProgressWindow").isEmpty()) << "nothing runs";
        controller().flags().backupRunning = backup;
        controller().flags().restoreRunning = restore;
        ASSERT_TRUE(monitorCenter->postNotificationName("ShowInteractiveBackupProgress"));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !windows.calls.filter("orderFrontProgressWindow").isEmpty(); },
                            TestTime::scaled(10000)))
            << backup;
        // The next round starts with an idle request, so no run may be left marked.
        controller().flags().backupRunning = false;
        controller().flags().restoreRunning = false;
    }
    controller().setWindows(nullptr);
}

// The daemon marks its scheduled run in the same file while the application marks its own.
TEST_F(SharedState, TheInteractiveEntryAndTheDaemonsEntryAreNeverLost) {
    const OperationStatusFile status(statusFile());
    // Turns an entry back into its round number: "u7" gives 7, and an absent entry gives -1.
    const auto number = [&](OperationStatusFile::Entry entry) {
        const QString user = status.runningUser(entry);
        return user.isEmpty() ? -1 : user.mid(1).toInt();
    };
    // An EntryWriter pairs a function that writes a given round with one that reads back the round
    // now in the file. The user name carries the number, because the controller writes whatever
    // name the session holds.
    const EntryWriter application{[&](int round) {
                                      controller().session().gNorvaneUserName = QString("u%1").arg(round);
                                      controller().setInteractiveBackupStatus();
                                      return true;
                                  },
                                  [&] { return number(OperationStatusFile::Entry::Interactive); }};
    const EntryWriter daemon{[&](int round) {
                                 return status.setRunningUser(OperationStatusFile::Entry::Schedule,
                                                              QString("u%1").arg(round));
                             },
                             [&] { return number(OperationStatusFile::Entry::Schedule); }};
    // The helper reports lost updates as text, and an empty text means that both entries survived
    // each other's writes.
    EXPECT_EQ(lostUpdatesOfTwoWriters(application, daemon), "");
}

// The daemon's tunnel runs the same program as the same user: only the pid this program
// recorded is stopped, and only while it runs the tunnel program.
TEST_F(SharedState, OnlyTheTunnelThisProgramRecordedIsStopped) {
    const QString pidFile = controller().pathForApplicationFile(NorvaneforMacController::kSTunnelPIDName);
    QDir().mkpath(QFileInfo(pidFile).path());
    const QString tunnelProgram = root.path("bin/stunnel4");
    QDir().mkpath(QFileInfo(tunnelProgram).path());
    // A copy of sleep under the tunnel's name gives a process that does nothing but looks like the
    // tunnel program by its path.
    ASSERT_TRUE(QFile::copy("/bin/sleep", tunnelProgram));
    QFile::setPermissions(tunnelProgram, QFile::ReadOwner | QFile::ExeOwner);
    struct Case {
        const char* name;
        QString program;
        bool recorded;
        bool stopped;
    };
    // The third case is a pid that the system has given to another program since it was recorded:
    // the number matches, but the process must be left alone.
    const QList<Case> cases = {
        {"the recorded tunnel", tunnelProgram, true, true},
        {"a tunnel this program did not record", tunnelProgram, false, false},
        {"a recorded pid that runs another program", "/bin/sleep", true, false},
    };
    for (const Case& test : cases) {
        QProcess process;
        // The process sleeps for 30 seconds, far longer than the waits below, so an earlier end
        // means that it was stopped.
        process.start(test.program, {"30"});
        ASSERT_TRUE(process.waitForStarted()) << test.name;
        if (test.recorded)
            writeBytes(pidFile, QByteArray::number(process.processId()));
        controller().cleanExecutables();
        // waitForFinished() returns false on a timeout. A process meant to stop gets 5 seconds,
        // while one meant to survive is watched for 200 milliseconds to keep the test short.
        EXPECT_EQ(process.waitForFinished(test.stopped ? 5000 : 200), test.stopped) << test.name;
        // The record goes in each case, even when the process stays. This also gives the
        // unrecorded case a start without a pid left by the case before it.
        EXPECT_FALSE(QFileInfo::exists(pidFile)) << test.name;
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

namespace {

// The files the application changes at start and login, each met damaged.
TEST_F(SharedState, ADamagedSharedFileIsReadAsEmptyAndNeverWrittenOver) {
    controller().session().gNorvaneUserName = "alice";
    struct Case {
        const char* name;
        QString path;
        std::function<void()> change;
        // Started afresh after the damaged one was kept aside, or left as it was.
        bool startedAfresh;
    };
    // The two outcomes differ by file: the operation status is started afresh, while the daemon
    // preferences and the web management state keep their damaged bytes.
    const QList<Case> cases = {
        {"operation status", statusFile(), [&] { controller().setInteractiveBackupStatus(); }, true},
        {"daemon preferences",
         controller().pathForApplicationFile(NorvaneforMacController::kDeamonPreferencePath),
         [&] { controller().storeSSLFlag(true); }, false},
        {"web management", WebManagementState::statePath(), [&] { controller().initialiseWebManagement(); },
         false},
    };
    for (const Case& test : cases) {
        QDir().mkpath(QFileInfo(test.path).path());
        // The text breaks off inside a value, so it starts like a property list with an entry for
        // alice but can't be parsed.
        const QByteArray damaged = "<?xml version=\"1.0\"?><plist><dict><key>alice</key><string>2";
        writeBytes(test.path, damaged);
        test.change();
        if (test.startedAfresh) {
            // Starting afresh is allowed only with the old bytes kept under the ".damaged" suffix,
            // and the new file must already hold an entry.
            EXPECT_EQ(bytesOf(test.path + ".damaged"), damaged) << test.name;
            EXPECT_FALSE(PropertyList::readDictionary(test.path).isEmpty()) << test.name;
        } else {
            EXPECT_EQ(bytesOf(test.path), damaged) << test.name;
        }
        QFile::remove(test.path);
        QFile::remove(test.path + ".damaged");
    }
}

// The agent switches another user's entry while the application hands the user's over.
TEST_F(SharedState, TheHandOverAndAnotherUsersSwitchAreNeverLost) {
    const QString path = WebManagementState::statePath();
    QDir().mkpath(QFileInfo(path).path());
    const DictionaryFile state(path);
    // The round under way and the last one handed over; a round reads as done only once the
    // user's entry is "3" again.
    std::atomic_int started = -1;
    // Both counters are atomic, so the writing and the reading function may run on different
    // threads.
    std::atomic_int handedOver = -1;
    const EntryWriter application{[&](int round) {
                                      // The round is noted before the entry is set to "2", and
                                      // handedOver only after the hand-over. A reader in between
                                      // thus sees the previous round and not one that is still
                                      // unfinished.
                                      started = round;
                                      state.change([](QVariantMap& values) {
                                          values.insert("alice", "2");
                                          return true;
                                      });
                                      controller().session().gNorvaneUserName = "alice";
                                      controller().initialiseWebManagement();
                                      handedOver = round;
                                      return true;
                                  },
                                  [&] {
                                      // During round 5 the entry is "2" and reads as 4; once it is
                                      // "3", handedOver gives 4 or 5, depending on whether the
                                      // round has been noted yet. Any other value gives -1, as an
                                      // entry that was lost.
                                      const QString value = state.read().value("alice").toString();
                                      if (value == "3")
                                          return handedOver.load();
                                      return value == "2" ? started - 1 : -1;
                                  }};
    // The agent touches bob's entry only, so a hand-over that wrote back an older copy of the file
    // would undo his number.
    const EntryWriter agent{[&](int round) {
                                return state.change([round](QVariantMap& values) {
                                    values.insert("bob", QString::number(round));
                                    return true;
                                });
                            },
                            [&] { return state.read().value("bob", -1).toInt(); }};
    EXPECT_EQ(lostUpdatesOfTwoWriters(application, agent), "");
}

TEST_F(SharedState, ANotificationWithAnUnexpectedObjectOnlyRereadsTheFile) {
    controller().session().gNorvaneUserName = "alice";
    controller().awakeFromNib();
    const QString path = controller().pathForApplicationFile(NorvaneforMacController::kCDPFilePath);
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(PropertyList::write(path, QVariantMap{{"Username", "alice"}, {"Enabled", "1"}}));
    const QByteArray before = bytesOf(path);
    // The notice's object says "0" while the file says "1". The box turning on shows that the file
    // decides and the object is not used.
    ASSERT_TRUE(monitorCenter->postNotificationName("CDPStateModified", "{\"Enabled\": \"0\"}"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller().mainWindowState().continuousProtectionChecked; },
                                TestTime::scaled(10000)));
    // Rereading must not write: the file keeps the very bytes it had before the notice.
    EXPECT_EQ(bytesOf(path), before);
}

TEST_F(SharedState, MultipleComputerBackupIsOnOnlyWhereTheAccountsEntrySaysSo) {
    controller().session().gNorvaneUserName = "alice";
    // The question is put through the LifecycleServices interface, which the controller converts
    // to.
    LifecycleServices& lifecycle = controller();
    const MultipleMacState state(MultipleMacState::path());
    EXPECT_FALSE(lifecycle.isMultipleMacEnabled()) << "no file";
    // An entry for bob makes the file exist without saying anything about alice, so the answer
    // must stay false.
    ASSERT_TRUE(state.setEnabled("bob", "BOB_MAC"));
    EXPECT_FALSE(lifecycle.isMultipleMacEnabled());
    ASSERT_TRUE(state.setEnabled("alice", "ALICE_MAC"));
    EXPECT_TRUE(lifecycle.isMultipleMacEnabled());
    // Switching alice off has to be seen at once, so the answer can't be one remembered from the
    // call before.
    ASSERT_TRUE(state.setDisabled("alice"));
    EXPECT_FALSE(lifecycle.isMultipleMacEnabled());
}

} // namespace
