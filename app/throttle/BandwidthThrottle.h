#pragma once

#include "ShellFlags.h"
#include "SystemIdleTimerDelegate.h"

#include <QString>

// The application's side of the transfer tool's throttle and pause files (see ThrottleFiles):
// the main window's check box, slider and pause button, and the switch between the two rates as
// the machine becomes idle or is used again while an interactive backup runs.
//
// A pause writes "-1" where the tool reads its rate and keeps the text it replaced, to put it back
// at resume. Only a rate is ever kept: a "-1" found there is another program's pause (the
// monitor's, the daemon's progress window's) or one left over, and writing it back would hold
// the transfers for good; with no rate kept, resume writes the rate in force. The pause works on
// the account's Orka file; a classic account's interactive transfer reads no throttle file, so
// its window never says it is paused.
class BandwidthThrottle : public SystemIdleTimerDelegate {
public:
    struct Files {
        QString daemonPreferences;
        // The file the account's interactive tool reads: the Orka one or the classic one.
        QString valueFile;
        // The account's Orka value file, the one the pause works on.
        QString orkaValueFile;
        // The Orka value file of the last logged-in user: "pause.txt" lies beside it.
        QString pauseValueFile;
        QString interactiveFolder;
    };
    // What the main window shows.
    struct Controls {
        bool throttleChecked = false;
        int value = 0;
        bool autopauseShown = false;
        QString pauseTitle = QStringLiteral("Pause");
        bool pausedShown = false;
    };

    explicit BandwidthThrottle(ShellFlags& flags) : mFlags(flags) {}

    // The logged-in account; an empty name is nobody, for whom no file is written.
    void setAccount(const Files& files, const QString& accountName, bool orka);

    void updateBandwidthThrottleInfo();
    void bandwidthThrottingValueWriteToFile();
    void enableBandwidthThroutingCheckBox(bool ticked);
    void getSliderValue(int value);
    void pauseResume();
    void setPauseState(bool paused) const;
    // A run starts unpaused: the pause and the rate it kept are forgotten, whichever run they were
    // of; the run writes the rate in force.
    void liftPause();
    // The share of the line, 0 to 100, in force: the settings and the machine's idle state say it.
    int shareInForce() const;

    void timerBeginsIdling(SystemIdleTimer*) override;
    void timerFinishedIdling(SystemIdleTimer*) override;

    const Controls& controls() const { return mControls; }
    bool isPaused() const { return mIsPause; }
    bool isSystemInIdleState() const { return mIsSystemInIdleState; }
    // The value file's text taken at the pause, to put back at resume; empty when none was a rate.
    const QString& savedThrottleValue() const { return mCurrentThrottleValue; }

private:
    // The text of the rate in force for the file's tool.
    QString valueInForce(bool orka) const;
    void idleStateChanged(bool idle);

    ShellFlags& mFlags;
    Files mFiles;
    QString mAccountName;
    bool mIsOrkaUser = false;
    bool mIsPause = false;
    bool mIsSystemInIdleState = false;
    QString mCurrentThrottleValue;
    Controls mControls;
};
