#include "NorvaneforMacController.h"

#include "BackupSet.h"
#include "NextScheduleMessage.h"
#include "TSBackupProgressLogger.h"

namespace {

void flushedTrace(const QString& line) {
    TSBackupProgressLogger::progressLogger().logInteractiveTrace(line, true);
}

} // namespace

// The strip under the backup set, every few seconds while a user is logged in.
void NorvaneforMacController::displayNextSchedule() {
    mWindow.nextScheduleMessage =
        NextScheduleMessage::text(ApplicationSchedules::getNextScheduleForUser(currentTessaryUserName()),
                                  NorvaneSchedulerController::rulesNow());
    if (mWindows)
        mWindows->renderNextSchedule(mWindow.nextScheduleMessage);
}

// The strip's click: a schedule needs a saved backup set to point at, so a set that cannot be
// saved opens no scheduler.
void NorvaneforMacController::scheduleBackup() {
    flushedTrace(QStringLiteral("BS6"));
    if (!mBackupSet->saveBackupSet()) {
        if (!mWindows)
            return;
        SheetRequest request;
        request.context = QStringLiteral("Schedule Backup");
        request.title = applicationName();
        request.text =
            QStringLiteral("Select file(s)/folder(s) to be included in your Default Backup set and "
                           "schedule for backup.");
        request.defaultButton = QStringLiteral("OK");
        mSheets.sheetBegan(request.context);
        mWindows->beginSheet(request);
        return;
    }
    editScheduleOverMainWindow();
}

void NorvaneforMacController::onSchedulerButtonClick() {
    trace(QStringLiteral("Start of onSchedulerButtonClick:  "));
    flushedTrace(QStringLiteral("BS5"));
    mBackupSet->saveBackupSet();
    manageSchedules();
    trace(QStringLiteral("Exit of onSchedulerButtonClick:  "));
}

// The buttons of the first login's notice: the main window comes to the front, and only the
// schedule button has the new set's schedule opened for editing once the set is loaded.
// The notice holds nothing back: by the time the user answers it the default set and its
// schedule are made, so the schedule is opened for editing at once.
void NorvaneforMacController::closeAutomaticMessage(bool scheduleEdit) {
    if (mWindows)
        mWindows->raiseFrontWindow();
    if (scheduleEdit)
        scheduleBackup();
}
