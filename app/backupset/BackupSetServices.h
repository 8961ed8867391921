#pragma once

#include <QString>
#include <QStringList>

// What the backup set asks of the rest of the application while it loads and saves: the
// listing request to the daemon, the first-login notice, the scheduler's default schedule, the
// web-management switch and the windows. The controller answers them; a test records them.
class BackupSetServices {
public:
    virtual ~BackupSetServices() = default;
    virtual void trace(const QString& line) = 0;
    virtual void initializeListing() = 0;
    // Shows the first-login notice, naming the folders the default set took in; the user's choice
    // comes back later as an action of the controller, so nothing here waits for it.
    virtual void showFirstLoginNotice(const QStringList& addedFolders) = 0;
    virtual void createScheduleForDefaultBackupSet() = 0;
    virtual void writeWebManagementState(bool on, const QString& user) = 0;
    virtual void reloadBackupSetTable() = 0;
    virtual void saveBackupSetForSizeCalculation() = 0;
    // An edit took paths into the set that were not in it; the paths it already held are not
    // named again.
    virtual void pathsAddedToBackupSet(const QStringList& paths) = 0;
};
