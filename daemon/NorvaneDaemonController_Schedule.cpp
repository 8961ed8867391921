/*
 * Runs the scheduled backup jobs kept in the Schedules archive. readReferenceFile walks the jobs:
 * one that is due goes through the account and quota checks and is started, one whose time has
 * passed is moved on or removed. mIsRunning is set at the start of a dispatch and cleared on each
 * path that does not start the backup. postScheduleSettings gives a finished, deferred or refused
 * job its next time and acts only while mISScheduleBackup is set. Other programs change the
 * archive too, so a job is found again by content, not by an earlier index.
 */
#include "NorvaneDaemonController.h"

#include "ApplicationPreferences.h"
#include "CalendarDate.h"
#include "Clock.h"
#include "DaemonPreferences.h"
#include "DaemonTrace.h"
#include "DaemonWindows.h"
#include "DateFormat.h"
#include "FileLock.h"
#include "HostPaths.h"
#include "LoginDetails.h"
#include "PrivateFolder.h"
#include "PropertyList.h"
#include "QuotaFile.h"
#include "SchedulesArchive.h"
#include "ServiceQuery.h"
#include "TSBackupProgressLogger.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "tessaryExtension.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

// The numbers are compared with those stored in the archive, so they cannot be renumbered.
// itemAfterRun also relies on the order: kHourly to kSelectedDays are the jobs that get a next
// time.
enum Frequency {
    kOnce = 0,
    kHourly = 1,
    kDaily = 2,
    kWeekly = 3,
    kMonthly = 4,
    kSelectedDays = 5,
    kNone = 6
};
// Only a waiting job can fall due. A job goes to kInProgress as it starts and back to kWaiting, or
// out of the archive, when postScheduleSettings settles it.
enum Status { kWaiting = 0, kInProgress = 1, kCanceled = 2, kCompleted = 3 };

constexpr qint64 kDueWindowMinutes = 15;
// 21 slices of 3000 ms make 63 seconds at most when mRunWaitScale is 1.
constexpr int kContinuousWaitSlices = 21;
constexpr int kContinuousWaitSliceMs = 3000;
constexpr int kDelayedStartMs = 10000;
constexpr int kRestartDelaySeconds = 120;
constexpr int kDefaultNoJobsDays = 7;
constexpr int kOldVersionExitDelayMs = 11000;
constexpr int kSessionOperationSchedule = 3;
constexpr std::chrono::seconds kListLockTimeout{5};

// Dates in traces and session lines, with their offset so that a reader never guesses the zone.
QString dateText(const QDateTime& date) {
    return DateFormat::format(date, "%Y-%m-%d %H:%M:%S %z");
}

QDateTime localNow() {
    return Clock::now().toLocalTime();
}

// Weekday numbers of the schedule items: 0 Sunday .. 6 Saturday (Qt counts 1 Monday .. 7 Sunday).
int weekdayNumber(const QDate& date) {
    return date.dayOfWeek() % 7;
}

// Only hours, minutes and seconds are handed on, so a fraction of a second in the time is dropped.
QDateTime atTimeOfDay(const QDate& day, const QTime& time) {
    return CalendarDate::normalised(day.year(), day.month(), day.day(), time.hour(), time.minute(),
                                    time.second());
}

QDateTime todayAtTimeOf(const QDateTime& time, const QDateTime& now) {
    return atTimeOfDay(now.date(), time.toLocalTime().time());
}

// Whole minutes from one time to another, the fraction dropped toward zero.
qint64 wholeMinutesBetween(const QDateTime& from, const QDateTime& to) {
    // Dropping toward zero makes both sides of a time alike: 59 seconds ahead and 59 seconds past
    // both give 0. isScheduleItemDue and nextScheduleDateForSelectedDays depend on that.
    return from.msecsTo(to) / 60000;
}

// Whole calendar days from one time to another, the part of a day dropped toward zero.
qint64 wholeDaysBetween(const QDateTime& from, const QDateTime& to) {
    // The dates alone can count a day too many: Monday 22:00 to Tuesday 08:00 is 1 by date, but
    // Monday 22:00 plus one day lies past the end, so the result is 0.
    qint64 days = from.toLocalTime().date().daysTo(to.toLocalTime().date());
    if (days > 0 && from.addDays(days) > to)
        --days;
    else if (days < 0 && from.addDays(days) < to)
        ++days;
    return days;
}

struct CalendarDifference {
    qint64 years = 0;
    qint64 months = 0;
    qint64 days = 0;
    qint64 hours = 0;
    qint64 minutes = 0;
};

// The two ends are ordered first and the sign is put on every field at the end. 10 January 08:00
// to 12 March 09:30 gives 2 months, 2 days, 1 hour and 30 minutes; with the ends swapped these
// figures are negative.
CalendarDifference calendarDifference(QDateTime from, QDateTime to) {
    const qint64 sign = from <= to ? 1 : -1;
    if (sign < 0)
        std::swap(from, to);
    const QDate start = from.toLocalTime().date();
    const QDate end = to.toLocalTime().date();
    qint64 months = (end.year() - start.year()) * 12 + end.month() - start.month();
    // Months built from parts can overshoot by more than one: 31 January plus one month is in March.
    while (months > 0 && CalendarDate::addMonths(from, int(months)) > to)
        --months;
    const QDateTime afterMonths = CalendarDate::addMonths(from, int(months));
    const qint64 days = wholeDaysBetween(afterMonths, to);
    const qint64 minutes = wholeMinutesBetween(afterMonths.addDays(days), to);
    return {sign * (months / 12), sign * (months % 12), sign * days, sign * (minutes / 60),
            sign * (minutes % 60)};
}

// A frequency without a period gives the time back unchanged, so a loop that adds periods until it
// passes now must not be entered with one.
QDateTime addPeriod(const QDateTime& time, int frequency) {
    switch (frequency) {
    case kHourly:
        return time.addSecs(3600);
    case kDaily:
        return time.addDays(1);
    case kWeekly:
        return time.addDays(7);
    case kMonthly:
        return CalendarDate::addMonths(time, 1);
    default:
        return time;
    }
}

// A one-time job in progress or canceled is not counted, so configureScheduledItems can put it
// back to waiting instead of removing it.
bool isPastOneTimeJob(const NorvaneScheduleItem& item, const QDateTime& now) {
    return item.frequency() == kOnce && (item.status() == kWaiting || item.status() == kCompleted) &&
           item.scheduleTime().isValid() && item.scheduleTime() < now;
}

bool isRepeatingByDays(int frequency) {
    return frequency == kDaily || frequency == kWeekly || frequency == kMonthly;
}

// Jobs are told apart by what the user set, not by their place in the archive, which other
// programs may change between two reads.
bool isSameJob(const NorvaneScheduleItem& a, const NorvaneScheduleItem& b) {
    // The status is left out, so a job still matches after it has been marked in progress. The
    // time is compared, so a copy taken before a move no longer finds its job.
    return a.username() == b.username() && a.norvaneUserName() == b.norvaneUserName() &&
           a.scheduleTime() == b.scheduleTime() && a.frequency() == b.frequency() &&
           a.scheduleType() == b.scheduleType() && a.processReferenceFile() == b.processReferenceFile();
}

qsizetype indexOfJob(const QList<NorvaneScheduleItem>& items, const NorvaneScheduleItem& job) {
    // Of two equal jobs the first is taken.
    const auto found = std::find_if(items.cbegin(), items.cend(),
                                    [&job](const NorvaneScheduleItem& item) { return isSameJob(item, job); });
    return found == items.cend() ? -1 : found - items.cbegin();
}

std::optional<NorvaneScheduleItem> storedJob(const NorvaneScheduleItem& job) {
    const QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    const qsizetype at = indexOfJob(stored, job);
    // Empty when the job is gone or its time has been changed since it was listed.
    return at < 0 ? std::nullopt : std::optional<NorvaneScheduleItem>(stored[at]);
}

// Every change of the archive re-reads it under its lock, so that a job another program saved
// meanwhile is kept; the archive is written only when the change changed something.
bool updateArchive(const SchedulesArchive::Change& change) {
    QString error;
    const bool updated = SchedulesArchive::update(change, &error);
    if (!updated)
        trace("The Schedules archive was not changed: " + error);
    return updated;
}

// The job's time set to `time`, or the job removed when there is none.
void replaceStoredTime(const NorvaneScheduleItem& job, const std::optional<QDateTime>& time) {
    updateArchive([&](QList<NorvaneScheduleItem>& items) {
        const qsizetype at = indexOfJob(items, job);
        if (at < 0)
            return false;
        if (!time) {
            items.removeAt(at);
            return true;
        }
        // An unchanged time returns false, so the archive is not rewritten for jobs such as kNone
        // that keep theirs.
        if (items[at].scheduleTime() == *time)
            return false;
        items[at].setScheduleTime(*time);
        return true;
    });
}

// User names reach file paths from files other programs write; one that could leave its folder
// is never used.
bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains('/') && !name.contains(QChar(0));
}

QStringList readBackupSet(const QString& path) {
    QStringList paths;
    // Entries that are not text are left out, so the list can be shorter than the stored one.
    for (const QVariant& value : PropertyList::read(path).toList())
        if (value.typeId() == QMetaType::QString)
            paths.append(value.toString());
    return paths;
}

// Runs the event loop for a while; the caller's timer slot is kept from starting again by the
// tick guard, so only the other timers and the engine callbacks run meanwhile.
void runEventsFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The reply of the account-status service is one line naming the state ("Account Expired").
// An error page (HTML, or any reply of several lines) says nothing about the account.
int accountStatusFromReply(const QString& reply) {
    const QString text = reply.trimmed();
    // 0 means nothing is known, which refuseScheduleByAccountStatus treats as a login failure and
    // not as a reason to delete jobs.
    if (text.isEmpty() || text.startsWith('<') || text.contains('\n'))
        return 0;
    // Whole words are compared: "Account Expired" gives 1, while "Expired." with the dot stays 0.
    const QStringList words = text.split(' ', Qt::SkipEmptyParts);
    if (words.contains(QLatin1String("Expired")))
        return 1;
    if (words.contains(QLatin1String("Cancelled")))
        return 2;
    return 0;
}

} // namespace

void NorvaneDaemonController::readReferenceFile() {
    // The flag is set from the start of a scheduled run until postScheduleSettings ends, including
    // the wait inside it that lets timers run.
    if (mISScheduleBackup)
        return;
    // The once-only flags are cleared here so that this check can send its own notice and quota
    // message.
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
        // EndCheck means a backup runs, is about to start or was put off for an interactive one;
        // the jobs left wait for the next check.
        if (item && checkScheduleItem(*item) == ScheduleCheck::EndCheck)
            return;
    }
}

void NorvaneDaemonController::clearFieldsForScheduleCheck() {
    mSentOnce = mIsShuttingDown = isFailureMessage = isUpdatedUserLogoutMsg = isUpdatedquotaDetailsMsg =
        false;
    userNameForValidAccount = QString("");
}

NorvaneDaemonController::ScheduleCheck
NorvaneDaemonController::checkScheduleItem(const NorvaneScheduleItem& item) {
    // Taken once before the stop below, which can run the event loop for about a minute: a job due
    // on entry stays due after the wait.
    const bool due = isScheduleItemDue(item);
    if (due && mISCDPBackupRunning)
        stopContinuousBackupForSchedule();
    // stopContinuousBackupForSchedule clears mIsRunning, so a job that replaced the continuous
    // backup gets past this; any other run ends the check.
    if (mIsRunning)
        return ScheduleCheck::EndCheck;
    if (!due) {
        moveOnScheduleItem(item);
        return ScheduleCheck::GoOn;
    }
    return dispatchScheduleItem(item);
}

bool NorvaneDaemonController::isScheduleItemDue(const NorvaneScheduleItem& item) const {
    if (item.status() != kWaiting || !item.scheduleTime().isValid())
        return false;
    const QDateTime now = localNow();
    // A job set for 10:00:00 is due from 09:59:01, when the minutes drop to 0, until 10:15:59.
    // Later it needs the missed-schedule option, which has no upper limit.
    const qint64 minutes = wholeMinutesBetween(item.scheduleTime(), now);
    const bool inWindow = minutes >= 0 && minutes <= kDueWindowMinutes;
    return inWindow || (item.shouldStartMissedScheduleBackup() && item.scheduleTime() < now);
}

void NorvaneDaemonController::stopContinuousBackupForSchedule() {
    TSBackupProgressLogger::progressLogger().logDaemonSession(
        "Continuous Backup operation is canceled due the occurence of schedule job----", true);
    // The cancel comes first, then the wait gives callbacks time to clear mISCDPBackupRunning. The
    // flags are cleared afterwards because checkScheduleItem goes on only without mIsRunning.
    cancelBackupProcess();
    waitWhileContinuousBackupRuns();
    mIsRunning = false;
    mISCDPBackupRunning = false;
}

void NorvaneDaemonController::waitWhileContinuousBackupRuns() {
    // The flag is tested between slices, so the wait can last up to one slice longer than the
    // backup itself.
    for (int slice = 0; slice < kContinuousWaitSlices && mISCDPBackupRunning; ++slice)
        runEventsFor(int(kContinuousWaitSliceMs * mRunWaitScale));
}

void NorvaneDaemonController::moveOnScheduleItem(const NorvaneScheduleItem& item) {
    if (!item.scheduleTime().isValid())
        return;
    // A job still ahead keeps its time, and the pass over it is used to look for a failure notice.
    if (item.scheduleTime() >= localNow()) {
        checkBackupFailurNotification(item);
        return;
    }
    // The new time is worked out before the archive is changed and may come back empty, which
    // makes replaceStoredTime remove the job: a one-time job that missed its window ends here.
    const std::optional<QDateTime> next = passedScheduleTimeMovedOn(item);
    removeInterruptedSessions(item.norvaneUserName());
    replaceStoredTime(item, next);
}

std::optional<QDateTime> NorvaneDaemonController::passedScheduleTimeMovedOn(const NorvaneScheduleItem& item) {
    const QDateTime now = localNow();
    const QDateTime time = item.scheduleTime().toLocalTime();
    switch (item.frequency()) {
    case kOnce:
        return std::nullopt;
    // Takes the current hour with the job's minute and second: at 14:20 a 12:45 job moves to
    // 14:45, and a 12:10 job to 14:10, which is already past and falls due on the next check.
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
        return nextScheduleDateForSelectedDays(item);
    default:
        return time;
    }
}

QDateTime NorvaneDaemonController::movedOnWithinDay(const NorvaneScheduleItem& item,
                                                    const QDateTime& candidate, const QDateTime& now) {
    // A daily 10:00 job of yesterday: at 09:00 it moves to 10:00 today and the note is kept for
    // takeMovedWithinDayTime; at 12:00 it moves to 10:00 tomorrow and the note is cleared.
    if (candidate >= now) {
        isScheduleTimePassed = true;
        oldScheduleTime = item.scheduleTime();
        return candidate;
    }
    isScheduleTimePassed = false;
    oldScheduleTime = QDateTime();
    return addPeriod(candidate, item.frequency());
}

// The session of a run interrupted by a logout is resumed only by that account's next dispatch;
// any other pass over the account's jobs forgets it.
std::optional<QString> NorvaneDaemonController::removeInterruptedSessions(const QString& norvaneUser) {
    QVariantList entries = readLogoutState();
    std::optional<QString> session;
    bool changed = false;
    for (QVariant& value : entries) {
        QVariantMap entry = value.toMap();
        if (entry.value("NorvaneUser").toString() != norvaneUser || !entry.contains("Session"))
            continue;
        // The first session found is returned, but the record is taken out of every entry of the
        // account.
        if (!session)
            session = entry.value("Session").toString();
        entry.remove("Session");
        entry.remove("NorvaneUser");
        // entry is a copy, so it must be put back or the list keeps the old record.
        value = entry;
        changed = true;
    }
    if (changed)
        writeLogoutState(entries);
    return session;
}

NorvaneDaemonController::ScheduleCheck
NorvaneDaemonController::dispatchScheduleItem(const NorvaneScheduleItem& item) {
    // The run's globals must be filled first, since the checks below and their messages read them.
    prepareScheduleDispatch(item);
    if (skipScheduleItem(item))
        return ScheduleCheck::GoOn;
    setRunUserNames(item.norvaneUserName(), item.username());
    chooseAccountKind();
    if (!isValidUser(item.username())) {
        refuseScheduleForFailedAccountCheck(item);
        return ScheduleCheck::GoOn;
    }
    // From here on the account counts as accepted, so postScheduleSettings leaves its waiting jobs
    // alone unless a deferral clears the flag.
    isValidUserFlag = true;
    userNameForValidAccount = item.username();
    isBusinessUser(gNorvaneUserName);
    if (!shouldExecuteBackup()) {
        deferScheduleForInteractiveBackup(item);
        return ScheduleCheck::EndCheck;
    }
    const bool refreshed = refreshQuotaBeforeRun();
    if (isQuotaExceededAfterRefresh(refreshed)) {
        stopScheduleForQuota();
        // GoOn because mIsRunning is clear again and another account's job may still run in this
        // pass.
        return ScheduleCheck::GoOn;
    }
    return startScheduleItem(item);
}

void NorvaneDaemonController::prepareScheduleDispatch(const NorvaneScheduleItem& item) {
    // The account has a job, so its count of days without one starts afresh.
    QFile::remove(noScheduledJobsMarkerPath(item.norvaneUserName()));
    trace(
        QString("In  readReferenceFiles of NorvaneDaemonController -- Initiating a configured schedule (%1)")
            .arg(dateText(item.scheduleTime())));
    // Already set during the account check, so a schedule check that comes in meanwhile ends
    // without a second dispatch.
    mIsRunning = true;
    isProgressActivated = false;
    gPasswordString = tessaryExtension::decryptedString(item.password());
    // This is a copy: the archive's own item stays waiting until storeScheduleInProgress.
    gCurrentSchedule = item;
    gCurrentSchedule->setStatus(kInProgress);
    gSchedulerReferenceFilePath = item.processReferenceFile();
    trace("BSP1:" + gSchedulerReferenceFilePath);
    readServerDetailsForSchedule(item);
    TSLogger::logDaemonSession(QString("**********"));
    userScheduledDate = item.scheduleTime();
    userFrequency = item.frequencyString();
    chooseScheduleSessionFile(item);
    resetBackupCountVariables();
    mLocationCallCount = 0;
}

void NorvaneDaemonController::readServerDetailsForSchedule(const NorvaneScheduleItem& item) {
    // A name that could leave the folder gives no path, and the details then stay empty.
    const QString detailsPath =
        isPlainName(item.norvaneUserName())
            ? fillTemplate(pathForApplicationFile(kLoginDetailsFilePath), {item.norvaneUserName()})
            : QString();
    const LoginDetails::Details details =
        detailsPath.isEmpty() ? LoginDetails::Details() : LoginDetails(detailsPath).read();
    // Damage never switches SSL off; the run's start refuses a file it never could read.
    const std::optional<DaemonPreferences::Settings> preferences =
        DaemonPreferences(pathForApplicationFile(kDeamonPreferencePath)).read();
    mIsUseSSL = preferences ? preferences->useSSL() : true;
    // The stored login details win; the job's own server data are the fallback.
    if (details.isEmpty()) {
        gUserAtServer = item.userAtServer();
        gServerName = item.serverName();
    } else {
        gUserAtServer = details.userAtServer();
        gServerName = details.serverName();
    }
    trace(QString(">>>>>userFilePath(%1)\n gServerName:%2\n").arg(detailsPath, gServerName));
    gQuotaServerName = item.quotaServername();
}

QString NorvaneDaemonController::newScheduleSessionFilePath() const {
    return pathForApplicationFile(kSessionLogsFolderPath) + "/" +
           TSLogger::constructSessionFileNameforOperarion(kSessionOperationSchedule);
}

void NorvaneDaemonController::chooseScheduleSessionFile(const NorvaneScheduleItem& item) {
    // While a continuous backup runs the path is left alone; startBackupProcessAfterDelay picks a
    // new one.
    if (!mISCDPBackupRunning)
        mSessionFilePath = newScheduleSessionFilePath();
    // Called in either case, as it also deletes the record; only the use of its path depends on
    // the continuous backup.
    const std::optional<QString> resumed = removeInterruptedSessions(item.norvaneUserName());
    if (resumed && !mISCDPBackupRunning)
        mSessionFilePath = *resumed;
}

bool NorvaneDaemonController::skipScheduleItem(const NorvaneScheduleItem& item) {
    const QString user =
        applicationName() == QLatin1String("Tessary for Mac") ? item.username() : item.norvaneUserName();
    if (!shouldSkipBackupforUser(user))
        return false;
    // The refusal removes all jobs with this username, not just the due one. mIsRunning is cleared
    // so that the pass can go on.
    mIsRunning = false;
    QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    removeScheduleItemForUser(item.username(), stored);
    return true;
}

void NorvaneDaemonController::chooseAccountKind() {
    // The mere presence of the details file makes the account an Orka one and selects the executor
    // path.
    mIsOrkaUser = QFileInfo::exists(pathForApplicationFile(kOrkaUserDetails));
    mTessaryExecutorPath = TSLocalizedString(mIsOrkaUser ? "ExecuterPathOrka" : "SchedulerExecuterPath");
}

void NorvaneDaemonController::deferScheduleForInteractiveBackup(const NorvaneScheduleItem& item) {
    mIsRunning = false;
    // With the flag clear, postScheduleSettings also moves on the account's other waiting jobs
    // whose time has passed.
    isValidUserFlag = false;
    // Marked in progress first, since postScheduleSettings moves an in-progress job to its next
    // time; mISScheduleBackup is set because that method returns at once without it.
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
    // The archive still lists the due job as waiting and the account is accepted, so this call
    // does not move the job; the times are moved on by the call after it.
    postScheduleSettings();
    // A moved job allows the message again; without a move the flag keeps repeated checks from
    // writing it each time.
    if (moveOnPassedJobsOfAccount(gNorvaneUserName))
        isQuotaExceededDisplayOnce = false;
    if (!isQuotaExceededDisplayOnce) {
        isQuotaExceededDisplayOnce = isFailureMessage = true;
        logToScheduleSessions(QString("Successfully logged on to '%1' account").arg(gNorvaneUserName));
        writeQuotaExcededDetailsToLogSendnotification();
        logoutStr();
        trace("sendNotificationReports 3");
    }
    if (readSchedulerState() != QLatin1String("0"))
        writeSchedulerState("0");
    mIsRunning = false;
}

// The account is over its quota: its jobs whose time has passed go to their next time unrun.
bool NorvaneDaemonController::moveOnPassedJobsOfAccount(const QString& norvaneUser) {
    const QDateTime now = localNow();
    bool moved = false;
    updateArchive([&](QList<NorvaneScheduleItem>& items) {
        // Goes from the end, so removing an entry does not shift those still to be visited.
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
            moved = true;
        }
        return moved;
    });
    return moved;
}

std::optional<QDateTime> NorvaneDaemonController::timeAfterQuotaStop(const NorvaneScheduleItem& item,
                                                                     const QDateTime& now) {
    const int frequency = item.frequency();
    if (frequency == kOnce)
        return std::nullopt;
    if (frequency == kHourly) {
        // Counts from the job's own time, not from now, so 10:30 becomes 11:30 even at 14:00.
        const QDateTime next = item.scheduleTime().addSecs(3600);
        trace(QString("\nSEETING1(%1)\n").arg(dateText(next)));
        return next;
    }
    if (!isRepeatingByDays(frequency) && frequency != kSelectedDays)
        return item.scheduleTime();
    // Leaves the note that takeMovedWithinDayTime reads after the next run.
    isScheduleTimePassed = true;
    oldScheduleTime = item.scheduleTime();
    if (frequency == kSelectedDays)
        return nextScheduleDateForSelectedDays(item);
    // Starts from today, whatever the stored date: a daily 10:00 job stopped at 10:05 goes to
    // 10:00 tomorrow.
    return addPeriod(todayAtTimeOf(item.scheduleTime(), now), frequency);
}

NorvaneDaemonController::ScheduleCheck
NorvaneDaemonController::startScheduleItem(const NorvaneScheduleItem& item) {
    // The user can delete or change the job while the checks run; then there is nothing to mark
    // and the backup is not started.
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
        // The result is still EndCheck, and mIsRunning stays set during the 10 seconds, so no
        // other job is dispatched before the delayed start.
        QTimer::singleShot(kDelayedStartMs, this,
                           [this, userAndServer] { startBackupProcessAfterDelay(userAndServer); });
    }
    return ScheduleCheck::EndCheck;
}

// The job is marked in progress and moved to the end of the archive, where the other programs
// look for the running job.
bool NorvaneDaemonController::storeScheduleInProgress(const NorvaneScheduleItem& item) {
    bool stored = false;
    const bool written = updateArchive([&](QList<NorvaneScheduleItem>& items) {
        const qsizetype at = indexOfJob(items, item);
        if (at < 0)
            return false;
        NorvaneScheduleItem job = items.takeAt(at);
        job.setStatus(kInProgress);
        items.append(job);
        // Set only when the job was found, so a job already gone counts as not stored whatever the
        // update reports.
        stored = true;
        return true;
    });
    return written && stored;
}

void NorvaneDaemonController::refuseScheduleForFailedAccountCheck(const NorvaneScheduleItem& item) {
    if (mIsOrkaUser) {
        mIsRunning = false;
        return;
    }
    // This flag and userNameForValidAccount together tell isWaitingJobOfRefusedAccount whose jobs
    // to move on, so both are set before one of the refusals calls postScheduleSettings.
    isValidUserFlag = false;
    // An account that refused the login cannot take the run's record either.
    mUploadSessionLogCalledOnce = true;
    mUsedQuota = getQuotaDetails().value(QuotaFile::kUsedQuotaSize).toDouble();
    userNameForValidAccount = item.username();
    // The reason is recognised by fixed text in the login output; a text that is not known leads
    // to a query of the account status.
    const QString output = tessaryExtension::loadStringFromFile(pathForApplicationFile(kSchedulerLoginInfo));
    if (output.contains(QLatin1String("account is under maintenance")))
        refuseScheduleForMaintenance(item);
    else if (output.contains(QLatin1String("@ERROR: protocol version mismatch")))
        refuseScheduleForOldVersion(item);
    else if (output.contains(QLatin1String("@ERROR: account has been cancelled")))
        refuseScheduleForCancelledAccount(item);
    else
        refuseScheduleByAccountStatus(item);
    mIsRunning = false;
}

void NorvaneDaemonController::endRefusedSchedule() {
    // postScheduleSettings returns at once without this flag. The refused job is still waiting in
    // the archive and is moved on by itemAfterRefusal.
    mISScheduleBackup = true;
    postScheduleSettings();
}

void NorvaneDaemonController::refuseScheduleForMaintenance(const NorvaneScheduleItem& item) {
    const QString user = item.norvaneUserName();
    logToTraceAndSessions(
        QString("Failed to login to '%1' account. Reason: Your account is under maintenance").arg(user));
    // Written before the check, which reads the same file and may warn on this very failure.
    writeBackupFailureCountToFile(item, "Login Failure");
    checkBackupFailurNotification(item);
    endRefusedSchedule();
    sendNotificationReports(fillTemplate(
        TSLocalizedString(
            "Unable to connect to the server.\nReason: account '%@' is under maintenance. Try later."),
        {user}));
    trace("sendNotificationReports 01");
}

// The service refuses this version of the tool: the daemon ends and its service manager starts
// it again, so that an updated installation takes over.
void NorvaneDaemonController::refuseScheduleForOldVersion(const NorvaneScheduleItem& item) {
    const QString message =
        "You are currently using an older version of the application. Download and install the "
        "latest version from " +
        TSLocalizedString("WebSiteAddress");
    logToTraceAndSessions(message);
    checkBackupFailurNotification(item);
    endRefusedSchedule();
    sendNotificationReports(message);
    trace("sendNotificationReports 01");
    // Cleared before the wait, which runs timers and callbacks for 11 seconds until the process
    // ends.
    mIsRunning = false;
    runEventsFor(kOldVersionExitDelayMs);
    endProcessAfterFailure("protocol version mismatch");
}

void NorvaneDaemonController::refuseScheduleForCancelledAccount(const NorvaneScheduleItem& item) {
    const QString user = item.norvaneUserName();
    logToTraceAndSessions(
        QString("Failed to login to '%1' account. Reason: Your account has been cancelled").arg(user));
    writeBackupFailureCountToFile(item, "Login Failure");
    // The jobs are removed rather than moved on, so endRefusedSchedule is not called.
    removeJobsOfRefusedAccount(item);
    sendNotificationReports(fillTemplate(
        TSLocalizedString("Unable to connect to the server.\nReason: account '%@' has been canceled"),
        {user}));
    trace("sendNotificationReports 02");
}

void NorvaneDaemonController::refuseScheduleByAccountStatus(const NorvaneScheduleItem& item) {
    const int status = isAccountExpiredForUser(item.username());
    // 0 also stands for a query that failed, so the jobs are not deleted for it but settled like
    // any refused job.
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
    logToTraceAndSessions(fillTemplate(TSLocalizedString(reason), {user}));
    logToScheduleSessions(QString("The scheduled data have been deleted from the scheduled job list due to "
                                  "login failure to '%1' account.")
                              .arg(user));
    logToScheduleSessions(
        QString(
            "Details of the scheduled job deleted : Backup set name : 'Backupset', Scheduled time : '%1' ")
            .arg(DateFormat::format(gCurrentSchedule ? gCurrentSchedule->scheduleTime() : item.scheduleTime(),
                                    "%b %d, %Y %I:%M:%S %p")));
    removeJobsOfRefusedAccount(item);
    sendNotificationReports(fillTemplate(TSLocalizedString(canceled), {user}));
    trace("sendNotificationReports 4");
}

void NorvaneDaemonController::refuseScheduleForLoginFailure(const NorvaneScheduleItem& item) {
    writeScheduleDetailsToSessions();
    const QString message =
        QString("Failed to login to '%1' account. Possible reason: Ensure that you do not have an "
                "intermittent internet connection.")
            .arg(item.norvaneUserName());
    logToTraceAndSessions(message);
    writeBackupFailureCountToFile(item, "Login Failure");
    endRefusedSchedule();
    sendNotificationReports(message);
    trace("sendNotificationReports 5");
}

// The list of logged-in accounts holds the names the users log in with, so that is the name
// taken out of it, whichever check refused the account.
void NorvaneDaemonController::removeJobsOfRefusedAccount(const NorvaneScheduleItem& item) {
    // The list read here only serves the call, which changes the archive itself under its lock.
    QList<NorvaneScheduleItem> stored = SchedulesArchive::read();
    removeScheduleItemForUser(item.username(), stored);
    removeFromLoggedInAccounts(item.norvaneUserName());
}

void NorvaneDaemonController::removeFromLoggedInAccounts(const QString& norvaneUser) {
    const QString path = pathForApplicationFile(kLoggedInUserNamesListPath);
    FileLock lock(path);
    QString error;
    // The lock covers both reading and saving, so a name added meanwhile under the same lock is
    // not lost; after 5 seconds without it the list is left as it is.
    if (lock.lock(kListLockTimeout, nullptr, &error) != FileLock::Result::Acquired) {
        trace("The list of logged-in accounts was not changed: " + error);
        return;
    }
    const QString text = tessaryExtension::loadStringFromFile(path);
    if (text.isNull())
        return;
    QStringList names = text.split('\n');
    if (names.removeAll(norvaneUser) > 0)
        tessaryExtension::saveToFile(names.join('\n'), path);
}

void NorvaneDaemonController::logToScheduleSessions(const QString& message) {
    TSLogger::logDaemonSession(message);
    // Before a session file is chosen the line goes to the daemon's session log only.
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

void NorvaneDaemonController::configureScheduledItems() {
    trace("Start of configureScheduledItems  ");
    const QDateTime now = localNow();
    // This pass only traces how far each job lies from now; it changes nothing.
    for (const NorvaneScheduleItem& item : SchedulesArchive::read()) {
        if (!item.scheduleTime().isValid())
            continue;
        const CalendarDifference difference = calendarDifference(item.scheduleTime(), now);
        trace(QString(" years: %1  months: %2  days: %3  hours: %4 minutes:%5")
                  .arg(difference.years)
                  .arg(difference.months)
                  .arg(difference.days)
                  .arg(difference.hours)
                  .arg(difference.minutes));
    }
    updateArchive([&now](QList<NorvaneScheduleItem>& items) {
        bool changed = false;
        for (qsizetype i = 0; i < items.size();) {
            NorvaneScheduleItem& item = items[i];
            // A 10:00 job found at 10:10 becomes 10:02, which is 8 minutes past and so inside the
            // 15-minute window.
            if (item.status() == kInProgress || item.status() == kCanceled) {
                // A job interrupted by a restart falls due again within its window.
                item.setScheduleTime(item.scheduleTime().addSecs(kRestartDelaySeconds));
                item.setStatus(kWaiting);
                changed = true;
            } else if (isPastOneTimeJob(item, now)) {
                items.removeAt(i);
                changed = true;
                // The index stays, as it now points at the job after the removed one.
                continue;
            }
            ++i;
        }
        return changed;
    });
    trace("End of configureScheduledItems  ");
}

void NorvaneDaemonController::resettingOldSchedules() {
    updateArchive([](QList<NorvaneScheduleItem>& items) {
        bool changed = false;
        for (NorvaneScheduleItem& item : items) {
            // A weekly job of a Wednesday becomes a selected-days job with the list {3}, so
            // nextScheduleDateForSelectedDays keeps it on that weekday.
            if (item.frequency() == kWeekly && item.scheduleTime().isValid()) {
                item.setFrequency(kSelectedDays);
                item.setSelectedDaysForSchedule({weekdayNumber(item.scheduleTime().toLocalTime().date())});
                changed = true;
            } else if (item.frequency() == kSelectedDays && item.selectedDaysForSchedule().isEmpty()) {
                // 1 to 5 are Monday to Friday in the numbering of weekdayNumber.
                item.setSelectedDaysForSchedule({1, 2, 3, 4, 5});
                changed = true;
            }
        }
        return changed;
    });
}

std::optional<NorvaneScheduleItem> NorvaneDaemonController::nextScheduledItem() const {
    const QList<NorvaneScheduleItem> items = SchedulesArchive::read();
    const QDateTime now = localNow();
    std::optional<qint64> least;
    for (const NorvaneScheduleItem& item : items) {
        if (item.frequency() == kOnce || !item.scheduleTime().isValid())
            continue;
        // Minutes are negative for a time already past, so an overdue job at -5 comes before one
        // at 30.
        const qint64 minutes = wholeMinutesBetween(now, item.scheduleTime());
        least = least ? std::min(*least, minutes) : minutes;
    }
    if (!least)
        return std::nullopt;
    for (const NorvaneScheduleItem& item : items)
        if (item.scheduleTime().isValid() && wholeMinutesBetween(now, item.scheduleTime()) == *least)
            return item;
    return std::nullopt;
}

QDateTime NorvaneDaemonController::nextScheduleDateForSelectedDays(const NorvaneScheduleItem& item) const {
    if (!item.scheduleTime().isValid())
        return QDateTime();
    const QDateTime now = localNow();
    const QDateTime time = item.scheduleTime().toLocalTime();
    // Less than a whole day after its time the job starts looking from the following day,
    // otherwise from today. Days {1, 3, 5} and Monday 09:00: at Monday 09:05 it tries Tuesday and
    // returns Wednesday 09:00; on Thursday at 10:00 it tries Thursday and returns Friday 09:00.
    QDateTime next = wholeDaysBetween(time, now) < 1 ? time.addDays(1) : todayAtTimeOf(time, now);
    const QList<int> days = item.selectedDaysForSchedule();
    for (int round = 0; round < 7; ++round) {
        // At most 0 means the time lies ahead or less than a minute back.
        if (days.contains(weekdayNumber(next.date())) && wholeMinutesBetween(next, now) <= 0)
            return next;
        next = next.addDays(1);
    }
    // Reached when no day of the week fits, for example with an empty list; the time is then 7
    // days after the first try.
    return next;
}

bool NorvaneDaemonController::isSystemDateEqualToScheduledDate(const QDateTime& date) const {
    const QDateTime now = localNow();
    const QDateTime local = date.toLocalTime();
    // Seconds are ignored, so 10:00:05 and 10:00:50 are equal.
    return local.date() == now.date() && local.time().hour() == now.time().hour() &&
           local.time().minute() == now.time().minute();
}

// The account and server of the run are those the dispatch chose (gNorvaneUserName, guserName,
// gUserAtServer); the arguments name them for the delayed start.
void NorvaneDaemonController::startProcessForUser([[maybe_unused]] const QString& user,
                                                  [[maybe_unused]] const QString& userAtServer) {
    trace("Start of startProcessForUser:atServer:  ");
    logToScheduleSessions(QString("Successfully logged on to '%1' account").arg(gNorvaneUserName));
    // From here until postScheduleSettings clears mISScheduleBackup, readReferenceFile returns at
    // once.
    mIsRunning = mISScheduleBackup = memailNotify = true;
    isProgressActivated = false;
    // Both this state and the mark set next are taken back by postScheduleSettings.
    writeSchedulerState("1");
    markBackupInProgressForConsoleUser();
    // The path was set by prepareScheduleDispatch; the list is filled before ExecuteBackup is
    // called.
    mSelectedFilePaths = readBackupSet(gSchedulerReferenceFilePath);
    trace(QString("BSP2:%1 BSC1:%2 ").arg(gSchedulerReferenceFilePath).arg(mSelectedFilePaths.size()));
    writeScheduleDetailsToSessions();
    if (!guserName.isEmpty())
        PrivateFolder::ensure(pathForApplicationFile(kScheduleBackupFolderPath));
    scheduleStartTime = Clock::now();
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
        // An entry already marked is not written again, and only the first entry of the user is
        // looked at.
        if (!entry.value("BackupProgressState").toBool()) {
            entry["BackupProgressState"] = true;
            value = entry;
            writeLogoutState(entries);
        }
        return;
    }
}

// Goes over all entries because the console user may have changed since the run began.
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
    if (changed)
        writeLogoutState(entries);
}

void NorvaneDaemonController::startBackupProcessAfterDelay(const QStringList& userAndServer) {
    // A new path is made here, since chooseScheduleSessionFile makes none during a continuous
    // backup.
    mSessionFilePath = newScheduleSessionFilePath();
    startProcessForUser(userAndServer.value(0), userAndServer.value(1));
}

void NorvaneDaemonController::postScheduleSettings() {
    if (!mISScheduleBackup)
        return;
    waitWhileContinuousBackupRuns();
    trace("Start of postScheduleSettings NorvaneDaemonController");
    trace(QString("BSP3:%1 BSC3:%2 ").arg(gSchedulerReferenceFilePath).arg(mSelectedFilePaths.size()));
    // Taken after the wait, which can last about a minute, so the next times are measured from the
    // real end.
    const QDateTime now = localNow();
    updateArchive([this, &now](QList<NorvaneScheduleItem>& items) {
        const bool settled = applyEndOfJobSettings(items, now);
        // Takes out kNone jobs, which itemAfterRun leaves in the list as completed or canceled,
        // and one-time jobs already stored in such a state.
        const qsizetype finished = items.removeIf([](const NorvaneScheduleItem& item) {
            return (item.status() == kCanceled || item.status() == kCompleted) &&
                   (item.frequency() == kOnce || item.frequency() == kNone);
        });
        return settled || finished > 0;
    });
    writeSchedulerState("0");
    clearBackupInProgressOfAllUsers();
    trace("End of postScheduleSettings NorvaneDaemonController");
    // Cleared last, so that a timer during the wait above cannot start a new schedule check.
    mISScheduleBackup = false;
}

bool NorvaneDaemonController::applyEndOfJobSettings(QList<NorvaneScheduleItem>& items, const QDateTime& now) {
    bool changed = false;
    for (qsizetype i = 0; i < items.size();) {
        const NorvaneScheduleItem item = items[i];
        std::optional<NorvaneScheduleItem> settled;
        if (item.status() == kInProgress) {
            settled = itemAfterRun(item, now);
        } else if (isWaitingJobOfRefusedAccount(item, now)) {
            TSLogger::logDaemonSession(QString("Doing time settings for the invalid account"));
            settled = itemAfterRefusal(item, now);
        } else {
            ++i;
            continue;
        }
        // A removed job or a real difference counts; a job settled to the same values does not
        // cause a write.
        changed = changed || !settled || !(*settled == item);
        if (!settled) {
            items.removeAt(i);
            continue;
        }
        items[i++] = *settled;
    }
    return changed;
}

std::optional<NorvaneScheduleItem> NorvaneDaemonController::itemAfterRun(NorvaneScheduleItem item,
                                                                         const QDateTime& now) {
    const int frequency = item.frequency();
    if (mIsBackupCancel || mAccountUnderMaintananceErrFlag)
        item.setStatus(kCanceled);
    else
        item.setStatus(frequency == kOnce || frequency == kNone ? kCompleted : kWaiting);
    if (frequency == kOnce)
        return std::nullopt;
    if (frequency < kHourly || frequency > kSelectedDays)
        return item;
    const QDateTime next = nextTimeAfterRun(item, now);
    // A repeating job waits again even after a cancel; the status chosen above lasts only for jobs
    // without a next time.
    item.setStatus(kWaiting);
    item.setScheduleTime(next);
    nextScheduleTime = next;
    return item;
}

QDateTime NorvaneDaemonController::nextTimeAfterRun(const NorvaneScheduleItem& item, const QDateTime& now) {
    const QDateTime time = item.scheduleTime().toLocalTime();
    const int frequency = item.frequency();
    if (frequency == kHourly) {
        // A 10:30 job that ends at 10:50 goes to 11:30. At 12:50 that is past, so the current hour
        // is used: 12:30 plus one hour is 13:30.
        const QDateTime next = time.addSecs(3600);
        if (next >= now)
            return next;
        return atTimeOfDay(now.date(), QTime(now.time().hour(), time.time().minute(), time.time().second()))
            .addSecs(3600);
    }
    // The call also clears the note, so it acts on one run only.
    const std::optional<QTime> movedWithinDay = takeMovedWithinDayTime(item);
    if (frequency == kSelectedDays) {
        const QDateTime next = nextScheduleDateForSelectedDays(item);
        return movedWithinDay ? atTimeOfDay(next.date(), *movedWithinDay) : next;
    }
    // With a note of 10:00, a daily job that ends at 11:00 goes to 10:00 tomorrow.
    if (movedWithinDay)
        return addPeriod(atTimeOfDay(now.date(), *movedWithinDay), frequency);
    QDateTime next = time;
    // At least one period is added, even for a start a few seconds early. A daily job of Monday
    // 22:00 that ends on Tuesday at 01:00 gets Tuesday 22:00. The loop ends because only daily,
    // weekly and monthly jobs get here, and addPeriod moves those forward.
    do
        next = addPeriod(next, frequency);
    while (next <= now);
    return next;
}

// The passed-time note belongs to the job whose time was moved: its old time of day is the
// job's own. A note left by another job's move is not applied to this one.
std::optional<QTime> NorvaneDaemonController::takeMovedWithinDayTime(const NorvaneScheduleItem& item) {
    std::optional<QTime> timeOfDay;
    // Only the times of day are compared, as the move changed the date.
    if (isScheduleTimePassed && oldScheduleTime.isValid() &&
        oldScheduleTime.toLocalTime().time() == item.scheduleTime().toLocalTime().time())
        timeOfDay = oldScheduleTime.toLocalTime().time();
    // The note is dropped even when it did not match, so it cannot reach a later job.
    isScheduleTimePassed = false;
    oldScheduleTime = QDateTime();
    return timeOfDay;
}

// After a refused account check the refused job, and the account's other jobs whose time has
// already passed, move on by one period. Jobs still ahead keep their time: a passing network
// failure must not remove a later one-time job or skip a later run.
bool NorvaneDaemonController::isWaitingJobOfRefusedAccount(const NorvaneScheduleItem& item,
                                                           const QDateTime& now) const {
    if (item.status() != kWaiting || isValidUserFlag || item.username() != userNameForValidAccount)
        return false;
    const bool refusedJob = gCurrentSchedule && isSameJob(item, *gCurrentSchedule);
    return refusedJob || (item.scheduleTime().isValid() && item.scheduleTime() <= now);
}

std::optional<NorvaneScheduleItem> NorvaneDaemonController::itemAfterRefusal(NorvaneScheduleItem item,
                                                                             const QDateTime& now) const {
    const int frequency = item.frequency();
    if (frequency == kOnce)
        return std::nullopt;
    // Starts from today: a daily 10:00 job refused at 10:05 goes to 10:00 tomorrow, an hourly one
    // to 11:00. A kNone job keeps its time.
    const QDateTime base = todayAtTimeOf(item.scheduleTime(), now);
    if (frequency == kHourly || isRepeatingByDays(frequency))
        item.setScheduleTime(addPeriod(base, frequency));
    else if (frequency == kSelectedDays)
        item.setScheduleTime(nextScheduleDateForSelectedDays(item));
    item.setStatus(kWaiting);
    return item;
}

int NorvaneDaemonController::isAccountExpiredForUser(const QString& user) {
    if (user.isEmpty())
        return 0;
    // The query carries the password: it goes only over TLS, to the host the other account
    // requests use, whose certificate is checked against the configured CA.
    QString error;
    const QByteArray reply = executeAsynchronousScript(
        ServiceQuery::url("https", ServiceQuery::webHost(), "/cgi-bin/get_account_status",
                          {{"user", user}, {"password", gPasswordString}}),
        &error);
    // A failed query says nothing about the account and must not lead to the removal of its jobs.
    if (!error.isEmpty())
        return 0;
    return accountStatusFromReply(QString::fromUtf8(reply));
}

void NorvaneDaemonController::checkForNoScheduledJobs(const QList<NorvaneScheduleItem>& items) {
    const QString names =
        tessaryExtension::loadStringFromFile(pathForApplicationFile(kLoggedInUserNamesListPath));
    // An empty line passes through here too; displayNoScheduledJobsAlertForUser leaves it, as it
    // has no marker path.
    for (const QString& name : names.split('\n')) {
        const bool hasJob =
            std::any_of(items.cbegin(), items.cend(),
                        [&name](const NorvaneScheduleItem& item) { return item.norvaneUserName() == name; });
        if (!hasJob)
            displayNoScheduledJobsAlertForUser(name);
    }
}

QString NorvaneDaemonController::noScheduledJobsMarkerPath(const QString& user) const {
    // The empty path tells callers that there is no marker for this name.
    if (!isPlainName(user))
        return QString();
    return pathForApplicationFile(kApplicationRootFolderPath) + "/" + user + "/NoScheduledJobs.txt";
}

int NorvaneDaemonController::noScheduledJobsThresholdDays(const QString& user) const {
    const int days = ApplicationPreferences(pathForApplicationFile(kApplicationPreferenceFile))
                         .readOrDefaults()
                         .user(user)
                         .backupFailDays();
    // Zero or less gives 7 days.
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
    // A missing or unreadable date starts the count now.
    if (!since.isValid()) {
        PrivateFolder::ensureParentOf(marker);
        tessaryExtension::saveToFile(now.toUTC().toString(Qt::ISODate), marker);
        return;
    }
    const int threshold = noScheduledJobsThresholdDays(user);
    // With 7 days and a marker of the 1st at 09:00, the 8th at 08:00 is still 6 whole days; at
    // 09:00 the reminder comes.
    if (wholeDaysBetween(since, now) < threshold)
        return;
    TSLogger::logDaemonSession(
        QString("No scheduled backup job(s) for the account '%1' in the last %2 day(s).")
            .arg(user)
            .arg(threshold));
    // The next check without a job writes a fresh marker.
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
    // Empty both without a window object and when confirm gives no answer.
    if (!proceed) {
        trace(QString("No screen to confirm the scheduled backup of '%1'; it goes ahead").arg(user));
        return false;
    }
    return !*proceed;
}

void NorvaneDaemonController::removeScheduleItemForUser(const QString& user,
                                                        QList<NorvaneScheduleItem>& items) {
    const auto ofUser = [&user](const NorvaneScheduleItem& item) { return item.username() == user; };
    // Both the caller's list and the archive are cleared, the archive from what it holds now.
    items.removeIf(ofUser);
    updateArchive([&ofUser](QList<NorvaneScheduleItem>& stored) { return stored.removeIf(ofUser) > 0; });
}

void NorvaneDaemonController::isBusinessUser(const QString& user) {
    // The name becomes part of the plan's path; one that is not plain passes on an empty text
    // instead.
    if (!isPlainName(user)) {
        setIsBusinessUser(QString());
        return;
    }
    const QString plan =
        HostPaths::mapMacPath(QString("/Library/Application Support/NorvaneforMac/%1/.plan.txt").arg(user));
    setIsBusinessUser(tessaryExtension::loadStringFromFile(plan));
}
