/*
 * Turns the outcome of a backup run into a notice and passes it to the display. showRunNotice()
 * picks the text from the run's fields, notificationInfoForMessage() gathers quota, next job and
 * account from the host and the run, and noticeDictionary() forms the dictionary from these values
 * alone. showDesktopNotification() is the last gate before the display. The run's fields are read
 * at the moment of the call, so they must still describe the run that ended.
 */
#include "DesktopNotices.h"

#include "Clock.h"
#include "DaemonRunFields.h"
#include "DateFormat.h"
#include "DisplayController.h"
#include "QuotaFile.h"
#include "TSUtility.h"

#include <algorithm>
#include <cmath>

namespace {

const QString noScheduledJob = QStringLiteral("No scheduled backup job(s)");
constexpr double bytesPerMegabyte = 1024.0 * 1024.0;

struct DaysAndMinutes {
    qint64 days = 0;
    qint64 minutes = 0;
};

// Whole calendar days from one time to another and the whole minutes left over, both negative
// when the second time lies before the first.
DaysAndMinutes daysAndMinutesBetween(const QDateTime& from, const QDateTime& to) {
    // daysTo() counts changes of date, not full days, so the result is corrected by one where the
    // clock time has not been reached. From 23:00 to 01:00 the next day it gives 1, which becomes
    // 0 days and 120 minutes.
    qint64 days = from.date().daysTo(to.date());
    if (to >= from && from.addDays(days) > to)
        --days;
    else if (to < from && from.addDays(days) < to)
        ++days;
    // Part minutes are cut off towards zero, so 59 seconds count as 0 minutes.
    return {days, from.addDays(days).secsTo(to) / 60};
}

QString sentenceForLessThanADay(qint64 minutes) {
    // Exactly 60 minutes get the singular; 61 to 119 minutes fall to the next case and read "1
    // hour(s)", and 150 minutes read "2 hour(s)".
    if (minutes == 60)
        return QString::asprintf("Backup job will start in next %d hour", 1);
    if (minutes > 60)
        return QString::asprintf("Backup job will start in next %d hour(s)", int(minutes / 60));
    if (minutes >= 1)
        return QString::asprintf("Backup job will start in next %d minute(s)", int(minutes));
    // Reached with less than a minute to go and also for a job time already past, whose minutes
    // are zero or negative.
    return QStringLiteral("Backup job will start immediately");
}

// When the next job starts, in the largest unit that fits. The length of a year follows the
// current year, so a year is 366 days in a year divisible by 4.
QString nextJobSentence(const QDateTime& now, const QDateTime& jobTime) {
    const DaysAndMinutes until = daysAndMinutesBetween(now, jobTime);
    // In a year divisible by 4, 365 days are not yet a year and are given as 12 months below; in
    // other years they read "1.0 year(s)".
    if (now.date().year() % 4 == 0) {
        if (until.days >= 366)
            return QString::asprintf("Your backup job will start in next %.1f year(s) ",
                                     double(until.days) / 366);
    } else if (until.days >= 365) {
        return QString::asprintf("Backup job will start in next %.1f year(s) ", double(until.days) / 365);
    }
    // A month counts as 30 days and the rest is dropped, so 59 days read "1 month(s)".
    if (until.days >= 30)
        return QString::asprintf("Backup job will start in next %d month(s) ", int(until.days / 30));
    if (until.days == 1)
        return QString::asprintf("Backup job will start in next %d day", 1);
    if (until.days >= 2)
        return QString::asprintf("Backup job will start in next %d day(s)", int(until.days));
    return sentenceForLessThanADay(until.minutes);
}

// The used share of the quota in whole percent, rounded half away from zero, within 0..100.
int usedQuotaPercent(double used, double total) {
    // Written as a negated comparison so that a total that is not a number is turned away along
    // with zero and negative ones.
    if (!(total > 0) || !std::isfinite(used))
        return 0;
    // The clamp comes before the conversion to int, so a share of any size fits. 130 MB used of
    // 100 MB gives 100.
    return int(std::clamp(std::round(used / total * 100), 0.0, 100.0));
}

// A size in megabytes as the byte count the size texts take; a negative size counts as none.
QVariant megabytesAsBytes(double megabytes) {
    // The comparison comes first because converting a negative number to an unsigned type is
    // undefined; a value that is not a number also fails it and gives 0. 1.5 megabytes give
    // 1572864 bytes.
    return QVariant::fromValue<quint64>(megabytes > 0 ? quint64(megabytes * bytesPerMegabyte) : 0);
}

} // namespace

// Host and run fields are kept by reference and have to outlive this object.
DesktopNotices::DesktopNotices(Host& host, DaemonRunFields& run)
    : mHost(host), mRun(run), mDisplay(std::make_unique<DisplayController>()) {}

// Defined here, where DisplayController is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
DesktopNotices::~DesktopNotices() = default;

QVariantMap DesktopNotices::notificationInfoForMessage(const QString& message) const {
    // Without a current job the account stays empty, and a next job that names an account is then
    // announced with that name.
    const QString currentAccount =
        mRun.gCurrentSchedule ? mRun.gCurrentSchedule->norvaneUserName() : QString();
    return noticeDictionary(message, mHost.getQuotaDetails(), mHost.nextScheduledItem(), currentAccount,
                            Clock::now());
}

QVariantMap DesktopNotices::noticeDictionary(const QString& message, const QVariantMap& quota,
                                             const std::optional<NorvaneScheduleItem>& next,
                                             const QString& currentAccount, const QDateTime& now) {
    // A missing key reads as 0, which leads to zero sizes and a share of 0 percent instead of a
    // failure.
    const double total = quota.value(QuotaFile::kTotalQuotaSize).toDouble();
    const double used = quota.value(QuotaFile::kUsedQuotaSize).toDouble();

    QString title = noScheduledJob;
    QString scheduledTime;
    // A job that runs once has no "next" time to announce.
    if (next && next->frequency() != 0) {
        const QString sentence = nextJobSentence(now, next->scheduleTime());
        scheduledTime =
            "Scheduled Time     : " + DateFormat::format(next->scheduleTime(), "%b %d, %Y %I:%M:%S %p");
        title = next->norvaneUserName() != currentAccount
                    ? QString("%1 for the account '%2'.").arg(sentence, next->norvaneUserName())
                    : QString("Your %1.").arg(sentence);
    }

    // The keys are those DisplayController::contentOf() reads. "Subtitle3" is present even when
    // empty, and the blank before the percentage is skipped when it is parsed.
    return {
        {"Message", message},
        {"Title", title},
        {"Subtitle1", "Account Name       : " + currentAccount},
        {"Subtitle2",
         QString("Quota Information : %1 Out Of %2")
             .arg(TSUtility::formatedFileSizeAsString(megabytesAsBytes(used)),
                  TSUtility::formatedFileSizeAsStringWithDecimalTruncated(megabytesAsBytes(total)))},
        {"Subtitle3", scheduledTime},
        {"UsedQuota", QString(" %1").arg(usedQuotaPercent(used, total))},
    };
}

void DesktopNotices::showDesktopNotification(const QVariantMap& notice) {
    if (mHost.isConsoleUserNameNIL() || mRun.mISCDPBackupRunning)
        return;
    mDisplay->displayMessage(notice, mHost.noticePanel());
}

// Needs a current job, as it is used without a check.
void DesktopNotices::showRunNotice(const QString& message) {
    // A preference that is set replaces the job's own choice, in the job itself; without one the
    // job's choice stands.
    const std::optional<bool> desktopNotification = mHost.applicationPreferences().desktopNotification();
    if (desktopNotification)
        mRun.gCurrentSchedule->setDisplayDesktopNotification(*desktopNotification);
    if (!mRun.gCurrentSchedule->displayDesktopNotification())
        return;
    QString notice;
    // The first condition that holds decides the text, so an exceeded quota hides a cancellation,
    // and a cancellation hides a cut-off. If none holds and bNoBackup2GBLimit is set, the notice
    // stays empty and is not shown.
    if (mHost.isQuotaExceededforUser(mRun.gNorvaneUserName))
        notice = "You have exceeded the allocated quota limit. For further backups you have to upgrade your "
                 "account.";
    else if (mRun.mIsBackupCancel)
        notice = "Backup canceled!\nSome files selected for backup may not have been backed up as the "
                 "operation was manually canceled, while it was underway.";
    else if (mRun.mAccountUnderMaintananceErrFlag)
        notice = "Backup stopped!\nAccount is under maintenance. Try later.";
    else if (mRun.mIsCutoffBackup)
        // The cut-off's clock time as the user set it.
        notice = QString("Backup Stopped!\nSome files selected for backup may not have been backed up as the "
                         "operation stopped due to cut-off time (%1:%2:%3) set by you.")
                     .arg(DateFormat::format(mRun.cutOffTime, "%H").toInt())
                     .arg(DateFormat::format(mRun.cutOffTime, "%M").toInt())
                     .arg(DateFormat::format(mRun.cutOffTime, "%S").toInt());
    else if (!mRun.bNoBackup2GBLimit)
        notice =
            mRun.isBackupSetNil
                ? message
                : QString("Backup for 'Backup set', scheduled at time :%1 %2")
                      .arg(DateFormat::format(mRun.gCurrentSchedule->scheduleTime(), "%b %d, %Y %I:%M:%S %p"),
                           message);
    if (!notice.isEmpty())
        showDesktopNotification(notificationInfoForMessage(notice));
    // Comes in addition to the notice above and after it, so the connection text is the one that
    // stays up, since each notice replaces the one before.
    if (message == QLatin1String("network Error"))
        showDesktopNotification(
            notificationInfoForMessage(" Unable to establish connection with the server."));
}
