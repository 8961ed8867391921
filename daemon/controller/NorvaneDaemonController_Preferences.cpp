#include "NorvaneDaemonController.h"

#include "ApplicationPreferences.h"
#include "DaemonPreferences.h"
#include "DaemonTrace.h"
#include "FailureNoticeService.h"
#include "TSLogger.h"

namespace {

// A run that cannot start ends as a run refused for an empty backup set does.
void refuseRunSetUp(NorvaneDaemonController& run, const QString& reason, const QString& notice) {
    trace("Exit of ExecuteBackup: " + reason);
    TSLogger::writeSessionLog("Unable to perform the Backup operation, " + reason, run.mSessionFilePath);
    TSLogger::logDaemonSession("Unable to perform the Backup operation, " + reason);
    run.mIsRunning = false;
    if (run.gCurrentSchedule) {
        run.failureNotices().writeBackupFailureCountToFile(*run.gCurrentSchedule, reason);
        run.failureNotices().checkBackupFailurNotification(*run.gCurrentSchedule);
    }
    run.postScheduleSettings();
    run.sendNotificationReports(notice);
    run.clearSchedulerBackupStatus();
    run.isFailureMessage = true;
    run.logoutStr();
}

} // namespace

ApplicationPreferences::Settings NorvaneDaemonController::applicationPreferences() const {
    return ApplicationPreferences(pathForApplicationFile(kApplicationPreferenceFile)).readOrDefaults();
}

QString NorvaneDaemonController::unreadableRunPreferences() {
    const QString daemonPath = pathForApplicationFile(kDeamonPreferencePath);
    if (!DaemonPreferences(daemonPath).read())
        return daemonPath;
    const QString applicationPath = pathForApplicationFile(kApplicationPreferenceFile);
    if (!ApplicationPreferences(applicationPath).read())
        return applicationPath;
    return QString();
}

// A run without its settings would run with the least safe ones (no SSL, none of the user's
// exclusions), so it does not start; it ends as a run refused for an empty backup set does.
void NorvaneDaemonController::refuseUnreadablePreferences(const QString& path) {
    refuseRunSetUp(*this,
                   QString("Reason : The preference file %1 could not be read. Check the "
                           "application's settings.")
                       .arg(path),
                   "Unable to perform the Backup operation, as the preference file " + path +
                       " could not be read. Check the application's settings.");
}

void NorvaneDaemonController::refuseIncompleteRunSetUp(const QString& key) {
    refuseRunSetUp(*this, QString("Reason : The run's set-up lacks %1.").arg(key),
                   "Unable to perform the Backup operation, as the run's set-up lacks " + key + ".");
}
