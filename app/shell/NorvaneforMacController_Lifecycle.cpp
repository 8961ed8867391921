/*
 * Takes the controller through its start, a login and a disconnect. awakeFromNib prepares the
 * window's place and the observers; onLoginSuccess and launchTessaryWindow then run an
 * AppLifecycle, and onDisconnect a DisconnectSequence, on the controller's own session and flags.
 * What the window shows is gathered in mWindow and reaches the screen through renderMainWindow, so
 * a step changes that state first and renders afterwards.
 */
#include "NorvaneforMacController.h"

#include "DictionaryFile.h"
#include "DistributedNotificationCenter.h"
#include "PathTemplate.h"
#include "QuotaFile.h"
#include "TSLocalizedString.h"
#include "TSLogger.h"
#include "ToolbarModel.h"
#include "UserDefaults.h"

// The stored frame is applied only when there is one and the windows are attached; otherwise the
// window keeps the place it has.
void NorvaneforMacController::awakeFromNib() {
    callInstallationCountScript();
    trace(QStringLiteral("Start of awakeFromNib"));
    const std::optional<QRect> frame =
        UserDefaults(UserDefaults::path()).frameForKey(UserDefaults::kMainWindowPosition);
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
                        [this](const QString&) { trace(QStringLiteral("showProgressSelectedFromMonitor")); });
    // This name is looked up, not written out as the two above are, so the sender has to arrive at
    // the same looked-up string.
    mCenter.addObserver(this, TSLocalizedString(QStringLiteral("WMNotificationName")),
                        [this](const QString&) { trace(QStringLiteral("updateBackupSetFromWeb")); });
}

// An account name reaches many paths; one that could leave its folder ends the login here.
bool NorvaneforMacController::onLoginSuccess() {
    // Brand A logs in with its own account name and the other brand with guserName. The storage
    // user's name is checked as well, since it can differ from the account's. A refusal returns
    // before the AppLifecycle exists, so nothing of the login sequence has run by then.
    const QString account = isNorvaneApplication() ? mSession.gNorvaneUserName : mSession.guserName;
    if (!PathTemplate::isPlainName(account) || !PathTemplate::isPlainName(currentTessaryUserName())) {
        trace(QStringLiteral("The login is refused: the account name cannot name a folder"));
        return false;
    }
    AppLifecycle lifecycle(*this, mSession, mFlags, mWindow);
    // The path is set before the sequence runs, and the bandwidth arguments are fetched after it,
    // while this local object still exists; the controller keeps them from then on.
    lifecycle.setOrkaThrottlePath(pathForApplicationFile(kBandwidthThrottleFilePathForOrka));
    lifecycle.onLoginSuccess(isNorvaneApplication(), applicationName());
    mOrkaBandwidthArguments = lifecycle.orkaBandwidthArguments();
    renderMainWindow();
    return true;
}

// Uses an AppLifecycle of its own, which lives for this one call; what has to last is left in the
// session, the flags and the window state that the render then shows.
void NorvaneforMacController::launchTessaryWindow() {
    AppLifecycle(*this, mSession, mFlags, mWindow)
        .launchTessaryWindow(isNorvaneApplication(), applicationName());
    renderMainWindow();
}

// The window shows the state the whole sequence left, the steps after its opening included.
void NorvaneforMacController::renderMainWindow() {
    // Read again at each render, so a changed preference shows in the toolbar at the next one
    // without further notice.
    const bool snapshots =
        UserDefaults(UserDefaults::path()).objectForKey(UserDefaults::kShowSnapshots).toBool();
    // The items are rebuilt even while the window is hidden, which keeps mWindow complete for the
    // moment it is shown.
    mWindow.toolbarItems = ToolbarModel::build(mWindow.toolbar, snapshots, mFlags.multipleMacEnabled);
    // closeSessionWindows clears visible, so a render requested after it, such as one from a quota
    // update, changes the state but does not touch the window or the menus.
    if (mWindows && mWindow.visible) {
        mWindows->renderMainWindow(mWindow);
        renderMenus();
    }
}

// Works on the same session and flags that the login sequence used, so values needed from the
// ending session must be taken before this call.
void NorvaneforMacController::onDisconnect() {
    DisconnectSequence(*this, mSession, mFlags).onDisconnect();
}

void NorvaneforMacController::trace(const QString& line) {
    TSLogger::logInteractiveTrace(line);
}

void NorvaneforMacController::fetchSubaccountPath() {
    trace(QStringLiteral("fetchSubaccountPath"));
}

void NorvaneforMacController::deleteProcessFilesForAllAccounts(const QString& storageUser) {
    trace(QString("deleteProcessFilesForAllAccounts: %1").arg(storageUser));
}

void NorvaneforMacController::moveEncDetailsForUser(const QString& storageUser) {
    orkaKeyFiles().moveEncDetailsForUser(storageUser);
}

void NorvaneforMacController::refreshLocalFiles() {
    trace(QStringLiteral("refreshLocalFiles"));
}

void NorvaneforMacController::fetchPreferenceValuesFromFile() {
    trace(QStringLiteral("fetchPreferenceValuesFromFile"));
}

bool NorvaneforMacController::isMultipleMacEnabled() {
    trace(QStringLiteral("isMultipleMacEnabled"));
    return false;
}

// The toolbar has no rendering of its own: its items come from mWindow.toolbar and the
// multipleMacEnabled flag, so both must be set before this is called.
void NorvaneforMacController::setupToolbar() {
    renderMainWindow();
}

void NorvaneforMacController::updateSearchMenu() {
    trace(QStringLiteral("updateSearchMenu"));
}

void NorvaneforMacController::renewProxySettings() {
    trace(QStringLiteral("renewProxySettings"));
}

void NorvaneforMacController::resetAllScheduleJobs() {
    trace(QStringLiteral("resetAllScheduleJobs"));
}

// A missing or damaged check-state file is an empty one.
void NorvaneforMacController::loadCheckState() {
    // The map is replaced as a whole, not merged, so no marks of an account loaded earlier stay
    // behind.
    mLocalCheckState = DictionaryFile(pathForApplicationFile(kNodeChecklistPath)).read();
}

// Does not set mWindow.visible itself: while that is still false, the login window is hidden and
// the render puts nothing in its place. The flag therefore has to be set beforehand.
void NorvaneforMacController::showMainWindow() {
    if (!mWindows)
        return;
    mWindows->hideLoginWindow();
    renderMainWindow();
}

void NorvaneforMacController::loadUsersBackupSet() {
    trace(QStringLiteral("loadUsersBackupSet"));
}

void NorvaneforMacController::fetchFilesFromServer(const QString& remotePath) {
    trace(QString("fetchFilesFromServer: %1").arg(remotePath));
}
