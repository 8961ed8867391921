/*
 * Goes through the stored backup jobs, hands the listed ones to ScheduleDispatch and takes a
 * chosen job up to ExecuteBackup. readReferenceFile is the periodic look at the jobs;
 * startBackupProcessAfterDelay and startProcessForUser are the start of a run, in that order,
 * since the session file path must be set before the first log line. The account, server and
 * backup set path must already stand in the controller's fields by then. Around this, the logout
 * state list is read, changed and written back as a whole to note runs in progress and interrupted
 * sessions. Accounts without jobs get a reminder through a dated marker file.
 */
#include "NorvaneDaemonController.h"

#include "ApplicationPreferences.h"
#include "CalendarDate.h"
#include "Clock.h"
#include "DaemonTrace.h"
#include "DaemonWindows.h"
#include "FailureNoticeService.h"
#include "HostPaths.h"
#include "LoggedInUserList.h"
#include "PathTemplate.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "ScheduleDispatch.h"
#include "ScheduleJobs.h"
#include "SchedulesArchive.h"
#include "TSLogger.h"
#include "tessaryExtension.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace ScheduleJobs;

namespace {

// With a scale of 1 the longest wait is 21 slices of 3000 ms, 63 seconds. The slices let the wait
// end within about 3 seconds of the continuous run's end.
constexpr int kContinuousWaitSlices = 21;
constexpr int kContinuousWaitSliceMs = 3000;
constexpr int kDefaultNoJobsDays = 7;
constexpr int kSessionOperationSchedule = 3;

// Entries that are not strings are left out. A file that yields no list gives an empty set, which
// ExecuteBackup refuses with its own message.
QStringList readBackupSet(const QString& path) {
    QStringList paths;
    for (const QVariant& value : PropertyList::read(path).toList())
        if (value.typeId() == QMetaType::QString)
            paths.append(value.toString());
    return paths;
}

} // namespace

void NorvaneDaemonController::readReferenceFile() {
    // startProcessForUser sets this flag, so no further job is dispatched while a scheduled run is
    // marked as going on.
    if (mISScheduleBackup)
        return;
    ScheduleDispatch dispatch(*this);
    dispatch.clearFieldsForScheduleCheck();
    const QList<NorvaneScheduleItem> items = SchedulesArchive::read();
    // Looks at the whole list before any job is dispatched, as the loop below may return early.
    checkForNoScheduledJobs(items);
    // A one-time job that is due goes first: the others wait for it on this check only. One still
    // ahead, however far, holds nothing back.
    const bool onceJobDue =
        std::any_of(items.cbegin(), items.cend(), [this](const NorvaneScheduleItem& item) {
            return item.frequency() == kOnce && isScheduleItemDue(item);
        });
    for (const NorvaneScheduleItem& listed : items) {
        if (onceJobDue && listed.frequency() != kOnce)
            continue;
        // A refused job's end-of-job settings may have moved this one meanwhile: only what is
        // stored now is acted on.
        const std::optional<NorvaneScheduleItem> item = storedJob(listed);
        // EndCheck leaves the remaining jobs for a later check; with any other result the pass
        // goes on to the next job.
        if (item && dispatch.checkScheduleItem(*item) == ScheduleDispatch::Check::EndCheck)
            return;
    }
}

// Waits by running events, so the continuous run can finish meanwhile. The caller isn't told
// whether it did: ExecuteBackup looks at the running state again and refuses the run if a backup
// still goes on.
void NorvaneDaemonController::waitWhileContinuousBackupRuns() {
    for (int slice = 0; slice < kContinuousWaitSlices && mISCDPBackupRunning; ++slice)
        runEventsFor(int(kContinuousWaitSliceMs * mRunWaitScale));
}

// The session of a run interrupted by a logout is resumed only by that account's next dispatch;
// any other pass over the account's jobs forgets it.
std::optional<QString> NorvaneDaemonController::removeInterruptedSessions(const QString& norvaneUser) {
    QVariantList entries = readLogoutState();
    std::optional<QString> session;
    bool changed = false;
    for (QVariant& value : entries) {
        QVariantMap entry = value.toMap();
        // An entry without a session keeps its account name; only entries that hold both are
        // changed.
        if (entry.value("NorvaneUser").toString() != norvaneUser || !entry.contains("Session"))
            continue;
        // With several entries for the account the first session is returned, yet the sessions of
        // all of them are removed.
        if (!session)
            session = entry.value("Session").toString();
        entry.remove("Session");
        entry.remove("NorvaneUser");
        // toMap() gave a copy, so the changed entry has to be put back into the list before it is
        // written.
        value = entry;
        changed = true;
    }
    if (changed)
        writeLogoutState(entries);
    return session;
}

void NorvaneDaemonController::logToScheduleSessions(const QString& message) {
    TSLogger::logDaemonSession(message);
    if (!mSessionFilePath.isEmpty())
        TSLogger::writeSessionLog(message, mSessionFilePath);
}

void NorvaneDaemonController::logToTraceAndSessions(const QString& message) {
    trace(message);
    logToScheduleSessions(message);
}

void NorvaneDaemonController::writeScheduleDetailsToSessions() {
    logToScheduleSessions(
        QString("Details of Scheduled data: Scheduled Date and time : %1 Scheduled frequency : %2")
            .arg(dateText(userScheduledDate), userFrequency));
    // The job's time stays the user's; the run says when it really started.
    if (mIsRerunAfterRestart)
        logToScheduleSessions(
            QString("The backup service was restarted while this job ran: it started again at %1")
                .arg(dateText(localNow())));
    logToScheduleSessions(
        QString("Mode : Scheduled Backup Options : Standard Mode : Compression on transmission, Mirroring %1")
            .arg(isAutosyncEnabledForUser(gNorvaneUserName) ? ", Autosync enabled" : ""));
}

// The account and server of the run are those the dispatch chose (gNorvaneUserName, guserName,
// gUserAtServer); the arguments name them for the delayed start.
void NorvaneDaemonController::startProcessForUser([[maybe_unused]] const QString& user,
                                                  [[maybe_unused]] const QString& userAtServer) {
    trace("Start of startProcessForUser:atServer:  ");
    logToScheduleSessions(QString("Successfully logged on to '%1' account").arg(gNorvaneUserName));
    // These flags must be set before ExecuteBackup: without mISScheduleBackup, a run refused
    // because another is in progress would be treated as a continuous one, its paths queued
    // instead of the refusal being logged.
    mIsRunning = mISScheduleBackup = memailNotify = true;
    isProgressActivated = false;
    writeSchedulerState("1");
    markBackupInProgressForConsoleUser();
    mSelectedFilePaths = readBackupSet(gSchedulerReferenceFilePath);
    trace(QString("BSP2:%1 BSC1:%2 ").arg(gSchedulerReferenceFilePath).arg(mSelectedFilePaths.size()));
    writeScheduleDetailsToSessions();
    if (!guserName.isEmpty())
        PrivateFolder::ensure(pathForApplicationFile(kScheduleBackupFolderPath));
    scheduleStartTime = Clock::now();
    // Noted before the transfers begin, so that a kill during the run leaves the record behind.
    // Writing the scheduler state "0" at the run's end removes it. If the note fails, the run
    // still goes ahead.
    if (!UnfinishedRun(unfinishedRunPath()).begin({mSessionFilePath, gNorvaneUserName, scheduleStartTime}))
        trace("The run under way could not be noted: a kill would leave it without a verdict");
    TSLogger::clearErrorLogForScheduledBackup();
    ExecuteBackup();
    trace("End of startProcessForUser:atServer:  ");
}

void NorvaneDaemonController::markBackupInProgressForConsoleUser() {
    if (!QFileInfo::exists(pathForApplicationFile(kLogoutStatePath)))
        return;
    QVariantList entries = readLogoutState();
    const QString console = getConsoleUserName();
    for (QVariant& value : entries) {
        QVariantMap entry = value.toMap();
        if (entry.value("UserName").toString() != console)
            continue;
        // The file is written only when the flag really changes, and only the first entry of the
        // console user is looked at.
        if (!entry.value("BackupProgressState").toBool()) {
            entry["BackupProgressState"] = true;
            value = entry;
            writeLogoutState(entries);
        }
        return;
    }
}

void NorvaneDaemonController::clearBackupInProgressOfAllUsers() {
    QVariantList entries = readLogoutState();
    bool changed = false;
    for (QVariant& value : entries) {
        QVariantMap entry = value.toMap();
        // A missing flag reads as false, so such an entry is left without one.
        if (!entry.value("BackupProgressState").toBool())
            continue;
        entry["BackupProgressState"] = false;
        value = entry;
        changed = true;
    }
    if (changed)
        writeLogoutState(entries);
}

QString NorvaneDaemonController::newScheduleSessionFilePath() const {
    return pathForApplicationFile(kSessionLogsFolderPath) + "/" +
           TSLogger::constructSessionFileNameforOperarion(kSessionOperationSchedule);
}

void NorvaneDaemonController::startBackupProcessAfterDelay(const QStringList& userAndServer) {
    // Comes first because startProcessForUser logs to this path at once and also records it for
    // the unfinished run.
    mSessionFilePath = newScheduleSessionFilePath();
    startProcessForUser(userAndServer.value(0), userAndServer.value(1));
}

void NorvaneDaemonController::checkForNoScheduledJobs(const QList<NorvaneScheduleItem>& items) {
    const QStringList names = LoggedInUserList(pathForApplicationFile(kLoggedInUserNamesListPath)).names();
    for (const QString& name : names) {
        const bool hasJob =
            std::any_of(items.cbegin(), items.cend(),
                        [&name](const NorvaneScheduleItem& item) { return item.norvaneUserName() == name; });
        if (!hasJob)
            displayNoScheduledJobsAlertForUser(name);
    }
}

QString NorvaneDaemonController::noScheduledJobsMarkerPath(const QString& user) const {
    // The name becomes a folder in the path, so one that is not a plain name gets no marker path,
    // and the caller then gives no reminder.
    if (!PathTemplate::isPlainName(user))
        return QString();
    return pathForApplicationFile(kApplicationRootFolderPath) + "/" + user + "/NoScheduledJobs.txt";
}

int NorvaneDaemonController::noScheduledJobsThresholdDays(const QString& user) const {
    const int days = ApplicationPreferences(pathForApplicationFile(kApplicationPreferenceFile))
                         .readOrDefaults()
                         .user(user)
                         .backupFailDays();
    return days > 0 ? days : kDefaultNoJobsDays;
}

// The marker holds the first day the account was seen without jobs; once the user's threshold
// of days has passed the reminder is given and the count starts again.
void NorvaneDaemonController::displayNoScheduledJobsAlertForUser(const QString& user) {
    const QString marker = noScheduledJobsMarkerPath(user);
    if (marker.isEmpty())
        return;
    const QDateTime now = Clock::now();
    const QDateTime since =
        QDateTime::fromString(tessaryExtension::loadStringFromFile(marker).trimmed(), Qt::ISODate);
    // A missing or unreadable marker starts the count now, without a reminder.
    if (!since.isValid()) {
        PrivateFolder::ensureParentOf(marker);
        tessaryExtension::saveToFile(now.toUTC().toString(Qt::ISODate), marker);
        return;
    }
    const int threshold = noScheduledJobsThresholdDays(user);
    // With a threshold of 7, a result of 6 days returns here and 7 goes on to the reminder.
    if (CalendarDate::wholeDaysBetween(since, now) < threshold)
        return;
    TSLogger::logDaemonSession(
        QString("No scheduled backup job(s) for the account '%1' in the last %2 day(s).")
            .arg(user)
            .arg(threshold));
    // The next check that finds no job writes a new marker, so reminders are at least one
    // threshold apart.
    QFile::remove(marker);
    failureNotices().displayNoScheduledJobsAlert(user);
}

// A test device only: with the marker file present the user confirms each scheduled backup.
// Without a screen to ask on, the backup goes ahead.
bool NorvaneDaemonController::shouldSkipBackupforUser(const QString& user) {
    if (!isMagicFileExists())
        return false;
    const std::optional<bool> proceed =
        mWindows ? mWindows->confirm(
                       applicationName(), "VERIFICATION TO AVOID ACCIDENTAL DATA BACKUP TO USER ACCOUNT",
                       QString("Would you like to proceed with the schedule backup for the user - '%1'?")
                           .arg(user))
                 : std::nullopt;
    if (!proceed) {
        trace(QString("No screen to confirm the scheduled backup of '%1'; it goes ahead").arg(user));
        return false;
    }
    // Only an explicit no skips the backup.
    return !*proceed;
}

// Returns nothing despite its name: it hands the text of the account's plan file to
// setIsBusinessUser.
void NorvaneDaemonController::isBusinessUser(const QString& user) {
    if (!PathTemplate::isPlainName(user)) {
        setIsBusinessUser(QString());
        return;
    }
    const QString plan =
        HostPaths::mapMacPath(QString("/Library/Application Support/NorvaneforMac/%1/.plan.txt").arg(user));
    setIsBusinessUser(tessaryExtension::loadStringFromFile(plan));
}
