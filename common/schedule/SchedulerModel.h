#pragma once

#include "MultipleMacState.h"
#include "NorvaneScheduleItem.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The scheduler windows' list of schedule items and every change they make to the Schedules
// archive. The list is a cache of the archive, refreshed every few seconds while a window shows
// it; the daemon writes the status and the next run of the same items meanwhile. So no change is
// ever saved from the cache: each one re-reads the archive under its lock, finds the items it
// concerns by what they are (never by their row, which a sort or another program moves), changes
// only those, and writes once, only when something changed. The monitor's and the application's
// scheduler windows use it; neither holds a widget here.
class SchedulerModel {
public:
    // The items as last read.
    const QList<NorvaneScheduleItem>& configuredSchedules() const { return mItems; }
    // Reads the archive, writing nothing.
    void readSchedules();
    // Reads the archive, and brings the destination of each waiting item in line with the user's
    // multiple-computer setting; the archive is written only when a destination changed.
    void reloadSchedules();

    // Appends the item to the archive.
    bool norvaneaddSchedulerDetails(const NorvaneScheduleItem& item, QString* error = nullptr);
    // Replaces the stored item that is the one edited (as it was when the edit began) by the
    // edited one. False, with nothing written, when that item is no longer stored as it was.
    bool norvaneUpdateSchedule(const NorvaneScheduleItem& edited, const NorvaneScheduleItem& original,
                               QString* error = nullptr);
    // Removes the given items from the archive; those no longer stored are passed over.
    bool norvaneDeleteSchedulerDeatils(const QList<NorvaneScheduleItem>& items, QString* error = nullptr);
    // Saving a sheet with every kind switched off deletes the edited item, unless the archive's
    // first item of its user and kind is in progress. True when it was deleted.
    bool deleteWhenAllDaysOff(const NorvaneScheduleItem& original, QString* error = nullptr);
    // Turning a once item of a user with several items into another kind first removes that
    // user's items of other kinds.
    bool deleteExistingJobOnEditingOnce(const QString& user, QString* error = nullptr);
    // Merges the once items of the user into one, the first found, carrying the latest run time,
    // at the end of the archive; nothing changes while one of them is in progress.
    bool checkExistanceOfOnceForSameUser(const QString& user, QString* error = nullptr);

    bool isScheduleBackupNow() const;

    // Where the item's place in a list is: the same item, else the first that matches it by the
    // scheduler's rule (same settings, run time up to a minute later).
    static std::optional<qsizetype> indexOfItem(const QList<NorvaneScheduleItem>& items,
                                                const NorvaneScheduleItem& item);
    // "MyNorvane" for brand A, "MyTessary" for brand B.
    static QString brandDestination();
    // The destination of a user's item by his multiple-computer entry: his folder name when
    // multiple-computer backup is on with a folder name, the brand's folder otherwise.
    static QString destinationForEntry(const MultipleMacState::Entry& entry);

    // The change of the stored list that norvaneDeleteSchedulerDeatils() makes, for a caller that
    // makes it without waiting for the archive's lock.
    static std::function<bool(QList<NorvaneScheduleItem>&)>
    removing(const QList<NorvaneScheduleItem>& doomed);

    // Any other change of the stored list, under the lock, on what is stored; the list is read
    // again afterwards. True when the change returned true and was written.
    bool changeSchedules(const std::function<bool(QList<NorvaneScheduleItem>&)>& change,
                         QString* error = nullptr);

private:
    QList<NorvaneScheduleItem> mItems;
};
