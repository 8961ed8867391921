#pragma once

#include "ContinuousProtectionWatch.h"
#include "LoginDetails.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ContinuousProtectionHost;
class QTimer;

// Continuous protection between its runs: the 5-second tick reads the last user's settings and
// backup set and starts, restarts or stops the folder watch and the interval timer, whose round
// the daemon turns into a continuous run of the changed paths.
class ContinuousProtection {
public:
    // tellUser gets the watch's one notice for the user, on the watcher's thread.
    ContinuousProtection(ContinuousProtectionHost& host, std::function<void(const QString&)> tellUser);
    ~ContinuousProtection();

    // The 5-second tick's part: starts, restarts or stops the watcher and the interval timer
    // after the console user's settings, backup set and account.
    void initializeCDP();
    // Stops the interval timer and the watcher; the watcher's thread has ended on return.
    void stopCDP();
    bool hasCDPTimer() const { return mCDPTimer != nullptr; }
    int cdpTimerInterval() const;
    // Multiplies the interval timer's period (tests run a 30-second round in a moment).
    void setIntervalScale(double scale) { mCDPIntervalScale = scale; }
    // The account of the last continuous run; the watch of another one starts afresh.
    void setPreviousUser(const QString& user) { mPreviousCDPUser = user; }
    ContinuousProtectionWatch& watch() { return mWatch; }

    // The account name of the login details, when it can go into a path (no "/", "..", NUL).
    static QString continuousProtectionUser(const LoginDetails::Details& loginDetails);
    // The paths that can be read (links followed) and are at most 500 MiB, in order; those left
    // out for their size go to tooLarge when it is given, so that the run can name them.
    static QStringList filterBackupSetForCDP(const QStringList& paths, QStringList* tooLarge = nullptr);
    // Whether a scheduled job is due one to four whole minutes from now: a continuous run then
    // gives way.
    static bool checkAnyScheduleJobNow();

private:
    void startCDPTimer(int seconds);
    void forgetPreviousCDPUser();
    static QString backupSetModificationText(const QString& path);

    ContinuousProtectionHost& mHost;
    ContinuousProtectionWatch mWatch;
    std::unique_ptr<QTimer> mCDPTimer;
    QString mPreviousCDPUser;
    int mCDPPreviousSelectionState = 0;
    int mCDPPreviousTimeInterval = 0;
    QString LMDOfBackupSetFile;
    double mCDPIntervalScale = 1.0;
};
