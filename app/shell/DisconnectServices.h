#pragma once

#include <QString>

// What a disconnect (DisconnectSequence) asks of the rest of the application, one call a step.
class DisconnectServices {
public:
    virtual ~DisconnectServices() = default;

    virtual void closeBandwidthTestWindow() = 0;
    // May the session end? Asks the user when a job runs (shoulQuit).
    virtual bool shoulQuit() = 0;
    virtual void stopRemoteListing() = 0;
    virtual bool hasBackupSetSelection() = 0;
    virtual void clearBackupSetSelection() = 0;
    // The quota requests still out.
    virtual void cancelWebRequests() = 0;
    // The delete request still out, with its sheet.
    virtual void cancelDeleteRequest() = 0;
    virtual void showSearchPanel() = 0;
    virtual void closeDeletionSheets() = 0;
    virtual void resetQuotaDisplay() = 0;
    virtual void closeSearchPanel() = 0;
    virtual void closeProgressWindow() = 0;
    virtual void clearInteractiveBackupStatus() = 0;
    virtual void cleanExecutables() = 0;
    virtual void postNotification(const QString& name) = 0;
    virtual void closeSessionWindows() = 0;
    virtual void loginWindowDefaults() = 0;
    virtual void emptyBackupSet() = 0;
    virtual void playSound(const QString& name) = 0;
    virtual void resetProgressWindow() = 0;
    virtual void stopNextScheduleTimer() = 0;
    virtual void writeLogoutLine() = 0;
    virtual void showLoginWindow() = 0;
};
