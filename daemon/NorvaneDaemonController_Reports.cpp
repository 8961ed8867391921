/*
 * Turns the outcome of a scheduled backup into desktop notices, session log lines and a count of
 * failed days. sendNotificationReports gives one notice per schedule check, held back by
 * mSentOnce. writeBackupFailureCountToFile keeps a small state file per user, and
 * checkBackupFailurNotification reads it, warns once the threshold is reached and empties it, so a
 * write has to come before the check that should see it. logFileTransferCounts settles the run's
 * counts first and then has them written through writeCountLine to both session logs.
 */
#include "NorvaneDaemonController.h"

#include "Clock.h"
#include "DateFormat.h"
#include "PropertyList.h"
#include "TSBackupProgressLogger.h"

#include <QFileInfo>

namespace {

void trace(const QString& message) {
    TSBackupProgressLogger::progressLogger().logDaemonTrace(message, true);
}

// This name picks the state file and is stored inside it as BackupFailUser, so the writer and the
// reader must both take it from here.
QString failureUser(const NorvaneScheduleItem& item, bool brandA) {
    return brandA ? item.norvaneUserName() : item.username();
}

} // namespace

// The run's outcome for the user: the session line and, when the job asks for it, the notice.
void NorvaneDaemonController::sendNotificationReports(const QString& message) {
    // These two outcomes return before mSentOnce is set, so a different message of the same run
    // can still be sent after them.
    if (message.startsWith(QLatin1String("Backup completed successfully")) ||
        message == QLatin1String("Backup failed."))
        return;
    if (mSentOnce)
        return;
    // Set before the tests below: a message that ends without a notice uses up the turn as well.
    // clearFieldsForScheduleCheck allows the next one.
    mSentOnce = true;
    trace(QString("Details of Scheduled data: Scheduled Date and time : %1 Scheduled frequency : %2")
              .arg(DateFormat::format(userScheduledDate, "%b %d, %Y %I:%M:%S %p"), userFrequency));
    trace("Start of sendNotificationReports NorvaneDaemonController");
    if (!gCurrentSchedule)
        return;
    bool notify = gCurrentSchedule->displayDesktopNotification();
    const QVariantMap preferences =
        PropertyList::readDictionary(pathForApplicationFile(kApplicationPreferenceFile));
    if (preferences.contains("DesktopNotificationKey "))
        notify = preferences.value("DesktopNotificationKey ").toBool();
    if (!notify)
        return;
    QString notice;
    // The first true state decides the text, so an exceeded quota hides a cancel and a cancel
    // hides the cut-off. Only the last two branches use the caller's message.
    if (isQuotaExceededforUser(gNorvaneUserName))
        notice = "You have exceeded the allocated quota limit. For further backups you have to upgrade your "
                 "account.";
    else if (mIsBackupCancel)
        notice = "Backup canceled!\nSome files selected for backup may not have been backed up as the "
                 "operation was manually canceled, while it was underway.";
    else if (mAccountUnderMaintananceErrFlag)
        notice = "Backup stopped!\nAccount is under maintenance. Try later.";
    else if (mIsCutoffBackup)
        notice = QString("Backup Stopped!\nSome files selected for backup may not have been backed up as the "
                         "operation stopped due to cut-off time (%1:%2:%3) set by you.")
                     .arg(cutOffTime.time().hour())
                     .arg(cutOffTime.time().minute())
                     .arg(cutOffTime.time().second());
    else if (bNoBackup2GBLimit)
        return;
    else if (isBackupSetNil)
        notice = message;
    else
        notice =
            QString("Backup for 'Backup set', scheduled at time :%1 %2")
                .arg(DateFormat::format(gCurrentSchedule->scheduleTime(), "%b %d, %Y %I:%M:%S %p"), message);
    showDesktopNotification(notificationInfoForMessage(notice));
    if (message == QLatin1String("network Error"))
        showDesktopNotification(
            notificationInfoForMessage(" Unable to establish connection with the server."));
}

void NorvaneDaemonController::writeBackupFailureCountToFile(const NorvaneScheduleItem& item,
                                                            const QString& message) {
    const QString user = failureUser(item, isNorvaneApplication());
    const QString path = fillTemplate(pathForApplicationFile(kBackupFailCountFilePath), {user});
    QVariantMap state = PropertyList::readDictionary(path);
    // ScheduleTime marks a count under way; a file emptied by the notification check lacks it and
    // starts a new count below.
    if (state.contains("ScheduleTime")) {
        // daysTo counts midnights, not spans of 24 hours: from Monday 23:50 to Tuesday 00:10 is 1.
        const qint64 days = state.value("ScheduleTime").toDateTime().daysTo(Clock::now());
        // A further failure on the first day changes nothing: a count begun on Monday stays 0
        // until a failure on Tuesday makes it 1.
        if (days < 1 || state.value("BackupFailUser").toString() != user)
            return;
        state["BackuoFailCount"] = state.value("BackuoFailCount").toInt() + 1;
        state["BackupFailUser"] = user;
        state["BackupFailureMsg"] = message;
        PropertyList::write(path, state);
        trace(QString("SBFN:%1  Writen to file.\n").arg(days));
        return;
    }
    // A job without a valid time starts its count from now, since daysTo on an invalid date gives
    // 0 and the count would not rise.
    const QDateTime time = item.scheduleTime().isValid() ? item.scheduleTime() : Clock::now();
    state = {{"BackuoFailCount", 0},
             {"BackupFailUser", user},
             {"BackupFailureMsg", message},
             {"ScheduleTime", time}};
    PropertyList::write(path, state);
    trace(QString("SBFN schedule time written to file:%1\n")
              .arg(DateFormat::format(time, "%Y-%m-%d %H:%M:%S")));
}

// Tells the user once a job has failed for the number of days he chose (7 unless he set it).
void NorvaneDaemonController::checkBackupFailurNotification(const NorvaneScheduleItem& item) {
    const QString user = failureUser(item, isNorvaneApplication());
    const QString path = fillTemplate(pathForApplicationFile(kBackupFailCountFilePath), {user});
    if (!QFileInfo::exists(path))
        return;
    QVariantMap state = PropertyList::readDictionary(path);
    const QVariantMap preferences =
        PropertyList::readDictionary(pathForApplicationFile(kApplicationPreferenceFile));
    // A missing figure reads as 0 and becomes 7; a negative one switches the notice off through
    // the test for a threshold below 1.
    int threshold = preferences.value(user).toMap().value("BackupFailTextFieldValue").toInt();
    if (threshold == 0)
        threshold = 7;
    const int count = state.value("BackuoFailCount").toInt();
    const qint64 days =
        state.contains("ScheduleTime") ? state.value("ScheduleTime").toDateTime().daysTo(Clock::now()) : 0;
    if (state.value("BackupFailUser").toString() != user || threshold < 1)
        return;
    // Either the failures or the days since the first one can reach the threshold. With 7: count 7
    // shows 7; count 2 after 9 days shows 9; count 0 after 9 days shows nothing, as no failure on
    // a later day followed.
    const qint64 shown = count >= threshold ? count : (days >= threshold && count >= 1 ? days : -1);
    if (shown < 0)
        return;
    // A figure above 99 or a nil console user drops the notice, but the count below is still
    // reset.
    if (shown >= 1 && shown <= 99 && !isConsoleUserNameNIL()) {
        showDesktopNotification(
            notificationInfoForMessage(QString("Your scheduled backups have failed for %1 day(s). Reason: %2")
                                           .arg(shown)
                                           .arg(state.value("BackupFailureMsg").toString())));
        trace(QString("SBFN display:%1\n").arg(shown));
    }
    // An empty dictionary has no ScheduleTime, so the next failure starts again at 0.
    PropertyList::write(path, QVariantMap());
    trace(QString("SBFN reset:%1\n").arg(shown));
}

namespace {

// A name the lists could not hold is shown on one line, its line breaks and NULs spelled out.
QString displayedPath(QString path) {
    return path.replace('\n', QLatin1String("\\n"))
        .replace('\r', QLatin1String("\\r"))
        .replace(QChar(0), QLatin1String("\\0"));
}

} // namespace

// Takes two texts because the session log and the run's session file word some lines differently.
void NorvaneDaemonController::writeCountLine(const QString& sessionLogLine, const QString& sessionFileLine) {
    TSBackupProgressLogger::progressLogger().logDaemonSession(sessionLogLine, true);
    TSBackupProgressLogger::progressLogger().writeSessionLog(sessionFileLine, mSessionFilePath, true);
}

// The run's count lines, once per run; the daemon never restores, so they are a backup's.
void NorvaneDaemonController::logFileTransferCounts() {
    if (isUpdatedLogFileTransferDetails)
        return;
    isUpdatedLogFileTransferDetails = true;
    // The order matters: negatives go to 0, the successes are capped at the total, and only then
    // are failed verifications taken off. Total 10, successes 12 and 3 failed verifications give
    // 10 and then 7.
    mSuccessCount = std::max(mSuccessCount, 0);
    mTotalFileCount = std::max(mTotalFileCount, 0);
    mFailureCount = std::max(mFailureCount, 0);
    // The in-sync count is taken from the list here, before the lines below calculate with it.
    mFileInSyncCount = static_cast<int>(mTotalSyncFileList.size());
    mSuccessCount = std::min(mSuccessCount, mTotalFileCount);
    if (mVerificationFailedCount <= mSuccessCount)
        mSuccessCount -= mVerificationFailedCount;
    logBackupCountLines();
    logLeftOutFiles();
    const QVariantMap preferences =
        PropertyList::readDictionary(pathForApplicationFile(kDeamonPreferencePath));
    if (preferences.value("EnableBandwidthThrottleKey").toBool()) {
        const QString line =
            QString("Bandwidth throttle value - When system is in use: %1; When system is not in "
                    "use: %2")
                .arg(preferences.value("BandwidthThrottleForIdleKey").toString(),
                     preferences.value("BandwidthThrottleKey").toString());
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
    // Until the enumeration is complete the total is still partial, so it is not printed.
    if (mFilesEnumerationComplete)
        writeCountLine(QString("Number of files considered for backup: %1 file(s)").arg(mTotalFileCount),
                       QString("Number of files considered for backup: %1  file(s)").arg(mTotalFileCount));
    if (mSuccessCount != 0 && mSuccessCount <= mTotalFileCount)
        writeCountLine(QString("Number of files backed up: %1").arg(mSuccessCount),
                       QString("Number of files backed up: %1  file(s)").arg(mSuccessCount));
    // The old count only opens the branch; the number printed is what remains. Total 10, backed up
    // 6 and in sync 3 leave 1, and a remainder below 1 is not printed.
    if (mFailureCount != 0 && mFailureCount <= mTotalFileCount && !mAccountUnderMaintananceErrFlag) {
        mFailureCount = mTotalFileCount - mSuccessCount - mFileInSyncCount;
        const QString line = QString("Number of files not transferred: %1  file(s)").arg(mFailureCount);
        if (mFailureCount >= 1)
            writeCountLine(line, line);
    }
    if (mFileInSyncCount <= mTotalFileCount && !mAccountUnderMaintananceErrFlag) {
        const QString line =
            QString("Number of files found to be in sync: %1  file(s)").arg(mFileInSyncCount);
        writeCountLine(line, line);
    }
}

void NorvaneDaemonController::logLeftOutFiles() {
    QStringList skipped;
    {
        // Kept for the run's outcome, which counts these files as not backed up.
        const std::lock_guard<std::mutex> guard(mLock);
        // Copied under the lock, so the text is built and written without holding it.
        skipped = mSkippedFiles;
    }
    if (!skipped.isEmpty()) {
        QStringList shown;
        // as_const keeps the range loop from detaching the shared list.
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
