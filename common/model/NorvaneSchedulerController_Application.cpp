/*
 * Opens the schedule sheet for a proposed backup, either on a job the user already has or on a new
 * one. scheduleBackup() gives up when a sheet is open or a job is running, then lets
 * itemToScheduleBackup() choose the job, prepares the sheet and only then asks the main window to
 * show it.
 */
#include "NorvaneSchedulerController.h"

#include "Clock.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"

#include <QtGlobal>

#include <algorithm>

namespace {

constexpr int kInProgress = 1;
// A once job this close to its run is about to start: it is not opened for an edit.
constexpr qint64 kAboutToRunSeconds = 300;
const QList<int> kMondayToFriday{1, 2, 3, 4, 5};

void trace(const QString& message) {
    TSLogger::logMonitorTrace(message);
}

} // namespace

// Gives the first of the user's jobs that may be edited, in the model's order, or nothing, in
// which case the caller starts a new job.
std::optional<NorvaneScheduleItem>
NorvaneSchedulerController::itemToScheduleBackup(const QString& storageUser) const {
    const QDateTime now = Clock::now();
    for (const NorvaneScheduleItem& item : mModel.configuredSchedules()) {
        if (item.username() != storageUser)
            continue;
        // The distance counts both ways: a once job 300 seconds ahead or 300 seconds past is
        // passed over, one 301 seconds away is returned. Repeating jobs are returned however near
        // their run is.
        if (item.frequency() != NextRunRules::Once ||
            qAbs(now.secsTo(item.scheduleTime())) > kAboutToRunSeconds)
            return item;
    }
    return std::nullopt;
}

void NorvaneSchedulerController::scheduleBackup(const NorvaneScheduleItem& proposed) {
    trace(QStringLiteral("Start of scheduleBackup In SchedulerController"));
    // A sheet already open holds the user's unsaved changes.
    if (mIsEditingSchedule)
        return;
    // Comes before the list is taken, as both the check for a running job and the search for an
    // existing one use it.
    ReloadSchedules();
    const QList<NorvaneScheduleItem>& items = mModel.configuredSchedules();
    if (std::any_of(items.cbegin(), items.cend(), [&proposed](const NorvaneScheduleItem& item) {
            return item.status() == kInProgress && item.norvaneUserName() == proposed.norvaneUserName();
        })) {
        emit mainWindowAlertRequested(
            TSLocalizedString("ApplicationName"),
            QStringLiteral("You already have a scheduled job which is in progress. Please try after it "
                           "completes."));
        return;
    }
    if (std::optional<NorvaneScheduleItem> existing = itemToScheduleBackup(proposed.username())) {
        existing->setProcessReferenceFile(proposed.processReferenceFile());
        // A job on selected days with none selected would open with an empty choice, so it is
        // given Monday to Friday.
        if (existing->frequency() == NextRunRules::SelectedDays &&
            existing->selectedDaysForSchedule().isEmpty())
            existing->setSelectedDaysForSchedule(kMondayToFriday);
        prepareSheet(*existing, false);
    } else {
        prepareSheet(proposed, true);
        // A new job starts with all seven days, set once the sheet has been prepared.
        mSheet.stateDidChange(DaySet::fromDays({0, 1, 2, 3, 4, 5, 6}));
    }
    emit mainWindowSheetRequested();
    trace(QStringLiteral("Exit of scheduleBackup In SchedulerController"));
}
