// The backup button starts a run that transfers: a pause found at the start, the user's own from
// this session's window or one another run or program left, is lifted as the run starts; a start
// that stops at its checks lets no pause go.
#include "BackupShell.h"
#include "BandwidthThrottle.h"
#include "OperationStatusFile.h"
#include "TestTime.h"
#include "ThrottleFiles.h"

#include <QTest>

#include <functional>

namespace {

using Start = NorvaneforMacController::BackupStart;
using Origin = NorvaneforMacController::BackupOrigin;

class BackupStartPause : public BackupShell {
protected:
    ThrottleFiles orkaFiles() {
        return ThrottleFiles(
            controller().pathForApplicationFile(NorvaneforMacController::kBandwidthThrottleFilePathForOrka));
    }
};

TEST_F(BackupStartPause, AStartThatGoesOnLiftsAnyPauseAndOneThatStopsKeepsIt) {
    const struct {
        const char* name;
        // The user's pause in the main window; otherwise a "-1" another run or program left.
        bool ownPause;
        // The user keeps his scheduled run at the start's question: the start stops.
        bool startStops;
    } cases[] = {
        {"this session's pause, the run starts", true, false},
        {"a pause left behind, the run starts", false, false},
        {"this session's pause, the start stops", true, true},
        {"a pause left behind, the start stops", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return !controller().isJobsInProgress(); }, TestTime::scaled(60000)));
        const ThrottleFiles files = orkaFiles();
        ASSERT_TRUE(files.write("40"));
        if (c.ownPause) {
            controller().performAction("pauseResume:");
            ASSERT_EQ(controller().mainWindowState().pauseTitle, "Resume");
        } else {
            ASSERT_TRUE(files.write(ThrottleFiles::kPaused));
        }
        OperationStatusFile status(
            controller().pathForApplicationFile(NorvaneforMacController::kApplicationStatusPath));
        status.clear(OperationStatusFile::Entry::Schedule);
        if (c.startStops) {
            status.setRunningUser(OperationStatusFile::Entry::Schedule, "alice");
            windows.noOrYesAnswers = {false};
        }

        const Start started = controller().executeBackupFrom(Origin::Button);
        EXPECT_EQ(started, c.startStops ? Start::ScheduleKept : Start::Started);
        if (c.startStops) {
            EXPECT_TRUE(files.holds(ThrottleFiles::kPaused));
            EXPECT_EQ(controller().mainWindowState().pauseTitle, c.ownPause ? "Resume" : "Pause");
        } else {
            const int share = controller().bandwidthThrottle().shareInForce();
            EXPECT_TRUE(files.holds(ThrottleFiles::rateText(share, true)));
            EXPECT_FALSE(controller().bandwidthThrottle().isPaused());
            EXPECT_EQ(controller().mainWindowState().pauseTitle, "Pause");
            EXPECT_FALSE(controller().mainWindowState().pausedShown);
        }
        // The next case starts from a window that shows no pause.
        if (controller().bandwidthThrottle().isPaused())
            controller().performAction("pauseResume:");
    }
}

} // namespace
