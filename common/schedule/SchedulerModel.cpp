/*
 * Keeps a cached list of schedule items and carries out changes to the archive behind it. Each
 * change is written as a function on the stored list and passed to changeSchedules(), which runs
 * it through SchedulesArchive::update() and then reads the cache again. The function returns
 * whether it altered the list, and that answer decides whether anything is written. Because the
 * stored list may differ from the cache, items are looked up again inside the function, by
 * equality or by user and kind.
 */
#include "SchedulerModel.h"

#include "SchedulesArchive.h"
#include "TSLogger.h"

#include <algorithm>

namespace {

constexpr int kOnce = 0;
constexpr int kInProgress = 1;

bool isOnceOfUser(const NorvaneScheduleItem& item, const QString& user) {
    return item.username() == user && item.frequency() == kOnce;
}

} // namespace

// An exact match anywhere in the list wins over a looser one nearer the front. The second search
// lets an item be found although its stored run time has moved on a little; user and frequency
// must still agree.
std::optional<qsizetype> SchedulerModel::indexOfItem(const QList<NorvaneScheduleItem>& items,
                                                     const NorvaneScheduleItem& item) {
    const auto same = std::find(items.cbegin(), items.cend(), item);
    if (same != items.cend())
        return same - items.cbegin();
    const auto matching =
        std::find_if(items.cbegin(), items.cend(), [&item](const NorvaneScheduleItem& stored) {
            return stored.username() == item.username() && stored.frequency() == item.frequency() &&
                   stored.isEqualToScheduleItem(item);
        });
    if (matching != items.cend())
        return matching - items.cbegin();
    return std::nullopt;
}

QString SchedulerModel::brandDestination() {
    return NorvaneScheduleItem::isNorvaneApplication() ? QStringLiteral("MyNorvane")
                                                       : QStringLiteral("MyTessary");
}

// Undecided is treated like off here, and so is an entry that is on but has an empty folder name.
QString SchedulerModel::destinationForEntry(const MultipleMacState::Entry& entry) {
    if (entry.choice == MultipleMacState::Choice::On && !entry.folderName.isEmpty())
        return entry.folderName;
    return brandDestination();
}

// False has two meanings that callers tell apart by the error: empty when the change declined to
// alter anything, filled when the archive could not be changed. A change that returned true but
// failed to be written also gives false.
bool SchedulerModel::changeSchedules(const std::function<bool(QList<NorvaneScheduleItem>&)>& change,
                                     QString* error) {
    QString reason;
    bool changed = false;
    const bool done = SchedulesArchive::update(
        [&](QList<NorvaneScheduleItem>& items) {
            changed = change(items);
            return changed;
        },
        &reason);
    if (!done && !reason.isEmpty())
        TSLogger::logMonitorTrace("The Schedules archive was not changed: " + reason);
    if (error)
        *error = reason;
    // Read again even after a failure, so the cache shows what is stored and not what was
    // attempted.
    mItems = SchedulesArchive::read();
    return done && changed;
}

void SchedulerModel::readSchedules() {
    mItems = SchedulesArchive::read();
}

// A state file that cannot be read leaves the destinations as they are: read as undecided it would
// send every job of a multiple-computer account to the account's top folder.
void SchedulerModel::reloadSchedules() {
    const MultipleMacState state(MultipleMacState::path());
    mItems = SchedulesArchive::read();
    if (state.isUnreadable())
        return;
    const auto refreshDestinations = [&state](QList<NorvaneScheduleItem>& items) {
        bool changed = false;
        for (NorvaneScheduleItem& item : items) {
            const QString destination = destinationForEntry(state.entryFor(item.norvaneUserName()));
            // A running job keeps the destination it was started with, and one that already agrees
            // does not count as a change.
            if (item.status() == kInProgress || item.destination() == destination)
                continue;
            item.setDestination(destination);
            changed = true;
        }
        return changed;
    };
    // The first pass runs on a copy of the cache, so the usual reload with nothing to correct goes
    // without an update of the archive. If it finds a difference, the same function runs again on
    // the stored items, which may have changed since.
    QList<NorvaneScheduleItem> refreshed = mItems;
    if (refreshDestinations(refreshed))
        changeSchedules(refreshDestinations);
}

bool SchedulerModel::norvaneaddSchedulerDetails(const NorvaneScheduleItem& item, QString* error) {
    return changeSchedules(
        [&item](QList<NorvaneScheduleItem>& items) {
            items.append(item);
            return true;
        },
        error);
}

bool SchedulerModel::norvaneUpdateSchedule(const NorvaneScheduleItem& edited,
                                           const NorvaneScheduleItem& original, QString* error) {
    bool found = false;
    const bool changed = changeSchedules(
        [&](QList<NorvaneScheduleItem>& items) {
            const std::optional<qsizetype> at = indexOfItem(items, original);
            found = at.has_value();
            // An identical edit returns false with found set, so the error stays empty and the
            // caller can treat it as success.
            if (!found || items[*at] == edited)
                return false;
            items[*at] = edited;
            return true;
        },
        error);
    // This replaces the reason of a failed update too: if the archive could not be opened for
    // change, the function never ran and found is still false.
    if (!found && error)
        *error = QStringLiteral("The scheduled job was changed or removed meanwhile.");
    return changed;
}

bool SchedulerModel::norvaneDeleteSchedulerDeatils(const QList<NorvaneScheduleItem>& doomed, QString* error) {
    return changeSchedules(removing(doomed), error);
}

std::function<bool(QList<NorvaneScheduleItem>&)>
SchedulerModel::removing(const QList<NorvaneScheduleItem>& doomed) {
    // The list is captured by value, so the returned function may outlive the caller's list. Each
    // entry removes at most one stored item: two equal stored jobs need two entries to disappear.
    return [doomed](QList<NorvaneScheduleItem>& items) {
        bool removed = false;
        for (const NorvaneScheduleItem& item : doomed) {
            if (const std::optional<qsizetype> at = indexOfItem(items, item)) {
                items.removeAt(*at);
                removed = true;
            }
        }
        return removed;
    };
}

bool SchedulerModel::deleteWhenAllDaysOff(const NorvaneScheduleItem& original, QString* error) {
    return changeSchedules(
        [&original](QList<NorvaneScheduleItem>& items) {
            const auto sameKind =
                std::find_if(items.cbegin(), items.cend(), [&](const NorvaneScheduleItem& item) {
                    return item.username() == original.username() &&
                           item.frequencyString() == original.frequencyString();
                });
            // The check looks at the first stored item of this user and kind, which need not be
            // the item that indexOfItem() finds below.
            if (sameKind == items.cend() || sameKind->status() == kInProgress)
                return false;
            const std::optional<qsizetype> at = indexOfItem(items, original);
            if (!at)
                return false;
            items.removeAt(*at);
            return true;
        },
        error);
}

bool SchedulerModel::deleteExistingJobOnEditingOnce(const QString& user, QString* error) {
    return changeSchedules(
        [&user](QList<NorvaneScheduleItem>& items) {
            return items.removeIf([&user](const NorvaneScheduleItem& item) {
                return item.username() == user && item.frequency() != kOnce;
            }) > 0;
        },
        error);
}

bool SchedulerModel::checkExistanceOfOnceForSameUser(const QString& user, QString* error) {
    return changeSchedules(
        [&user](QList<NorvaneScheduleItem>& items) {
            QList<NorvaneScheduleItem> once;
            for (const NorvaneScheduleItem& item : items)
                if (isOnceOfUser(item, user))
                    once.append(item);
            const bool running = std::any_of(once.cbegin(), once.cend(), [](const NorvaneScheduleItem& item) {
                return item.status() == kInProgress;
            });
            if (once.size() < 2 || running)
                return false;
            // The first once item supplies every setting except the time. With jobs at 10:00 and
            // 14:00, the first one's settings remain and run at 14:00.
            NorvaneScheduleItem merged = once.first();
            for (const NorvaneScheduleItem& item : once)
                if (item.scheduleTime() > merged.scheduleTime())
                    merged.setScheduleTime(item.scheduleTime());
            // All once items go, including the one copied into merged, before the merged one is
            // appended; otherwise it would be stored twice.
            items.removeIf([&user](const NorvaneScheduleItem& item) { return isOnceOfUser(item, user); });
            items.append(merged);
            return true;
        },
        error);
}

bool SchedulerModel::isScheduleBackupNow() const {
    return std::any_of(mItems.cbegin(), mItems.cend(),
                       [](const NorvaneScheduleItem& item) { return item.isBackupNow(); });
}
