#include "NorvaneDaemonController.h"

#include "ApplicationPreferences.h"
#include "DaemonTrace.h"
#include "EngineKind.h"
#include "FailureNoticeService.h"
#include "MultipleMacState.h"
#include "NVXattrBackupManager.h"
#include "NorvaneProcessLib.h"
#include "QuotaFile.h"
#include "RunProfileCheck.h"
#include "TSLogger.h"
#include "TSUtility.h"
#include "TimeMachineAttributes.h"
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

// Time Machine items carry extended attributes the transfer tool does not carry: they are
// saved into list files and uploaded beside the items.
void NorvaneDaemonController::backupXattributes() {
    // Without the run's account the working folder would be the one all accounts share.
    if ((isNorvaneApplication() ? gNorvaneUserName : guserName).isEmpty())
        return;
    TransferAccountSettings::Account account;
    account.userName = guserName;
    account.password = gPasswordString;
    account.serverIP = gServerName;
    account.port = QStringLiteral("--port=443");
    account.isOrkaUser = runEngineKind().speaksOrkaProtocol();
    account.isDefaultKey = isDefaultKeySetForUser(guserName);
    account.privateKeyPath = QStringLiteral("privatekey");
    account.executorPath = mTessaryExecutorPath;
    TimeMachineAttributes(NVXattrBackupManager::SharedNVXattrBackupManager())
        .backupXattributes(account, mSelectedFilePaths,
                           pathForApplicationFile(kRootUserFolder) + "/TimeMachine/", multipleMacFolder());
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
        failureNotices().writeBackupFailureCountToFile(
            *gCurrentSchedule, "Reason : There are no items found in the Backup set. Check "
                               "the contents of the Backup set.");
        failureNotices().checkBackupFailurNotification(*gCurrentSchedule);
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
        failureNotices().writeBackupFailureCountToFile(*gCurrentSchedule, "Reason : " + reason);
        failureNotices().checkBackupFailurNotification(*gCurrentSchedule);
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
