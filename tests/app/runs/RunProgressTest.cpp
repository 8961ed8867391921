#include "Clock.h"
#include "DaemonPreferences.h"
#include "Extention.h"
#include "InteractiveRunHost.h"
#include "NorvaneProcessLib.h"
#include "ParsedRunOutput.h"
#include "RunController.h"
#include "RunShell.h"
#include "SharedFileChecks.h"
#include "TSLocalizedString.h"
#include "TestTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <functional>
#include <optional>

namespace {

using Outcome = TwoEngineRun::Result::Outcome;

// A progress record as the transfer tool prints it: offset, file size, bytes sent, total,
// bytes skipped, percentage, rate, time left, transfer type and the file without its "/".
QString record(qint64 size, qint64 sent, const QString& type, const QString& file) {
    const auto field = [](qint64 value) { return QString::number(value).rightJustified(19, '0'); };
    return QString("[%1][%2][%3][%4][%5][100][1.00MB/s][00:00:01][%6][%7]\n")
        .arg(field(size), field(size), field(sent), field(1048576), field(0), type, file);
}

// Either engine's record shows in engine one's row, with the figures of both engines' bytes; the
// set's size is not known yet, so they are measured against 2147483648 bytes.
TEST_F(RunShell, EitherEnginesOutputShowsInTheWindow) {
    constexpr qint64 kGiB = 1073741824;
    ParsedRunOutput output;
    controller().feedRunProgress(output.chunkOf(record(kGiB, kGiB, "FULL", "home/alice/a.txt"), 2), 2);
    ASSERT_EQ(windows.progressStates.size(), 1);
    const ProgressWindowState& shown = windows.progressStates.last();
    EXPECT_EQ(shown.page, ProgressWindowState::Page::Progress);
    EXPECT_FALSE(shown.enumerating);
    EXPECT_EQ(shown.engineOne.name, "/home/alice/a.txt");
    EXPECT_EQ(shown.engineOne.mode, "[Full Backup]");
    EXPECT_EQ(shown.progressText, "50.00%");
    EXPECT_EQ(shown.level, 50);

    controller().feedRunProgress(
        output.chunkOf(record(kGiB / 2, kGiB / 2, "INCREMENTAL", "home/alice/b.txt"), 1), 1);
    EXPECT_EQ(windows.progressStates.last().engineOne.name, "/home/alice/b.txt");
    EXPECT_EQ(windows.progressStates.last().engineOne.mode, "[Incremental Backup]");
    EXPECT_EQ(windows.progressStates.last().progressText, "75.00%");

    const qsizetype rendered = windows.progressStates.size();
    controller().feedRunProgress(output.chunkOf(QString(), 1), 1);
    controller().feedRunProgress(output.chunkOf(record(100, 100, "FULL", "home/alice/c.txt"), 2), 3);
    EXPECT_EQ(windows.progressStates.size(), rendered) << "no text and no engine of the run render nothing";
}

// A backup whose engine runs until it is stopped: the fixture's run has no tool and ends at once.
class WaitingRun : public RunShell {
protected:
    void startRunThatWaits() {
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return !controller().isJobsInProgress(); }, TestTime::scaled(60000)));
        const QString tool = root.path("bin/norvane-transfer-tool");
        QDir().mkpath(QFileInfo(tool).path());
        ASSERT_TRUE(tessaryExtension::saveToFile("#!/bin/sh\nexec sleep 60\n", tool));
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_EQ(controller().executeBackupFrom(NorvaneforMacController::BackupOrigin::Button),
                  NorvaneforMacController::BackupStart::Started);
        windows.progressStates.clear();
    }
};

// The elapsed time counts from the run's start, every second while the window is open.
TEST_F(WaitingRun, TheElapsedTimeTicksFromTheRunsStart) {
    ASSERT_NO_FATAL_FAILURE(startRunThatWaits());
    Clock::setFixedNow(controller().interactiveRun().scheduleStartTime.addSecs(3725));
    ParsedRunOutput output;
    controller().feedRunProgress(output.chunkOf(record(100, 100, "FULL", "home/alice/a.txt"), 1), 1);
    const bool ticked = QTest::qWaitFor(
        [this] {
            return !windows.progressStates.isEmpty() &&
                   windows.progressStates.last().elapsedTime == "01:02:05";
        },
        TestTime::scaled(10000));
    Clock::setFixedNow(QDateTime());
    EXPECT_TRUE(ticked) << windows.progressStates.last().elapsedTime.toStdString();
    controller().CancelBackupProcess();
}

// An engine's end, between the chunks of output, shows the run's figures from its counters: engine
// one sent 2 MiB of its list and 1 MiB before, 0.5 MiB of them in sync, engine two 0.5 MiB, so 4
// MiB of the 8 are done; 3 MiB moved in 96 s (256 Kb/s) leave 4 MiB for 128 s. Counters past the set
// show it whole, 7 MiB moved in the 96 s: an engine that ended with an error is then not retried, and
// no retry shows.
TEST_F(WaitingRun, AnEngineEndShowsTheRunsFiguresFromItsCounters) {
    constexpr double kMiB = 1048576;
    ASSERT_NO_FATAL_FAILURE(startRunThatWaits());
    InteractiveRunHost& host = controller().interactiveRunHost();
    NorvaneProcessLib* one = host.run()->engine(1);
    NorvaneProcessLib* two = host.run()->engine(2);
    one->setCumulativeSizeForSession(2 * kMiB);
    one->setCumulativeSizeTillPrevSession(1 * kMiB);
    one->setCumalativeIncrimaentalSkipSize(0.5 * kMiB);
    two->setCumulativeSizeForSession(0.5 * kMiB);
    Extention::setTotalSizeValue(0.5 * kMiB);
    host.outputState().mTotalSize = quint64(8 * kMiB);
    Clock::setFixedNow(host.outputState().mElapsedTimerStartDate.addSecs(96));

    host.engineEnded(one);
    ASSERT_FALSE(windows.progressStates.isEmpty()) << "the end shows the window again";
    const ProgressWindowState half = windows.progressStates.last();
    EXPECT_EQ(half.progressText, "50.00%");
    EXPECT_EQ(half.level, 50);
    EXPECT_EQ(half.transferStatus, "4 MB out of 8 MB (256 Kb/s)");
    EXPECT_EQ(half.estimatedTime, "00:02:08");

    one->setCumulativeSizeForSession(9 * kMiB);
    host.runState().mEngineOneRetryFlag = true;
    ProgressWindowState retries;
    controller().interactiveRun().feed.setRetrying(ProgressFeed::EngineTwo, retries);
    host.engineEnded(one);
    const ProgressWindowState whole = windows.progressStates.last();
    EXPECT_EQ(whole.progressText, "100.00%");
    EXPECT_EQ(whole.transferStatus, "8 MB out of 8 MB (597.33 Kb/s)");
    EXPECT_EQ(whole.estimatedTime, "00:00:01");
    EXPECT_FALSE(host.runState().mEngineOneRetryFlag);
    EXPECT_EQ(host.runState().mRetryCountEngine1, 0) << "no retry was counted";
    EXPECT_FALSE(controller().interactiveRun().feed.isRetrying(ProgressFeed::EngineTwo));

    Clock::setFixedNow(QDateTime());
    Extention::setTotalSizeValue(0);
    controller().CancelBackupProcess();
}

// The window shows the run's figures: the run measures them against the set's size, from the
// start the backup action took.
TEST_F(RunShell, TheRunIsGivenTheSetsSizeAndTheStart) {
    const TwoEngineRun* run = controller().interactiveRunHost().run();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->outputState().mTotalSize, controller().interactiveRun().mTotalSize);
    ASSERT_TRUE(controller().interactiveRun().scheduleStartTime.isValid());
    EXPECT_EQ(run->outputState().mElapsedTimerStartDate, controller().interactiveRun().scheduleStartTime);
}

struct EndCase {
    const char* name;
    // Sets up the run's state before its end.
    std::function<void(NorvaneforMacController&)> arrange;
    // The end the engines' decisions take first; the run's own end follows it.
    std::function<void(NorvaneforMacController&)> firstEnd;
    Outcome outcome;
    // The sheets begun, by their contexts.
    QStringList sheets;
    // Empty: the end writes no line of its own.
    QString sessionLine;
    QString report;
};

void noArrangement(NorvaneforMacController&) {}
void userCancel(NorvaneforMacController& controller) {
    controller.CancelBackupProcess();
}

// Every end closes the window, clears the run's status entry, stops the own tools and logs and
// reports once; a second end of the same run, and output after the end, change nothing. A user's
// cancel while both engines run gives one alert and one session line, however many engines end.
TEST_F(RunShell, EachRunEndHappensOnce) {
    const auto ownEnd = [](Outcome outcome) {
        return [outcome](NorvaneforMacController& controller) {
            controller.endInteractiveRun({outcome, 3, 3, 30});
        };
    };
    const QList<EndCase> cases = {
        {"completed",
         noArrangement,
         ownEnd(Outcome::Completed),
         Outcome::Completed,
         {},
         "Successfully completed backup",
         "Interactive backup completed successfully."},
        {"completed while disconnecting",
         [](NorvaneforMacController& controller) { controller.flags().isDisconnecting = true; },
         ownEnd(Outcome::Completed),
         Outcome::Completed,
         {"beginSheet Backup completed"},
         "Successfully completed backup",
         "Interactive backup completed successfully."},
        {"cancelled by the user",
         userCancel,
         ownEnd(Outcome::Cancelled),
         Outcome::Cancelled,
         {"beginSheet Backup canceled"},
         "Backup operation canceled by user",
         "Interactive backup could not be completed. Reason: Operation canceled by user."},
        {"cancelled by a disconnect",
         [](NorvaneforMacController& controller) {
             userCancel(controller);
             controller.flags().isDisconnecting = true;
         },
         ownEnd(Outcome::Cancelled),
         Outcome::Cancelled,
         {},
         "Backup operation canceled by user",
         "Interactive backup could not be completed. Reason: Operation canceled by user."},
        {"stopped for maintenance",
         [](NorvaneforMacController& controller) {
             controller.interactiveRun().mAccountUnderMaintananceErrFlag = true;
             controller.stopRun();
         },
         ownEnd(Outcome::Cancelled),
         Outcome::Cancelled,
         {"beginSheet Remote Error"},
         "Backup operation stopped",
         "Interactive backup could not be completed. Reason: Account is under maintenance."},
        {"both engines out of retries",
         noArrangement,
         [](NorvaneforMacController& controller) { controller.endRunForConnectionFailure(); },
         Outcome::Completed,
         {"beginSheet Backup Failed"},
         "Unable to continue  backup operation. Reason: Connection Failed. Unable to connect to the server. "
         "Try "
         "later.",
         "Unable to continue  backup operation. Reason: Connection Failed. Unable to connect to the server. "
         "Try "
         "later"},
        // A restore's end is a restore's, and leaves no job in progress: the next case could not
        // start its backup.
        {"a restore whose engines are out of retries",
         [](NorvaneforMacController& controller) { controller.flags().restoreRunning = true; },
         [](NorvaneforMacController& controller) { controller.endRunForConnectionFailure(); },
         Outcome::Completed,
         {"beginSheet Restore Failed"},
         "Unable to continue  restore operation. Reason: Connection Failed. Unable to connect to the server. "
         "Try later.",
         "Unable to continue  restore operation. Reason: Connection Failed. Unable to connect to the server. "
         "Try later"},
        {"a restore whose tool could not start",
         [](NorvaneforMacController& controller) { controller.flags().restoreRunning = true; },
         [](NorvaneforMacController& controller) {
             controller.endFailedRun(RunController::failedStartReason("/bin/missing", true));
         },
         Outcome::Failed,
         {"beginSheet Restore Failed"},
         "Unable to continue restore operation. Reason: the transfer tool could not be started "
         "(/bin/missing).",
         "Unable to continue restore operation. Reason: the transfer tool could not be started "
         "(/bin/missing)."},
        {"out of quota",
         noArrangement,
         [](NorvaneforMacController& controller) { controller.stopRunForQuota(); },
         Outcome::Completed,
         {"beginSheet Quota Exceeded"},
         "Unable to continue the backup as your Backup set exceeded the allocated quota limit.",
         "Quota Exceeded"},
    };
    for (const EndCase& each : cases) {
        SCOPED_TRACE(each.name);
        // The run the fixture started ends by itself first; its lines may share the session file.
        controller().flags().isDisconnecting = false;
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return !controller().isJobsInProgress(); }, TestTime::scaled(60000)));
        ASSERT_EQ(controller().executeBackupFrom(NorvaneforMacController::BackupOrigin::Button),
                  NorvaneforMacController::BackupStart::Started);
        ASSERT_EQ(interactiveUser(), "alice");
        // Counted once this run's session file is chosen: runs within one second share it.
        const qsizetype reportsBefore = traceLog().count("sendNotificationReports: " + each.report);
        const qsizetype allReportsBefore = traceLog().count("sendNotificationReports: ");
        const qsizetype completedBefore = sessionLog().count("Successfully completed backup");
        const qsizetype logoutsBefore = sessionLog().count("alice has logged out");
        const qsizetype sessionLinesBefore = sessionLog().count(each.sessionLine);
        windows.calls.clear();
        windows.progressFrame = QRect(10, 20, 480, 200);
        each.arrange(controller());
        const bool restore = controller().flags().restoreRunning;

        each.firstEnd(controller());
        controller().endInteractiveRun({each.outcome, 3, 3, 30});
        controller().endInteractiveRun({each.outcome, 3, 3, 30});
        ParsedRunOutput output;
        controller().feedRunProgress(output.chunkOf(record(100, 100, "FULL", "home/alice/late.txt"), 1), 1);

        EXPECT_FALSE(windows.calls.contains("renderProgressWindow"));
        EXPECT_EQ(windows.calls.filter("beginSheet"), each.sheets);
        EXPECT_EQ(UserDefaults(UserDefaults::path()).frameForKey(UserDefaults::kBackupWindowPosition),
                  QRect(10, 20, 480, 200));
        if (each.sessionLine.isEmpty())
            EXPECT_EQ(sessionLog().count("Successfully completed backup"), completedBefore);
        else
            EXPECT_EQ(sessionLog().count(each.sessionLine) - sessionLinesBefore, 1);
        EXPECT_EQ(traceLog().count("sendNotificationReports: " + each.report) - reportsBefore, 1);
        EXPECT_EQ(traceLog().count("sendNotificationReports: ") - allReportsBefore, 1);
        EXPECT_EQ(sessionLog().count("alice has logged out") - logoutsBefore, 1);
        // The status entry is a backup's: a restore's end tells the monitor with its own notice.
        if (!restore) {
            EXPECT_EQ(interactiveUser(), QString());
        }
        EXPECT_FALSE(controller().flags().backupRunning || controller().flags().restoreRunning);
        EXPECT_EQ(bytesOf(TSLocalizedString("RSyncCancelFilePath")), QByteArray("3"));
        QFile::remove(TSLocalizedString("InteractiveTraceFilePath"));
        QFile::remove(controller().interactiveRun().mSessionFilePath);
    }
}

// A restore's window in the monitor is told to close with the run's.
TEST_F(RunShell, ARestoresEndHidesTheMonitorsRestoreProgress) {
    controller().flags().restoreRunning = true;
    controller().endInteractiveRun({Outcome::Completed, 1, 1, 10});
    EXPECT_TRUE(seen("HideRestoreProgress"));
}

// From the second retry the run asks in a sheet whether it may go on without the tunnel. Only the
// user's yes turns it off, for this and the later runs of both programs: the preference is
// changed on what the file holds, and the session log says so. A no keeps it on.
TEST_F(RunShell, TheTunnelIsTurnedOffOnlyWhenTheUserSaysSoInTheSheet) {
    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "Continue Without SSL" : "Keep SSL");
        const DaemonPreferences preferences(
            controller().pathForApplicationFile(NorvaneforMacController::kDeamonPreferencePath));
        ASSERT_TRUE(preferences.setUseSSL(true));
        ASSERT_TRUE(preferences.setShowProgressForScheduledJob(true));
        controller().interactiveRun().mIsSSL = true;
        windows.sheets.clear();
        std::optional<bool> answer;

        controller().askToLeaveRunTunnel([&answer](bool given) { answer = given; });
        ASSERT_EQ(windows.sheets.size(), 1);
        const SheetRequest& sheet = windows.sheets.last();
        EXPECT_EQ(sheet.defaultButton, "Keep SSL");
        EXPECT_EQ(sheet.alternateButton, "Continue Without SSL");
        EXPECT_TRUE(sheet.text.contains("unencrypted"));
        EXPECT_FALSE(answer.has_value()) << "the run waits for the user";
        ASSERT_TRUE(preferences.read());
        EXPECT_TRUE(preferences.read()->useSSL()) << "nothing is stored before the answer";

        controller().sheetDidEnd(leave ? 0 : 1, sheet.context);
        EXPECT_EQ(answer, std::optional<bool>(leave));
        EXPECT_EQ(controller().interactiveRun().mIsSSL, !leave);
        ASSERT_TRUE(preferences.read());
        EXPECT_EQ(preferences.read()->useSSL(), !leave);
        EXPECT_EQ(preferences.read()->showProgressForScheduledJob(), true);
        EXPECT_EQ(sessionLog().count("Switching to alternate connection"), leave ? 1 : 0);
        EXPECT_EQ(sessionLog().count("has been switched off for this and the next backups"), leave ? 1 : 0);
    }
}

} // namespace
