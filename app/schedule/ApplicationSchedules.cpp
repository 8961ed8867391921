/*
 * Keeps one storage user's slice of the Schedules archive in mConfigured and adds that user's
 * default daily schedule when none is stored. Creation reloads the slice, decides from it and from
 * the archive file whether to go on, builds the item, hands it to the model and reloads again so
 * that the slice shows what was saved. The lookup of the next schedule goes past the slice to the
 * archive itself, so it needs no reload before it.
 */
#include "ApplicationSchedules.h"

#include "CalendarDate.h"
#include "MultipleMacState.h"
#include "SchedulesArchive.h"
#include "TSLogger.h"

#include <QFileInfo>

namespace {

constexpr int kDaily = 2;
constexpr int kHoursLaterWhenPast = 3;

// The name must match exactly, case included. The archive's order is kept.
QList<NorvaneScheduleItem> itemsOf(const QList<NorvaneScheduleItem>& items, const QString& storageUser) {
    QList<NorvaneScheduleItem> own;
    for (const NorvaneScheduleItem& item : items)
        if (item.username() == storageUser)
            own.append(item);
    return own;
}

} // namespace

void ApplicationSchedules::ReloadSchedules(const QString& storageUser) {
    mModel.reloadSchedules();
    mConfigured = itemsOf(mModel.configuredSchedules(), storageUser);
}

void ApplicationSchedules::resetAllScheduleJobs(const QString& storageUser) {
    if (QFileInfo::exists(SchedulesArchive::path()))
        return;
    mConfigured.removeIf([&](const NorvaneScheduleItem& item) { return item.username() == storageUser; });
}

// Only the proposal's time of day counts, its date is ignored, and the result is in the zone of
// "now". With a proposal of 14:00 and now 15:20:10, the result is 18:20:10 today. The hour is not
// wrapped here: at 22:30 fromParts is given hour 25 with today's date.
QDateTime ApplicationSchedules::defaultRunTime(const QDateTime& proposal, const QDateTime& now) {
    const QTimeZone zone = now.timeZone();
    const QDateTime today = CalendarDate::atTimeOfDay(now.date(), proposal.time(), zone);
    // A proposal for this very moment still counts as today's.
    if (today >= now)
        return today;
    const QDate date = now.date();
    const QTime time = now.time();
    return CalendarDate::fromParts(date.year(), date.month(), date.day(), time.hour() + kHoursLaterWhenPast,
                                   time.minute(), time.second(), zone);
}

QString ApplicationSchedules::destinationForUser(const QString& norvaneUser, const QString& computerFolder) {
    // Without a computer folder there is no name to store, so the user's entry is only read.
    if (computerFolder.isEmpty())
        return SchedulerModel::destinationForEntry(
            MultipleMacState(MultipleMacState::path()).entryFor(norvaneUser));
    const QString folder =
        MultipleMacState(MultipleMacState::path()).folderNameStoringFallback(norvaneUser, computerFolder);
    return folder.isEmpty() ? SchedulerModel::brandDestination() : folder;
}

NorvaneScheduleItem ApplicationSchedules::itemForAccount(const Account& account,
                                                         const QString& referenceFile) {
    NorvaneScheduleItem item;
    item.setNorvaneUserName(account.norvaneUserName);
    item.setUsername(account.storageUserName);
    item.setPassword(account.scrambledPassword);
    item.setUserAtServer(account.userAtServer);
    item.setProcessReferenceFile(referenceFile);
    item.setSSL(account.ssl);
    item.setDisplayDesktopNotification(account.desktopNotification);
    item.setShouldStartMissedScheduleBackup(account.startMissedSchedule);
    item.setQuotaServerName(account.quotaServer);
    return item;
}

bool ApplicationSchedules::createScheduleForDefaultBackupSet(const Account& account, const QDateTime& now,
                                                             const QDateTime& proposal,
                                                             const std::function<QString()>& destination,
                                                             const std::function<QString()>& referenceFile) {
    ReloadSchedules(account.storageUserName);
    // Items alone do not stop the creation: without an archive file they are leftovers, which the
    // reset below drops.
    if (!mConfigured.isEmpty() && QFileInfo::exists(SchedulesArchive::path()))
        return false;
    resetAllScheduleJobs(account.storageUserName);
    NorvaneScheduleItem item = itemForAccount(account, referenceFile());
    item.setScheduleTime(defaultRunTime(proposal, now));
    item.setFrequency(kDaily);
    item.setSelectedDaysForSchedule({0, 1, 2, 3, 4, 5, 6});
    item.setDestination(destination());
    TSLogger::logInteractiveTrace(QStringLiteral("Adding New Schedule"));
    QString error;
    // On failure the caller gets the same false as for an existing schedule; the reason goes to
    // the trace only, and mConfigured stays as it was before the attempt.
    if (!mModel.norvaneaddSchedulerDetails(item, &error)) {
        TSLogger::logInteractiveTrace(QStringLiteral("The default schedule was not saved: ") + error);
        return false;
    }
    ReloadSchedules(account.storageUserName);
    return true;
}

std::optional<NorvaneScheduleItem> ApplicationSchedules::getNextScheduleForUser(const QString& storageUser) {
    std::optional<NorvaneScheduleItem> next;
    // Stored times are compared as they are: an item whose time has passed is not skipped. With
    // two items at 09:00, "<=" lets the second replace the first.
    for (const NorvaneScheduleItem& item : itemsOf(SchedulesArchive::read(), storageUser))
        if (!next || item.scheduleTime() <= next->scheduleTime())
            next = item;
    return next;
}
