#pragma once

#include <QString>

// What the shell's login and window-opening sequences (AppLifecycle) ask of the rest of the
// application, one call a step. The controller answers them with the files, the bus and the other
// parts; a test answers them with a fake that records the order.
class LifecycleServices {
public:
    virtual ~LifecycleServices() = default;

    virtual void fetchSubaccountPath() = 0;
    virtual void deleteProcessFilesForAllAccounts(const QString& storageUser) = 0;
    virtual void moveEncDetailsForUser(const QString& storageUser) = 0;
    virtual void clearInteractiveBackupStatus() = 0;
    virtual void postNotification(const QString& name) = 0;
    // Stores the account's total in megabytes, as the text given, with the used space kept.
    virtual void storeTotalQuota(const QString& megabytes) = 0;
    virtual void loadQuotaDetails() = 0;
    virtual void startNextScheduleTimer() = 0;
    virtual void refreshLocalFiles() = 0;
    virtual void fetchPreferenceValuesFromFile() = 0;
    virtual bool isMultipleMacEnabled() = 0;
    virtual void setupToolbar() = 0;
    virtual void writeOrkaStatusToFile() = 0;
    virtual void initialiseWebManagement() = 0;
    virtual void updateSearchMenu() = 0;
    virtual void displayQuotaExceedOnLogin() = 0;

    virtual void renewProxySettings() = 0;
    virtual void resetAllScheduleJobs() = 0;
    virtual void loadCheckState() = 0;
    virtual QString cdpState() = 0;
    virtual void updateCdpFileWithSelectionState(bool on) = 0;
    virtual void showMainWindow() = 0;
    virtual void loadUsersBackupSet() = 0;
    virtual void replaceQuotaTimer() = 0;
    virtual void fetchFilesFromServer(const QString& remotePath) = 0;
    virtual void storeSSLFlag(bool on) = 0;
    virtual void trace(const QString& line) = 0;
};
