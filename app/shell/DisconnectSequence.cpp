/*
 * Ends the session in a fixed order: it asks whether the session may end, stops running work,
 * resets the flags, closes the windows and returns to the login window. The session and shell
 * flags are changed in place through references, and AppLifecycle goes by the same kinds of flags
 * at the next login.
 */
#include "DisconnectSequence.h"

DisconnectSequence::DisconnectSequence(DisconnectServices& services, AccountSession& session,
                                       ShellFlags& flags)
    : mServices(services), mSession(session), mFlags(flags) {}

bool DisconnectSequence::onDisconnect() {
    // This runs before the question, so the bandwidth test window closes even when the user then
    // keeps the job.
    mServices.closeBandwidthTestWindow();
    if (!mServices.shoulQuit())
        return false;
    mFlags.isDisconnecting = true;
    mServices.stopRemoteListing();
    // The flag tells the next login that the set was emptied here, not by the user.
    if (mServices.hasBackupSetSelection()) {
        mFlags.backupSetDeletedOnDisconnect = true;
        mServices.clearBackupSetSelection();
    }
    mFlags.multipleMacFirstLoginPrompt = true;
    // AppLifecycle picks the toolbar, buttons and note by these account flags, so they must not
    // leak into the next login.
    mSession.mIsNewUser = false;
    mSession.mIsNewUserError = false;
    mSession.mIsOrkaUser = false;
    mSession.mIsOrkaUserError = false;
    mFlags.customMachineName = false;
    mServices.cancelWebRequests();
    if (mFlags.deleteRequestRunning) {
        mServices.cancelDeleteRequest();
        mFlags.deleteRequestRunning = false;
        // A deletion started from the search panel gives the panel back, as its end would.
        if (mFlags.deletionFromSearchPanel) {
            mServices.showSearchPanel();
            mFlags.searchRunning = true;
        }
    }
    mServices.closeDeletionSheets();
    mFlags.storagePlatformDeletion = false;
    mServices.resetQuotaDisplay();
    // The deletion branch above may just have set this flag and shown the panel again; both end
    // here, whichever way was taken.
    mFlags.searchRunning = false;
    mServices.closeSearchPanel();
    mServices.closeProgressWindow();
    mServices.clearInteractiveBackupStatus();
    mServices.cleanExecutables();
    mServices.postNotification(QStringLiteral("HideRestoreProgress"));
    mServices.closeSessionWindows();
    mServices.loginWindowDefaults();
    mServices.emptyBackupSet();
    mServices.playSound(QStringLiteral("Disconnect.aif"));
    mServices.resetProgressWindow();
    mServices.stopNextScheduleTimer();
    mServices.writeLogoutLine();
    // The login window comes last, once the session's windows are closed and loginWindowDefaults
    // has run.
    mServices.showLoginWindow();
    return true;
}
