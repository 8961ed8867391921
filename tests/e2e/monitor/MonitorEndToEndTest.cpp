// The monitor's tick beside the daemon's scheduled run of a large tree of an Orka account: the
// monitor finds the user's cut-off minute and writes "5", and the daemon stops the run and goes
// back to idle.
#include "MonitorEndToEnd.h"
#include "Clock.h"
#include "DaemonWorld.h"
#include "HostPaths.h"
#include "PropertyList.h"
#include "TSLocalizedString.h"

#include <QDateTime>

namespace {

// The cut-off in the minute 20 seconds from now: the monitor's ticks, 10 seconds apart, fall
// into that minute wherever in it the monitor starts. Its last second is what the daemon's own
// check waits for, so the monitor's code comes first.
void setCutOffSoon() {
    const QDateTime soon = Clock::now().addSecs(20);
    const QDateTime cutOff(soon.date(), QTime(soon.time().hour(), soon.time().minute(), 59));
    PropertyList::write(
        TSLocalizedString("ApplicationPreferenceFile").replace("%@", HostPaths::homeFolder()),
        QVariantMap{{"alice", QVariantMap{{"EnableCutoffTimeKey", true}, {"CutoffTimeKey", cutOff}}}});
}

TEST_F(MonitorEndToEnd, TheMonitorsCutOffStopsTheDaemonsScheduledRun) {
    useOrkaAccount(256);
    scheduleSet(1200);
    DaemonRun daemon(world, std::nullopt, bus->address());
    ASSERT_TRUE(waitFor([&] { return transferProcessesOf(world).tools.size() == 2; }, 90))
        << scheduleSessionText().toStdString();
    setCutOffSoon();
    startMonitorWithoutTray();
    ASSERT_TRUE(monitor->started());
    ASSERT_TRUE(
        waitFor([&] { return scheduleSessionText().contains("Backup stopped due to cut-off time"); }, 120))
        << scheduleSessionText().toStdString();
    EXPECT_TRUE(
        waitFor([&] { return schedulerStateCode() == "0" && transferProcessesOf(world).isEmpty(); }, 30));
    EXPECT_FALSE(scheduleSessionText().contains("Successfully completed backup"));
    EXPECT_TRUE(monitor->isRunning());
}

} // namespace
