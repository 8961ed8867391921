#include "NorvaneDaemonController.h"

#include "DaemonPreferences.h"
#include "EngineKind.h"
#include "FileLock.h"
#include "LoginDetails.h"
#include "PrivateFolder.h"
#include "ThrottleFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void makePrivateFolder(const QString& folder) {
    if (QFileInfo::exists(folder) || !PrivateFolder::ensure(folder))
        return;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

void NorvaneDaemonController::setOrkaBandwidthFileForUser(const QString& user) {
    const ThrottleFiles files(ThrottleFiles::orkaValueFile(user));
    if (files.valueFile().isEmpty()) {
        mBandwidthFilePath1.clear();
        mBandwidthFilePath2.clear();
        return;
    }
    mBandwidthFilePath1 = "--bw-file=" + files.valueFile();
    mBandwidthFilePath2 = "--bw-file=" + files.secondEngineFile();
}

int NorvaneDaemonController::bandwidthThrottleValue() const {
    return DaemonPreferences(pathForApplicationFile(kDeamonPreferencePath))
        .readOrDefaults()
        .bandwidthThrottle(!mIsSystemInIdleState);
}

// Engine two reads the copy beside the file. A paused run keeps its "-1" until it resumes, also
// when the monitor or the application paused it: only they resume their pause.
void NorvaneDaemonController::bandwidthThrottingValueWriteToFile() {
    if (isPause)
        return;
    makePrivateFolder(pathForApplicationFile(kScheduleBackupFolderPath));
    const QString text = runEngineKind().throttleFile(mRunProfile).rateText(bandwidthThrottleValue());
    const ThrottleFiles files(pausedThrottleFile());
    if (files.isPaused())
        return;
    // Engine two's copy is checked too: the Orka and the classic file share its folder.
    if (!files.holds(text))
        files.write(text);
}

int NorvaneDaemonController::getThroutingValue() const {
    return mProgressState.throttleRate;
}

// The files are kept in step only where they already exist: the run's start writes them.
void NorvaneDaemonController::updateBandwidthThrottleInfo() {
    if (isPause)
        return;
    const DaemonPreferences::Settings preferences =
        DaemonPreferences(pathForApplicationFile(kDeamonPreferencePath)).readOrDefaults();
    const bool enabled = preferences.isBandwidthThrottleEnabled();
    const int value = preferences.bandwidthThrottle(!mIsSystemInIdleState);
    mProgressState.showThrottle(enabled, value);
    mProgressState.autopauseNoteShown = enabled && !mIsSystemInIdleState;
    renderProgressWindow();
    // The monitor's or the application's pause is theirs to resume; it lies beside the Orka file.
    if (ThrottleFiles(pathForApplicationFile(kBandwidthThrottleFilePathForOrka)).isPaused())
        return;
    // Without the run's account the file would be the one all accounts share.
    if ((isNorvaneApplication() ? gNorvaneUserName : guserName).isEmpty())
        return;
    const ThrottleFiles own(pausedThrottleFile());
    const QString text = runEngineKind().throttleFile(mRunProfile).rateText(value);
    if (own.exists() && own.read() != text)
        own.write(text);
}

void NorvaneDaemonController::setPauseState(bool paused) {
    const QString user = LoginDetails(pathForApplicationFile(kLastUserLoginDetailsFilePath))
                             .read()
                             .accountUser(isNorvaneApplication());
    ThrottleFiles(ThrottleFiles::orkaValueFile(user)).writePause(paused);
}

// The file the run's engines read their rate from; the profile names it for the engine kind.
QString NorvaneDaemonController::pausedThrottleFile() const {
    return pathForApplicationKey(runEngineKind().throttleFile(mRunProfile).key);
}

// The tool holds its transfer while its throttle file reads "-1" and goes on when the value
// comes back.
void NorvaneDaemonController::pauseResume() {
    if (isPause)
        resumeTransfers();
    else
        pauseTransfers();
}

// Only a rate is kept for the resume: a "-1" found here is a pause that nothing resumed (a run
// that ended paused, or the application's own pause of the shared Orka file), and writing it
// back would hold the transfers for good.
void NorvaneDaemonController::pauseTransfers() {
    const QString file = pausedThrottleFile();
    isPause = true;
    setPauseState(true);
    mProgressState.paused = true;
    renderProgressWindow();
    const std::optional<QString> found = ThrottleFiles(file).read();
    mCurrentThrottleValue = found && ThrottleFiles::isRate(*found) ? *found : QString();
    ThrottleFiles(file).write(ThrottleFiles::kPaused);
}

// Resuming puts back the rate the pause found; without one, the rate in force.
void NorvaneDaemonController::resumeTransfers() {
    const QString kept = mCurrentThrottleValue;
    liftPause();
    if (kept.isEmpty())
        bandwidthThrottingValueWriteToFile();
    else
        ThrottleFiles(pausedThrottleFile()).write(kept);
}

// The rate saved by an earlier run's pause is not the new run's: the run writes the rate in force.
void NorvaneDaemonController::liftPause() {
    mCurrentThrottleValue.clear();
    isPause = false;
    setPauseState(false);
    mProgressState.paused = false;
    renderProgressWindow();
}

void NorvaneDaemonController::getSliderValue(int value) {
    const bool enabled = mProgressState.throttleEnabled;
    mProgressState.throttleRate = value;
    renderProgressWindow();
    DaemonPreferences(pathForApplicationFile(kDeamonPreferencePath)).setBandwidthThrottle(enabled, value);
}

void NorvaneDaemonController::enableBandwidthThroutingCheckBox(bool enabled) {
    const DaemonPreferences preferences(pathForApplicationFile(kDeamonPreferencePath));
    const DaemonPreferences::Settings stored = preferences.readOrDefaults();
    const int value = enabled ? stored.bandwidthThrottleWhileInUse() : stored.bandwidthThrottleOtherwise();
    mProgressState.showThrottle(enabled, value);
    renderProgressWindow();
    preferences.setBandwidthThrottleEnabled(enabled, value);
    if (!(isNorvaneApplication() ? gNorvaneUserName : guserName).isEmpty())
        bandwidthThrottingValueWriteToFile();
}
