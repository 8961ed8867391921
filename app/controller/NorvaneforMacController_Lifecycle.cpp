/*
 * Takes the application from start-up through login to disconnect, and draws the main window from
 * the state each step leaves. Start-up restores the window's frame and registers the notification
 * handlers; a login checks the account names, then lends the session and the shared flags to a
 * short-lived AppLifecycle and reads its result back. Login, launch and toolbar set-up all go
 * through renderMainWindow, which rebuilds the toolbar items each time but draws only a visible
 * window. The window layer may be absent, so calls through mWindows sit behind a null check.
 */
#include "NorvaneforMacController.h"

#include "AccountChangeController.h"
#include "BackupSetTables.h"
#include "ComputerName.h"
#include "DictionaryFile.h"
#include "DistributedNotificationCenter.h"
#include "MultipleMacChoice.h"
#include "MultipleMacController.h"
#include "MultipleMacState.h"
#include "PathTemplate.h"
#include "PreferenceController.h"
#include "ProxyController.h"
#include "QuotaFile.h"
#include "RemoteBrowser.h"
#include "RemoteTreeModel.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "ToolbarModel.h"
#include "UserDefaults.h"

#include <QCoreApplication>

void NorvaneforMacController::awakeFromNib() {
    callInstallationCountScript();
    trace(QStringLiteral("Start of awakeFromNib"));
    const std::optional<QRect> frame =
        UserDefaults(UserDefaults::path()).frameForKey(UserDefaults::kMainWindowPosition);
    // With no stored frame, or no window layer, the window keeps the position it already has.
    if (frame && mWindows)
        mWindows->setMainWindowFrame(*frame);
    updateReleaseLink();
    killPreviousTessaryIntRsyncExcutables();
    watchMounts();
    observeMonitor();
    trace(QStringLiteral("Exit of awakeFromNib"));
}

void NorvaneforMacController::observeMonitor() {
    mCenter.addObserver(this, QStringLiteral("CDPStateModified"),
                        [this](const QString&) { cdpStateModifiedFromMonitor(); });
    mCenter.addObserver(this, QStringLiteral("ShowInteractiveBackupProgress"),
                        [this](const QString&) { showProgressSelectedFromMonitor(); });
    // The name observed is what the strings table gives for this key, so the poster has to use
    // that same text or the backup set is not updated.
    mCenter.addObserver(this, TSLocalizedString(QStringLiteral("WMNotificationName")),
                        [this](const QString&) { updateBackupSetFromWeb(); });
}

// The monitor's "Show Progress" while the application runs a transfer of its own.
void NorvaneforMacController::showProgressSelectedFromMonitor() {
    // With neither transfer running the request is dropped, since there is no progress of this
    // application to bring forward.
    if ((mFlags.backupRunning || mFlags.restoreRunning) && mWindows)
        mWindows->orderFrontProgressWindow();
}

// An account name reaches many paths; one that could leave its folder ends the login here.
bool NorvaneforMacController::onLoginSuccess() {
    const QString account = isNorvaneApplication() ? mSession.gNorvaneUserName : mSession.guserName;
    // Both names are checked before a flag is touched or the lifecycle runs, so a refused login
    // returns false and leaves the logout flag as it was.
    if (!PathTemplate::isPlainName(account) || !PathTemplate::isPlainName(currentTessaryUserName())) {
        trace(QStringLiteral("The login is refused: the account name cannot name a folder"));
        return false;
    }
    // Re-arms logoutStr, which writes its line once and then stays silent until the next accepted
    // login.
    mFlags.logoutLineWritten = false;
    RemoteBrowser::applyHiddenFilesPreference();
    AppLifecycle lifecycle(*this, mSession, mFlags, mWindow);
    // The throttle path belongs to this one lifecycle object and has to be set before
    // onLoginSuccess runs on it; the bandwidth arguments are read from the same object afterwards,
    // before it goes out of scope.
    lifecycle.setOrkaThrottlePath(pathForApplicationFile(kBandwidthThrottleFilePathForOrka));
    lifecycle.onLoginSuccess(isNorvaneApplication(), applicationName());
    mChanges->recoverInterruptedDelete();
    mOrkaBandwidthArguments = lifecycle.orkaBandwidthArguments();
    bindThrottleToAccount();
    renderMainWindow();
    // Comes last so that the listeners of preferenceDidChange hear of the account's exclusions
    // when the login steps above are done.
    setExcludePref();
    return true;
}

void NorvaneforMacController::launchTessaryWindow() {
    AppLifecycle(*this, mSession, mFlags, mWindow)
        .launchTessaryWindow(isNorvaneApplication(), applicationName());
    renderMainWindow();
}

// The window shows the state the whole sequence left, the steps after its opening included.
void NorvaneforMacController::renderMainWindow() {
    const bool snapshots =
        UserDefaults(UserDefaults::path()).objectForKey(UserDefaults::kShowSnapshots).toBool();
    // The items are rebuilt even while the window is hidden, so mWindow is current when it is next
    // shown; the menus are redrawn only together with a visible window.
    mWindow.toolbarItems = ToolbarModel::build(mWindow.toolbar, snapshots, mFlags.multipleMacEnabled);
    if (mWindows && mWindow.visible) {
        mWindows->renderMainWindow(mWindow);
        renderMenus();
    }
}

void NorvaneforMacController::showAboutWindow() {
    if (!mWindows)
        return;
    const QString brand = isNorvaneApplication() ? QStringLiteral("Norvane") : QStringLiteral("Tessary");
    mWindows->showAboutWindow(
        QStringLiteral("About %1").arg(brand),
        QStringLiteral("%1\nVersion %2").arg(brand, QCoreApplication::applicationVersion()));
}

void NorvaneforMacController::onDisconnect() {
    DisconnectSequence(*this, mSession, mFlags).onDisconnect();
}

void NorvaneforMacController::trace(const QString& line) {
    TSLogger::logInteractiveTrace(line);
}

void NorvaneforMacController::moveEncDetailsForUser(const QString& storageUser) {
    orkaKeyFiles().moveEncDetailsForUser(storageUser);
}

void NorvaneforMacController::fetchPreferenceValuesFromFile() {
    PreferenceController::fetchPreferenceValuesFromFile(
        PreferenceAccount::configured(mSession.gNorvaneUserName, mSession.mIsOrkaUser, false));
}

bool NorvaneforMacController::isMultipleMacEnabled() {
    // The choice is kept per account name, and whatever is not On counts as off here.
    return MultipleMacState(MultipleMacState::path()).entryFor(mSession.gNorvaneUserName).choice ==
           MultipleMacState::Choice::On;
}

void NorvaneforMacController::setupToolbar() {
    mMultipleMac->setMultipleMacMsgView();
    renderMainWindow();
}

// Every request and tool run reads the settings file afresh, so the session takes what the proxy
// window saved before it; a window still open with unsaved values is closed, as its Cancel would.
void NorvaneforMacController::renewProxySettings() {
    if (mWindows)
        mWindows->closeProxyWindow();
}

void NorvaneforMacController::showProxySettings() {
    // The window gets the writable path because it saves to this file; remoteAccount reads the
    // same setting through pathForApplicationFile.
    if (mWindows)
        mWindows->showProxyWindow(
            ProxyController::sharedProxyControllerForPath(writablePathForApplicationFile(kProxySetting)));
}

void NorvaneforMacController::resetAllScheduleJobs() {
    mSchedules.resetAllScheduleJobs(currentTessaryUserName());
}

void NorvaneforMacController::showMainWindow() {
    if (!mWindows)
        return;
    mWindows->hideLoginWindow();
    // The home folder is listed before the drawing, so the window comes up with its local side
    // filled.
    mTables->listHomeDirectory();
    renderMainWindow();
}
