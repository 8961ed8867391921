/*
 * Reports the outcome of a run. sendNotificationReports is the end point: it uploads the run's
 * record, then once per run shows the notice, mails the report, backs up extended attributes and
 * thumbnails, and lets mPower act last. The mail is put together from the counters in mRun and the
 * current schedule, and goes out as a separate job whose answer arrives later.
 * logFileTransferCounts settles those counters and writes them to the logs, so reports built after
 * it show the settled numbers.
 */
#include "NorvaneDaemonController.h"

#include "ApplicationPreferences.h"
#include "Clock.h"
#include "ComputerName.h"
#include "DaemonPreferences.h"
#include "DaemonTrace.h"
#include "DaemonWindows.h"
#include "DateFormat.h"
#include "EngineKind.h"
#include "ServiceRequestJob.h"
#include "SynchronousWrapper.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "ThumbnailController.h"
#include "tessaryExtension.h"

#include <QFileInfo>
#include <QUrl>

// The run's outcome for the user: the desktop notice, the e-mail report, the thumbnails of an
// Orka run and the power action after a woken run.
void NorvaneDaemonController::sendNotificationReports(const QString& message) {
    // The run's record goes to the account before anything else is reported; it is sent once
    // per run and never after clean-up.
    if (message != QLatin1String("  "))
        uploadSessionLog(message);
    // These messages end after the upload and leave mSentOnce unset, so a later call with another
    // message still makes the full report.
    if (message.startsWith(QLatin1String("Backup completed successfully")) ||
        message == QLatin1String("Backup failed."))
        return;
    if (mSentOnce)
        return;
    mSentOnce = true;
    trace(QString("Details of Scheduled data: Scheduled Date and time : %1 Scheduled frequency : %2")
              .arg(DateFormat::format(userScheduledDate, "%b %d, %Y %I:%M:%S %p"), userFrequency));
    // The finish time has to be set before the mail, whose body prints it as the end time; it is
    // cleared again once the mail has been built.
    scheduleFinishTime = Clock::now();
    trace("Start of sendNotificationReports NorvaneDaemonController");
    if (gCurrentSchedule)
        mNotices.showRunNotice(message);
    trace(QString("FC: %1, isFMessage: %2").arg(mRun.mFailureCount).arg(isFailureMessage ? 1 : 0));
    // The schedule is tested first because mayMailReport uses it without a check of its own.
    if (gCurrentSchedule && mayMailReport())
        sendEmailReport(message);
    scheduleFinishTime = QDateTime();
    // From here on the steps do not depend on a schedule or on the mail settings.
    backupXattributes();
    backupThumbnailsAfterRun();
    mPower.sleepAfterWokenRun();
    trace("Exit of sendNotificationReports NorvaneDaemonController");
}

QVariantMap NorvaneDaemonController::notificationInfoForMessage(const QString& message) const {
    return mNotices.notificationInfoForMessage(message);
}

void NorvaneDaemonController::showDesktopNotification(const QVariantMap& notice) {
    mNotices.showDesktopNotification(notice);
}

FailureNoticeView* NorvaneDaemonController::failureNoticeView() {
    // A daemon without windows gives null here, as noticePanel does, so callers have to test the
    // result.
    return mWindows ? mWindows->failureNotice() : nullptr;
}

NoticePanelView* NorvaneDaemonController::noticePanel() {
    return mWindows ? mWindows->noticePanel() : nullptr;
}

void NorvaneDaemonController::showSessionLogs(const QString& folder) {
    if (mWindows)
        mWindows->showSessionLogs(folder);
}

// A job that mails only on failure mails when the run failed or left files behind.
bool NorvaneDaemonController::mayMailReport() const {
    if (!gCurrentSchedule->sendEmailNotification())
        return false;
    // With notifyOnFailure set, a run with no failure message and 0 failed files sends nothing,
    // while one with 3 failed files sends a mail. Without that setting each run that gets here may
    // mail.
    return !gCurrentSchedule->notifyOnFailure() || isFailureMessage || mRun.mFailureCount != 0;
}

namespace {

const char* kMailDateFormat = "%m/%d/%Y %I:%M:%S %p";
const QString kBlankLine = QStringLiteral("        \n");

// A line of the run into the daemon's session log and into the run's own session file.
void writeRunLine(const QString& sessionLogLine, const QString& sessionFileLine, const QString& sessionFile) {
    TSBackupProgressLogger::progressLogger().logDaemonSession(sessionLogLine, true);
    TSBackupProgressLogger::progressLogger().writeSessionLog(sessionFileLine, sessionFile, true);
}

// An empty path gives an empty text and no attempt to load a file.
QString readText(const QString& path) {
    return path.isEmpty() ? QString() : tessaryExtension::loadStringFromFile(path);
}

} // namespace

QString NorvaneDaemonController::emailReportBody(const QString& message) {
    const bool brandA = isNorvaneApplication();
    const bool quotaExceeded = isQuotaExceededforUser(gNorvaneUserName);
    // Both conditions are needed for the upgrade text. When the quota is exceeded but
    // bNoBackup2GBLimit is not set, the mail carries the normal outcome line and leaves out the
    // file counts.
    const bool spaceLimitQuota = bNoBackup2GBLimit && quotaExceeded;
    QString body = kBlankLine;
    body += QString(brandA ? "Dear Norvane for Mac User (%1),\n" : "Dear Tessary for Mac User (%1),\n")
                .arg(gCurrentSchedule->norvaneUserName());
    body += kBlankLine;
    const QString computer = ComputerName::name();
    if (!computer.isEmpty())
        body += QString("Computer Name : %1\n").arg(computer) + "\n";
    const QString scheduled = DateFormat::format(gCurrentSchedule->scheduleTime(), kMailDateFormat);
    if (spaceLimitQuota) {
        body += QString("Backup for 'Backup set', scheduled at time : %1   \n").arg(scheduled);
    } else {
        // Only this copy is reworded. The original message is compared with fixed texts further
        // down and has to stay as it came.
        QString shown = message;
        shown.replace("network Error", " Unable to establish connection with the server.");
        body += QString("Backup for 'Backup set', scheduled at time : %1   %2\n").arg(scheduled, shown);
        body += kBlankLine;
        // A run that never got a start time, or whose user was not valid, has no times to show.
        if (scheduleStartTime.isValid() && isValidUserFlag) {
            body += QString("Backup Start Time : %1 \n")
                        .arg(DateFormat::format(scheduleStartTime, kMailDateFormat));
            body += QString("Backup End Time : %1 \n")
                        .arg(DateFormat::format(scheduleFinishTime, kMailDateFormat));
        }
    }
    body += kBlankLine;
    if (spaceLimitQuota) {
        body += "You have exceeded the allocated quota limit. For further backups you have to upgrade your "
                "account.";
    } else if (!quotaExceeded && isValidUserFlag) {
        // Counts of 0 are left out rather than printed.
        if (mRun.mTotalFileCount != 0)
            body += QString("Number of files considered for backup: %1 file(s) \n").arg(mRun.mTotalFileCount);
        if (mRun.mSuccessCount != 0)
            body += QString("Number of files backed up now: %1 file(s) \n").arg(mRun.mSuccessCount);
        // A failure count above the total is not shown: 5 failures out of 3 files considered give
        // no line.
        if (mRun.mFailureCount != 0 && mRun.mFailureCount <= mRun.mTotalFileCount)
            body += QString("Number of files not transferred: %1  file(s)").arg(mRun.mFailureCount);
        if (mRun.mFileInSyncCount != 0)
            body += QString("Number of files found to be in sync: %1  file(s) \n").arg(mRun.mFileInSyncCount);
    }
    // The preference file is read only while a shutdown is under way. Clearing the flag afterwards
    // keeps the sentence out of a later mail.
    if (mIsShuttingDown && ApplicationPreferences(pathForApplicationFile(kApplicationPreferenceFile))
                               .readOrDefaults()
                               .powerAfterScheduledJob()) {
        body += "You have selected full power shutdown option, now Mac is shutting down.";
        mIsShuttingDown = false;
    }
    body += kBlankLine + kBlankLine + "Regards, \n" +
            (brandA ? "Norvane for Mac Support \n" : "Tessary for Mac Support \n");
    // The comparison is exact and includes the leading blank, so a change to this text where the
    // message is made has to be repeated here, or the error log drops out of the mail.
    if (!bNoBackup2GBLimit &&
        message ==
            QLatin1String(" completed, one or more files could not be backed up. Please check the log file"))
        body += " Error Log \n \n \n \n" + TSLogger::getErrorLogContentForScheduledBackup();
    body += " \n \n \n";
    // The log extract goes in when the job asks for it, or when the job reports on failure and
    // this run either left files behind or ended with the message of two blanks.
    const bool extract =
        gCurrentSchedule->sendLogExtract() ||
        (gCurrentSchedule->notifyOnFailure() && (message == QLatin1String("  ") || mRun.mFailureCount != 0));
    if (extract && !mSessionFilePath.isEmpty())
        body += "\n-------------- Log Extract ----------\n\n" + readText(mSessionFilePath) + "\n";
    return body;
}

QString NorvaneDaemonController::emailReportSubject() const {
    const QString user = gCurrentSchedule ? gCurrentSchedule->norvaneUserName() : gNorvaneUserName;
    // Files already in sync are not counted as work to do. With 120 files in total, 100 in sync
    // and 15 backed up, considered is 20 and the subject says 15 of 20. With 25 backed up the
    // numbers would not fit together, so the plain subject is used.
    const int considered = mRun.mTotalFileCount - mRun.mFileInSyncCount;
    if (mRun.mSuccessCount != 0 && mRun.mFileInSyncCount < mRun.mTotalFileCount &&
        mRun.mSuccessCount <= considered)
        return QString("Scheduled backup email notification [%1] [Backed up file(s): %2 of %3]")
            .arg(user)
            .arg(mRun.mSuccessCount)
            .arg(considered);
    return QString("Scheduled backup email notification [%1]").arg(user);
}

// Every value is percent-encoded as a whole: a "+", "%" or any other character of the report
// reaches the mail as it was written. The field names stay those the endpoint reads.
QByteArray NorvaneDaemonController::emailReportForm(const QString& addresses, const QString& subject,
                                                    const QString& body) {
    // For example, "50% + 3" becomes "50%25%20%2B%203". An "&" in a report becomes "%26" and so
    // cannot begin a new field.
    return "EMAIL=" + QUrl::toPercentEncoding(addresses) + "&SUBJECT=" + QUrl::toPercentEncoding(subject) +
           "&CONTENT=" + QUrl::toPercentEncoding(body);
}

// The mail goes as a job of its own: the daemon keeps answering while the service takes its time,
// and the job's answer, however late, names the run's own session file.
void NorvaneDaemonController::sendEmailReport(const QString& message) {
    const QString body = emailReportBody(message);
    if (!memailNotify)
        return;
    // Cleared before the request is even built, so at most one mail goes out until the flag is set
    // again, whether or not the sending succeeds.
    memailNotify = false;
    SynchronousWrapper::Request request;
    request.url = QUrl("https://" + TSLocalizedString("AccountServiceHost") +
                       (isNorvaneApplication() ? "/cgi-bin/Notify_email_norvane" : "/cgi-bin/Notify_email"));
    // Without a usable host the mail is dropped here and no job is created.
    if (!request.url.isValid() || request.url.host().isEmpty())
        return;
    request.method = "POST";
    request.headers = {{"User-Agent", "Norvane For Mac"},
                       {"Content-Type", "application/x-www-form-urlencoded"}};
    const QString addresses = gCurrentSchedule->emailids();
    request.body = emailReportForm(addresses, emailReportSubject(), body);
    request.timeoutSeconds = serviceRequestTimeoutSeconds();
    auto* job = new ServiceRequestJob(this);
    QString proxyUser;
    QString proxyPassword;
    // The two strings are handed to the job only when isProxyEnabledPassword returns true.
    if (isProxyEnabledPassword(&proxyUser, &proxyPassword))
        job->setProxyCredentials(proxyUser, proxyPassword);
    // The answer may come after mSessionFilePath has moved on to another run, so the callback
    // keeps copies of the path and the addresses and reads neither member.
    const QString sessionFile = mSessionFilePath;
    connect(job, &ServiceRequestJob::answered, this,
            [job, addresses, sessionFile](const QByteArray&, const SynchronousWrapper::Error& error) {
                job->deleteLater();
                if (!error.isNull()) {
                    // Not retried: the trace says why no mail came.
                    trace(
                        QString("Email notification could not be sent: %1").arg(error.localizedDescription));
                    return;
                }
                const QString sent = QString("Email notification has been sent to : %1").arg(addresses);
                trace(sent);
                // Only a mail that went out is noted in the session logs; a failure stays in the
                // trace.
                writeRunLine(sent, sent, sessionFile);
            });
    job->start(request);
}

void NorvaneDaemonController::backupThumbnailsAfterRun() {
    // An engine kind that makes no thumbnails, or a missing controller, ends this step quietly,
    // and the report goes on.
    if (!runEngineKind().makesThumbnails() || !mThumbnailController)
        return;
    // A cancel ends everything the run started: its previews are not uploaded after it.
    if (mIsBackupCancel) {
        mThumbnailController->discard();
        trace("The cancelled run's previews are not uploaded");
        return;
    }
    const QString user = currentTessaryUserName();
    // The account and destination have to be handed over before generating starts, as
    // generateAndBackupThumbnails takes no arguments.
    mThumbnailController->setUserDetais({{"username", user},
                                         {"password", gPasswordString},
                                         {"server", gServerName},
                                         {"port", PORTNUMBER},
                                         {"isOrkaUser", mIsOrkaUser},
                                         {"isDefaultKey", isDefaultKeySetForUser(user)},
                                         {"privateKeyPath", "privatekey"},
                                         {"ExePath", mTessaryExecutorPath},
                                         {"destination", mDestinationPath}});
    mThumbnailController->generateAndBackupThumbnails();
}

void NorvaneDaemonController::writeCountLine(const QString& sessionLogLine, const QString& sessionFileLine) {
    writeRunLine(sessionLogLine, sessionFileLine, mSessionFilePath);
}

// The run's count lines, once per run; the daemon never restores, so they are a backup's. The
// counts as the lines settled them stay for the run's other reports.
void NorvaneDaemonController::logFileTransferCounts() {
    if (mRun.isUpdatedLogFileTransferDetails)
        return;
    // Set before the work, so that a second call cannot write the lines twice.
    mRun.isUpdatedLogFileTransferDetails = true;
    const RunSummary summary = RunSummary::logFileTransferCounts(runSummaryCounters());
    // The summary may settle the counts differently from what was passed in. Copying them back
    // keeps the mail's subject and body in agreement with the logged lines when they are built
    // afterwards.
    mRun.mSuccessCount = summary.counters().successCount;
    mRun.mTotalFileCount = summary.counters().totalFileCount;
    mRun.mFailureCount = summary.counters().failureCount;
    mRun.mFileInSyncCount = summary.counters().fileInSyncCount;
    for (const RunSummary::Line& line : summary.lines())
        writeCountLine(line.sessionText, line.sessionFile);
}

// Takes a snapshot of the run for RunSummary and changes nothing itself. The in-sync number comes
// from the length of mTotalSyncFileList, not from mRun.mFileInSyncCount, which
// logFileTransferCounts fills from the summary.
RunSummary::Counters NorvaneDaemonController::runSummaryCounters() {
    RunSummary::Counters counters;
    counters.totalFileCount = mRun.mTotalFileCount;
    counters.successCount = mRun.mSuccessCount;
    counters.failureCount = mRun.mFailureCount;
    counters.verificationFailedCount = mVerificationFailedCount;
    counters.fileInSyncCount = static_cast<int>(mTotalSyncFileList.size());
    counters.filesEnumerationComplete = mRun.mFilesEnumerationComplete;
    counters.accountUnderMaintenance = mAccountUnderMaintananceErrFlag;
    counters.filesExcluded = mRun.mISFileExcluded;
    {
        // The four skip records are copied together under mLock so that they belong to the same
        // moment. The block ends before the preferences are read, so the lock is not held during
        // file access.
        const std::lock_guard<std::mutex> guard(mLock);
        counters.skippedFiles = mSkippedFiles;
        counters.skippedLinks = mSkippedLinks;
        counters.filesTooLarge = mSkippedLargeFiles;
        counters.skippedSpecialFiles = mSkippedSpecialFiles;
    }
    const DaemonPreferences::Settings preferences =
        DaemonPreferences(pathForApplicationFile(kDeamonPreferencePath)).readOrDefaults();
    // With throttling off the field keeps its initial value; with it on, the value for the time in
    // use comes first and the other second.
    if (preferences.isBandwidthThrottleEnabled())
        counters.bandwidthThrottle = {QString::number(preferences.bandwidthThrottleWhileInUse()),
                                      QString::number(preferences.bandwidthThrottleOtherwise())};
    return counters;
}
