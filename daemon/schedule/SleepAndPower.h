#pragma once

#include "ApplicationPreferences.h"

#include <QDateTime>
#include <QObject>

struct DaemonRunFields;
class PowerEvents;
class QTimer;

// The daemon's part in the machine's sleep and power: logind's sleep and wake announcements, the
// wake-up armed for the next job, the hold on sleep while a run goes on, the power-off the user
// chose after a scheduled job and the sleep again after a run the machine was woken for. The
// daemon's controller owns it; the run's fields tell it whether a run goes on and where its
// session file is.
class SleepAndPower : public QObject {
public:
    // What it asks of the daemon besides the run's fields.
    class Host {
    public:
        virtual ~Host() = default;
        // The application preferences, or the values last read when the file cannot be read.
        virtual ApplicationPreferences::Settings applicationPreferences() const = 0;
    };

    SleepAndPower(Host& host, DaemonRunFields& run);

    // Start-up: logind's sleep and wake announcements, and its hold on sleep during runs.
    void start();
    void sleepEventHandler();
    void wakeEventHandler();
    // The end of a run: the power-off the user chose after a scheduled job.
    void checkForSystemShutdown();
    void holdSleepForRun();
    void releaseSleepAfterRun();
    // The power action after a run for which the machine was woken.
    void sleepAfterWokenRun();
    // Null before start().
    PowerEvents* powerEvents() const { return mPowerEvents; }

    // The wake-up armed before the machine last slept; invalid when none is pending.
    QDateTime mNextScheduledBackup;
    // The machine was woken for a job, so the run that follows puts it back to sleep.
    bool mDidMachineWakeUp = false;
    // The pending power action after a woken run (the sleep 40 seconds later).
    QTimer* mSleepAfterRunTimer = nullptr;

private:
    // Arms the wake-up for the time and records it; the result is 0 when the wake-up is set.
    int scheduleWakeAt(const QDateTime& when);
    void shutDownAfterScheduledJob();

    Host& mHost;
    DaemonRunFields& mRun;
    PowerEvents* mPowerEvents = nullptr;
};
