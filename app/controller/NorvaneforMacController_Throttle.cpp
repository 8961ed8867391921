/*
 * Passes the main window's bandwidth controls to the throttle object, which holds the real state.
 * A user action goes to the throttle first; renderThrottle() then copies the resulting controls
 * into the window state and draws it. bindThrottleToAccount() picks the files from the session's
 * account, so it has to run again when that account or its kind changes.
 */
#include "NorvaneforMacController.h"

#include "BandwidthThrottle.h"
#include "IdleSource.h"
#include "LoginDetails.h"
#include "SystemIdleTimer.h"
#include "ThrottleFiles.h"

// The throttle switches between its two rates after a minute without input.
void NorvaneforMacController::startIdleTimer() {
    mIdleTimer = new SystemIdleTimer(60, nullptr, this);
    // The timer gets a bare pointer while mThrottle keeps ownership, so a replaced throttle would
    // have to be set here again.
    mIdleTimer->setDelegate(mThrottle.get());
}

// The pause file lies beside the Orka file of the last user who logged in, whichever program
// pauses.
void NorvaneforMacController::bindThrottleToAccount() {
    BandwidthThrottle::Files files;
    files.daemonPreferences = pathForApplicationFile(kDeamonPreferencePath);
    files.orkaValueFile = pathForApplicationFile(kBandwidthThrottleFilePathForOrka);
    files.valueFile =
        mSession.mIsOrkaUser ? files.orkaValueFile : pathForApplicationFile(kBandwidthThrottleFilePath);
    const QString lastUser = LoginDetails(pathForApplicationFile(kLastUserLoginDetailsFilePath))
                                 .read()
                                 .accountUser(isNorvaneApplication());
    files.pauseValueFile = ThrottleFiles::orkaValueFile(lastUser);
    files.interactiveFolder = pathForApplicationFile(kInteractiveBackupFolderPath);
    // The two names are picked the other way round from currentTessaryUserName(), so that call
    // cannot stand in here. The account goes in before the update, which then works with the files
    // gathered above.
    mThrottle->setAccount(files, isNorvaneApplication() ? mSession.gNorvaneUserName : mSession.guserName,
                          mSession.mIsOrkaUser);
    mThrottle->updateBandwidthThrottleInfo();
    renderThrottle();
}

void NorvaneforMacController::enableBandwidthThroutingCheckBox(bool ticked) {
    mThrottle->enableBandwidthThroutingCheckBox(ticked);
    renderThrottle();
}

void NorvaneforMacController::getSliderValue(int value) {
    mThrottle->getSliderValue(value);
    renderThrottle();
}

void NorvaneforMacController::pauseResume() {
    mThrottle->pauseResume();
    renderThrottle();
}

void NorvaneforMacController::renderThrottle() {
    const BandwidthThrottle::Controls& controls = mThrottle->controls();
    mWindow.throttleChecked = controls.throttleChecked;
    mWindow.throttleValue = controls.value;
    mWindow.autopauseShown = controls.autopauseShown;
    mWindow.pauseTitle = controls.pauseTitle;
    mWindow.pausedShown = controls.pausedShown;
    renderMainWindow();
}
