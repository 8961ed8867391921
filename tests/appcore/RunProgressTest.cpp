#include "BackupSet.h"
#include "OperationStatusFile.h"
#include "QuotaFile.h"
#include "RecordingWindows.h"
#include "SharedFileChecks.h"
#include "ShellWorld.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QTest>

namespace {

using Outcome = TwoEngineRun::Result::Outcome;

// A progress record as the transfer tool prints it: offset, file size, bytes sent, total,
// bytes skipped, percentage, rate, time left, transfer type and the file without its "/".
QString record(qint64 size, qint64 sent, const QString& type, const QString& file) {
    const auto field = [](qint64 value) { return QString::number(value).rightJustified(19, '0'); };
    return QString("[%1][%2][%3][%4][%5][100][1.00MB/s][00:00:01][%6][%7]\n")
        .arg(field(size), field(size), field(sent), field(1048576), field(0), type, file);
}

// A started backup of a logged-in classic account, whose engines the tests stand in for.
class RunProgressShell : public ShellWorld {
protected:
    void SetUp() override {
        ShellWorld::SetUp();
        if (IsSkipped())
            return;
        fillSession("alice", false);
        ASSERT_TRUE(controller().onLoginSuccess());
        controller().setWindows(&windows);
        const QString file = root.path("home/alice/Documents/a.txt");
        writeBytes(file, "a file\n");
        controller().backupSet().setSelectedFilePaths({file});
        QuotaFile(controller().pathForApplicationFile(NorvaneforMacController::kUserDetailsPath))
            .store(100, 20);
        ASSERT_EQ(controller().executeBackupFrom(NorvaneforMacController::BackupOrigin::Button),
                  NorvaneforMacController::BackupStart::Started);
        windows.calls.clear();
        windows.progressStates.clear();
    }
    void TearDown() override {
        if (!IsSkipped())
            controller().setWindows(nullptr);
        ShellWorld::TearDown();
    }

    QString sessionLog() {
        return QString::fromUtf8(bytesOf(controller().interactiveRun().mSessionFilePath));
    }
    QString traceLog() {
        return tessaryExtension::loadStringFromFile(TSLocalizedString("InteractiveTraceFilePath"));
    }
    QString interactiveUser() {
        return OperationStatusFile(
                   controller().pathForApplicationFile(NorvaneforMacController::kApplicationStatusPath))
            .runningUser(OperationStatusFile::Entry::Interactive);
    }

    RecordingWindows windows;
};

// Either engine's record shows in engine one's row, with the figures of both engines' bytes; the
// set's size is not known yet, so they are measured against 2147483648 bytes.
TEST_F(RunProgressShell, EitherEnginesOutputShowsInTheWindow) {
    constexpr qint64 kGiB = 1073741824;
    controller().feedRunProgress(record(kGiB, kGiB, "FULL", "home/alice/a.txt"), 2);
    ASSERT_EQ(windows.progressStates.size(), 1);
    const ProgressWindowState& shown = windows.progressStates.last();
    EXPECT_EQ(shown.page, ProgressWindowState::Page::Progress);
    EXPECT_FALSE(shown.enumerating);
    EXPECT_EQ(shown.engineOne.name, "/home/alice/a.txt");
    EXPECT_EQ(shown.engineOne.mode, "[Full Backup]");
    EXPECT_EQ(shown.progressText, "50.00%");
    EXPECT_EQ(shown.level, 50);

    controller().feedRunProgress(record(kGiB / 2, kGiB / 2, "INCREMENTAL", "home/alice/b.txt"), 1);
    EXPECT_EQ(windows.progressStates.last().engineOne.name, "/home/alice/b.txt");
    EXPECT_EQ(windows.progressStates.last().engineOne.mode, "[Incremental Backup]");
    EXPECT_EQ(windows.progressStates.last().progressText, "75.00%");

    const qsizetype rendered = windows.progressStates.size();
    controller().feedRunProgress(QString(), 1);
    controller().feedRunProgress(record(100, 100, "FULL", "home/alice/c.txt"), 3);
    EXPECT_EQ(windows.progressStates.size(), rendered) << "no text and no engine of the run render nothing";
}

struct EndCase {
    const char* name;
    Outcome outcome;
    bool cancelledByUser;
    // The sheet begun, by its context; empty for none.
    QString sheet;
    QString sessionLine;
    QString report;
};

// Every end closes the window, clears the run's status entry and logs and reports once; a
// second end of the same run, and output after the end, change nothing.
TEST_F(RunProgressShell, EachRunEndHappensOnce) {
    const QList<EndCase> cases = {
        {"completed", Outcome::Completed, false, QString(), "Successfully completed backup",
         "Interactive backup completed successfully."},
        {"cancelled", Outcome::Cancelled, true, "Backup canceled", "Backup operation canceled by user",
         "Interactive backup could not be completed. Reason: Operation canceled by user."},
    };
    for (const EndCase& each : cases) {
        SCOPED_TRACE(each.name);
        // The run the fixture started ends by itself first; its lines may share the session file.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !controller().isJobsInProgress(); }, 60000));
        const qsizetype reportsBefore = traceLog().count("sendNotificationReports: " + each.report);
        ASSERT_EQ(controller().executeBackupFrom(NorvaneforMacController::BackupOrigin::Button),
                  NorvaneforMacController::BackupStart::Started);
        ASSERT_EQ(interactiveUser(), "alice");
        const qsizetype sessionLinesBefore = sessionLog().count(each.sessionLine);
        windows.calls.clear();
        windows.progressFrame = QRect(10, 20, 480, 200);
        if (each.cancelledByUser)
            controller().CancelBackupProcess();

        for (int end = 0; end < 2; ++end)
            controller().endInteractiveRun({each.outcome, 3, 3, 30});
        controller().feedRunProgress(record(100, 100, "FULL", "home/alice/late.txt"), 1);

        EXPECT_EQ(windows.calls.count("dismissProgressWindow"), each.cancelledByUser ? 2 : 1);
        EXPECT_FALSE(windows.calls.contains("renderProgressWindow"));
        const QStringList sheets = windows.calls.filter("beginSheet");
        EXPECT_EQ(sheets, each.sheet.isEmpty() ? QStringList() : QStringList{"beginSheet " + each.sheet});
        EXPECT_EQ(UserDefaults(UserDefaults::path()).frameForKey(UserDefaults::kBackupWindowPosition),
                  QRect(10, 20, 480, 200));
        EXPECT_EQ(sessionLog().count(each.sessionLine) - sessionLinesBefore, 1);
        EXPECT_EQ(traceLog().count("sendNotificationReports: " + each.report) - reportsBefore, 1);
        EXPECT_EQ(interactiveUser(), QString());
        EXPECT_FALSE(controller().isJobsInProgress());
        EXPECT_EQ(bytesOf(TSLocalizedString("RSyncCancelFilePath")), QByteArray("3"));
    }
}

} // namespace
