/*
 * Sends one summary of a backup run to the online log. The closing message, the run's counts and
 * the schedule state are turned into a tagged text record, which then goes to the shared
 * OnlineLogController together with a local and a remote folder, both named after the computer.
 * The record is complete before the folder is checked, and the controller gets its account
 * settings just before the record is handed over. One clock reading serves the record's date, the
 * end time and the time file written last.
 */
#include "NorvaneDaemonController.h"

#include "FolderNameRule.h"

#include "Clock.h"
#include "ComputerName.h"
#include "DaemonTrace.h"
#include "DateFormat.h"
#include "OnlineLogController.h"
#include "PrivateFolder.h"
#include "tessaryExtension.h"

#include <QFileInfo>

namespace {

const char* const kRecordTimeFormat = "%m/%d/%Y %I:%M:%S %p";

// The search is for part of the message and is case-sensitive: "Backup canceled by user" counts as
// a failure, "CANCELED" does not.
bool isFailureText(const QString& message) {
    for (const char* word :
         {"canceled", "Connection Failed", "under maintenance", "Quota Exceeded",
          "exceeded the allocated quota limit", "Unable to establish connection",
          "interactive backup is in progress", "Download and install the latest version",
          "there are no items found in the Backup set", "Backup stopped due to cut-off time"})
        if (message.contains(QLatin1String(word)))
            return true;
    return false;
}

} // namespace

void NorvaneDaemonController::uploadSessionLog(const QString& closingMessage) {
    // One upload per controller flag, and none once the run's clean-up has been called. The flag
    // is set before any of the later returns, so a call that ends early also uses up the attempt.
    if (mUploadSessionLogCalledOnce || mRun.isCleanUpCalledOnce)
        return;
    mUploadSessionLogCalledOnce = true;
    trace("uploadSessionLog NorvaneDaemonController");
    const QString computer = ComputerName::name();
    const QDateTime now = Clock::now();
    // The short code "network Error" holds none of the words isFailureText looks for. The
    // replacement contains "Unable to establish connection", so the record gets the status Failure
    // whatever the run's outcome says.
    const QString message = closingMessage == QLatin1String("network Error")
                                ? QStringLiteral(" Unable to establish connection with the server.")
                                : closingMessage;
    OnlineLogController& online = OnlineLogController::SharedOnlineLogController();
    // A run without a valid schedule start time is reported as continuous too, so
    // scheduleStartTime is formatted below only when it is valid.
    const bool continuous = mISCDPBackupRunning || !scheduleStartTime.isValid();
    // A scheduled run can be without a current schedule; the general user name then stands in,
    // which avoids a null dereference.
    const QString user =
        continuous || !gCurrentSchedule ? gNorvaneUserName : gCurrentSchedule->norvaneUserName();
    const QString startTime =
        continuous ? online.operationStartTime() : DateFormat::format(scheduleStartTime, kRecordTimeFormat);

    QString record =
        "<record>" +
        OnlineLogController::recordElement("DateTime", DateFormat::format(now, "%Y-%m-%d %H:%M:%S")) +
        OnlineLogController::recordElement("uname", user);
    const int outcome = FindOperationStatus();
    // The message outranks the outcome: with outcome 0 and a text containing "under maintenance"
    // the status is Failure. Outcomes other than 0 and 1 are failures as well.
    const QString status = isFailureText(message) ? QStringLiteral("Failure")
                           : outcome == 0         ? QStringLiteral("Success")
                           : outcome == 1         ? QStringLiteral("Success*")
                                                  : QStringLiteral("Failure");
    record += OnlineLogController::recordElement("status", status);
    const bool quotaExceeded = isQuotaExceededforUser(gNorvaneUserName);
    if (bNoBackup2GBLimit && quotaExceeded) {
        record += OnlineLogController::recordElement(
            "content",
            "You have exceeded the allocated quota limit. For further backups you have to upgrade your "
            "account.");
    } else if (!quotaExceeded) {
        // The wording is changed in a copy, so the test for "canceled" further down still reads
        // the message itself.
        QString text = message;
        text.replace("Completed Successfully", continuous ? "Continuous backup completed successfully"
                                                          : "Scheduled job completed successfully");
        // The five texts go in through a single arg call, which fills all places in one pass; a
        // "%1" inside the message or the computer name is therefore left as it is.
        QString content =
            QString("Ref : Username - %1!!!Computer Name : %2!!!%3!!!Backup Start Time : %4!!!Backup "
                    "End Time : %5!!!")
                .arg(user, computer, text, startTime, DateFormat::format(now, kRecordTimeFormat));
        if (mRun.mTotalFileCount > 0)
            content +=
                QString("Number of files considered for backup: %1 file(s)!!!").arg(mRun.mTotalFileCount);
        if (mRun.mSuccessCount > 0)
            content += QString("Number of files backed up now: %1 file(s)!!!").arg(mRun.mSuccessCount);
        if (mRun.mFailureCount > 0)
            content += QString("Number of files not transferred: %1  file(s)").arg(mRun.mFailureCount);
        // What was neither sent nor failed counts as in sync: 100 considered, 60 sent and 5 failed
        // leave 35. With 10, 8 and 4 the sum is -2, which is raised to 0 and adds no line.
        const int inSync = std::max(0, mRun.mTotalFileCount - mRun.mSuccessCount - mRun.mFailureCount);
        // After a cancel the remainder can include files the run never reached, so it is not
        // reported as in sync.
        if (inSync != 0 && !message.contains(QLatin1String("canceled")))
            content += QString("Number of files found to be in sync: %1 file(s).!!!").arg(inSync);
        record += OnlineLogController::recordElement("content", content);
    }
    record +=
        OnlineLogController::recordElement("optype", continuous ? "Continuous Backup" : "Schedule Backup");
    const QString operationFile = online.OperationSessionFile();
    record += OnlineLogController::recordElement(
        "lpath", operationFile.isEmpty() ? QStringLiteral("No File") : QFileInfo(operationFile).fileName());
    record += "        \n</record>        \n";

    // A folder name already set for this computer wins over one derived from the computer name. A
    // trailing "_MAC" is cut from either, so "STUDIO_MAC" becomes "STUDIO".
    QString folder = mFolderNameForMultiplePCBackup;
    if (folder.isEmpty())
        folder = FolderNameRule::remoteFolderName(computer);
    if (folder.endsWith(QLatin1String("_MAC")))
        folder.chop(4);
    // The name becomes one level of both the local and the remote path, so an empty name, a slash
    // or ".." would lead to a different folder. This comes after the cut, since a name of just
    // "_MAC" is empty by now.
    if (folder.isEmpty() || folder.contains('/') || folder == QLatin1String("..")) {
        trace("The session record has no folder to go to: the computer has no usable name");
        return;
    }
    if (isMagicFileExists())
        return;
    // The controller is shared, so this run's account and server are set before the append that
    // follows.
    online.SetUserName(guserName);
    online.SetPassword(gPasswordString);
    online.SetServerIP(gServerName);
    online.SetPort(PORTNUMBER);
    online.SetExecuterPath(mTessaryExecutorPath);
    online.SetOrkaUser(mIsOrkaUser);
    online.SetDefaultKeyFlag(isDefaultKeySetForUser(guserName));
    online.SetPrivateKeyPath("privatekey");
    online.setSingleSessionFilePerDay(continuous);
    const QString localFolder =
        QString("%1/SessionUpload/%2/").arg(pathForApplicationFile(kRootUserFolder), folder);
    // The folder is prepared first because the append is given its path and BackupTime.txt is
    // written into it.
    PrivateFolder::ensure(localFolder);
    online.AppendMessageSessionUpload(record, localFolder,
                                      QString("/backup_restore_logs_do_not_delete/%1/").arg(folder));
    tessaryExtension::saveToFile(DateFormat::format(now, kRecordTimeFormat), localFolder + "BackupTime.txt");
}
