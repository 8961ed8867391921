#include "NorvaneDaemonController.h"

#include "ApplicationPreferences.h"
#include "DaemonTrace.h"
#include "EngineKind.h"
#include "HostPaths.h"
#include "MultipleMacState.h"
#include "NVXattrBackupManager.h"
#include "NorvaneProcessLib.h"
#include "PrivateFolder.h"
#include "QuotaFile.h"
#include "RunProfileCheck.h"
#include "TSLogger.h"
#include "TSUtility.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

void NorvaneDaemonController::startRSyncOperation() {
    mRunCleanup.allowOwnTransfers();
}

void NorvaneDaemonController::stopRSyncOperation() {
    mRunCleanup.stopOwnTransfers();
}

void NorvaneDaemonController::deleteProcessFileList() {
    if ((isNorvaneApplication() ? gNorvaneUserName : guserName).isEmpty())
        return;
    TSUtility::removeFolder(pathForApplicationFile(kScheduleBackupFolderPath));
}

void NorvaneDaemonController::deleteProcessFilesForAllAccounts() {
    const QDir support(pathForApplicationFile(kApplicationRootFolderPath));
    for (const QString& entry : support.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = support.filePath(entry + "/Processfiles/schedule");
        if (QFileInfo::exists(folder))
            TSUtility::removeFolder(folder);
    }
}

namespace {

const QString kTimeMachineFolderName = QStringLiteral("Backups.backupdb");

bool isOnMountedVolume(const QString& path) {
    for (const QString& volumes : {HostPaths::mapMacPath("/Volumes"), HostPaths::underRoot("/run/media")})
        if (path.startsWith(volumes + "/"))
            return true;
    return false;
}

// The Time Machine folder a backup-set entry stands for: the entry itself cut back to its
// "Backups.backupdb" component, or that folder at the top of a volume the entry names. Only a
// whole component counts, so "Backups.backupdb2" is no such folder.
std::optional<QString> timeMachineFolderOf(const QString& entry) {
    QString path = QDir::cleanPath(entry);
    if (isOnMountedVolume(path) && QFileInfo(path + "/" + kTimeMachineFolderName).isDir())
        path += "/" + kTimeMachineFolderName;
    const QStringList components = path.split('/');
    const qsizetype last = components.lastIndexOf(kTimeMachineFolderName);
    if (last < 0)
        return std::nullopt;
    return components.mid(0, last + 1).join('/');
}

} // namespace

// Time Machine items carry extended attributes the transfer tool does not carry: they are
// saved into list files and uploaded beside the items. Linux has no Time Machine folders, so
// this finds nothing unless a backup set names a folder of that shape.
void NorvaneDaemonController::backupXattributes() {
    // Without the run's account the working folder would be the one all accounts share.
    if ((isNorvaneApplication() ? gNorvaneUserName : guserName).isEmpty())
        return;
    const QString workingRoot = pathForApplicationFile(kRootUserFolder) + "/TimeMachine/";
    TSUtility::removeFolder(workingRoot);
    PrivateFolder::ensure(workingRoot);
    NVXattrBackupManager& manager = NVXattrBackupManager::SharedNVXattrBackupManager();
    manager.SetUserName(guserName);
    manager.SetPassword(gPasswordString);
    manager.SetServerIP(gServerName);
    manager.SetPortStr("--port=443");
    manager.SetOrkaUser(runEngineKind().speaksOrkaProtocol());
    manager.SetDefaultKeyFlag(isDefaultKeySetForUser(guserName));
    manager.SetPrivateKeyPath("privatekey");
    manager.SetExecutorPath(mTessaryExecutorPath);
    QString workingFolder = workingRoot;
    int counted = 0;
    for (const QString& entry : mSelectedFilePaths) {
        const std::optional<QString> folder = timeMachineFolderOf(entry);
        if (!folder)
            continue;
        const QString destination = QDir::cleanPath("/" + multipleMacFolder() + "/" + *folder);
        workingFolder += QString::number(++counted);
        if (!PrivateFolder::ensure(workingFolder))
            trace(QString("Unable to write the file:(%1)").arg(workingFolder));
        manager.storeXattributesForTimeMachine(*folder, workingFolder);
        manager.backupFile(workingFolder, destination);
    }
}

// The multiple-computer destination of the run's user: a user who switched it on without naming
// a folder gets the default name, stored for the next runs.
void NorvaneDaemonController::chooseBackupDestination() {
    mDestinationPath = "/";
    const QString user =
        mISCDPBackupRunning || !gCurrentSchedule ? guserName : gCurrentSchedule->norvaneUserName();
    const QString folder = MultipleMacState(pathForApplicationFile(kMultiplePCStateFilePath))
                               .folderNameStoringFallback(user, QStringLiteral("MYMAC_MAC"));
    if (!folder.isEmpty())
        mDestinationPath = folder;
}

void NorvaneDaemonController::ExecuteBackup() {
    // The run that holds the engines or the writer keeps its own state: this check comes before
    // anything of the run's state is reset.
    if (isRestore || mIsBackupRunning) {
        refuseRunWhileAnotherRuns();
        return;
    }
    mScriptCall = specialErrorOnAccountMove = mUploadSessionLogCalledOnce = false;
    mLogOnce = false;
    resetRunEndState();
    setSchedulerBackupStatus();
    mVerificationFailedCount = 0;
    trace("Start of ExecuteBackup NorvaneDaemonController");
    chooseBackupDestination();
    isBackupSetNil = mIsBackupCancel = mAccountUnderMaintananceErrFlag = false;

    const QVariantMap quota = getQuotaDetails();
    mUsedQuota = std::max(0.0, quota.value(QuotaFile::kUsedQuotaSize).toDouble());
    mTotalAvailableQuota =
        std::max(0.0, std::round(quota.value(QuotaFile::kTotalQuotaSize).toDouble() - mUsedQuota));

    if (isQuotaExceededforUser(gNorvaneUserName)) {
        isFailureMessage = true;
        postScheduleSettings();
        writeQuotaExcededDetailsToLogSendnotification();
        trace("sendNotificationReports 7");
        mIsRunning = false;
        clearSchedulerBackupStatus();
        logoutStr();
        trace("Exit of ExecuteBackup  ");
        return;
    }
    isRestore = false;
    trace(QString(" BSC2:%1 ").arg(mSelectedFilePaths.size()));
    if (mSelectedFilePaths.isEmpty()) {
        refuseEmptyBackupSet();
        return;
    }
    if (const QString unreadable = unreadableRunPreferences(); !unreadable.isEmpty()) {
        refuseUnreadablePreferences(unreadable);
        return;
    }
    if (const QString missing = RunProfileCheck::missingKey(mRunProfile, &runEngineKind(), *mRunHost);
        !missing.isEmpty()) {
        refuseIncompleteRunSetUp(missing);
        return;
    }
    if (isCutoffCoincidence()) {
        postScheduleSettings();
        clearSchedulerBackupStatus();
        cleanExecutables();
        return;
    }
    killPreviousTessarySchRsyncExcutables();
    trace("cleanupLogFiles3");
    cleanupLogFiles();
    startTransfers();
    trace("Exit of ExecuteBackup  ");
}

void NorvaneDaemonController::refuseEmptyBackupSet() {
    trace("Exit of saveBackupSet  ");
    TSLogger::writeSessionLog(
        "Unable to perform the Backup operation, Reason : There are no items found in the Backup "
        "set. Please check the contents of the Backup set.",
        mSessionFilePath);
    TSLogger::logDaemonSession(
        QString("Unable to perform the Backup operation, Reason : There are no items found in "
                "the Backup set . Please check the contents of the Backup set."));
    mIsRunning = false;
    isBackupSetNil = true;
    if (gCurrentSchedule) {
        writeBackupFailureCountToFile(*gCurrentSchedule,
                                      "Reason : There are no items found in the Backup set. Check "
                                      "the contents of the Backup set.");
        checkBackupFailurNotification(*gCurrentSchedule);
    }
    postScheduleSettings();
    sendNotificationReports(
        "Unable to perform the Backup operation, as there are no items found in the Backup set. "
        "Check the contents of the Backup set.");
    trace("sendNotificationReports 6");
    clearSchedulerBackupStatus();
    isFailureMessage = true;
    logoutStr();
}

// Another run still holds the engines (a continuous run that did not stop in time, or one of an
// account that protection has left): this one does not start beside it. A scheduled job ends as a
// refused one does, at its next time; a continuous run's changes wait for a later round.
void NorvaneDaemonController::refuseRunWhileAnotherRuns() {
    const QString reason = QStringLiteral("another backup operation is still in progress.");
    trace("The run does not start: " + reason);
    if (!mISScheduleBackup) {
        mCDPBackupFiles.append(mSelectedFilePaths);
        mIsRunning = mISCDPBackupRunning = false;
        return;
    }
    logToScheduleSessions("Unable to perform the Backup operation, Reason : " + reason);
    if (gCurrentSchedule) {
        writeBackupFailureCountToFile(*gCurrentSchedule, "Reason : " + reason);
        checkBackupFailurNotification(*gCurrentSchedule);
    }
    postScheduleSettings();
    mIsRunning = false;
    logoutStr();
}

// A job scheduled exactly at the user's cut-off time would be stopped as soon as it starts.
bool NorvaneDaemonController::isCutoffCoincidence() const {
    if (!gCurrentSchedule)
        return false;
    const QDateTime cutOff = ApplicationPreferences(pathForApplicationFile(kApplicationPreferenceFile))
                                 .read()
                                 .value_or(ApplicationPreferences::Settings())
                                 .user(gNorvaneUserName)
                                 .cutoffTime();
    return cutOff.isValid() && gCurrentSchedule->scheduleTime().secsTo(cutOff) == 0;
}
