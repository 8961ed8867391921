#include "BackupSet.h"
#include "BackupShell.h"
#include "DaemonPreferences.h"
#include "EventWait.h"
#include "InteractiveRunHost.h"
#include "LoginController.h"
#include "MultipleMacChoice.h"
#include "MultipleMacState.h"
#include "OperationStatusFile.h"
#include "PreferenceController.h"
#include "PropertyList.h"
#include "QuotaFile.h"
#include "RecordingWindows.h"
#include "RemoteTreeModel.h"
#include "SchedulerState.h"
#include "SharedFileChecks.h"
#include "ShellWorld.h"
#include "TSLocalizedString.h"
#include "TestTime.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <optional>

namespace {

using Start = NorvaneforMacController::BackupStart;
using Origin = NorvaneforMacController::BackupOrigin;

// The backup button of a logged-in classic account, against its scripted windows.
class BackupStartShell : public BackupShell {
protected:
    void TearDown() override {
        if (!IsSkipped())
            controller().loginControllerObject().stopStunnel();
        BackupShell::TearDown();
    }

    void setSystemVersion(const QString& version) {
        writeBytes(root.path("etc/os-release"),
                   QString("NAME=Test\nVERSION_ID=\"%1\"\n").arg(version).toUtf8());
    }
    OperationStatusFile status() {
        return OperationStatusFile(
            controller().pathForApplicationFile(NorvaneforMacController::kApplicationStatusPath));
    }
    QString cancelFile() { return TSLocalizedString("RSyncCancelFilePath"); }
    QString tunnelPidFile() {
        return controller().pathForApplicationFile(NorvaneforMacController::kSTunnelPIDName);
    }
};

struct StopCase {
    const char* name;
    std::function<void()> arrange;
    Start expected;
    // The sheet shown, by its context; empty for none.
    QString sheet;
    bool asked = false;
};

// Each stop starts no process, writes no cancel code and leaves the scheduled run's entry as it
// was; none leaves an "Interactive" entry, the empty set's stop clearing one left before.
TEST_F(BackupStartShell, EachStopStartsNothingAndLeavesOnlyTheStatusEntriesItNames) {
    const QList<StopCase> cases = {
        {"a job running", [this] { controller().flags().searchRunning = true; }, Start::JobRunning, "",
         false},
        {"No at the schedule alert",
         [this] {
             status().setRunningUser(OperationStatusFile::Entry::Schedule, "alice");
             windows.noOrYesAnswers = {false};
         },
         Start::ScheduleKept, "", true},
        {"the quota used up", [this] { setQuota(100, 90); }, Start::QuotaExceeded, "Quota Exceeded", false},
        {"an empty set",
         [this] {
             status().setRunningUser(OperationStatusFile::Entry::Interactive, "alice");
             controller().backupSet().setSelectedFilePaths({});
         },
         Start::EmptySet, "Empty Backup Set", false},
        {"a set that cannot be saved",
         [this] {
             DaemonPreferences(
                 controller().pathForApplicationFile(NorvaneforMacController::kDeamonPreferencePath))
                 .setUseSSL(true);
             const QString folder = QFileInfo(controller().backupSetPaths().referenceFile).path();
             QDir(folder).removeRecursively();
             writeBytes(folder, "a file where the folder goes");
             controller().backupSet().setSelectedFilePaths({file});
         },
         Start::SetNotSaved, "", false},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        controller().flags().searchRunning = false;
        QFile::remove(cancelFile());
        status().clear(OperationStatusFile::Entry::Interactive);
        status().clear(OperationStatusFile::Entry::Schedule);
        setQuota(100, 20);
        windows.calls.clear();
        windows.questions.clear();
        c.arrange();
        const QString scheduleEntry = status().runningUser(OperationStatusFile::Entry::Schedule);

        EXPECT_EQ(controller().executeBackupFrom(Origin::Button), c.expected);
        EXPECT_EQ(windows.questions.size(), c.asked ? 1 : 0);
        const QStringList sheets = windows.calls.filter("beginSheet");
        EXPECT_EQ(sheets, c.sheet.isEmpty() ? QStringList() : QStringList{"beginSheet " + c.sheet});
        EXPECT_TRUE(windows.calls.filter("ProgressWindow").isEmpty())
            << windows.calls.join(", ").toStdString();
        EXPECT_FALSE(QFileInfo::exists(cancelFile()));
        EXPECT_FALSE(QFileInfo::exists(tunnelPidFile()));
        EXPECT_FALSE(controller().loginControllerObject().isStunnelRunning());
        EXPECT_EQ(status().runningUser(OperationStatusFile::Entry::Interactive), "");
        EXPECT_EQ(status().runningUser(OperationStatusFile::Entry::Schedule), scheduleEntry);
        EXPECT_FALSE(
            SchedulerState(controller().pathForApplicationFile(NorvaneforMacController::kSchedulerState))
                .read()
                .has_value());
    }
}

// Brand A's rule on the figures the start takes: 10 MB or less left (rounded) is used up.
TEST_F(BackupStartShell, TheQuotaIsUsedUpWhenTenMegabytesOrLessAreLeft) {
    struct QuotaCase {
        double total;
        double used;
        Start expected;
    };
    for (const QuotaCase& c : {QuotaCase{100, 90, Start::QuotaExceeded}, QuotaCase{100, 89.4, Start::Started},
                               QuotaCase{10, 10, Start::Started}, QuotaCase{100, -30, Start::Started}}) {
        SCOPED_TRACE(QString("%1/%2").arg(c.total).arg(c.used).toStdString());
        controller().flags().backupRunning = false;
        setQuota(c.total, c.used);
        EXPECT_EQ(controller().executeBackupFrom(Origin::Button), c.expected);
    }
}

// The quota file changes between the start's check and the first list (a recalculation, the
// daemon's run): the first engine is not started, and the run still ends, with the quota's line
// in its session log and no job left in progress.
TEST_F(BackupStartShell, AQuotaUsedUpBeforeTheFirstEngineStartsStillEndsTheRun) {
    ASSERT_EQ(controller().executeBackupFrom(Origin::Button), Start::Started);
    setQuota(25, 20);
    ASSERT_TRUE(EventWait::until([this] { return !controller().isJobsInProgress(); }, 30000))
        << "the run never ended";
    const QString log = QString::fromUtf8(bytesOf(controller().interactiveRun().mSessionFilePath));
    EXPECT_TRUE(log.contains("exceeded the allocated quota limit")) << log.toStdString();
    EXPECT_FALSE(log.contains("Successfully completed backup"));
    EXPECT_FALSE(windows.sheetTexts.filter("utilized the allocated quota").isEmpty())
        << windows.sheetTexts.join('\n').toStdString();
}

// A start that goes on marks the user's interactive backup, lets the own tools go on, and shows
// the progress window; the old release's rule keeps the tunnel off whatever the preference says.
TEST_F(BackupStartShell, AStartMarksTheRunAndShowsTheProgressWindow) {
    DaemonPreferences(controller().pathForApplicationFile(NorvaneforMacController::kDeamonPreferencePath))
        .setUseSSL(true);
    setSystemVersion("10.8");
    status().setRunningUser(OperationStatusFile::Entry::Schedule, "bob");

    EXPECT_EQ(controller().executeBackupFrom(Origin::Button), Start::Started);
    EXPECT_TRUE(windows.questions.isEmpty()) << "another user's scheduled run asks nothing";
    EXPECT_EQ(status().runningUser(OperationStatusFile::Entry::Interactive), "alice");
    EXPECT_EQ(status().runningUser(OperationStatusFile::Entry::Schedule), "bob");
    EXPECT_EQ(bytesOf(cancelFile()), QByteArray("1"));
    EXPECT_FALSE(controller().interactiveRun().mIsSSL);
    EXPECT_FALSE(QFileInfo::exists(tunnelPidFile()));
    EXPECT_EQ(controller().interactiveRun().paths, QStringList{file});
    EXPECT_EQ(controller().interactiveRun().mTotalAvailableQuota, 80);
    ASSERT_FALSE(windows.progressStates.isEmpty());
    const ProgressWindowState& shown = windows.progressStates.last();
    EXPECT_EQ(windows.globalTitle, "Backup is in progress...");
    EXPECT_EQ(shown.transferStatus, " Calculating ...");
    EXPECT_EQ(shown.progressText, "0%");
    EXPECT_EQ(shown.elapsedTime, "00:00:00") << "as the elapsed time's ticks write it";
    EXPECT_TRUE(shown.enumerating);
}

// The progress window's cancel tells the application's own tools to stop, says so in the run's
// session log and, with no engine running, closes the window and ends the run at once; the next
// run's window opens where this one was.
TEST_F(BackupStartShell, ACancelStopsTheOwnToolsAndClosesTheWindow) {
    ASSERT_EQ(controller().executeBackupFrom(Origin::Button), Start::Started);
    windows.calls.clear();
    windows.progressFrame = QRect(320, 240, 480, 200);
    controller().performAction("CancelBackupProcess:");
    EXPECT_EQ(bytesOf(cancelFile()), QByteArray("3"));
    EXPECT_TRUE(
        bytesOf(controller().interactiveRun().mSessionFilePath).contains("Computer: Clicked on cancel"));
    EXPECT_EQ(windows.calls, QStringList{"dismissProgressWindow"});
    EXPECT_EQ(UserDefaults(UserDefaults::path()).frameForKey(UserDefaults::kBackupWindowPosition),
              QRect(320, 240, 480, 200));
    EXPECT_TRUE(controller().interactiveRun().mIsBackupCancel);
    EXPECT_FALSE(controller().isJobsInProgress());
}

// An Orka account's first backup goes into a folder named after this computer, which it keeps
// when the computer is renamed later.
TEST_F(BackupStartShell, AnOrkaAccountsFirstBackupNamesThisComputersFolder) {
    fillSession("alice", true);
    writeBytes(root.path("etc/machine-info"), "PRETTY_HOSTNAME=\"Alice's Laptop (2)\"\n");
    const QString folder =
        MultipleMacChoice(FolderNameRule::Brand::Norvane, false, true).folderName("Alice's Laptop (2)");
    ASSERT_FALSE(folder.isEmpty());

    EXPECT_EQ(controller().executeBackupFrom(Origin::Button), Start::Started);
    const MultipleMacState::Entry entry = MultipleMacState(MultipleMacState::path()).entryFor("alice");
    EXPECT_EQ(entry.choice, MultipleMacState::Choice::On);
    EXPECT_EQ(entry.folderName, folder);
    EXPECT_TRUE(controller().interactiveRun().mIsMultipleMacBackup);
    EXPECT_EQ(controller().interactiveRun().mFolderNameForMultiplePCBackup, folder);

    writeBytes(root.path("etc/machine-info"), "PRETTY_HOSTNAME=\"Renamed\"\n");
    ASSERT_TRUE(QTest::qWaitFor([this] { return !controller().isJobsInProgress(); }, TestTime::scaled(60000)))
        << "the first run ends";
    EXPECT_EQ(controller().executeBackupFrom(Origin::Button), Start::Started);
    EXPECT_EQ(MultipleMacState(MultipleMacState::path()).entryFor("alice").folderName, folder);
}

struct MultipleMacCase {
    const char* name;
    // The user's entry before the start; none for no entry, and no file at all when not given.
    std::optional<QVariantMap> entry;
    bool fileExists = true;
    // The account's top folder as the remote outline shows it.
    QStringList topFolders;
    MultipleMacState::Choice choiceAfter;
    bool recordedEnabled;
    QString recordedFolder;
};

// Only an entry without a choice is decided at the start, by the account's top folder; what the
// run backs up with goes into the file-list database's details either way.
TEST_F(BackupStartShell, TheStartDecidesOnlyAnUndecidedEntryAndRecordsTheComputerFolder) {
    using Choice = MultipleMacState::Choice;
    const QString ours = "OFFICEMAC_MAC";
    const QList<MultipleMacCase> cases = {
        {"no file", std::nullopt, false, {ours}, Choice::Undecided, false, ""},
        {"no entry for the user", std::nullopt, true, {ours}, Choice::Undecided, false, ""},
        {"an entry without a choice, the folder on the account",
         QVariantMap{{MultipleMacState::kUserEnteredFolderName, "Den"}},
         true,
         {"Documents", ours},
         Choice::On,
         true,
         ours},
        {"an entry without a choice, no folder of this computer",
         QVariantMap{{MultipleMacState::kUserEnteredFolderName, "Den"}},
         true,
         {"Documents", "DESK_MAC"},
         Choice::Undecided,
         false,
         ""},
        {"switched on into another folder",
         QVariantMap{{MultipleMacState::kEnableMultipleMacBackup, MultipleMacState::kOn},
                     {MultipleMacState::kMultipleMacFolderName, "DESK_MAC"}},
         true,
         {ours},
         Choice::On,
         true,
         "DESK_MAC"},
        {"switched off",
         QVariantMap{{MultipleMacState::kEnableMultipleMacBackup, MultipleMacState::kOff}},
         true,
         {ours},
         Choice::Off,
         false,
         ""},
    };
    writeBytes(root.path("etc/machine-info"), "PRETTY_HOSTNAME=\"Office Mac (2)\"\n");
    const QString statePath = MultipleMacState::path();
    for (const MultipleMacCase& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(statePath);
        if (c.fileExists) {
            QVariantMap states{{"bob", QVariantMap{{MultipleMacState::kEnableMultipleMacBackup, "1"},
                                                   {MultipleMacState::kMultipleMacFolderName, ours}}}};
            if (c.entry)
                states.insert("alice", *c.entry);
            ASSERT_TRUE(PropertyList::write(statePath, states));
        }
        QVariantList rows;
        for (const QString& folder : c.topFolders)
            rows << QVariantMap{{"filePath", folder}};
        ASSERT_NE(windows.remoteTree, nullptr);
        windows.remoteTree->setRootListing(rows);
        controller().flags().backupRunning = false;

        ASSERT_EQ(controller().executeBackupFrom(Origin::Button), Start::Started);
        const MultipleMacState::Entry after = MultipleMacState(statePath).entryFor("alice");
        EXPECT_EQ(after.choice, c.choiceAfter);
        EXPECT_EQ(after.folderName, c.recordedFolder) << "the stored folder is not renamed";
        EXPECT_TRUE(QFileInfo::exists(statePath));
        EXPECT_EQ(after.present, c.entry.has_value());
        EXPECT_EQ(controller().ldbDetailForKey("ISMultiplePCEnabled"), QVariant(c.recordedEnabled));
        EXPECT_EQ(controller().ldbDetailForKey("MultiplePCName").toString(), c.recordedFolder);
        EXPECT_EQ(controller().interactiveRun().mFolderNameForMultiplePCBackup, c.recordedFolder);
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return !controller().isJobsInProgress(); }, TestTime::scaled(60000)));
    }
}

// The preferences' snapshot switch is off from a backup's start to its end, whichever way the run
// ends.
TEST_F(BackupStartShell, ThePreferencesSnapshotSwitchIsOffWhileABackupRuns) {
    controller().showPreferencesWindow();
    ASSERT_NE(windows.preferences, nullptr);
    PreferenceController& preferences = *windows.preferences;
    EXPECT_TRUE(preferences.isSnapshotSwitchEnabled());
    QSignalSpy switched(&preferences, &PreferenceController::snapshotSwitchEnabledChanged);

    ASSERT_EQ(controller().executeBackupFrom(Origin::Button), Start::Started);
    EXPECT_FALSE(controller().enablePreferencesSnapshotItem());
    EXPECT_FALSE(preferences.isSnapshotSwitchEnabled());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return preferences.isSnapshotSwitchEnabled(); }, TestTime::scaled(60000)));
    EXPECT_FALSE(controller().isJobsInProgress());
    ASSERT_EQ(switched.size(), 2);
    EXPECT_EQ(switched.at(0).at(0), QVariant(false));
    EXPECT_EQ(switched.at(1).at(0), QVariant(true));
}

// A drop runs the dragged paths even when nothing is selected.
TEST_F(BackupStartShell, DraggedRowsStartARunWithoutASelection) {
    controller().backupSet().setSelectedFilePaths({});
    controller().backupSet().setDraggedFilePaths({file});
    EXPECT_EQ(controller().executeBackupFrom(Origin::DraggedRows, {file}), Start::Started);
    EXPECT_EQ(controller().interactiveRun().paths, QStringList{file});
}

// The run walks each selected path once, however often a drop names it.
TEST_F(BackupStartShell, APathNamedTwiceIsListedOnce) {
    controller().backupSet().setDraggedFilePaths({file, file});
    ASSERT_EQ(controller().executeBackupFrom(Origin::DraggedRows, {file, file}), Start::Started);
    TwoEngineRun* run = controller().interactiveRunHost().run();
    ASSERT_NE(run, nullptr);
    QSignalSpy finished(run, &TwoEngineRun::finished);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
    EXPECT_EQ(run->filesListed(), 1);
    EXPECT_FALSE(controller().isJobsInProgress());
}

// "Yes" asks the daemon to stop the account's scheduled run; the start goes on.
TEST_F(BackupStartShell, YesAtTheScheduleAlertAsksTheDaemonToStop) {
    const QString state = controller().pathForApplicationFile(NorvaneforMacController::kSchedulerState);
    ASSERT_TRUE(SchedulerState(state).write(SchedulerState::Code::ScheduledRunStarted));
    status().setRunningUser(OperationStatusFile::Entry::Schedule, "alice");
    windows.noOrYesAnswers = {true};
    EXPECT_EQ(controller().executeBackupFrom(Origin::Button), Start::Started);
    EXPECT_EQ(windows.questions.size(), 1);
    EXPECT_EQ(SchedulerState(state).read(), SchedulerState::Code::StopRequested);
}

} // namespace
