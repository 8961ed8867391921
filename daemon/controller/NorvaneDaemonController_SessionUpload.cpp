#include "NorvaneDaemonController.h"

#include "FolderNameRule.h"

#include "Clock.h"
#include "ComputerName.h"
#include "DaemonTrace.h"
#include "OnlineLogController.h"
#include "PrivateFolder.h"
#include "RunReport.h"

namespace {

// Besides the failures any run reports, a scheduled run refused at its start is one.
const QStringList kFailureWords = {"canceled",
                                   "Connection Failed",
                                   "under maintenance",
                                   "Quota Exceeded",
                                   "exceeded the allocated quota limit",
                                   "Unable to establish connection",
                                   "interactive backup is in progress",
                                   "Download and install the latest version",
                                   "there are no items found in the Backup set",
                                   "Backup stopped due to cut-off time",
                                   "Unable to write the record of this backup"};

} // namespace

void NorvaneDaemonController::uploadSessionLog(const QString& closingMessage) {
    if (mUploadSessionLogCalledOnce || mRun.isCleanUpCalledOnce)
        return;
    mUploadSessionLogCalledOnce = true;
    trace("uploadSessionLog NorvaneDaemonController");
    OnlineLogController& online = OnlineLogController::SharedOnlineLogController();
    // The run has ended: its operation log, kept open for the run's lines, is closed whether or
    // not it goes up now.
    online.closeOperationLog();
    const bool continuous = mISCDPBackupRunning || !scheduleStartTime.isValid();
    RunReport::Run run;
    run.now = Clock::now();
    run.computerName = ComputerName::name();
    run.userName = continuous || !gCurrentSchedule ? gNorvaneUserName : gCurrentSchedule->norvaneUserName();
    run.message = RunReport::shownMessage(closingMessage);
    run.message.replace("Completed Successfully", continuous ? "Continuous backup completed successfully"
                                                             : "Scheduled job completed successfully");
    run.failureWords = kFailureWords;
    run.kind = RunReport::Kind::Backup;
    run.optype = continuous ? QStringLiteral("Continuous Backup") : QStringLiteral("Schedule Backup");
    run.startTime = continuous ? online.operationStartTime() : RunReport::timeStamp(scheduleStartTime);
    run.totalFileCount = mRun.mTotalFileCount;
    run.successCount = mRun.mSuccessCount;
    // Items the walk left out of the lists (links, pipes, names a list cannot hold) are counted on
    // their own: they make the record no full success, never a failure.
    run.failureCount = mRun.mFailureCount;
    run.leftOutCount = unlistedFileCount();
    if (isQuotaExceededforUser(gNorvaneUserName))
        run.quota = bNoBackup2GBLimit ? RunReport::Quota::ExceededWithText : RunReport::Quota::ExceededSilent;
    run.operationSessionFile = online.OperationSessionFile();
    const QString record = RunReport::record(run);

    const QString folder = RunReport::uploadFolderName(mFolderNameForMultiplePCBackup,
                                                       FolderNameRule::remoteFolderName(run.computerName));
    if (folder.isEmpty()) {
        trace("The session record has no folder to go to: the computer has no usable name");
        return;
    }
    if (isMagicFileExists())
        return;
    online.SetUserName(guserName);
    online.SetPassword(gPasswordString);
    online.SetServerIP(gServerName);
    online.SetPort(PORTNUMBER);
    online.SetExecuterPath(mTessaryExecutorPath);
    online.SetOrkaUser(mIsOrkaUser);
    online.SetDefaultKeyFlag(isDefaultKeySetForUser(guserName));
    online.SetPrivateKeyPath("privatekey");
    online.setSingleSessionFilePerDay(continuous);
    const QString localFolder = RunReport::localFolder(pathForApplicationFile(kRootUserFolder), folder);
    PrivateFolder::ensure(localFolder);
    mHeldRecords.send(online,
                      {record, localFolder, RunReport::accountFolder(folder), RunReport::timeStamp(run.now)});
}

// What a full disk kept back of the runs' records, in the order it was due.
void NorvaneDaemonController::writeHeldRecords() {
    mHeldVerdicts.writeHeld();
    mHeldRecords.sendHeld(OnlineLogController::SharedOnlineLogController());
}
