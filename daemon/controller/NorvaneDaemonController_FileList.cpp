#include "NorvaneDaemonController.h"

#include "ApplicationPreferences.h"
#include "BackupExclusions.h"
#include "DaemonTrace.h"
#include "DictionaryFile.h"
#include "EngineKind.h"
#include "Extention.h"
#include "FailureNoticeService.h"
#include "FileListWalk.h"
#include "NorvaneProcessLib.h"
#include "OnlineLogController.h"
#include "PrivateFolder.h"
#include "TSBackupProgressLogger.h"
#include "TSLogger.h"
#include "tessaryExtension.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <functional>

namespace {

bool isMultipleMacOn(const QVariantMap& state) {
    return state.value("EnableMultipleMacBackupKey").toString() == QLatin1String("1");
}

} // namespace

void NorvaneDaemonController::writeBackupsetObjectsToFile(const QStringList& backupSet) {
    mRun.mFilesEnumerationComplete = false;
    runForAccountKind().walkHere(backupSet);
}

void NorvaneDaemonController::logMultipleMacBackupFolder() {
    const QString path = pathForApplicationFile(kMultiplePCStateFilePath);
    const QVariantMap state = DictionaryFile(path).read().value(currentNorvaneUserName()).toMap();
    if (!QFileInfo::exists(path) || !isMultipleMacOn(state))
        return;
    const QString line = QString("Multiple Mac Backup option has been enabled : %1")
                             .arg(state.value("MultipleMacFolderName").toString());
    TSBackupProgressLogger::progressLogger().writeSessionLog(line, mSessionFilePath, true);
    TSBackupProgressLogger::progressLogger().logDaemonSession(line, true);
}

// The run's exclusion rules from the user's entry of the application preferences. The default
// exclusions get this system's own on top (see BackupExclusions), and a rule written with a
// closing "/" names the same folder as one without. False, with the reason in the session log,
// when the preferences cannot be read and were never read before: the run then lists nothing,
// rather than everything the user excluded.
bool NorvaneDaemonController::loadExclusionsForRun() {
    const QString preferencePath = pathForApplicationFile(kApplicationPreferenceFile);
    trace(QString("mainAppPlistFilePath:(%1)\n").arg(preferencePath));
    const std::optional<ApplicationPreferences::Settings> stored =
        ApplicationPreferences(preferencePath).read();
    if (!stored) {
        const QString line =
            QString(
                "Unable to perform the Backup operation, Reason : The exclusions could not be read from %1.")
                .arg(preferencePath);
        TSBackupProgressLogger::progressLogger().writeSessionLog(line, mSessionFilePath, true);
        TSBackupProgressLogger::progressLogger().logDaemonSession(line, true);
        return false;
    }
    const ApplicationPreferences::UserSettings user = stored->user(gNorvaneUserName);
    QVariantMap userExclusions = BackupExclusions::withoutTrailingSlashes(user.userSpecifiedExclusions());
    Extention::filterUnselectedEntries(userExclusions);
    mExclusions.setRules({BackupExclusions::defaultExclusionsForRun(user.defaultExclusions()), userExclusions,
                          user.partialFileExclusions(), stored->excludesHiddenFiles(),
                          BackupExclusions::mountedVolumeRoots()});
    return true;
}

// The folder of the run's lists, the user's own; an Orka run's private key is written there for
// the transfer tool and goes with the folder at the end of the run.
void NorvaneDaemonController::prepareScheduleProcessFolder() {
    const QString folder = pathForApplicationFile(kScheduleBackupFolderPath);
    PrivateFolder::ensure(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!runEngineKind().takesKeyFile())
        return;
    mPrivateKeyFilePath = folder + "/tskey.txt";
    tessaryExtension::saveToFile(privateKeyValueForUser(guserName), mPrivateKeyFilePath);
}

void NorvaneDaemonController::finishFileListWriting(FileListWalk::Outcome outcome, int fileCount,
                                                    int listsWritten) {
    mRun.mTotalFileCount = fileCount;
    switch (outcome) {
    case FileListWalk::Outcome::Completed:
        if (listsWritten == 0)
            endWriterWithoutLists(fileCount);
        return;
    case FileListWalk::Outcome::CancelledAtEntry:
        endWriterForCancel("Retry count set to zero called from write Backup set objects to file function",
                           fileCount);
        return;
    case FileListWalk::Outcome::CancelledInFolder:
        endWriterForCancel("Retry count set to zero called from write Backup set objects to file1 function",
                           fileCount);
        return;
    case FileListWalk::Outcome::QuotaStop:
        stopWriterForQuota(fileCount);
        return;
    case FileListWalk::Outcome::DiskFull:
        stopRunForFullDisk(fileCount, listsWritten);
        return;
    case FileListWalk::Outcome::Abandoned:
        trace(QString("mIsRunning:%1  mIsBackupRunning:%2    mIsBackupCancel:%3  mFilesEnumerationDone:%4")
                  .arg(int(mIsRunning))
                  .arg(int(mIsBackupRunning))
                  .arg(int(mIsBackupCancel))
                  .arg(int(mRun.mFilesEnumerationDone.load())));
        trace(QString("mFilesEnumerationDone:%1  mRetryCountEngine1:%2  mRetryCountEngine2:%3")
                  .arg(int(mRun.mFilesEnumerationDone.load()))
                  .arg(mRun.mRetryCountEngine1)
                  .arg(mRun.mRetryCountEngine2));
        return;
    }
}

// A cancel (or the account's maintenance) met by the walk: while an engine runs, its end closes
// the run; otherwise nothing else would, so the writer does.
void NorvaneDaemonController::endWriterForCancel(const char* retryTrace, int fileCount) {
    if (isAnyEngineRunning())
        return;
    closeBackupProgressWindow();
    trace(retryTrace);
    postScheduleSettings();
    writerStopTail(fileCount);
}

void NorvaneDaemonController::stopWriterForQuota(int fileCount) {
    closeBackupProgressWindow();
    postScheduleSettings();
    deleteProcessFileList();
    resetRunAfterWriterStop(fileCount);
    mIsShuttingDown = true;
    writeQuotaExcededDetailsToLogSendnotification();
    trace("sendNotificationReports 8");
    logFileTransferCounts();
    clearSchedulerBackupStatus();
    cleanExecutables();
    writePermissionDeniedFoldersToLog();
    logoutStr();
    notifyDaemonWithOpCode("bckp");
    insertRecordForEngine(std::nullopt, mEngineOne.get(), true);
    insertRecordForEngine(std::nullopt, mEngineTwo.get(), true);
    writeSchedulerState("0");
    checkForSystemShutdown();
    mISCDPBackupRunning = false;
}

// Nothing of the backup set could be listed: the run ends as a failure, never as a success.
void NorvaneDaemonController::endWriterWithoutLists(int fileCount) {
    mIsBackupRunning = false;
    closeBackupProgressWindow();
    if (gCurrentSchedule)
        failureNotices().writeBackupFailureCountToFile(*gCurrentSchedule, "");
    isFailureMessage = true;
    postScheduleSettings();
    sendNotificationReports(" ");
    trace("sendNotificationReports 9");
    writerStopTail(fileCount);
}

// The disk that holds the run's lists is full: the user is told at once which disk, and the run
// ends as a failure that says why. Before any list, nothing else would end it: its verdict
// reaches the session logs (now, or once there is room) and its record the account, with the
// reason. Once engines run, they stop and the run's clean-up gives its verdict.
void NorvaneDaemonController::stopRunForFullDisk(int fileCount, int listsWritten) {
    const QString reason = FileListWalk::diskFullReason(scheduleBackupListPath(0));
    trace(reason);
    isFailureMessage = true;
    showDesktopNotification(notificationInfoForMessage(reason));
    if (listsWritten > 0) {
        logRunLine(reason);
        stopRun();
        return;
    }
    mIsBackupRunning = false;
    closeBackupProgressWindow();
    // Nothing it listed was sent: its record counts every file as failed.
    accountForFilesNotBackedUp();
    if (gCurrentSchedule)
        failureNotices().writeBackupFailureCountToFile(*gCurrentSchedule, "Backup failed");
    writeVerdict({reason, QStringLiteral("Backup failed.")});
    postScheduleSettings();
    uploadSessionLog(reason);
    sendNotificationReports("  ");
    writerStopTail(fileCount);
}

void NorvaneDaemonController::resetRunAfterWriterStop(int fileCount) {
    mIsBackupRunning = mIsRunning = false;
    clearRetryState();
    mRun.mOperationStopedMidle = true;
    mRun.mTotalFileCount = fileCount;
}

void NorvaneDaemonController::writerStopTail(int fileCount) {
    deleteProcessFileList();
    resetRunAfterWriterStop(fileCount);
    logFileTransferCounts();
    clearSchedulerBackupStatus();
    cleanExecutables();
    writePermissionDeniedFoldersToLog();
    logoutStr();
    notifyDaemonWithOpCode("bckp");
    writeSchedulerState("0");
    mISCDPBackupRunning = false;
}

bool NorvaneDaemonController::setSourceFileContents(const QString& listPath, int engine) {
    return mListFiles.setSourceFileContents(listPath, engine == 1 ? 1 : 2);
}

bool NorvaneDaemonController::containsFileInSyncList(const QString& path) const {
    return RunSentFiles::containsFileInSyncList(path);
}

bool NorvaneDaemonController::containsFileInBackupFileLists(const QString& path,
                                                            NorvaneProcessLib* engine) const {
    return RunSentFiles::containsFileInBackupFileLists(path, engineNumber(engine));
}

bool NorvaneDaemonController::isMultipleMacEnabled() const {
    const QString path = pathForApplicationFile(kMultiplePCStateFilePath);
    if (!QFileInfo::exists(path))
        return false;
    return DictionaryFile(path)
        .read()
        .value(currentNorvaneUserName())
        .toMap()
        .contains("EnableMultipleMacBackupKey");
}

bool NorvaneDaemonController::updateTransferFilesForEngine(NorvaneProcessLib* engine, double* availableLimit,
                                                           double) {
    return mListFiles.updateTransferFilesForEngine(engine == mEngineOne.get() ? 1 : 2, availableLimit);
}

bool NorvaneDaemonController::writeFile(const QVariantMap& details) {
    return RunListFiles::writeFile(details);
}

QString NorvaneDaemonController::scheduleBackupListPath(int number) const {
    return mListFiles.listPath(number);
}
