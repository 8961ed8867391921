// The application's side of a run's record and of the run ends around it: how a final message
// is read and the quota lines.
#include "InteractiveRunReport.h"
#include "RunShell.h"
#include "TestTime.h"

#include <QTest>

#include <vector>

namespace {

const QString kHardLimitLine = "One or more files could not be transferred. Reason: You have exceeded the "
                               "allocated quota limit. For further backups you have to upgrade your account.";
const QString kQuotaLine = "Unable to continue the backup as your Backup set exceeded the allocated quota "
                           "limit. For further backups you have to upgrade your account.";

// The kind of run comes from the final message alone, and the application's failure words fail a
// run whatever its counts.
TEST(InteractiveRunReport, FinalMessagesGiveKindAndStatus) {
    struct Case {
        const char* message;
        int successes, failures;
        RunReport::Kind kind;
        const char* status;
    };
    const std::vector<Case> cases{
        {"Interactive backup completed successfully*.", 97, 3, RunReport::Kind::Backup, "Success*"},
        {"Backup completed", 95, 5, RunReport::Kind::Backup, "Success*"},
        {"Interactive backup failed.", 94, 6, RunReport::Kind::Backup, "Failure"},
        {"Restore completed", 10, 0, RunReport::Kind::Restore, "Success"},
        {"Restore could not be completed", 9, 1, RunReport::Kind::Restore, "Failure"},
        {"network Error", 10, 0, RunReport::Kind::Restore, "Failure"},
        {"Restore canceled!", 10, 0, RunReport::Kind::Restore, "Failure"},
        {"Your account is under maintenance", 10, 0, RunReport::Kind::Restore, "Failure"},
        {"Quota Exceeded", 10, 0, RunReport::Kind::Restore, "Failure"},
        {"Unable to continue  backup operation. Reason: Connection Failed. Unable to connect to the server.",
         10, 0, RunReport::Kind::Backup, "Failure"},
        // Runs that could not go on fail even when nothing had failed before they stopped.
        {"Unable to continue restore operation. Reason: the transfer tool could not be started (No such "
         "file or directory).",
         0, 0, RunReport::Kind::Restore, "Failure"},
        {"Interactive restore could not be completed. Reason: Insufficient disk space.", 3, 0,
         RunReport::Kind::Restore, "Failure"},
        {"Interactive backup failed.", 0, 0, RunReport::Kind::Backup, "Failure"},
        {"Encryption verification failed", 0, 0, RunReport::Kind::Restore, "Failure"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        RunReport::Run run;
        run.message = RunReport::shownMessage(c.message);
        run.failureWords = InteractiveRunReport::failureWords();
        run.successCount = c.successes;
        run.failureCount = c.failures;
        EXPECT_EQ(InteractiveRunReport::kindOf(run.message), c.kind);
        EXPECT_EQ(RunReport::status(run), c.status);
    }
    EXPECT_EQ(InteractiveRunReport::optype(RunReport::Kind::Restore), "Interactive Restore");
}

// Whichever quota line comes first is the run's only one, with one sheet; the next run may write
// its own.
TEST_F(RunShell, EachRunWritesOneQuotaLineAndShowsOneSheet) {
    controller().writeHardLimitDetailsToLogSendnotification();
    controller().writeQuotaExcededDetailsToLogSendnotification();
    controller().writeHardLimitDetailsToLogSendnotification();
    EXPECT_EQ(sessionLog().count(kHardLimitLine), 1);
    EXPECT_EQ(sessionLog().count(kQuotaLine), 0);
    EXPECT_EQ(windows.calls.filter("beginSheet"), QStringList{"beginSheet Quota Exceeded"});

    ASSERT_TRUE(
        QTest::qWaitFor([this] { return !controller().isJobsInProgress(); }, TestTime::scaled(60000)));
    ASSERT_EQ(controller().executeBackupFrom(NorvaneforMacController::BackupOrigin::Button),
              NorvaneforMacController::BackupStart::Started);
    controller().writeQuotaExcededDetailsToLogSendnotification();
    EXPECT_EQ(sessionLog().count(kQuotaLine), 1);
}

} // namespace
