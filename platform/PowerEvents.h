#pragma once

#include <QDBusUnixFileDescriptor>
#include <QDateTime>
#include <QObject>

// The machine's power events, for the backup daemon: logind's announcements that the machine
// is about to sleep or has woken, a hold on sleep while a backup runs, shutting the machine
// down or suspending it after a scheduled job, and waking it for the next job.
//
// While it watches, the object holds a "delay" sleep inhibitor, so that logind waits for the
// handlers of willSleep() (which set the next wake time) before the machine sleeps; the
// inhibitor is released as soon as those handlers return and taken again on waking.
//
// Waking uses a CLOCK_REALTIME_ALARM timer owned by this object, which only a process holding
// CAP_WAKE_ALARM may arm; without it scheduleWake() says so once in the trace log and fails.
// The timer lives as long as the object, so the daemon keeps one object for its whole life.
// All calls are made from the thread that owns the object.
class PowerEvents : public QObject {
    Q_OBJECT
public:
    explicit PowerEvents(QObject* parent = nullptr);
    ~PowerEvents() override;

    // Subscribes to logind's PrepareForSleep and takes the delay inhibitor. False when the
    // system bus or logind cannot be reached (the reason goes to the trace log); the
    // subscription stays, so events still arrive should logind come later.
    bool start();

    // Holds a "block" sleep inhibitor while at least one run goes on: runs may overlap (a
    // scheduled run during a continuous one), and the machine may sleep only after the last
    // has ended. beginRun() is false when logind refused the inhibitor; endRun() is then still
    // owed, so that the count stays paired.
    bool beginRun();
    void endRun();
    bool isBlockingSleep() const;

    // Asks logind to power the machine off or to suspend it, without asking the user.
    bool powerOff();
    bool suspend();

    // Arms the wake timer for an absolute time (a time already past wakes at once), replacing
    // the time armed before. False for an invalid time or when waking is not available.
    bool scheduleWake(const QDateTime& when);
    void cancelWake();
    // The time the wake timer is armed for; invalid when disarmed or already gone off.
    QDateTime scheduledWake() const;

signals:
    void willSleep();
    void didWake();

private slots:
    void prepareForSleep(bool sleeping);

private:
    QDBusUnixFileDescriptor inhibit(const QString& mode, const QString& why);
    bool callManager(const QString& method, const QVariantList& arguments);
    bool openWakeTimer();

    QDBusUnixFileDescriptor mDelayInhibitor;
    QDBusUnixFileDescriptor mBlockInhibitor;
    int mRunsInProgress = 0;
    int mWakeTimer = -1;
    // Kept here because the kernel goes on reporting the old expiry of a disarmed alarm timer.
    QDateTime mArmedFor;
    bool mWakeUnavailableSaid = false;
};
