#include "NorvaneDaemonController.h"
#include "RunEndFixture.h"
#include "TSLocalizedString.h"
#include "tessaryExtension.h"

#include <QFile>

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

// A tool that is not there, or may not be run, ends the scheduled run as a failure at its engine's
// end: no retry, the session log says the tool could not be started and why, nothing claims
// success, and the schedule's state returns to idle.
class ToolStartFailure : public RunEndFixture {};

TEST_F(ToolStartFailure, AToolThatCannotStartEndsTheRunAsAFailure) {
    const QString tool = TSLocalizedString("SchedulerExecuterPath");
    const struct {
        const char* name;
        QString contents;
    } cases[] = {
        {"missing", QString()},
        {"not executable", "#!/bin/sh\nexit 0\n"},
    };
    for (const auto& check : cases) {
        SCOPED_TRACE(check.name);
        QFile::remove(tool);
        if (!check.contents.isEmpty()) {
            ASSERT_TRUE(tessaryExtension::saveToFile(check.contents, tool));
        }
        controller->resetRunEndState();
        controller->mRun.clearRetries();
        const qsizetype failures = occurrences(sessionFile(), "could not be started");
        prepareRun(1, true);
        controller->fireBackupProcessForEnginge1WithFile(writeList(0, {"/home/alice/a.txt"}));

        ASSERT_TRUE(runEventsUntil([&] { return schedulerState() == "0"; }, 10000))
            << sessionFile().toStdString();
        EXPECT_EQ(occurrences(sessionFile(), "Reason: the transfer tool could not be started (" + tool),
                  failures + 1)
            << sessionFile().toStdString();
        EXPECT_EQ(occurrences(sessionFile(), "Successfully completed backup"), 0);
        EXPECT_EQ(controller->mRun.mRetryCountEngine1, 0) << "no retry";
        EXPECT_TRUE(controller->isFailureMessage);
        EXPECT_FALSE(controller->mIsRunning);
    }
}

} // namespace
