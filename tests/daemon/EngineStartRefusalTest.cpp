#include "NorvaneDaemonController.h"
#include "RunEndFixture.h"

#include <gtest/gtest.h>

namespace {

// An Orka run whose throttle options were never found: its engines' command lines would lack
// the rate file, so no engine starts on them and the trace says what was missing.
class EngineStartRefusal : public RunEndFixture {
protected:
    EngineStartRefusal() {
        toolKeepsRunning();
        prepareRun(1, false);
        controller->mIsOrkaUser = true;
        controller->mBandwidthFilePath1.clear();
        controller->mBandwidthFilePath2.clear();
    }
};

TEST_F(EngineStartRefusal, AStartWithoutItsRateFileStartsNoEngineAndTracesWhatWasMissing) {
    const struct {
        const char* name;
        void (*start)(NorvaneDaemonController&, const QString& list);
        const char* endTrace;
    } cases[] = {
        {"first start",
         [](NorvaneDaemonController& run, const QString& list) {
             run.fireBackupProcessForEnginge1WithFile(list);
         },
         "Start of processFinishedOfEngine"},
        {"load sharing",
         [](NorvaneDaemonController& run, const QString&) {
             run.processLoadSharingForEngine(run.engineOne());
         },
         "Engine 1 is not started: its command line has no value for {bandwidth}"},
    };
    const QString missing = "Engine 1 is not started: its command line has no value for {bandwidth}";
    for (const auto& check : cases) {
        const qsizetype refusals = daemonTrace().count(missing);
        const qsizetype ends = daemonTrace().count(check.endTrace);
        check.start(*controller, writeList(0, {"/home/alice/a.txt"}));
        EXPECT_TRUE(runEventsUntil([&] { return daemonTrace().count(check.endTrace) > ends; }, 5000))
            << check.name;
        EXPECT_EQ(daemonTrace().count(missing), refusals + 1) << check.name;
        EXPECT_FALSE(engineRuns(1)) << check.name;
        EXPECT_TRUE(toolStarts().isEmpty()) << check.name;
    }
}

// The user reads why the backup went no further in the session's log, not only in the trace.
TEST_F(EngineStartRefusal, ARefusedStartIsLoggedInTheSession) {
    const QString missing = "Engine 1 is not started: its command line has no value for {bandwidth}";
    controller->fireBackupProcessForEnginge1WithFile(writeList(0, {"/home/alice/a.txt"}));
    EXPECT_TRUE(runEventsUntil([&] { return sessionFile().contains(missing); }, 5000));
    EXPECT_TRUE(daemonSessionLog().contains(missing));
    EXPECT_TRUE(toolStarts().isEmpty());
}

} // namespace
