// The endings of a scheduled run: the normal clean-up, the early close, cancel and cut-off, the
// outcome report and the count lines, and the transfer processes a crashed daemon left behind.
#include "Clock.h"
#include "NorvaneDaemonController.h"
#include "NorvaneProcessLib.h"
#include "PropertyList.h"
#include "RunEndFixture.h"
#include "TSLocalizedString.h"
#include "TransferProcessRecord.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

// The endings are recognised by these lines in the session file. Counting them, rather than just
// finding them, shows a run that ended twice.
const QString kCanceledByUser = QStringLiteral("Backup operation canceled by user");
const QString kCompleted = QStringLiteral("Successfully completed backup");

// Most tests prepare a run, bring it to one of its endings and then check the session file, the
// scheduler state and the controller's flags. Endings that wait for a tool or a timer complete in
// the event loop, so those tests wait with runEventsUntil(); where the controller ends the run
// within the call, the checks follow directly.
class Cleanup : public RunEndFixture {
protected:
    // The path is a template with a place for the user name, so each user has a failure record of
    // their own.
    QVariantMap failureState() const {
        return PropertyList::readDictionary(NorvaneDaemonController::fillTemplate(
            controller->pathForApplicationFile(NorvaneDaemonController::kBackupFailCountFilePath),
            {"alice"}));
    }
    // A tool as the transfer tool watches its cancel file: it ends once the file reads "3".
    static void startCancelWatcher(QProcess& tool, const QString& cancelFile) {
        // The argument after the script becomes $0 and the cancel file $1, so the quoted path may
        // contain blanks. A missing file reads as empty, which differs from 3, and the loop goes
        // on.
        tool.start("/bin/sh", {"-c", R"sh(while [ "$(cat "$1" 2>/dev/null)" != 3 ]; do sleep 0.1; done)sh",
                               "cancel-watcher", cancelFile});
        ASSERT_TRUE(tool.waitForStarted());
    }
    // The engine starts through the event loop, hence the wait. A failed ASSERT leaves only this
    // helper, not the test that called it.
    void startEngine(int engine) {
        controller->processLoadSharingForEngine(engine == 1 ? controller->engineOne()
                                                            : controller->engineTwo());
        ASSERT_TRUE(runEventsUntil([this, engine] { return engineRuns(engine); }));
    }
};

TEST_F(Cleanup, ASecondCleanUpInTheSameRunDoesNothing) {
    prepareRun(1, true);
    // Equal counts make the run a full success, so its ending is the completed line.
    controller->mRun.mTotalFileCount = controller->mRun.mSuccessCount = 2;
    controller->cleanUpSection();
    controller->cleanUpSection();
    EXPECT_EQ(occurrences(sessionFile(), kCompleted), 1);
    EXPECT_EQ(schedulerState(), "0");
    EXPECT_FALSE(controller->isRunning());
    EXPECT_TRUE(controller->mRun.isCleanUpCalledOnce);

    // The reset lifts the once-only guard but keeps the session file, so the second run's line
    // brings the count to 2.
    controller->resetRunEndState();
    controller->cleanUpSection();
    EXPECT_EQ(occurrences(sessionFile(), kCompleted), 2) << "the next run is cleaned up again";
}

TEST_F(Cleanup, ACancelWhileNoEngineRunsLeavesTheCancelSetAndClosesThePanelAtOnce) {
    prepareRun(1, false);
    windows->progress.present();
    // No engine is there to report its end, so the cancel itself has to close the panel. The
    // cancel flag stays set, unlike in a run whose engines end and clear it.
    controller->cancelBackupProcess();
    EXPECT_FALSE(windows->progress.isShown());
    EXPECT_TRUE(controller->mIsBackupCancel);
    EXPECT_TRUE(controller->mRun.mFilesEnumerationDone) << "the writer stops too";
    EXPECT_FALSE(controller->isBackupRunning());
    EXPECT_EQ(occurrences(daemonSessionLog(), "Backup canceled"), 1);
}

TEST_F(Cleanup, ACancelStopsBothEnginesAndTheRunEndsCanceledOnce) {
    prepareRun(2, true);
    // The tools must still be running when the cancel comes, or there would be nothing for it to
    // stop.
    toolKeepsRunning();
    startEngine(1);
    startEngine(2);
    // The record holds one process id a line, engine one's first, and is removed once both engines
    // have ended.
    const QStringList recorded =
        tessaryExtension::loadStringFromFile(controller->transferProcessesPath()).split('\n');
    EXPECT_EQ(recorded, (QStringList{QString::number(controller->engineOne()->processId()),
                                     QString::number(controller->engineTwo()->processId())}));

    controller->cancelBackupProcess();
    // The cancel returns before the tools have ended; the run is over only after their ends have
    // passed through the event loop.
    ASSERT_TRUE(runEventsUntil([this] { return !controller->isRunning(); }));
    EXPECT_FALSE(engineRuns(1));
    EXPECT_FALSE(engineRuns(2));
    runEventsFor(1500); // any later end of an engine would come within this
    EXPECT_EQ(occurrences(sessionFile(), kCanceledByUser), 1);
    EXPECT_EQ(schedulerState(), "0");
    EXPECT_FALSE(controller->mIsBackupCancel);
    EXPECT_FALSE(QFileInfo::exists(controller->transferProcessesPath())) << "no engine is left to stop";
}

TEST_F(Cleanup, ACancelDuringARetryWaitEndsTheRunWithoutStartingTheEngineAgain) {
    prepareRun(1, true);
    // Shortens the controller's waits so that the test need not sit through a full retry wait.
    controller->mRunWaitScale = 0.05;
    controller->mRun.mEngineOneRetryFlag = true;
    // The engine's end is reported by hand, without a tool having run. With the retry flag set,
    // the controller counts one retry and waits instead of ending the run.
    controller->processFinishedOfEngine(controller->engineOne());
    ASSERT_EQ(controller->mRun.mRetryCountEngine1, 1);
    // No events are processed between the retry's start and this cancel, so the wait cannot run
    // out first.
    controller->cancelBackupProcess();
    ASSERT_TRUE(runEventsUntil([this] { return !controller->isRunning(); }));
    // No tool was started before the cancel, so an entry here could only be the retry.
    EXPECT_TRUE(toolStarts().isEmpty());
    EXPECT_EQ(occurrences(sessionFile(), kCanceledByUser), 1);
    EXPECT_EQ(schedulerState(), "0");
}

TEST_F(Cleanup, ACutoffDuringAContinuousRunOnlyClearsTheFlag) {
    controller->mISScheduleBackup = false;
    controller->mIsCutoffBackup = true;
    controller->stopBackupDueToCutoff();
    EXPECT_FALSE(controller->mIsCutoffBackup);
    EXPECT_EQ(occurrences(daemonSessionLog(), "Backup stopped due to cut off"), 0);
}

// The line is built by a static function, so no controller or fixture is needed. Hour, minute and
// second are plain numbers: 07:05:00 becomes 7:5:0, and the date is left out.
TEST(CleanupCutoffLine, TheCutoffTimeIsShownWithoutLeadingZeros) {
    const struct {
        QTime time;
        const char* line;
    } cases[] = {
        {QTime(7, 5, 0), " Backup stopped due to cut-off time (7:5:0) set by you"},
        {QTime(17, 30, 50), " Backup stopped due to cut-off time (17:30:50) set by you"},
        {QTime(0, 0, 9), " Backup stopped due to cut-off time (0:0:9) set by you"},
    };
    for (const auto& check : cases)
        EXPECT_EQ(NorvaneDaemonController::cutoffStopLine(QDateTime(QDate(2026, 3, 10), check.time)),
                  check.line);
}

TEST_F(Cleanup, ACutoffStopsTheEngineAndEndsTheRunWithTheCutoffLineAndItsOwnReason) {
    Clock::setFixedNow(QDateTime(QDate(2026, 3, 10), QTime(7, 5, 10)));
    prepareRun(1, true);
    toolKeepsRunning();
    startEngine(1);
    // The cut-off lies ten seconds before the fixed clock. The line shows this time, 7:5:0, and
    // not the 7:05:10 at which the run is stopped.
    controller->cutOffTime = QDateTime(QDate(2026, 3, 10), QTime(7, 5, 0));
    controller->stopBackupDueToCutoff();
    ASSERT_TRUE(runEventsUntil([this] { return !controller->isRunning(); }));
    Clock::setFixedNow(QDateTime());

    EXPECT_FALSE(engineRuns(1));
    EXPECT_EQ(occurrences(sessionFile(), " Backup stopped due to cut-off time (7:5:0) set by you"), 1);
    EXPECT_EQ(schedulerState(), "0");
    EXPECT_FALSE(controller->mIsCutoffBackup);
    // The failure record gets a reason of its own, different in wording from the line in the
    // session file.
    EXPECT_EQ(failureState().value("BackupFailureMsg").toString(),
              "Reason : The backup was stopped at the cut-off time set by you.");
}

TEST_F(Cleanup, ARunWhereEveryFileFailedRecordsTheFailureAndIsReportedAsFailed) {
    prepareRun(1, true);
    // Nothing was backed up or in sync, so the count line is 3 - 0 - 0 = 3 files not transferred,
    // although no failure was counted.
    controller->mRun.mTotalFileCount = 3;
    controller->mRun.mFilesEnumerationComplete = true;
    controller->cleanUpSection();
    EXPECT_EQ(failureState().value("BackupFailureMsg").toString(), "Backup failed");
    EXPECT_TRUE(controller->isFailureMessage);
    EXPECT_EQ(occurrences(sessionFile(), kCompleted), 0);
    EXPECT_EQ(occurrences(sessionFile(), "Number of files not transferred: 3  file(s)"), 1);
}

// One run's counts and the outcome expected of them. Files not transferred are total less backedUp
// less the one in sync: 5 - 3 - 0 = 2 fails the run, 5 - 4 - 1 = 0 completes it. Entries in
// leftOut and links stand outside total, so they do not lower the result.
struct AccountingCase {
    const char* name;
    int total;
    int backedUp;
    bool oneInSync;
    QStringList leftOut;
    QStringList links;
    bool success;
    // A text that must occur exactly once in the session file.
    const char* line;
};

// GoogleTest finds this function through the type's namespace, so it has to stay beside the
// struct. Without it, a failure would print the parameter as raw bytes.
void PrintTo(const AccountingCase& check, std::ostream* out) {
    *out << check.name;
}

class CleanupAccounting : public RunEndFixture, public ::testing::WithParamInterface<AccountingCase> {};

// A file the tool never reported was not backed up, whatever the tool's error lines said. A name
// no list could hold or a symbolic link is left out and named, but is no failed file: such a run
// completed, with the asterisk of its outcome class.
TEST_P(CleanupAccounting, OnlyARunThatBackedUpEveryFileIsReportedAsSuccess) {
    const AccountingCase& check = GetParam();
    prepareRun(1, true);
    controller->mRun.mTotalFileCount = check.total;
    controller->mRun.mSuccessCount = check.backedUp;
    // A file in sync is not a number in the run's state but an entry in this list, and the count
    // is taken from its entries.
    if (check.oneInSync)
        controller->mTotalSyncFileList.insert("/home/alice/kept", 10.0);
    controller->mSkippedFiles = check.leftOut;
    controller->mSkippedLinks = check.links;
    controller->mRun.mFilesEnumerationComplete = true;
    controller->cleanUpSection();
    EXPECT_EQ(occurrences(sessionFile(), kCompleted), check.success ? 1 : 0);
    EXPECT_EQ(controller->isFailureMessage, !check.success);
    EXPECT_EQ(occurrences(sessionFile(), check.line), 1) << sessionFile().toStdString();
    // One file or link left out is enough for the asterisk; the outcome still counts as a success.
    const bool leftOut = !check.leftOut.isEmpty() || !check.links.isEmpty();
    EXPECT_EQ(occurrences(sessionFile(), "Backup completed successfully*."), leftOut ? 1 : 0)
        << sessionFile().toStdString();
    EXPECT_EQ(occurrences(sessionFile(), "Backup failed."), check.success ? 0 : 1)
        << sessionFile().toStdString();
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and free of blanks and punctuation. In the line feed case the path holds a real line feed, while
// the expected text holds a backslash and an n: the session file shows the name escaped, on one
// line. In both cases with something left out, total equals backedUp, so the skipped entries do
// not count as failed files.
INSTANTIATE_TEST_SUITE_P(
    Runs, CleanupAccounting,
    ::testing::Values(
        AccountingCase{"FilesTheToolNeverNamed",
                       5,
                       3,
                       false,
                       {},
                       {},
                       false,
                       "Number of files not transferred: 2  file(s)"},
        AccountingCase{
            "BackedUpOrInSync", 5, 4, true, {}, {}, true, "Number of files found to be in sync: 1  file(s)"},
        AccountingCase{"ANameWithALineFeedLeftOut",
                       2,
                       2,
                       false,
                       {"/home/alice/two\nlines"},
                       {},
                       true,
                       "/home/alice/two\\nlines"},
        AccountingCase{"SymbolicLinksLeftOut",
                       2,
                       2,
                       false,
                       {},
                       {"/home/alice/to a file", "/home/alice/dangling"},
                       true,
                       "Number of symbolic links not backed up: 2  link(s)"}),
    [](const ::testing::TestParamInfo<AccountingCase>& info) { return std::string(info.param.name); });

TEST_F(Cleanup, TheOutcomeIsSentOnceAndNotWhileTheOtherEnginesWrapperIsBusy) {
    prepareRun(2, true);
    controller->mRun.mTotalFileCount = controller->mRun.mSuccessCount = 4;
    controller->mRun.mBackupsetCountOnTheFly = 2;
    // While engine two is marked busy, the report from engine one returns without setting
    // mLogOnce, which leaves the outcome to a later call.
    controller->engineTwo()->SetIsOperationIsRunning(true);
    controller->OperationSUcessFailure(controller->engineOne());
    EXPECT_FALSE(controller->mLogOnce);

    controller->engineTwo()->SetIsOperationIsRunning(false);
    controller->OperationSUcessFailure(controller->engineOne());
    EXPECT_TRUE(controller->mLogOnce);
    // mLogOnce is set by now, so this call must not add a second line to the trace.
    controller->OperationSUcessFailure(controller->engineOne());
    EXPECT_EQ(occurrences(daemonTrace(), "SENDING THE REPORT"), 1);

    // One file of twenty never reported: not a plain success any more.
    controller->mLogOnce = false;
    // 19 of 20 leaves one file unaccounted for. The outcome is settled, since mLogOnce is set
    // again, but the trace line of a plain success stays at one.
    controller->mRun.mTotalFileCount = 20;
    controller->mRun.mSuccessCount = 19;
    controller->OperationSUcessFailure(controller->engineOne());
    EXPECT_TRUE(controller->mLogOnce);
    EXPECT_EQ(occurrences(daemonTrace(), "SENDING THE REPORT"), 1);
    EXPECT_EQ(controller->mRun.mFailureCount, 0) << "the count is the report's, not the run's";
}

TEST_F(Cleanup, TheCountLinesOfARunAreWrittenOnce) {
    // The value under BandwidthThrottleForIdleKey, 30, is the one printed for a system in use, and
    // the value under BandwidthThrottleKey, 80, the one for a system not in use.
    PropertyList::write(controller->pathForApplicationFile(NorvaneDaemonController::kDeamonPreferencePath),
                        QVariantMap{{"EnableBandwidthThrottleKey", true},
                                    {"BandwidthThrottleForIdleKey", 30},
                                    {"BandwidthThrottleKey", 80}});
    controller->mRun.mTotalFileCount = 10;
    controller->mRun.mSuccessCount = 7;
    // This agrees with the other counts: 10 considered less 7 backed up less 1 in sync is 2.
    controller->mRun.mFailureCount = 2;
    controller->mTotalSyncFileList.insert("/home/alice/kept", 10.0);
    controller->mRun.mFilesEnumerationComplete = true;
    controller->logFileTransferCounts();
    // The second call must find the lines already written and add none, as each is counted once
    // below.
    controller->logFileTransferCounts();

    const QString file = sessionFile();
    for (const char* line :
         {"Number of files considered for backup: 10  file(s)", "Number of files backed up: 7  file(s)",
          "Number of files not transferred: 2  file(s)", "Number of files found to be in sync: 1  file(s)",
          "Bandwidth throttle value - When system is in use: 30; When system is not in use: 80"})
        EXPECT_EQ(occurrences(file, line), 1) << line;
    // The daemon's log words the counts differently from the session file, with one blank before
    // "file(s)" or no unit at all, so the two need separate expected texts.
    const QString log = daemonSessionLog();
    EXPECT_EQ(occurrences(log, "Number of files considered for backup: 10 file(s)"), 1);
    EXPECT_EQ(occurrences(log, "Number of files backed up: 7 \n"), 1);
}

TEST_F(Cleanup, AnEncryptionFailureEndsTheRunOnce) {
    prepareRun(2, true);
    // A count above zero makes the next engine end close the run as an encryption failure. Both
    // engines report their end, and the second must not write the line again.
    controller->mISEncFailedCount = 1;
    controller->processFinishedOfEngine(controller->engineOne());
    controller->processFinishedOfEngine(controller->engineTwo());
    EXPECT_EQ(occurrences(sessionFile(), "Encryption verification failed"), 1);
    EXPECT_FALSE(controller->isRunning());
    EXPECT_EQ(schedulerState(), "0");
}

TEST_F(Cleanup, AMissingListClosesTheRunEarlyOnceTheWriterIsDone) {
    prepareRun(1, false);
    // The engine is told to start on a list that is not there, which alone does not end the run:
    // the writer could still deliver one.
    QFile::remove(sourceList(1));
    controller->processLoadSharingForEngine(controller->engineOne());
    runEventsFor(200);
    EXPECT_TRUE(controller->isRunning()) << "the writer may still hand over a list";
    // With the writer done, no list can follow, and the waiting engine closes the run without
    // having started a tool.
    controller->mRun.mFilesEnumerationDone = true;
    ASSERT_TRUE(runEventsUntil([this] { return !controller->isRunning(); }));
    EXPECT_TRUE(toolStarts().isEmpty());
    EXPECT_EQ(occurrences(
                  sessionFile(),
                  "Unable to continue backup operation. Verify the log information above for more details."),
              1);
    EXPECT_TRUE(controller->mRun.mIsProgressClosedFlag);
    EXPECT_EQ(schedulerState(), "0");
}

// A run cancelled or cut off while paused gives its transfers' rate back: the pause ends with it.
TEST_F(Cleanup, APauseEndsWithItsRunWhetherCancelledOrCutOff) {
    NorvaneDaemonController& run = *controller;
    PropertyList::write(run.pathForApplicationFile(NorvaneDaemonController::kLastUserLoginDetailsFilePath),
                        QVariantMap{{"NorvaneUsername", "alice"}});
    PropertyList::write(run.pathForApplicationFile(NorvaneDaemonController::kDeamonPreferencePath),
                        QVariantMap{{"EnableBandwidthThrottleKey", false}, {"BandwidthThrottleKey", 80}});
    const QString throttle = run.pausedThrottleFile();
    // The pause file lies in the same folder as the throttle file, so its path is derived from
    // that one.
    const QString pauseFile =
        QFileInfo(run.pathForApplicationFile(NorvaneDaemonController::kBandwidthThrottleFilePathForOrka))
            .dir()
            .filePath("pause.txt");
    const struct {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"cancelled", [&run] { run.cancelBackupProcess(); }},
        {"cut off", [&run] { run.stopBackupDueToCutoff(); }},
    };
    // The tool has to outlive the pause, or the run could end by itself before it is cancelled or
    // cut off.
    toolKeepsRunning();
    for (const auto& check : cases) {
        prepareRun(1, true);
        // Both passes share one controller, so what the first ending left behind has to be cleared
        // before the second run.
        run.resetRunEndState();
        run.setSchedulerBackupStatus();
        // The throttle file is written before the engine starts. It reads -1 during the pause and
        // 20 once the run has ended.
        run.bandwidthThrottingValueWriteToFile();
        startEngine(1);
        run.pauseResume();
        // An ASSERT, because without a pause in force the checks on its end would prove nothing.
        ASSERT_EQ(tessaryExtension::loadStringFromFile(throttle), "-1") << check.name;
        check.end();
        EXPECT_TRUE(runEventsUntil([&run] { return !run.isRunning() && !run.isPause; })) << check.name;
        EXPECT_EQ(tessaryExtension::loadStringFromFile(throttle), "20") << check.name;
        EXPECT_EQ(tessaryExtension::loadStringFromFile(pauseFile), "0") << check.name;
        // The engine must be gone before the next pass, or startEngine() would take the old tool
        // for the new one.
        ASSERT_TRUE(runEventsUntil([this] { return !engineRuns(1); }));
    }
}

// The daemon's stops (at start-up, before each login try and run, and at the run's ends) reach
// the tools it started and never the application's, which watch the cancel file the two share.
TEST_F(Cleanup, TheDaemonsStopsReachItsOwnToolsAndNeverTheApplications) {
    // This cancel file is the one shared with the application; the daemon's own tools watch the
    // one at schedulerCancelFilePath().
    const QString shared = controller->pathForApplicationFile(NorvaneDaemonController::kRSyncCancelFilePath);
    QDir().mkpath(QFileInfo(shared).path());
    ASSERT_TRUE(tessaryExtension::saveToFile("1", shared)) << "as the application starts its run";
    QProcess applicationTool;
    QProcess leftOverTool;
    // One watcher per file: whichever file gets a "3" shows itself by its watcher ending.
    startCancelWatcher(applicationTool, shared);
    startCancelWatcher(leftOverTool, controller->schedulerCancelFilePath());

    controller->killPreviousTessarySchRsyncExcutables();
    EXPECT_TRUE(leftOverTool.waitForFinished(5000)) << "a tool the daemon left is stopped";
    const QString status =
        controller->pathForApplicationFile(NorvaneDaemonController::kApplicationStatusPath);
    // The clean-up must write "3" to the daemon's own file whether or not the status file names an
    // interactive user.
    for (const bool interactive : {true, false}) {
        prepareRun(1, true);
        controller->resetRunEndState();
        controller->startRSyncOperation();
        PropertyList::write(status, interactive ? QVariantMap{{"Interactive", "alice"}} : QVariantMap{});
        controller->cleanUpSection();
        EXPECT_EQ(tessaryExtension::loadStringFromFile(controller->schedulerCancelFilePath()), "3")
            << interactive;
    }
    // The file still holds the "1" from the start and its watcher still runs, so neither the stop
    // at start-up nor the two clean-ups touched it.
    EXPECT_EQ(tessaryExtension::loadStringFromFile(shared), "1");
    EXPECT_EQ(applicationTool.state(), QProcess::Running);
    applicationTool.kill();
    applicationTool.waitForFinished();
}

TEST_F(Cleanup, TransferProcessesLeftByACrashAreStoppedAtStartUpAndNoOtherProcess) {
    const QString tool = TSLocalizedString("SchedulerExecuterPath");
    const QString other = root.path("bin/other-program");
    // QFile::copy() does not overwrite, so a file already at the tool's path has to go first.
    QFile::remove(tool);
    // Both programs are copies of sleep and differ in their path alone, so the path is what must
    // tell them apart.
    for (const QString& path : {tool, other}) {
        ASSERT_TRUE(QFile::copy("/bin/sleep", path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    }
    QProcess leftOver;
    QProcess unrelated;
    // Thirty seconds is far longer than the 3-second wait below, so an end within that wait comes
    // from the stop and not from sleep itself.
    leftOver.start(tool, {"30"});
    unrelated.start(other, {"30"});
    ASSERT_TRUE(leftOver.waitForStarted() && unrelated.waitForStarted());
    QDir().mkpath(QFileInfo(controller->transferProcessesPath()).path());
    // Both ids go into the record, one a line. The unrelated one is like an id the system has
    // given to another program since the crash.
    tessaryExtension::saveToFile(QString("%1\n%2\n").arg(leftOver.processId()).arg(unrelated.processId()),
                                 controller->transferProcessesPath());

    // Stopping also removes the record, so the ids in it are not used a second time.
    TransferProcessRecord(controller->transferProcessesPath()).stopLeftOver();
    EXPECT_TRUE(leftOver.waitForFinished(3000));
    EXPECT_EQ(unrelated.state(), QProcess::Running)
        << "a recorded pid that does not run the tool is left alone";
    EXPECT_FALSE(QFileInfo::exists(controller->transferProcessesPath()));
    unrelated.kill();
    unrelated.waitForFinished();
}

} // namespace
