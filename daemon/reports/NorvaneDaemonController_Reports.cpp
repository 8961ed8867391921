/*
 * Reports the outcome of a scheduled run: the desktop notice, the mail, the thumbnails and the
 * sleep after a woken run, and writes the run's count lines to the logs. sendNotificationReports
 * drives the reporting steps in a fixed order, with the sleep last. logFileTransferCounts corrects
 * the counts in mRun and writes them out; the mail's body and subject read the same counts, so
 * they show the corrected figures when it has run before them. One-shot flags such as mSentOnce,
 * memailNotify and isUpdatedLogFileTransferDetails keep a repeated call from reporting or
 * correcting twice.
 */
#include "NorvaneDaemonController.h"

#include "ApplicationPreferences.h"
#include "Clock.h"
#include "ComputerName.h"
#include "DaemonPreferences.h"
#include "DaemonTrace.h"
#include "DateFormat.h"
#include "EngineKind.h"
#include "HostPaths.h"
#include "PowerEvents.h"
#include "PropertyList.h"
#include "SynchronousWrapper.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "ThumbnailController.h"
#include "tessaryExtension.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <chrono>

// The run's outcome for the user: the desktop notice, the e-mail report, the thumbnails of an
// Orka run and the power action after a woken run.
void NorvaneDaemonController::sendNotificationReports(const QString& message) {
    // The run's record goes to the account before anything else is reported; it is sent once
    // per run and never after clean-up.
    if (message != QLatin1String("  "))
        uploadSessionLog(message);
    // These two messages return before mSentOnce is set, so they do not use up the run's single
    // report; a later call with another message still sends it.
    if (message.startsWith(QLatin1String("Backup completed successfully")) ||
        message == QLatin1String("Backup failed."))
        return;
    if (mSentOnce)
        return;
    mSentOnce = true;
    trace(QString("Details of Scheduled data: Scheduled Date and time : %1 Scheduled frequency : %2")
              .arg(DateFormat::format(userScheduledDate, "%b %d, %Y %I:%M:%S %p"), userFrequency));
    // The mail prints this as the backup's end time, so it has to be set before sendEmailReport;
    // it is cleared again once the mail step is over.
    scheduleFinishTime = Clock::now();
    trace("Start of sendNotificationReports NorvaneDaemonController");
    // showRunNotice and mayMailReport use the current schedule without testing it, so the tests
    // here and before the mail must stay.
    if (gCurrentSchedule)
        showRunNotice(message);
    trace(QString("FC: %1, isFMessage: %2").arg(mRun.mFailureCount).arg(isFailureMessage ? 1 : 0));
    if (gCurrentSchedule && mayMailReport())
        sendEmailReport(message);
    scheduleFinishTime = QDateTime();
    backupXattributes();
    backupThumbnailsAfterRun();
    // Last on purpose: the mail is sent synchronously, so the countdown to sleep does not begin
    // until that attempt has ended.
    sleepAfterWokenRun();
    trace("Exit of sendNotificationReports NorvaneDaemonController");
}

void NorvaneDaemonController::showRunNotice(const QString& message) {
    const std::optional<bool> desktopNotification =
        ApplicationPreferences(pathForApplicationFile(kApplicationPreferenceFile))
            .readOrDefaults()
            .desktopNotification();
    // A preference the user has set overrides the schedule's own setting, and it is written into
    // the current schedule itself. Without one, the schedule's value decides.
    if (desktopNotification)
        gCurrentSchedule->setDisplayDesktopNotification(*desktopNotification);
    if (!gCurrentSchedule->displayDesktopNotification())
        return;
    QString notice;
    // The first matching cause wins, so a cancelled run over its quota is reported as over quota.
    // The run's own message is shown only when no special cause applies, and not at all while
    // bNoBackup2GBLimit is set.
    if (isQuotaExceededforUser(gNorvaneUserName))
        notice = "You have exceeded the allocated quota limit. For further backups you have to upgrade your "
                 "account.";
    else if (mIsBackupCancel)
        notice = "Backup canceled!\nSome files selected for backup may not have been backed up as the "
                 "operation was manually canceled, while it was underway.";
    else if (mAccountUnderMaintananceErrFlag)
        notice = "Backup stopped!\nAccount is under maintenance. Try later.";
    else if (mIsCutoffBackup)
        // The cut-off's clock time as the user set it.
        notice = QString("Backup Stopped!\nSome files selected for backup may not have been backed up as the "
                         "operation stopped due to cut-off time (%1:%2:%3) set by you.")
                     .arg(DateFormat::format(cutOffTime, "%H").toInt())
                     .arg(DateFormat::format(cutOffTime, "%M").toInt())
                     .arg(DateFormat::format(cutOffTime, "%S").toInt());
    else if (!bNoBackup2GBLimit)
        notice = isBackupSetNil
                     ? message
                     : QString("Backup for 'Backup set', scheduled at time :%1 %2")
                           .arg(DateFormat::format(gCurrentSchedule->scheduleTime(), "%b %d, %Y %I:%M:%S %p"),
                                message);
    if (!notice.isEmpty())
        showDesktopNotification(notificationInfoForMessage(notice));
    // This comes in addition to the notice above, which carries the bare message text, and puts
    // the lost connection into words.
    if (message == QLatin1String("network Error"))
        showDesktopNotification(
            notificationInfoForMessage(" Unable to establish connection with the server."));
}

// A job that mails only on failure mails when the run failed or left files behind.
bool NorvaneDaemonController::mayMailReport() const {
    if (!gCurrentSchedule->sendEmailNotification())
        return false;
    // Without notifyOnFailure each run may be mailed. With it, a run that ended without a failure
    // message but left 3 files behind still qualifies through the failure count.
    return !gCurrentSchedule->notifyOnFailure() || isFailureMessage || mRun.mFailureCount != 0;
}

namespace {

const char* kMailDateFormat = "%m/%d/%Y %I:%M:%S %p";
// Eight spaces before the line break, so the line is not truly empty.
const QString kBlankLine = QStringLiteral("        \n");

QString readText(const QString& path) {
    return path.isEmpty() ? QString() : tessaryExtension::loadStringFromFile(path);
}

} // namespace

QString NorvaneDaemonController::emailReportBody(const QString& message) {
    const bool brandA = isNorvaneApplication();
    const bool quotaExceeded = isQuotaExceededforUser(gNorvaneUserName);
    // Both conditions together select the short form of the mail, with the quota text in place of
    // the run's message, times and counts.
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
        QString shown = message;
        // The internal wording is replaced in a copy; the original message is still compared with
        // fixed texts further down.
        shown.replace("network Error", " Unable to establish connection with the server.");
        // Both values are filled in by one call, so a "%1" or "%2" inside the message is not taken
        // for a placeholder.
        body += QString("Backup for 'Backup set', scheduled at time : %1   %2\n").arg(scheduled, shown);
        body += kBlankLine;
        // The times are left out when the run has no recorded start or the user was not valid.
        if (scheduleStartTime.isValid() && isValidUserFlag) {
            body += QString("Backup Start Time : %1 \n")
                        .arg(DateFormat::format(scheduleStartTime, kMailDateFormat));
            body += QString("Backup End Time : %1 \n")
                        .arg(DateFormat::format(scheduleFinishTime, kMailDateFormat));
        }
    }
    body += kBlankLine;
    // There are three cases: the quota text for the short form, the counts for a valid user within
    // quota, and neither when the quota is exceeded without bNoBackup2GBLimit. Counts of zero get
    // no line.
    if (spaceLimitQuota) {
        body += "You have exceeded the allocated quota limit. For further backups you have to upgrade your "
                "account.";
    } else if (!quotaExceeded && isValidUserFlag) {
        if (mRun.mTotalFileCount != 0)
            body += QString("Number of files considered for backup: %1 file(s) \n").arg(mRun.mTotalFileCount);
        if (mRun.mSuccessCount != 0)
            body += QString("Number of files backed up now: %1 file(s) \n").arg(mRun.mSuccessCount);
        if (mRun.mFailureCount != 0 && mRun.mFailureCount <= mRun.mTotalFileCount)
            body += QString("Number of files not transferred: %1  file(s)").arg(mRun.mFailureCount);
        if (mRun.mFileInSyncCount != 0)
            body += QString("Number of files found to be in sync: %1  file(s) \n").arg(mRun.mFileInSyncCount);
    }
    // The preferences are read only when the shutdown flag is set. The flag is cleared with the
    // sentence, so building a body changes state and a second body would not repeat it.
    if (mIsShuttingDown && ApplicationPreferences(pathForApplicationFile(kApplicationPreferenceFile))
                               .readOrDefaults()
                               .powerAfterScheduledJob()) {
        body += "You have selected full power shutdown option, now Mac is shutting down.";
        mIsShuttingDown = false;
    }
    body += kBlankLine + kBlankLine + "Regards, \n" +
            (brandA ? "Norvane for Mac Support \n" : "Tessary for Mac Support \n");
    // The comparison is with the whole text, its leading space included. If the message is
    // reworded where it is made, this has to change with it or the error log drops out of the
    // mail.
    if (!bNoBackup2GBLimit &&
        message ==
            QLatin1String(" completed, one or more files could not be backed up. Please check the log file"))
        body += " Error Log \n \n \n \n" + TSLogger::getErrorLogContentForScheduledBackup();
    body += " \n \n \n";
    // The extract goes in when the schedule asks for it, or when a job that mails on failure left
    // files behind or ended with the two-space message. It also needs a session file to read from.
    const bool extract =
        gCurrentSchedule->sendLogExtract() ||
        (gCurrentSchedule->notifyOnFailure() && (message == QLatin1String("  ") || mRun.mFailureCount != 0));
    if (extract && !mSessionFilePath.isEmpty())
        body += "\n-------------- Log Extract ----------\n\n" + readText(mSessionFilePath) + "\n";
    return body;
}

QString NorvaneDaemonController::emailReportSubject() const {
    const QString user = gCurrentSchedule ? gCurrentSchedule->norvaneUserName() : gNorvaneUserName;
    // Files already in sync needed no transfer and are taken out of the total. With 10 files, 4 in
    // sync and 5 backed up, the subject says "5 of 6".
    const int considered = mRun.mTotalFileCount - mRun.mFileInSyncCount;
    if (mRun.mSuccessCount != 0 && mRun.mFileInSyncCount < mRun.mTotalFileCount &&
        mRun.mSuccessCount <= considered)
        return QString("Scheduled backup email notification [%1] [Backed up file(s): %2 of %3]")
            .arg(user)
            .arg(mRun.mSuccessCount)
            .arg(considered);
    // The plain subject serves when nothing was backed up or the counts do not fit together, such
    // as 7 backed up of 6 considered.
    return QString("Scheduled backup email notification [%1]").arg(user);
}

// Every value is percent-encoded as a whole: a "+", "%" or any other character of the report
// reaches the mail as it was written. The field names stay those the endpoint reads.
QByteArray NorvaneDaemonController::emailReportForm(const QString& addresses, const QString& subject,
                                                    const QString& body) {
    // The "&" and "=" between the fields stay bare while those inside a value are encoded: "a+b &
    // 50%" becomes "a%2Bb%20%26%2050%25". Unencoded, the "&" would start a new field.
    return "EMAIL=" + QUrl::toPercentEncoding(addresses) + "&SUBJECT=" + QUrl::toPercentEncoding(subject) +
           "&CONTENT=" + QUrl::toPercentEncoding(body);
}

void NorvaneDaemonController::sendEmailReport(const QString& message) {
    const QString body = emailReportBody(message);
    if (!memailNotify)
        return;
    // Cleared before the attempt, so a mail that fails is not tried again by a later call either.
    memailNotify = false;
    SynchronousWrapper::Request request;
    request.url = QUrl("https://" + TSLocalizedString("AccountServiceHost") +
                       (isNorvaneApplication() ? "/cgi-bin/Notify_email_norvane" : "/cgi-bin/Notify_email"));
    // An empty host name would still leave a URL with a path, so the host is tested as well as the
    // validity.
    if (!request.url.isValid() || request.url.host().isEmpty())
        return;
    request.method = "POST";
    request.headers = {{"User-Agent", "Norvane For Mac"},
                       {"Content-Type", "application/x-www-form-urlencoded"}};
    const QString addresses = gCurrentSchedule->emailids();
    request.body = emailReportForm(addresses, emailReportSubject(), body);
    // Up to fifteen minutes. The request is waited for on the calling thread, so the thumbnails
    // and the sleep wait with it.
    request.timeoutSeconds = 900;
    SynchronousWrapper wrapper;
    QString proxyUser;
    QString proxyPassword;
    if (isProxyEnabledPassword(&proxyUser, &proxyPassword))
        wrapper.SetUserName(proxyUser, proxyPassword);
    SynchronousWrapper::Error error;
    wrapper.ConnectRequest(request, &error);
    if (!error.isNull()) {
        // Not retried: the run goes on, and the trace says why no mail came.
        trace(QString("Email notification could not be sent: %1").arg(error.localizedDescription));
        return;
    }
    const QString sent = QString("Email notification has been sent to : %1").arg(addresses);
    trace(sent);
    writeCountLine(sent, sent);
}

void NorvaneDaemonController::backupThumbnailsAfterRun() {
    // Engines that make no thumbnails and a missing thumbnail controller both end the step
    // quietly.
    if (!runEngineKind().makesThumbnails() || !mThumbnailController)
        return;
    const QString user = currentTessaryUserName();
    // The details are handed over anew before each start, so a user, server or destination changed
    // since the last run is taken up.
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

// After a run for which the machine was woken it goes back to sleep 40 seconds later, unless
// its power settings keep it awake on mains power.
void NorvaneDaemonController::sleepAfterWokenRun() {
    if (!mDidMachineWakeUp)
        return;
    // Cleared before the power settings are looked at, so a later run for which the machine was
    // not woken does not send it to sleep.
    mDidMachineWakeUp = false;
    const QString settings =
        HostPaths::mapMacPath("/Library/Preferences/SystemConfiguration/com.apple.PowerManagement.plist");
    const QVariant timer = PropertyList::readDictionary(settings)
                               .value("Custom Profile")
                               .toMap()
                               .value("AC Power")
                               .toMap()
                               .value("System Sleep Timer");
    // A missing file or entry gives an invalid value, whose toInt() is also 0; without the
    // isValid() test it would pass for a setting of 0 and the machine would stay awake.
    if (timer.isValid() && timer.toInt() == 0)
        return;
    // One timer is made on first use and kept. Starting it again while it runs begins the 40
    // seconds anew instead of adding a second suspend.
    if (!mSleepAfterRunTimer) {
        mSleepAfterRunTimer = new QTimer(this);
        mSleepAfterRunTimer->setSingleShot(true);
        connect(mSleepAfterRunTimer, &QTimer::timeout, this, [this] {
            if (PowerEvents* power = powerEvents())
                power->suspend();
        });
    }
    mSleepAfterRunTimer->start(std::chrono::seconds(40));
    trace("FS1");
}

namespace {

// A name the lists could not hold is shown on one line, its line breaks and NULs spelled out.
QString displayedPath(QString path) {
    // The path is taken by value because replace() edits in place. A name with a line break in it
    // comes out with a backslash and an "n" there, so one name stays one line in the joined list.
    return path.replace('\n', QLatin1String("\\n"))
        .replace('\r', QLatin1String("\\r"))
        .replace(QChar(0), QLatin1String("\\0"));
}

} // namespace

void NorvaneDaemonController::writeCountLine(const QString& sessionLogLine, const QString& sessionFileLine) {
    // The same fact goes to two logs, and the two texts may differ slightly, as the count lines do
    // in their spacing and endings.
    TSBackupProgressLogger::progressLogger().logDaemonSession(sessionLogLine, true);
    TSBackupProgressLogger::progressLogger().writeSessionLog(sessionFileLine, mSessionFilePath, true);
}

// The run's count lines, once per run; the daemon never restores, so they are a backup's.
void NorvaneDaemonController::logFileTransferCounts() {
    // A second pass would subtract the failed verifications again: 10 files with 3 failed give 7,
    // and a repeat would give 4.
    if (mRun.isUpdatedLogFileTransferDetails)
        return;
    mRun.isUpdatedLogFileTransferDetails = true;
    // Negative counts are raised to zero first, so the limits and differences below work on sound
    // figures.
    mRun.mSuccessCount = std::max(mRun.mSuccessCount, 0);
    mRun.mTotalFileCount = std::max(mRun.mTotalFileCount, 0);
    mRun.mFailureCount = std::max(mRun.mFailureCount, 0);
    // The list of files in sync is the source of this count; whatever the field held before is
    // replaced.
    mRun.mFileInSyncCount = static_cast<int>(mTotalSyncFileList.size());
    // Backed-up files are limited to the total before failed verifications come off: 12 reported
    // of 10 becomes 10, and 3 failed verifications leave 7. A figure larger than the count is not
    // subtracted, so the result cannot fall below zero.
    mRun.mSuccessCount = std::min(mRun.mSuccessCount, mRun.mTotalFileCount);
    if (mVerificationFailedCount <= mRun.mSuccessCount)
        mRun.mSuccessCount -= mVerificationFailedCount;
    logBackupCountLines();
    logLeftOutFiles();
    const DaemonPreferences::Settings preferences =
        DaemonPreferences(pathForApplicationFile(kDeamonPreferencePath)).readOrDefaults();
    if (preferences.isBandwidthThrottleEnabled()) {
        const QString line =
            QString("Bandwidth throttle value - When system is in use: %1; When system is not in "
                    "use: %2")
                .arg(preferences.bandwidthThrottleWhileInUse())
                .arg(preferences.bandwidthThrottleOtherwise());
        writeCountLine(line, line);
    }
}

void NorvaneDaemonController::logBackupCountLines() {
    if (mVerificationFailedCount != 0) {
        const QString note =
            "Note: Backup of one or more files has failed due to \"failed verification -- update "
            "retained\" error. This indicates that copies of these files are not present in your "
            "account.";
        writeCountLine(note, note);
    }
    // The total is logged only once the listing of files is complete, since until then it may
    // still grow.
    if (mFilesEnumerationComplete)
        writeCountLine(
            QString("Number of files considered for backup: %1 file(s)").arg(mRun.mTotalFileCount),
            QString("Number of files considered for backup: %1  file(s)").arg(mRun.mTotalFileCount));
    if (mRun.mSuccessCount != 0 && mRun.mSuccessCount <= mRun.mTotalFileCount)
        writeCountLine(QString("Number of files backed up: %1").arg(mRun.mSuccessCount),
                       QString("Number of files backed up: %1  file(s)").arg(mRun.mSuccessCount));
    if (mRun.mFailureCount != 0 && mRun.mFailureCount <= mRun.mTotalFileCount &&
        !mAccountUnderMaintananceErrFlag) {
        // The count is worked out from the others so that the lines add up to the total: 10 files,
        // 7 backed up and 2 in sync leave 1 not transferred. The new value stays in mRun, where
        // the mail reads it.
        mRun.mFailureCount = mRun.mTotalFileCount - mRun.mSuccessCount - mRun.mFileInSyncCount;
        const QString line = QString("Number of files not transferred: %1  file(s)").arg(mRun.mFailureCount);
        if (mRun.mFailureCount >= 1)
            writeCountLine(line, line);
    }
    // Unlike the lines above, this one is also written for zero files.
    if (mRun.mFileInSyncCount <= mRun.mTotalFileCount && !mAccountUnderMaintananceErrFlag) {
        const QString line =
            QString("Number of files found to be in sync: %1  file(s)").arg(mRun.mFileInSyncCount);
        writeCountLine(line, line);
    }
}

void NorvaneDaemonController::logLeftOutFiles() {
    QStringList skipped;
    QStringList links;
    {
        // Kept for the run's outcome, which counts these files as not backed up.
        const std::lock_guard<std::mutex> guard(mLock);
        // Copies are taken under the lock and the lock is released before any writing, so a thread
        // that needs mLock does not wait for the log files.
        skipped = mSkippedFiles;
        links = mSkippedLinks;
    }
    if (!links.isEmpty()) {
        QStringList shown;
        for (const QString& path : std::as_const(links))
            shown << displayedPath(path);
        // The number is filled in before the paths are appended, so a "%1" in a file name stays as
        // it is.
        const QString text =
            QString("Number of symbolic links not backed up: %1  link(s). A link is neither followed nor "
                    "stored; what it leads to is backed up only where the backup set holds it.\n\n")
                .arg(links.size()) +
            shown.join('\n');
        writeCountLine(text, text);
    }
    if (!skipped.isEmpty()) {
        QStringList shown;
        for (const QString& path : std::as_const(skipped))
            shown << displayedPath(path);
        const QString text =
            "Some files inside the bundle/file package have not been considered for backup. It could be "
            "because "
            "the files are Mac OS X files or are hidden or the file names contain special characters. We "
            "recommend that you compress (zip) the entire bundle/file package and try backup. Refer below "
            "for "
            "details.\n\n" +
            shown.join('\n');
        writeCountLine(text, text);
    }
    if (mISFileExcluded) {
        const QString line =
            "Some of the files/folders selected for backup may have been excluded from the "
            "operation. To view the excluded files/folders, click the 'Preferences' window on the "
            "main screen of the application.";
        writeCountLine(line, line);
    }
}
