/*
 * Drives the schedule sheet from opening to saving or cancelling. Opening it, for a selected job
 * or a new one, stops the refresh timer, fills mSheet with the job and the stored preferences,
 * sets mIsEditingSchedule and then emits sheetRequested(). Saving checks the sheet, changes the
 * archive through mModel, and writes the preferences only once the job is stored. Both a finished
 * save and a cancel end in closeSheet(), which clears the editing state.
 */
#include "NorvaneSchedulerController.h"

#include "ApplicationPreferences.h"
#include "Clock.h"
#include "DictionaryFile.h"
#include "LoginDetails.h"
#include "PropertyList.h"
#include "TSLocalizedString.h"

#include <QFileInfo>

#include <algorithm>

namespace {

constexpr int kOnce = 0;
constexpr int kNewItemLeadSeconds = 45;
const QString kInProgressText = QStringLiteral("In progress");
const QString kStartMissedScheduleBackup = QStringLiteral("StartMissedScheduleBackupKey");

QDateTime localNow() {
    return Clock::now().toLocalTime();
}

} // namespace

// The cutoff belongs to the item's user, while the other two switches come from settings shared by
// all users. When the cutoff is off or its stored time is invalid, the sheet gets the current
// time, so its time field still starts from a valid value. A missing missed-backup key reads as
// false.
void NorvaneSchedulerController::fillSheetPreferences(const NorvaneScheduleItem& item) {
    const ApplicationPreferences::Settings settings =
        ApplicationPreferences(pathForApplicationFile(kApplicationPreferenceFile)).readOrDefaults();
    const ApplicationPreferences::UserSettings user = settings.user(item.norvaneUserName());
    const bool cutoff = user.isCutoffEnabled();
    mSheet.setPreferences(cutoff, cutoff && user.cutoffTime().isValid() ? user.cutoffTime() : localNow(),
                          settings.desktopNotification().value_or(false),
                          settings.values().value(kStartMissedScheduleBackup).toBool());
}

void NorvaneSchedulerController::editSchedule(const std::optional<NorvaneScheduleItem>& selected) {
    // Reset first, so that the early returns below cannot leave the flag of a previous edit
    // standing.
    mSheet.setShouldEditOnceJob(false);
    if (!selected) {
        if (!mModel.configuredSchedules().isEmpty())
            alert(QStringLiteral("Select the scheduled job that you wish to edit."));
        return;
    }
    mRefreshTimer.stop();
    if (selected->statusString() == kInProgressText) {
        alert(QStringLiteral("You cannot edit a scheduled job which is currently in progress."));
        setWindowVisible(true);
        return;
    }
    const QList<NorvaneScheduleItem>& items = mModel.configuredSchedules();
    // The count includes the selected job itself. A user with one once job and one weekly job
    // gives 2, which turns the flag on when the once job is edited; a lone once job gives 1 and
    // leaves it off.
    const auto ofUser =
        std::count_if(items.cbegin(), items.cend(), [&selected](const NorvaneScheduleItem& item) {
            return item.username() == selected->username();
        });
    mSheet.setScheduledJobFields(*selected, false, localNow());
    mSheet.setShouldEditOnceJob(selected->frequency() == kOnce && ofUser >= 2);
    fillSheetPreferences(*selected);
    mIsEditingSchedule = true;
    emit sheetRequested();
}

void NorvaneSchedulerController::newSchedule() {
    trace(QStringLiteral("Start of newSchedule In SchedulerController"));
    if (std::optional<NorvaneScheduleItem> session = mSessionItem()) {
        // A session item is proposed 45 seconds ahead: at 10:00:00 the sheet shows 10:00:45.
        // Without a session item, the last login supplies the job and the rules recommend its
        // time.
        session->setScheduleTime(localNow().addSecs(kNewItemLeadSeconds));
        openNewItemSheet(*session);
        trace(QStringLiteral("Exit of newSchedule In SchedulerController"));
        return;
    }
    const LoginDetails::Details login =
        LoginDetails(pathForApplicationFile(kLastUserLoginDetailsFilePath)).read();
    if (login.isEmpty()) {
        alert(QStringLiteral("Login to Norvane using the Norvane for Linux application atleast once"));
        return;
    }
    NorvaneScheduleItem item = itemForLogin(login);
    item.setScheduleTime(rulesNow().recommendedCalendarDateForSchedule());
    openNewItemSheet(item);
    trace(QStringLiteral("Exit of newSchedule In SchedulerController"));
}

void NorvaneSchedulerController::openNewItemSheet(const NorvaneScheduleItem& item) {
    prepareSheet(item, true);
    emit sheetRequested();
}

void NorvaneSchedulerController::prepareSheet(const NorvaneScheduleItem& item, bool isNew) {
    mRefreshTimer.stop();
    mSheet.setScheduledJobFields(item, isNew, localNow());
    fillSheetPreferences(item);
    mIsEditingSchedule = true;
}

void NorvaneSchedulerController::closeSheet() {
    // Cleared before sheetClosed() goes out, so a directly connected slot that calls
    // canCloseAllWindows() no longer finds an edit to cancel.
    mIsEditingSchedule = false;
    mSheet.setShouldEditOnceJob(false);
    emit sheetClosed();
    setWindowVisible(true);
}

void NorvaneSchedulerController::cancelSchedulerEditWindow() {
    ReloadSchedules();
    closeSheet();
}

// The answer is true in both cases, but asking has an effect: an open sheet is cancelled and its
// entries are dropped.
bool NorvaneSchedulerController::canCloseAllWindows() {
    if (!mIsEditingSchedule)
        return true;
    alert(QStringLiteral("You cannot edit a scheduled job which is currently in progress."));
    cancelSchedulerEditWindow();
    return true;
}

void NorvaneSchedulerController::closeAllWindows() {
    if (mIsEditingSchedule)
        cancelSchedulerEditWindow();
    // Hiding has to follow the cancel, because closeSheet() shows the window again.
    setWindowVisible(false);
    emit allWindowsClosed();
}

// A set mDestinationRule decides alone. Otherwise an undecided entry leaves the item's destination
// untouched, whereas destinationForEntry() would turn it into the brand's folder.
void NorvaneSchedulerController::setSavedDestination(NorvaneScheduleItem& item) const {
    if (mDestinationRule) {
        item.setDestination(mDestinationRule(item.norvaneUserName()));
        return;
    }
    const MultipleMacState::Entry entry =
        MultipleMacState(pathForApplicationFile(kMultiplePCStateFilePath)).entryFor(item.norvaneUserName());
    if (entry.choice != MultipleMacState::Choice::Undecided)
        item.setDestination(SchedulerModel::destinationForEntry(entry));
}

void NorvaneSchedulerController::saveSheetPreferences(const NorvaneScheduleItem& item) {
    const QString user = item.norvaneUserName();
    const bool cutoff = mSheet.cutoffEnabled();
    const QDateTime cutoffTime = mSheet.cutoffTime();
    const bool desktop = mSheet.desktopNotification();
    const bool missed = mSheet.startMissedSchedule();
    QString error;
    const bool written = DictionaryFile(pathForApplicationFile(kApplicationPreferenceFile))
                             .change(
                                 [&](QVariantMap& values) {
                                     // Starting from the user's present entry keeps its other
                                     // keys; an unknown user starts with an empty map. Only the
                                     // cutoff pair goes into that entry, the other two values
                                     // apply to all users.
                                     QVariantMap entry = values.value(user).toMap();
                                     entry.insert(ApplicationPreferences::kEnableCutoffTime, cutoff);
                                     entry.insert(ApplicationPreferences::kCutoffTime, cutoffTime);
                                     values.insert(user, entry);
                                     values.insert(ApplicationPreferences::kDesktopNotification, desktop);
                                     values.insert(kStartMissedScheduleBackup, missed);
                                     return true;
                                 },
                                 DictionaryFile::Damaged::StartAfresh, &error);
    if (!written)
        trace("The scheduler's preferences were not written: " + error);
}

bool NorvaneSchedulerController::storeEditedItem(const NorvaneScheduleItem& item) {
    QString error;
    bool stored = false;
    if (mSheet.isNewSchedule()) {
        trace(QStringLiteral("Adding New Schedule"));
        stored = mModel.norvaneaddSchedulerDetails(item, &error);
    } else {
        // The model returns false both for a failure and for an edit that changes nothing. Only a
        // failure fills the error text, so an empty one counts as stored.
        trace(QStringLiteral("Updating Existing Schedule"));
        // An edit that changes nothing is stored as it is.
        stored = mModel.norvaneUpdateSchedule(item, mSheet.scheduleItemOfSelectedIndex(), &error) ||
                 error.isEmpty();
    }
    if (!stored)
        alert(QStringLiteral("The schedule could not be saved. %1").arg(error));
    return stored;
}

NorvaneSchedulerController::SaveResult NorvaneSchedulerController::updateSchedulerEditWindow() {
    const NorvaneScheduleItem original = mSheet.scheduleItemOfSelectedIndex();
    // With every row off there is nothing to store: a new job is dropped, an existing one is
    // deleted unless the model refuses, and the sheet closes either way.
    if (!mSheet.anyRowOn()) {
        if (!mSheet.isNewSchedule())
            mModel.deleteWhenAllDaysOff(original);
        emit schedulesChanged();
        closeSheet();
        return SaveResult::Closed;
    }
    // Nothing is changed before the addresses are known to be good.
    if (const std::optional<QString> problem = mSheet.emailAlert()) {
        alert(*problem);
        return SaveResult::StaysOpen;
    }
    // With a once job and a weekly job, turning the once job into a daily one removes the weekly
    // job here. Once items are spared, so the original is still there for storeEditedItem() to
    // replace.
    if (mSheet.shouldEditOnceJob() && !mSheet.isRowOn(NextRunRules::OnceRow))
        mModel.deleteExistingJobOnEditingOnce(original.username());
    NorvaneScheduleItem item = mSheet.itemToSave(rulesNow());
    setSavedDestination(item);
    if (item.quotaServername().isEmpty()) {
        const LoginDetails::Details login =
            LoginDetails(pathForApplicationFile(kLastUserLoginDetailsFilePath)).read();
        item.setQuotaServerName(login.quotaServerName());
    }
    if (!storeEditedItem(item))
        return SaveResult::StaysOpen;
    saveSheetPreferences(item);
    if (item.frequency() == kOnce)
        queueOverIdleState();
    closeSheet();
    // Saving a second once job leaves two for the user; this merges them, and it can only do so
    // after the new one is in the archive.
    if (item.frequency() == kOnce)
        mModel.checkExistanceOfOnceForSameUser(item.username());
    emit schedulesChanged();
    return SaveResult::Closed;
}
