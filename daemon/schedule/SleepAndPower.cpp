#include "SleepAndPower.h"

#include "Clock.h"
#include "DaemonRunFields.h"
#include "DaemonTrace.h"
#include "HostPaths.h"
#include "PowerEvents.h"
#include "PropertyList.h"
#include "SchedulesArchive.h"
#include "TSLogger.h"

#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

// While a scheduled run goes on, the machine comes back this soon to let it finish.
constexpr int wakeDuringRunSecs = 40;
// Past any job time: where the search for the earliest one starts.
constexpr int searchHorizonYears = 10;

constexpr int wakeScheduled = 0;
constexpr int wakeNotScheduled = 1;

QString wakeResultLine(const char* format, int result) {
    return QString::asprintf(format, result, result);
}

} // namespace

SleepAndPower::SleepAndPower(Host& host, DaemonRunFields& run) : mHost(host), mRun(run) {}

void SleepAndPower::start() {
    mPowerEvents = new PowerEvents(this);
    connect(mPowerEvents, &PowerEvents::willSleep, this, &SleepAndPower::sleepEventHandler);
    connect(mPowerEvents, &PowerEvents::didWake, this, &SleepAndPower::wakeEventHandler);
    mPowerEvents->start();
}

// logind neither suspends nor hibernates the machine under a run; where it refuses the hold, the
// run goes on all the same and the trace says so.
void SleepAndPower::holdSleepForRun() {
    if (mPowerEvents && !mPowerEvents->beginRun())
        trace("The machine may sleep during this backup: logind gave no hold on sleep", true);
}

void SleepAndPower::releaseSleepAfterRun() {
    if (mPowerEvents)
        mPowerEvents->endRun();
}

int SleepAndPower::scheduleWakeAt(const QDateTime& when) {
    mNextScheduledBackup = when;
    return mPowerEvents && mPowerEvents->scheduleWake(when) ? wakeScheduled : wakeNotScheduled;
}

// Before the machine sleeps: arrange for it to wake for the next job, and remember whether that
// worked, so that the end of the woken run can put the machine back to sleep.
void SleepAndPower::sleepEventHandler() {
    if (!mHost.applicationPreferences().sleepWakeupMode().value_or(true)) {
        mDidMachineWakeUp = false;
        return;
    }
    const QDateTime now = Clock::now();
    const QList<NorvaneScheduleItem> items = SchedulesArchive::read();
    const bool runInProgress = std::any_of(
        items.cbegin(), items.cend(), [](const NorvaneScheduleItem& item) { return item.status() == 1; });
    if (runInProgress) {
        trace("FW1", false);
        const int result = scheduleWakeAt(now.addSecs(wakeDuringRunSecs));
        trace(wakeResultLine("Result on waking the system error code is:[%x], %d", result), false);
        mDidMachineWakeUp = result == wakeScheduled;
    } else if (!items.isEmpty()) {
        QDateTime earliest = now.addYears(searchHorizonYears);
        for (const NorvaneScheduleItem& item : items)
            if (item.scheduleTime().isValid() && item.scheduleTime() < earliest)
                earliest = item.scheduleTime();
        trace("FW2", false);
        const int result = scheduleWakeAt(earliest);
        mDidMachineWakeUp = result == wakeScheduled;
        trace(wakeResultLine("Result on waking the system 222 error code is:[%x], %d", result), false);
    }
}

// A wake before the time the daemon asked for was not the daemon's doing: the run that follows
// must not put the machine back to sleep.
void SleepAndPower::wakeEventHandler() {
    if (mNextScheduledBackup.isValid() && mNextScheduledBackup > Clock::now()) {
        mDidMachineWakeUp = false;
        mNextScheduledBackup = QDateTime();
    }
}

void SleepAndPower::checkForSystemShutdown() {
    if (!mRun.mISCDPBackupRunning && mHost.applicationPreferences().powerAfterScheduledJob()) {
        shutDownAfterScheduledJob();
        return;
    }
    mRun.mIsShuttingDown = false;
}

void SleepAndPower::shutDownAfterScheduledJob() {
    const QString message =
        QStringLiteral("You have selected full power shutdown option, now Mac is shutting down.");
    trace(message, true);
    TSLogger::logDaemonSession(message);
    if (!mRun.mSessionFilePath.isEmpty())
        TSLogger::writeSessionLog(message, mRun.mSessionFilePath);
    if (mPowerEvents && mPowerEvents->powerOff())
        return;
    // The user was told the machine is going down; say that it is not, and stop acting as if.
    const QString refused = QStringLiteral("The machine could not be shut down: the power-off was refused.");
    trace(refused, true);
    TSLogger::logDaemonSession(refused);
    if (!mRun.mSessionFilePath.isEmpty())
        TSLogger::writeSessionLog(refused, mRun.mSessionFilePath);
    mRun.mIsShuttingDown = false;
}

// After a run for which the machine was woken it goes back to sleep 40 seconds later, unless
// its power settings keep it awake on mains power.
void SleepAndPower::sleepAfterWokenRun() {
    if (!mDidMachineWakeUp)
        return;
    mDidMachineWakeUp = false;
    const QString settings =
        HostPaths::mapMacPath("/Library/Preferences/SystemConfiguration/com.apple.PowerManagement.plist");
    const QVariant timer = PropertyList::readDictionary(settings)
                               .value("Custom Profile")
                               .toMap()
                               .value("AC Power")
                               .toMap()
                               .value("System Sleep Timer");
    if (timer.isValid() && timer.toInt() == 0)
        return;
    if (!mSleepAfterRunTimer) {
        mSleepAfterRunTimer = new QTimer(this);
        mSleepAfterRunTimer->setSingleShot(true);
        connect(mSleepAfterRunTimer, &QTimer::timeout, this, [this] {
            if (mPowerEvents)
                mPowerEvents->suspend();
        });
    }
    mSleepAfterRunTimer->start(std::chrono::seconds(40));
    trace("FS1");
}
