#include "NorvaneforMacController.h"

#include "BackupSet.h"
#include "CDPSettings.h"
#include "DaemonPreferences.h"
#include "DictionaryFile.h"
#include "DistributedNotificationCenter.h"
#include "OperationStatusFile.h"
#include "PathTemplate.h"
#include "QuotaFile.h"
#include "SchedulerState.h"
#include "WebManagementState.h"

#include <QFileInfo>

// The running user's "Interactive" entry tells the daemon and the monitor that his backup is busy.
void NorvaneforMacController::setInteractiveBackupStatus() {
    const QString path = writablePathForApplicationFile(kApplicationStatusPath);
    if (!path.isEmpty())
        OperationStatusFile(path).setRunningUser(OperationStatusFile::Entry::Interactive,
                                                 mSession.gNorvaneUserName);
}

void NorvaneforMacController::clearInteractiveBackupStatus() {
    const QString path = writablePathForApplicationFile(kApplicationStatusPath);
    if (!path.isEmpty())
        OperationStatusFile(path).clear(OperationStatusFile::Entry::Interactive);
}

bool NorvaneforMacController::isCDPRunnning() const {
    const QString user = mSession.gNorvaneUserName;
    return !user.isEmpty() && OperationStatusFile(pathForApplicationFile(kApplicationStatusPath))
                                      .runningUser(OperationStatusFile::Entry::Continuous) == user;
}

// Anything but an idle daemon, a missing or damaged file included, holds an interactive run back.
bool NorvaneforMacController::isScheduleJobRunning() const {
    const std::optional<SchedulerState::Code> code =
        SchedulerState(pathForApplicationFile(kSchedulerState)).read();
    return code != SchedulerState::Code::Idle;
}

QString NorvaneforMacController::cdpState() {
    return CDPSettings(pathForApplicationFile(kCDPFilePath)).stateForUser(mSession.gNorvaneUserName);
}

void NorvaneforMacController::updateCdpFileWithSelectionState(bool on) {
    const QString path = writablePathForApplicationFile(kCDPFilePath);
    if (!path.isEmpty())
        CDPSettings(path).writeSelectionState(mSession.gNorvaneUserName, on);
}

void NorvaneforMacController::setCdpCheckboxState(bool on) {
    mWindow.continuousProtectionChecked = on;
    updateCdpFileWithSelectionState(on);
}

void NorvaneforMacController::cdpStateModifiedFromMonitor() {
    mWindow.continuousProtectionChecked = cdpState() == QLatin1String("1");
    if (mWindows && mWindow.visible)
        mWindows->renderMainWindow(mWindow);
}

void NorvaneforMacController::writeWebManagementState(bool on, const QString& user) {
    WebManagementState(WebManagementState::statePath(), WebManagementState::errorPath()).setEnabled(user, on);
}

void NorvaneforMacController::initialiseWebManagement() {
    const QString user = isNorvaneApplication() ? mSession.gNorvaneUserName : mSession.guserName;
    WebManagementState(WebManagementState::statePath(), WebManagementState::errorPath())
        .handOverAtLogin(user);
}

// Other programs learn the account's kind from this file; it is written once.
void NorvaneforMacController::writeOrkaStatusToFile() {
    const QString path = writablePathForApplicationFile(kOrkaUserDetails);
    if (path.isEmpty() || QFileInfo::exists(path))
        return;
    DictionaryFile(path).change([this](QVariantMap& values) {
        values.insert(QStringLiteral("isOrkaUser"),
                      mSession.mIsOrkaUser ? QStringLiteral("1") : QStringLiteral("0"));
        return true;
    });
}

void NorvaneforMacController::storeSSLFlag(bool on) {
    const QString path = writablePathForApplicationFile(kDeamonPreferencePath);
    if (!path.isEmpty())
        DaemonPreferences(path).setUseSSL(on);
}

void NorvaneforMacController::storeTotalQuota(const QString& megabytes) {
    const QString path = writablePathForApplicationFile(kUserDetailsPath);
    if (!path.isEmpty())
        QuotaFile(path).storeTotalText(megabytes);
}

// A backup's and a disconnect's request carry the backup set, which the daemon's update reads;
// the request file keeps it for those codes only. The daemon finds the account's details and
// database under the account user name, which is not always the storage user's.
void NorvaneforMacController::notifyDaemonWithOpCode(const QString& code) {
    const QString path = writablePathForApplicationFile(kBGFilePath);
    if (!path.isEmpty())
        mDaemonRequests.file(path, ldbUserName(), code, mBackupSet->selectedFilePaths());
}

void NorvaneforMacController::postNotification(const QString& name) {
    mCenter.postNotificationName(name);
}
