#pragma once

#include "NorvaneScheduleItem.h"
#include "SchedulerModel.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The application's view of the Schedules archive: its scheduler shows only the logged-in
// account's items, while the archive keeps every account's. Every change goes through the
// scheduler model, under the archive's lock, on what is stored at that moment, so the other
// accounts' items and the daemon's status writes are never written over from a list read earlier.
class ApplicationSchedules {
public:
    // The logged-in account, as its default schedule carries it.
    struct Account {
        QString norvaneUserName;
        QString storageUserName;
        QString scrambledPassword;
        QString userAtServer;
        // "YES" or "NO".
        QString ssl;
        QString quotaServer;
        bool desktopNotification = true;
        bool startMissedSchedule = false;
    };

    // Reads the archive and keeps the storage user's items for the table.
    void ReloadSchedules(const QString& storageUser);
    // The storage user's items as last read, in the archive's order.
    const QList<NorvaneScheduleItem>& configuredSchedules() const { return mConfigured; }
    // Without an archive the cached items of the user are forgotten; with one, nothing changes.
    void resetAllScheduleJobs(const QString& storageUser);

    // The account's first daily schedule, unless it has one in the archive already; the run time
    // is today's proposal, or three hours from now when that has passed. The destination and
    // the backup set's file are asked for only when the item is made. True when one was added.
    bool createScheduleForDefaultBackupSet(const Account& account, const QDateTime& now,
                                           const QDateTime& proposal,
                                           const std::function<QString()>& destination,
                                           const std::function<QString()>& referenceFile);
    // An item of the account with its session's values and the given backup set's file; its
    // run time, kind and destination are the caller's to set.
    static NorvaneScheduleItem itemForAccount(const Account& account, const QString& referenceFile);
    // The proposal's time of day today, or now plus three hours when that is already past.
    static QDateTime defaultRunTime(const QDateTime& proposal, const QDateTime& now);
    // Where the account's schedules back up to: an account switched on for multiple computers
    // without a folder name gets this computer's folder, stored first so that the runs and the
    // preferences name the same folder; the brand's folder when it is not switched on.
    static QString destinationForUser(const QString& norvaneUser, const QString& computerFolder);

    // The storage user's item that runs first, read afresh; of two at the same time the later in
    // the archive. None when the user has none.
    static std::optional<NorvaneScheduleItem> getNextScheduleForUser(const QString& storageUser);

private:
    SchedulerModel mModel;
    QList<NorvaneScheduleItem> mConfigured;
};
