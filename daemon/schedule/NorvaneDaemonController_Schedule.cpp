/*
 * Checks the stored backup jobs, moves on those that are not due and tries to start one that is. A
 * due job passes its gates in order: confirmation, account validity, interactive backup, quota.
 * GoOn lets the check try the next job, EndCheck stops it. The steps share the controller's
 * members: preparing a job fills in the account, server and session file that later steps read,
 * and sets mIsRunning, which has to be cleared again if the job does not start. The reminder for
 * accounts without jobs and the logout-state entries are kept here too.
 */
#include "NorvaneDaemonController.h"

#include "ApplicationPreferences.h"
#include "CalendarDate.h"
#include "Clock.h"
#include "DaemonPreferences.h"
#include "DaemonTrace.h"
#include "DaemonWindows.h"
#include "HostPaths.h"
#include "LoggedInUserList.h"
#include "LoginDetails.h"
#include "PathTemplate.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "ScheduleJobs.h"
#include "SchedulesArchive.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "tessaryExtension.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

using namespace ScheduleJobs;

namespace {

// The longest wait for a continuous backup to stop is 21 slices of 3000 ms, 63 seconds at a wait
// scale of 1.
constexpr int kContinuousWaitSlices = 21;
constexpr int kContinuousWaitSliceMs = 3000;
constexpr int kDelayedStartMs = 10000;
constexpr int kDefaultNoJobsDays = 7;
constexpr int kSessionOperationSchedule = 3;

QStringList readBackupSet(const QString& path) {
    QStringList paths;
    // Values that are not strings are passed over, so the count of paths can be smaller than the
    // count of stored values.
    for (const QVariant& value : PropertyList::read(path).toList())
        if (value.typeId() == QMetaType::QString)
            paths.append(value.toString());
    return paths;
}

} // namespace

void NorvaneDaemonController::readReferenceFile() {
    // While a scheduled backup is marked as under way the whole check is left out, including the
    // reminder for accounts without jobs.
    if (mISScheduleBackup)
        return;
    clearFieldsForScheduleCheck();
    const QList<NorvaneScheduleItem> items = SchedulesArchive::read();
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
        if (item && checkScheduleItem(*item) == ScheduleCheck::EndCheck)
            return;
    }
}

void NorvaneDaemonController::clearFieldsForScheduleCheck() {
    mSentOnce = mIsShuttingDown = isFailureMessage = isUpdatedUserLogoutMsg = isUpdatedquotaDetailsMsg =
        false;
    userNameForValidAccount = QString("");
}

// The order matters: a due job first stops a continuous backup, which clears mIsRunning, so the
// test after it ends the check only for a run that may not be interrupted. A job that is not due
// leaves the continuous backup alone.
NorvaneDaemonController::ScheduleCheck
NorvaneDaemonController::checkScheduleItem(const NorvaneScheduleItem& item) {
    const bool due = isScheduleItemDue(item);
    if (due && mISCDPBackupRunning)
        stopContinuousBackupForSchedule();
    if (mIsRunning)
        return ScheduleCheck::EndCheck;
    // Reached only with no run under way, so stored jobs are not moved on from here during a run.
    if (!due) {
        moveOnScheduleItem(item);
        return ScheduleCheck::GoOn;
    }
    return dispatchScheduleItem(item);
}

void NorvaneDaemonController::stopContinuousBackupForSchedule() {
    TSBackupProgressLogger::progressLogger().logDaemonSession(
        "Continuous Backup operation is canceled due the occurence of schedule job----", true);
    cancelBackupProcess();
    waitWhileContinuousBackupRuns();
    // Cleared here whether or not the wait saw the backup end: otherwise checkScheduleItem would
    // find mIsRunning still set and leave the due job unstarted.
    mIsRunning = false;
    mISCDPBackupRunning = false;
}

void NorvaneDaemonController::waitWhileContinuousBackupRuns() {
    // Events are processed between the tests, so that the cancelled backup's end can be handled on
    // this same thread; a plain sleep would block it. The loop leaves as soon as the flag falls.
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
        // The map is a copy, so a change has to be assigned back to value before the list is
        // written.
        QVariantMap entry = value.toMap();
        if (entry.value("NorvaneUser").toString() != norvaneUser || !entry.contains("Session"))
            continue;
        // With several matching entries the first session is the one returned, but all of them are
        // cleared. Their other keys, such as the progress state, stay.
        if (!session)
            session = entry.value("Session").toString();
        entry.remove("Session");
        entry.remove("NorvaneUser");
        value = entry;
        changed = true;
    }
    if (changed)
        writeLogoutState(entries);
    return session;
}

NorvaneDaemonController::ScheduleCheck
NorvaneDaemonController::dispatchScheduleItem(const NorvaneScheduleItem& item) {
    // Sets mIsRunning before any gate is tried, so each refusal below has to clear it; left set,
    // it would end the check at the next job and block later ones.
    prepareScheduleDispatch(item);
    if (skipScheduleItem(item))
        return ScheduleCheck::GoOn;
    setRunUserNames(item.norvaneUserName(), item.username());
    chooseAccountKind();
    if (!isValidUser(item.username())) {
        refuseScheduleForFailedAccountCheck(item);
        return ScheduleCheck::GoOn;
    }
    isValidUserFlag = true;
    userNameForValidAccount = item.username();
    isBusinessUser(gNorvaneUserName);
    // Unlike the other refusals this one ends the check: the interactive backup would stand in the
    // way of the remaining jobs as well.
    if (!shouldExecuteBackup()) {
        deferScheduleForInteractiveBackup(item);
        return ScheduleCheck::EndCheck;
    }
    // The quota test needs to know whether the refresh worked, so the refresh has to come first.
    const bool refreshed = refreshQuotaBeforeRun();
    if (isQuotaExceededAfterRefresh(refreshed)) {
        stopScheduleForQuota();
        return ScheduleCheck::GoOn;
    }
    return startScheduleItem(item);
}

void NorvaneDaemonController::prepareScheduleDispatch(const NorvaneScheduleItem& item) {
    // An account with a job due is not without jobs, so its count of days for the reminder starts
    // afresh.
    QFile::remove(noScheduledJobsMarkerPath(item.norvaneUserName()));
    trace(
        QString("In  readReferenceFiles of NorvaneDaemonController -- Initiating a configured schedule (%1)")
            .arg(dateText(item.scheduleTime())));
    mIsRunning = true;
    isProgressActivated = false;
    gPasswordString = tessaryExtension::decryptedString(item.password());
    // The status is changed on the controller's copy; the stored job is marked later, by
    // storeScheduleInProgress.
    gCurrentSchedule = item;
    gCurrentSchedule->setStatus(kInProgress);
    gSchedulerReferenceFilePath = item.processReferenceFile();
    trace("BSP1:" + gSchedulerReferenceFilePath);
    readServerDetailsForSchedule(item);
    TSLogger::logDaemonSession(QString("**********"));
    userScheduledDate = item.scheduleTime();
    userFrequency = item.frequencyString();
    chooseScheduleSessionFile(item);
    mRun.clearCounts();
    mLocationCallCount = 0;
}

void NorvaneDaemonController::readServerDetailsForSchedule(const NorvaneScheduleItem& item) {
    // The account name becomes part of a file path, so a name that is not plain gets no path. The
    // details are then empty, and the server is taken from the job itself.
    const QString detailsPath =
        PathTemplate::isPlainName(item.norvaneUserName())
            ? fillTemplate(pathForApplicationFile(kLoginDetailsFilePath), {item.norvaneUserName()})
            : QString();
    const LoginDetails::Details details =
        detailsPath.isEmpty() ? LoginDetails::Details() : LoginDetails(detailsPath).read();
    // Damage never switches SSL off; the run's start refuses a file it never could read.
    const std::optional<DaemonPreferences::Settings> preferences =
        DaemonPreferences(pathForApplicationFile(kDeamonPreferencePath)).read();
    mIsUseSSL = preferences ? preferences->useSSL() : true;
    if (details.isEmpty()) {
        gUserAtServer = item.userAtServer();
        gServerName = item.serverName();
    } else {
        gUserAtServer = details.userAtServer();
        gServerName = details.serverName();
    }
    trace(QString(">>>>>userFilePath(%1)\n gServerName:%2\n").arg(detailsPath, gServerName));
    // Taken from the job in both cases, even when the login details supplied the other server.
    gQuotaServerName = item.quotaServername();
}

QString NorvaneDaemonController::newScheduleSessionFilePath() const {
    return pathForApplicationFile(kSessionLogsFolderPath) + "/" +
           TSLogger::constructSessionFileNameforOperarion(kSessionOperationSchedule);
}

// A session interrupted by a logout replaces the new path, so the run goes on in its old log. The
// stored session is consumed even while a continuous backup is marked as running, when the current
// path is kept.
void NorvaneDaemonController::chooseScheduleSessionFile(const NorvaneScheduleItem& item) {
    if (!mISCDPBackupRunning)
        mSessionFilePath = newScheduleSessionFilePath();
    const std::optional<QString> resumed = removeInterruptedSessions(item.norvaneUserName());
    if (resumed && !mISCDPBackupRunning)
        mSessionFilePath = *resumed;
}

bool NorvaneDaemonController::skipScheduleItem(const NorvaneScheduleItem& item) {
    // The name shown for confirmation depends on the application, but the removal below goes by
    // username() in either case.
    const QString user =
        applicationName() == QLatin1String("Tessary for Mac") ? item.username() : item.norvaneUserName();
    if (!shouldSkipBackupforUser(user))
        return false;
    mIsRunning = false;
    // The archive is read again, so the removal works on what is stored now and not on the list
    // the check began with.
    QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    removeScheduleItemForUser(item.username(), stored);
    return true;
}

void NorvaneDaemonController::chooseAccountKind() {
    mIsOrkaUser = QFileInfo::exists(pathForApplicationFile(kOrkaUserDetails));
    mTessaryExecutorPath = TSLocalizedString(mIsOrkaUser ? "ExecuterPathOrka" : "SchedulerExecuterPath");
}

void NorvaneDaemonController::deferScheduleForInteractiveBackup(const NorvaneScheduleItem& item) {
    mIsRunning = false;
    isValidUserFlag = false;
    storeScheduleInProgress(item);
    mISScheduleBackup = true;
    postScheduleSettings();
    const QString message = QStringLiteral(
        "Schedule backup will be set to next frequency as an interactive backup is in progress.");
    trace(message);
    sendNotificationReports(message);
    trace("sendNotificationReports 2");
}

void NorvaneDaemonController::stopScheduleForQuota() {
    mISScheduleBackup = true;
    postScheduleSettings();
    // Once a passed job has been moved on, the quota notice may be given again. Otherwise it is
    // given once, and later checks that meet the same full account stay quiet.
    if (moveOnPassedJobsOfAccount(gNorvaneUserName))
        isQuotaExceededDisplayOnce = false;
    if (!isQuotaExceededDisplayOnce) {
        isQuotaExceededDisplayOnce = isFailureMessage = true;
        logToScheduleSessions(QString("Successfully logged on to '%1' account").arg(gNorvaneUserName));
        writeQuotaExcededDetailsToLogSendnotification();
        logoutStr();
        trace("sendNotificationReports 3");
    }
    // The state is written only when it differs, which spares a write at each check while the
    // quota stays exceeded.
    if (readSchedulerState() != QLatin1String("0"))
        writeSchedulerState("0");
    mIsRunning = false;
}

NorvaneDaemonController::ScheduleCheck
NorvaneDaemonController::startScheduleItem(const NorvaneScheduleItem& item) {
    // The job can vanish from the archive between the check and this point. Nothing has been
    // started yet, so clearing mIsRunning is enough for the next job to be tried.
    if (!storeScheduleInProgress(item)) {
        trace(QString("The scheduled job of %1 is no longer in the Schedules archive; it is not started")
                  .arg(dateText(item.scheduleTime())));
        mIsRunning = false;
        return ScheduleCheck::GoOn;
    }
    if (!mISCDPBackupRunning) {
        startProcessForUser(item.username(), gUserAtServer);
    } else {
        const QStringList userAndServer{item.username(), gUserAtServer};
        // The names are captured by value because the job may be gone when the timer fires. With
        // the controller as context, the call is dropped if the controller is destroyed first.
        QTimer::singleShot(kDelayedStartMs, this,
                           [this, userAndServer] { startBackupProcessAfterDelay(userAndServer); });
    }
    return ScheduleCheck::EndCheck;
}

// The daemon's log gets every message; the run's own log gets it only once a session file has been
// chosen.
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
    // Set again although the dispatch already set mIsRunning: the delayed start arrives here
    // seconds later. mISScheduleBackup makes readReferenceFile leave out its checks while it stays
    // set.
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
    TSLogger::clearErrorLogForScheduledBackup();
    // Comes last, because the selected paths, the session log's heading, the cleared error log and
    // the start time have to be in place when the backup begins.
    ExecuteBackup();
    trace("End of startProcessForUser:atServer:  ");
}

void NorvaneDaemonController::markBackupInProgressForConsoleUser() {
    // Without a logout state file there is nothing to mark, and none is created.
    if (!QFileInfo::exists(pathForApplicationFile(kLogoutStatePath)))
        return;
    QVariantList entries = readLogoutState();
    const QString console = getConsoleUserName();
    for (QVariant& value : entries) {
        QVariantMap entry = value.toMap();
        if (entry.value("UserName").toString() != console)
            continue;
        if (!entry.value("BackupProgressState").toBool()) {
            entry["BackupProgressState"] = true;
            value = entry;
            writeLogoutState(entries);
        }
        // Only the console user's first entry is looked at, and the file is written only if its
        // state was not yet true.
        return;
    }
}

void NorvaneDaemonController::clearBackupInProgressOfAllUsers() {
    QVariantList entries = readLogoutState();
    bool changed = false;
    for (QVariant& value : entries) {
        QVariantMap entry = value.toMap();
        if (!entry.value("BackupProgressState").toBool())
            continue;
        entry["BackupProgressState"] = false;
        value = entry;
        changed = true;
    }
    // One write covers all the changed entries, and there is none when no entry was marked.
    if (changed)
        writeLogoutState(entries);
}

void NorvaneDaemonController::startBackupProcessAfterDelay(const QStringList& userAndServer) {
    // chooseScheduleSessionFile kept the continuous backup's log while that was running, so the
    // delayed run gets a log of its own here.
    mSessionFilePath = newScheduleSessionFilePath();
    startProcessForUser(userAndServer.value(0), userAndServer.value(1));
}

void NorvaneDaemonController::checkForNoScheduledJobs(const QList<NorvaneScheduleItem>& items) {
    const QStringList names = LoggedInUserList(pathForApplicationFile(kLoggedInUserNamesListPath)).names();
    for (const QString& name : names) {
        // Jobs of any date or status count, since only the account name is compared.
        const bool hasJob =
            std::any_of(items.cbegin(), items.cend(),
                        [&name](const NorvaneScheduleItem& item) { return item.norvaneUserName() == name; });
        if (!hasJob)
            displayNoScheduledJobsAlertForUser(name);
    }
}

QString NorvaneDaemonController::noScheduledJobsMarkerPath(const QString& user) const {
    // The name becomes a folder in the path, so one that is not plain gets an empty path, which
    // the reminder takes as nothing to do.
    if (!PathTemplate::isPlainName(user))
        return QString();
    return pathForApplicationFile(kApplicationRootFolderPath) + "/" + user + "/NoScheduledJobs.txt";
}

int NorvaneDaemonController::noScheduledJobsThresholdDays(const QString& user) const {
    const int days = ApplicationPreferences(pathForApplicationFile(kApplicationPreferenceFile))
                         .readOrDefaults()
                         .user(user)
                         .backupFailDays();
    // Zero or a negative number of days falls back to 7; otherwise the reminder would come at
    // every second check.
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
    // A missing, empty or unreadable date starts the count now, so a damaged marker delays the
    // reminder instead of giving it at once.
    if (!since.isValid()) {
        PrivateFolder::ensureParentOf(marker);
        tessaryExtension::saveToFile(now.toUTC().toString(Qt::ISODate), marker);
        return;
    }
    const int threshold = noScheduledJobsThresholdDays(user);
    // With a threshold of 7, six whole days since the marker stay quiet and the seventh gives the
    // reminder.
    if (CalendarDate::wholeDaysBetween(since, now) < threshold)
        return;
    TSLogger::logDaemonSession(
        QString("No scheduled backup job(s) for the account '%1' in the last %2 day(s).")
            .arg(user)
            .arg(threshold));
    // With the marker gone, the next check that finds no jobs writes a new one, so the reminder
    // comes once per period and not at each check.
    QFile::remove(marker);
    displayNoScheduledJobsAlert(user);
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
    // An empty answer means nobody could be asked, either for want of windows or because confirm
    // gave no answer; only an explicit no skips the backup.
    if (!proceed) {
        trace(QString("No screen to confirm the scheduled backup of '%1'; it goes ahead").arg(user));
        return false;
    }
    return !*proceed;
}

// Returns no answer despite its name: it passes the text of the account's plan file to
// setIsBusinessUser. A name that is not plain passes empty text, so the previous account's plan is
// not carried over and no path is built from the name.
void NorvaneDaemonController::isBusinessUser(const QString& user) {
    if (!PathTemplate::isPlainName(user)) {
        setIsBusinessUser(QString());
        return;
    }
    const QString plan =
        HostPaths::mapMacPath(QString("/Library/Application Support/NorvaneforMac/%1/.plan.txt").arg(user));
    setIsBusinessUser(tessaryExtension::loadStringFromFile(plan));
}
