/*
 * Decides what happens to one stored schedule item: it is started, moved to a later time, dropped
 * or refused. checkScheduleItem is the way in; an item that is not due goes to moveOnScheduleItem,
 * and a due one passes preparation, the skip test, the account check, the test for an interactive
 * backup and the quota test before it is started. The returned Check tells the caller to go on
 * with further items or to end the check. Run state lives in the controller: preparation sets
 * mIsRunning, and the paths that start nothing must clear it again. Archive changes go through
 * updateArchive, whose callbacks report whether they altered the list.
 */
#include "ScheduleDispatch.h"

#include "BrandIdentity.h"
#include "DaemonPreferences.h"
#include "DaemonTrace.h"
#include "DateFormat.h"
#include "FailureNoticeService.h"
#include "LoginDetails.h"
#include "NorvaneDaemonController.h"
#include "PathTemplate.h"
#include "ProtocolMismatch.h"
#include "QuotaFile.h"
#include "ScheduleJobs.h"
#include "SchedulesArchive.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "tessaryExtension.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

using namespace ScheduleJobs;

namespace {

// Ten seconds of delay before a scheduled run that finds the continuous-backup flag still set.
constexpr int kDelayedStartMs = 10000;
constexpr int kOldVersionExitDelayMs = 11000;

// The job's time set to `time`, or the job removed when there is none.
void replaceStoredTime(const NorvaneScheduleItem& job, const std::optional<QDateTime>& time) {
    // The job is looked up again in the list handed to the callback, since an index from an
    // earlier read could point at another job by now. Returning false reports that nothing
    // changed.
    updateArchive([&](QList<NorvaneScheduleItem>& items) {
        const qsizetype at = indexOfJob(items, job);
        if (at < 0)
            return false;
        // No time means the job has no further occurrence, as with a one-time job that has passed.
        if (!time) {
            items.removeAt(at);
            return true;
        }
        // An equal time counts as no change, which also covers frequencies whose time is handed
        // back as it was.
        if (items[at].scheduleTime() == *time)
            return false;
        items[at].setScheduleTime(*time);
        return true;
    });
}

} // namespace

// Resets the flags that hold for one check. isQuotaExceededDisplayOnce is left out on purpose of
// its use in stopScheduleForQuota, where it has to outlast a check to keep the quota notice from
// repeating.
void ScheduleDispatch::clearFieldsForScheduleCheck() {
    mController.mSentOnce = mController.mIsShuttingDown = mController.isFailureMessage =
        mController.isUpdatedUserLogoutMsg = mController.isUpdatedquotaDetailsMsg = false;
    mController.userNameForValidAccount = QString("");
}

ScheduleDispatch::Check ScheduleDispatch::checkScheduleItem(const NorvaneScheduleItem& item) {
    // Asked once and kept, because stopping the continuous backup below waits, and the decision
    // must not change with the clock in between.
    const bool due = mController.isScheduleItemDue(item);
    // Has to come before the mIsRunning test: stopping the continuous backup also clears that
    // flag, and otherwise a due schedule could be turned away by it. An item that is not due
    // leaves the continuous backup alone.
    if (due && mController.mISCDPBackupRunning)
        stopContinuousBackupForSchedule();
    // While a run is going on the check ends here, so items that are not due are not moved on
    // either.
    if (mController.mIsRunning)
        return Check::EndCheck;
    if (!due) {
        moveOnScheduleItem(item);
        return Check::GoOn;
    }
    return dispatchScheduleItem(item);
}

void ScheduleDispatch::stopContinuousBackupForSchedule() {
    TSBackupProgressLogger::progressLogger().logDaemonSession(
        "Continuous Backup operation is canceled due the occurence of schedule job----", true);
    // The cancel is followed by a wait, and the flags are cleared only afterwards, so the schedule
    // does not begin beside a backup that is still ending. With mISCDPBackupRunning cleared, the
    // later steps choose a new session file and start the run without delay.
    mController.cancelBackupProcess();
    mController.waitWhileContinuousBackupRuns();
    mController.mIsRunning = false;
    mController.mISCDPBackupRunning = false;
}

ScheduleDispatch::Check ScheduleDispatch::dispatchScheduleItem(const NorvaneScheduleItem& item) {
    // Must come first, as the later steps depend on what it fills in: the password, the current
    // schedule, the server names and the session file. From here on mIsRunning is set.
    prepareScheduleDispatch(item);
    if (skipScheduleItem(item))
        return Check::GoOn;
    mController.setRunUserNames(item.norvaneUserName(), item.username());
    // Placed before the account check because the refusal path reads mIsOrkaUser to decide whether
    // anything is recorded at all.
    chooseAccountKind();
    if (!mController.isValidUser(item.username())) {
        refuseScheduleForFailedAccountCheck(item);
        return Check::GoOn;
    }
    mController.isValidUserFlag = true;
    mController.userNameForValidAccount = item.username();
    mController.isBusinessUser(mController.gNorvaneUserName);
    // An interactive backup ends the whole check, whereas a refused, skipped or over-quota item
    // lets the caller go on with the next one.
    if (!mController.shouldExecuteBackup()) {
        deferScheduleForInteractiveBackup(item);
        return Check::EndCheck;
    }
    // The outcome of the refresh is handed to the quota test, so the test can tell new figures
    // from a refresh that did not succeed.
    const bool refreshed = mController.quota().refreshQuotaBeforeRun();
    if (mController.quota().isQuotaExceededAfterRefresh(refreshed)) {
        stopScheduleForQuota();
        return Check::GoOn;
    }
    return startScheduleItem(item);
}

void ScheduleDispatch::prepareScheduleDispatch(const NorvaneScheduleItem& item) {
    QFile::remove(mController.noScheduledJobsMarkerPath(item.norvaneUserName()));
    trace(
        QString("In  readReferenceFiles of NorvaneDaemonController -- Initiating a configured schedule (%1)")
            .arg(dateText(item.scheduleTime())));
    mController.mIsRunning = true;
    mController.isProgressActivated = false;
    // Kept in clear text form in the controller because the account-status query sends it later;
    // it belongs to this item's user and is replaced at the next dispatch.
    mController.gPasswordString = tessaryExtension::decryptedString(item.password());
    // The status is set on the controller's own copy. The job in the archive is marked later, by
    // storeScheduleInProgress.
    mController.gCurrentSchedule = item;
    mController.gCurrentSchedule->setStatus(kInProgress);
    mController.gSchedulerReferenceFilePath = item.processReferenceFile();
    trace("BSP1:" + mController.gSchedulerReferenceFilePath);
    readServerDetailsForSchedule(item);
    TSLogger::logDaemonSession(QString("**********"));
    mController.userScheduledDate = item.scheduleTime();
    mController.mIsRerunAfterRestart = mController.takeInterruptedJob(item);
    mController.userFrequency = item.frequencyString();
    chooseScheduleSessionFile(item);
    // Counts start afresh so that figures of an earlier run do not enter this run's result.
    mController.mRun.clearCounts();
    mController.mLocationCallCount = 0;
}

void ScheduleDispatch::readServerDetailsForSchedule(const NorvaneScheduleItem& item) {
    // The name becomes part of a file path, so it is filled in only when isPlainName accepts it.
    // Otherwise the path stays empty, no file is read, and the server names come from the item.
    const QString detailsPath = PathTemplate::isPlainName(item.norvaneUserName())
                                    ? mController.fillTemplate(mController.pathForApplicationFile(
                                                                   DaemonFileIndex::kLoginDetailsFilePath),
                                                               {item.norvaneUserName()})
                                    : QString();
    const LoginDetails::Details details =
        detailsPath.isEmpty() ? LoginDetails::Details() : LoginDetails(detailsPath).read();
    // Damage never switches SSL off; the run's start refuses a file it never could read.
    const std::optional<DaemonPreferences::Settings> preferences =
        DaemonPreferences(mController.pathForApplicationFile(DaemonFileIndex::kDeamonPreferencePath)).read();
    // Without readable preferences SSL stays on; only a file that was read can switch it off.
    mController.mIsUseSSL = preferences ? preferences->useSSL() : true;
    // The account's login details take precedence over the server names stored in the job, which
    // serve when the details are empty. The quota server below comes from the job in either case.
    if (details.isEmpty()) {
        mController.gUserAtServer = item.userAtServer();
        mController.gServerName = item.serverName();
    } else {
        mController.gUserAtServer = details.userAtServer();
        mController.gServerName = details.serverName();
    }
    trace(QString(">>>>>userFilePath(%1)\n gServerName:%2\n").arg(detailsPath, mController.gServerName));
    mController.gQuotaServerName = item.quotaServername();
}

void ScheduleDispatch::chooseScheduleSessionFile(const NorvaneScheduleItem& item) {
    // The verdict and the record of an earlier run go before this run's; lines lost before this
    // run are no part of its record.
    mController.writeHeldRecords();
    TSBackupProgressLogger::progressLogger().takeLostSessionLines();
    mController.mRecordsLost = false;
    // While a continuous backup is marked as running, mSessionFilePath is left as it is, both here
    // and below, so its record is not redirected.
    if (!mController.mISCDPBackupRunning)
        mController.mSessionFilePath = mController.newScheduleSessionFilePath();
    // Called after the new path is chosen, so that the file of an interrupted session replaces it
    // when there is one. The call is made even when its result is not used, since it also removes
    // the interrupted entries.
    const std::optional<QString> resumed = mController.removeInterruptedSessions(item.norvaneUserName());
    if (resumed && !mController.mISCDPBackupRunning)
        mController.mSessionFilePath = *resumed;
}

bool ScheduleDispatch::skipScheduleItem(const NorvaneScheduleItem& item) {
    // The application's brand decides which of the two names is tested, but the removal below goes
    // by username() in both cases.
    const QString user = BrandIdentity::isNorvaneApplication() ? item.norvaneUserName() : item.username();
    if (!mController.shouldSkipBackupforUser(user))
        return false;
    // Preparation had set the flag; left set, it would end the check at the next item.
    mController.mIsRunning = false;
    QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    mController.removeScheduleItemForUser(item.username(), stored);
    return true;
}

void ScheduleDispatch::chooseAccountKind() {
    // The presence of the details file alone decides the kind of account. It is looked up at each
    // dispatch, so mIsOrkaUser and the executor path change together when the file appears or
    // goes.
    mController.mIsOrkaUser =
        QFileInfo::exists(mController.pathForApplicationFile(DaemonFileIndex::kOrkaUserDetails));
    mController.mTessaryExecutorPath =
        TSLocalizedString(mController.mIsOrkaUser ? "ExecuterPathOrka" : "SchedulerExecuterPath");
}

void ScheduleDispatch::deferScheduleForInteractiveBackup(const NorvaneScheduleItem& item) {
    // Takes back what dispatch had set: the running flag from preparation and the valid-user flag
    // from the account check that has just passed.
    mController.mIsRunning = false;
    mController.isValidUserFlag = false;
    storeScheduleInProgress(item);
    mController.mISScheduleBackup = true;
    mController.postScheduleSettings();
    const QString message = QStringLiteral(
        "Schedule backup will be set to next frequency as an interactive backup is in progress.");
    trace(message);
    mController.sendNotificationReports(message);
    trace("sendNotificationReports 2");
}

void ScheduleDispatch::stopScheduleForQuota() {
    mController.mISScheduleBackup = true;
    mController.postScheduleSettings();
    // A moved job means that a scheduled run was really missed, so the notice may be shown again.
    // Example: a job passes and is moved, the notice goes out and the flag is set; the next stop
    // that moves nothing stays silent.
    if (moveOnPassedJobsOfAccount(mController.gNorvaneUserName))
        mController.isQuotaExceededDisplayOnce = false;
    if (!mController.isQuotaExceededDisplayOnce) {
        mController.isQuotaExceededDisplayOnce = mController.isFailureMessage = true;
        mController.logToScheduleSessions(
            QString("Successfully logged on to '%1' account").arg(mController.gNorvaneUserName));
        mController.writeQuotaExcededDetailsToLogSendnotification();
        mController.logoutStr();
        trace("sendNotificationReports 3");
    }
    // The state is written only when it differs from "0", which spares a write at each repeated
    // stop.
    if (mController.readSchedulerState() != QLatin1String("0"))
        mController.writeSchedulerState("0");
    mController.mIsRunning = false;
}

ScheduleDispatch::Check ScheduleDispatch::startScheduleItem(const NorvaneScheduleItem& item) {
    // The job may have been removed since the caller read its list. It is started only if it was
    // found and marked in the archive, so a deleted schedule does not run.
    if (!storeScheduleInProgress(item)) {
        trace(QString("The scheduled job of %1 is no longer in the Schedules archive; it is not started")
                  .arg(dateText(item.scheduleTime())));
        mController.mIsRunning = false;
        return Check::GoOn;
    }
    if (!mController.mISCDPBackupRunning) {
        mController.startProcessForUser(item.username(), mController.gUserAtServer);
    } else {
        const QStringList userAndServer{item.username(), mController.gUserAtServer};
        // The timer fires after this call has returned, so the lambda takes the controller pointer
        // and its own copy of the strings, not the item reference. With the controller as context
        // object, Qt drops the call if the controller is destroyed first.
        NorvaneDaemonController* controller = &mController;
        QTimer::singleShot(kDelayedStartMs, controller, [controller, userAndServer] {
            controller->startBackupProcessAfterDelay(userAndServer);
        });
    }
    // One run at a time: after a start, immediate or delayed, the remaining items wait for a later
    // check.
    return Check::EndCheck;
}

void ScheduleDispatch::moveOnScheduleItem(const NorvaneScheduleItem& item) {
    // An item without a valid time has nothing to count from and stays in the archive unchanged.
    if (!item.scheduleTime().isValid())
        return;
    // The time is still to come, or is this very moment, so the job keeps it and only the failure
    // notice is checked.
    if (mController.dueTimeOf(item) >= localNow()) {
        mController.failureNotices().checkBackupFailurNotification(item);
        return;
    }
    const std::optional<QDateTime> next = passedScheduleTimeMovedOn(item);
    mController.removeInterruptedSessions(item.norvaneUserName());
    replaceStoredTime(item, next);
}

// Gives the time a passed job gets next; an empty result makes replaceStoredTime remove the job.
std::optional<QDateTime> ScheduleDispatch::passedScheduleTimeMovedOn(const NorvaneScheduleItem& item) {
    const QDateTime now = localNow();
    const QDateTime time = item.scheduleTime().toLocalTime();
    switch (item.frequency()) {
    case kOnce:
        return std::nullopt;
    // The current hour is joined with the job's own minute and second: a job stored for 09:15:20
    // and seen at 14:40 gets 14:15:20 today.
    case kHourly: {
        // Can still lie in the past: the job falls due once the clock reaches that minute.
        const QDateTime next =
            atTimeOfDay(now.date(), QTime(now.time().hour(), time.time().minute(), time.time().second()));
        if (next != time)
            trace(QString("\nSEETING222(%1)\n").arg(dateText(next)));
        return next;
    }
    case kDaily:
    case kWeekly:
    case kMonthly:
        return movedOnWithinDay(item, todayAtTimeOf(time, now), now);
    case kSelectedDays:
        return mController.nextScheduleDateForSelectedDays(item);
    // An unknown frequency keeps its time, so replaceStoredTime finds it equal and changes
    // nothing.
    default:
        return time;
    }
}

// Keeps today's time if it is still ahead, else adds one period. For a daily job seen at 10:00, a
// candidate of 12:00 today stays, while 08:00 today becomes 08:00 tomorrow. In the first case the
// former time is noted in oldScheduleTime, in the second that note is cleared.
QDateTime ScheduleDispatch::movedOnWithinDay(const NorvaneScheduleItem& item, const QDateTime& candidate,
                                             const QDateTime& now) {
    if (candidate >= now) {
        mController.isScheduleTimePassed = true;
        mController.oldScheduleTime = item.scheduleTime();
        return candidate;
    }
    mController.isScheduleTimePassed = false;
    mController.oldScheduleTime = QDateTime();
    return addPeriod(candidate, item.frequency());
}

// The account is over its quota: its jobs whose time has passed go to their next time unrun.
bool ScheduleDispatch::moveOnPassedJobsOfAccount(const QString& norvaneUser) {
    // Taken once, so that the jobs are all measured against the same moment.
    const QDateTime now = localNow();
    bool moved = false;
    updateArchive([&](QList<NorvaneScheduleItem>& items) {
        // Walks from the end because removeAt shifts the items behind the index; going down, those
        // have been visited already.
        for (qsizetype i = items.size() - 1; i >= 0; --i) {
            NorvaneScheduleItem& item = items[i];
            if (item.norvaneUserName() != norvaneUser || !item.scheduleTime().isValid() ||
                item.scheduleTime() >= now)
                continue;
            const std::optional<QDateTime> next = timeAfterQuotaStop(item, now);
            if (!next)
                items.removeAt(i);
            else if (*next != item.scheduleTime())
                item.setScheduleTime(*next);
            else
                continue;
            // Reached only after a removal or a real change of time. The result steers both the
            // archive update and the repeat of the quota notice.
            moved = true;
        }
        return moved;
    });
    return moved;
}

// Differs from passedScheduleTimeMovedOn in that the missed occurrence is given up, so a time
// later today is not offered again. An empty result removes the job.
std::optional<QDateTime> ScheduleDispatch::timeAfterQuotaStop(const NorvaneScheduleItem& item,
                                                              const QDateTime& now) {
    const int frequency = item.frequency();
    if (frequency == kOnce)
        return std::nullopt;
    if (frequency == kHourly) {
        // Counted from the stored time and not from the clock: 09:15 becomes 10:15.
        const QDateTime next = item.scheduleTime().addSecs(3600);
        trace(QString("\nSEETING1(%1)\n").arg(dateText(next)));
        return next;
    }
    // Other frequencies get their own time back, which the caller takes as no change.
    if (!isRepeatingByDays(frequency) && frequency != kSelectedDays)
        return item.scheduleTime();
    mController.isScheduleTimePassed = true;
    mController.oldScheduleTime = item.scheduleTime();
    if (frequency == kSelectedDays)
        return mController.nextScheduleDateForSelectedDays(item);
    // The period is added in any case: a daily 08:00 job stopped at 10:00 goes to 08:00 tomorrow.
    return addPeriod(todayAtTimeOf(item.scheduleTime(), now), frequency);
}

// The job is marked in progress and moved to the end of the archive, where the other programs
// look for the running job.
bool ScheduleDispatch::storeScheduleInProgress(const NorvaneScheduleItem& item) {
    // Set inside the callback, so that the result can tell a job that was found from an update
    // that merely went through; both are needed for true.
    bool stored = false;
    const bool written = updateArchive([&](QList<NorvaneScheduleItem>& items) {
        const qsizetype at = indexOfJob(items, item);
        if (at < 0)
            return false;
        NorvaneScheduleItem job = items.takeAt(at);
        job.setStatus(kInProgress);
        items.append(job);
        stored = true;
        return true;
    });
    return written && stored;
}

// Turns a failed account check into one of several refusals by searching the login output, the
// first match deciding. The messages differ in effect: maintenance and an old version remove no
// jobs, a cancelled account loses them, and anything else is settled by the account status.
void ScheduleDispatch::refuseScheduleForFailedAccountCheck(const NorvaneScheduleItem& item) {
    if (mController.mIsOrkaUser) {
        mController.mIsRunning = false;
        return;
    }
    mController.isValidUserFlag = false;
    // An account that refused the login cannot take the run's record either.
    mController.mUploadSessionLogCalledOnce = true;
    mController.mUsedQuota = mController.getQuotaDetails().value(QuotaFile::kUsedQuotaSize).toDouble();
    mController.userNameForValidAccount = item.username();
    const QString output = tessaryExtension::loadStringFromFile(
        mController.pathForApplicationFile(DaemonFileIndex::kSchedulerLoginInfo));
    if (output.contains(QLatin1String("account is under maintenance")))
        refuseScheduleForMaintenance(item);
    else if (ProtocolMismatch::isIn(output))
        refuseScheduleForOldVersion(item);
    else if (output.contains(QLatin1String("@ERROR: account has been cancelled")))
        refuseScheduleForCancelledAccount(item);
    else
        refuseScheduleByAccountStatus(item);
    // The caller goes on with the next item after a refusal, and checkScheduleItem would end the
    // check there if the flag were still set.
    mController.mIsRunning = false;
}

void ScheduleDispatch::endRefusedSchedule() {
    mController.mISScheduleBackup = true;
    mController.postScheduleSettings();
}

void ScheduleDispatch::refuseScheduleForMaintenance(const NorvaneScheduleItem& item) {
    const QString user = item.norvaneUserName();
    mController.logToTraceAndSessions(
        QString("Failed to login to '%1' account. Reason: Your account is under maintenance").arg(user));
    mController.failureNotices().writeBackupFailureCountToFile(item, "Login Failure");
    mController.failureNotices().checkBackupFailurNotification(item);
    endRefusedSchedule();
    mController.sendNotificationReports(mController.fillTemplate(
        TSLocalizedString(
            "Unable to connect to the server.\nReason: account '%@' is under maintenance. Try later."),
        {user}));
    trace("sendNotificationReports 01");
}

// The service refuses this version of the tool: the daemon ends and its service manager starts
// it again, so that an updated installation takes over.
void ScheduleDispatch::refuseScheduleForOldVersion(const NorvaneScheduleItem& item) {
    const QString message =
        "You are currently using an older version of the application. Download and install the "
        "latest version from " +
        TSLocalizedString("WebSiteAddress");
    mController.logToTraceAndSessions(message);
    mController.failureNotices().checkBackupFailurNotification(item);
    endRefusedSchedule();
    mController.sendNotificationReports(message);
    trace("sendNotificationReports 01");
    // Cleared ahead of the 11 seconds in which events are still handled, since the process is
    // ended from here and the caller's own clearing would come too late.
    mController.mIsRunning = false;
    runEventsFor(kOldVersionExitDelayMs);
    mController.endProcessAfterFailure("protocol version mismatch");
}

void ScheduleDispatch::refuseScheduleForCancelledAccount(const NorvaneScheduleItem& item) {
    const QString user = item.norvaneUserName();
    mController.logToTraceAndSessions(
        QString("Failed to login to '%1' account. Reason: Your account has been cancelled").arg(user));
    mController.failureNotices().writeBackupFailureCountToFile(item, "Login Failure");
    removeJobsOfRefusedAccount(item);
    mController.sendNotificationReports(mController.fillTemplate(
        TSLocalizedString("Unable to connect to the server.\nReason: account '%@' has been canceled"),
        {user}));
    trace("sendNotificationReports 02");
}

void ScheduleDispatch::refuseScheduleByAccountStatus(const NorvaneScheduleItem& item) {
    // Uses the password that prepareScheduleDispatch decrypted for this item, so the order of
    // dispatch matters here. Only a recognised state, 1 or 2, goes on to the removal of jobs.
    const int status = mController.isAccountExpiredForUser(item.username());
    if (status == 0) {
        refuseScheduleForLoginFailure(item);
        return;
    }
    const QString user = item.norvaneUserName();
    const QString canceled =
        QStringLiteral("Unable to connect to the server.\nReason: account '%@' has been canceled.");
    const QString reason =
        status == 1 ? QStringLiteral("Unable to connect to the server. \nReason: account '%@' has expired.")
                    : canceled;
    mController.logToTraceAndSessions(mController.fillTemplate(TSLocalizedString(reason), {user}));
    mController.logToScheduleSessions(
        QString("The scheduled data have been deleted from the scheduled job list due to "
                "login failure to '%1' account.")
            .arg(user));
    // gCurrentSchedule was filled from this item during preparation; the item itself is the
    // fallback when it is empty.
    mController.logToScheduleSessions(
        QString(
            "Details of the scheduled job deleted : Backup set name : 'Backupset', Scheduled time : '%1' ")
            .arg(DateFormat::format(mController.gCurrentSchedule
                                        ? mController.gCurrentSchedule->scheduleTime()
                                        : item.scheduleTime(),
                                    "%b %d, %Y %I:%M:%S %p")));
    removeJobsOfRefusedAccount(item);
    mController.sendNotificationReports(mController.fillTemplate(TSLocalizedString(canceled), {user}));
    trace("sendNotificationReports 4");
}

void ScheduleDispatch::refuseScheduleForLoginFailure(const NorvaneScheduleItem& item) {
    // The details go into the session record ahead of the message, so the reader sees which
    // schedule the failure belongs to.
    mController.writeScheduleDetailsToSessions();
    const QString message =
        QString("Failed to login to '%1' account. Possible reason: Ensure that you do not have an "
                "intermittent internet connection.")
            .arg(item.norvaneUserName());
    mController.logToTraceAndSessions(message);
    mController.failureNotices().writeBackupFailureCountToFile(item, "Login Failure");
    endRefusedSchedule();
    mController.sendNotificationReports(message);
    trace("sendNotificationReports 5");
}

// The list of logged-in accounts holds the names the users log in with, so that is the name
// taken out of it, whichever check refused the account.
void ScheduleDispatch::removeJobsOfRefusedAccount(const NorvaneScheduleItem& item) {
    // The archive is read anew for the removal, which goes by username(), while the logged-in list
    // below goes by norvaneUserName().
    QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    mController.removeScheduleItemForUser(item.username(), stored);
    mController.removeFromLoggedInAccounts(item.norvaneUserName());
}
