/*
 * Turns the stored settings, the idle state and the pause into the texts of the throttle files,
 * and keeps the Controls that the window shows in step. The settings are read again from the
 * daemon preferences at each use, so a change has to be stored before the rate in force is asked
 * for. Ordinary writes leave a paused file alone; pauseResume alone replaces a rate with the
 * paused text and puts a rate back. The paths come from setAccount, which has to run first.
 */
#include "BandwidthThrottle.h"

#include "DaemonPreferences.h"
#include "PrivateFolder.h"
#include "ThrottleFiles.h"

namespace {

const QString kPauseTitle = QStringLiteral("Pause");
const QString kResumeTitle = QStringLiteral("Resume");

} // namespace

void BandwidthThrottle::setAccount(const Files& files, const QString& accountName, bool orka) {
    mFiles = files;
    mAccountName = accountName;
    mIsOrkaUser = orka;
}

int BandwidthThrottle::shareInForce() const {
    // The argument says whether the machine is in use, hence the negated idle state.
    return DaemonPreferences(mFiles.daemonPreferences)
        .readOrDefaults()
        .bandwidthThrottle(!mIsSystemInIdleState);
}

QString BandwidthThrottle::valueInForce(bool orka) const {
    return ThrottleFiles::rateText(shareInForce(), orka);
}

void BandwidthThrottle::updateBandwidthThrottleInfo() {
    if (mIsPause)
        return;
    const DaemonPreferences::Settings settings = DaemonPreferences(mFiles.daemonPreferences).readOrDefaults();
    mControls.throttleChecked = settings.isBandwidthThrottleEnabled();
    if (mFlags.backupRunning)
        mControls.autopauseShown = mControls.throttleChecked && !mIsSystemInIdleState;
    mControls.value = settings.bandwidthThrottle(!mIsSystemInIdleState);
    const ThrottleFiles files(mFiles.valueFile);
    const QString text = ThrottleFiles::rateText(mControls.value, mIsOrkaUser);
    // Only a file that is already there, holds another text and is not paused is rewritten; a
    // refresh creates none.
    if (files.exists() && files.read() != text && !files.isPaused())
        files.write(text);
}

// Another program's pause of the same transfers is theirs to resume: its "-1" stays.
void BandwidthThrottle::bandwidthThrottingValueWriteToFile() {
    // While this object's own pause lasts, writing a rate would end it behind the user's back.
    if (mIsPause || mAccountName.isEmpty())
        return;
    const ThrottleFiles files(mFiles.valueFile);
    PrivateFolder::ensure(mFiles.interactiveFolder);
    const QString text = valueInForce(mIsOrkaUser);
    if (files.isPaused() || files.holds(text))
        return;
    files.write(text);
}

void BandwidthThrottle::enableBandwidthThroutingCheckBox(bool ticked) {
    const DaemonPreferences preferences(mFiles.daemonPreferences);
    const DaemonPreferences::Settings stored = preferences.readOrDefaults();
    mControls.throttleChecked = ticked;
    // The box picks the rate directly, whatever the idle state: ticked shows the in-use rate,
    // unticked the other.
    mControls.value = ticked ? stored.bandwidthThrottleWhileInUse() : stored.bandwidthThrottleOtherwise();
    mControls.autopauseShown = ticked;
    // Stored before the file is written, because valueInForce reads the preferences again.
    preferences.setBandwidthThrottleEnabled(ticked, mControls.value);
    if (!mAccountName.isEmpty())
        bandwidthThrottingValueWriteToFile();
}

void BandwidthThrottle::getSliderValue(int value) {
    mControls.value = value;
    DaemonPreferences(mFiles.daemonPreferences).setBandwidthThrottle(mControls.throttleChecked, value);
}

void BandwidthThrottle::pauseResume() {
    const ThrottleFiles files(mFiles.orkaValueFile);
    if (!mIsPause) {
        mIsPause = true;
        setPauseState(true);
        mControls.pauseTitle = kResumeTitle;
        // Read before kPaused overwrites it. A found rate is kept; a found "-1" leaves the kept
        // text empty, so the resume falls back to the rate in force.
        const std::optional<QString> found = files.read();
        mCurrentThrottleValue = found && ThrottleFiles::isRate(*found) ? *found : QString();
        files.write(ThrottleFiles::kPaused);
        mControls.pausedShown = mIsOrkaUser;
    } else {
        // Copied first, since liftPause clears the member.
        const QString kept = mCurrentThrottleValue;
        liftPause();
        files.write(kept.isEmpty() ? valueInForce(true) : kept);
    }
}

void BandwidthThrottle::liftPause() {
    mIsPause = false;
    mCurrentThrottleValue.clear();
    setPauseState(false);
    mControls.pauseTitle = kPauseTitle;
    mControls.pausedShown = false;
}

void BandwidthThrottle::setPauseState(bool paused) const {
    ThrottleFiles(mFiles.pauseValueFile).writePause(paused);
}

void BandwidthThrottle::timerBeginsIdling(SystemIdleTimer*) {
    idleStateChanged(true);
}

void BandwidthThrottle::timerFinishedIdling(SystemIdleTimer*) {
    idleStateChanged(false);
}

void BandwidthThrottle::idleStateChanged(bool idle) {
    // Set before the write, which picks its rate by this flag. Without a running backup the change
    // is only remembered.
    mIsSystemInIdleState = idle;
    if (!mAccountName.isEmpty() && mFlags.backupRunning)
        bandwidthThrottingValueWriteToFile();
}
