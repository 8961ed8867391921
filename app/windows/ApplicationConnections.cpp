/*
 * Wires the signals of the application's windows to the main controller, the login controller and
 * the rate test, and hands the windows callbacks where they need an answer back. The wiring is
 * done once, in the constructor; after that, control enters only through signals and those
 * callbacks. Two windows are made here on demand: the scheduler window, which this object owns and
 * reuses after hiding it, and the proxy window, which belongs to the login window and is only
 * watched through a QPointer.
 */
#include "ApplicationConnections.h"

#include "AppWindows.h"
#include "DataTransferRateController.h"
#include "KeyWindows.h"
#include "LogViewerWindow.h"
#include "LoginController.h"
#include "LoginWindow.h"
#include "NorvaneforMacController.h"
#include "ProxyWindow.h"
#include "ScheduleEditSheet.h"
#include "SchedulerErrorReport.h"
#include "SchedulerWindow.h"
#include "TSLocalizedString.h"

#include <QDir>

// Make one object for a given pair of windows and controller: the connections are not unique ones,
// so a second object would make each signal run its slot twice.
ApplicationConnections::ApplicationConnections(AppWindows& windows, NorvaneforMacController& controller)
    : mWindows(windows), mController(controller),
      mErrorReport(std::make_unique<SchedulerErrorReport>(controller.scheduler())) {
    windows.setDropOperation(&controller.dropOperation());
    connect(&controller.scheduler(), &NorvaneSchedulerController::windowRequested, this,
            &ApplicationConnections::showSchedulerWindow);
    // The scheduler's windows belong to the session that opened them.
    connect(&windows, &AppWindows::sessionWindowsClosed, this,
            &ApplicationConnections::closeSchedulerWindows);
    connectMainWindow();
    connectLogin();
}

// Defined here because the header only forward-declares the classes held by unique_ptr, and
// deleting them needs their full definitions.
ApplicationConnections::~ApplicationConnections() = default;

// Null again once the proxy window has been destroyed, since the QPointer clears itself.
ProxyWindow* ApplicationConnections::proxyWindow() const {
    return mProxyWindow;
}

void ApplicationConnections::showSchedulerWindow() {
    // Later requests reuse the same window, so closeSchedulerWindows() only hides it and
    // schedulerWindow() stays non-null from the first request on.
    if (!mSchedulerWindow)
        mSchedulerWindow = std::make_unique<SchedulerWindow>(mController.scheduler());
    mSchedulerWindow->show();
    // show() does nothing for a window that is already visible, so a repeated request needs
    // raise() and activateWindow() to bring it to the front.
    mSchedulerWindow->raise();
    mSchedulerWindow->activateWindow();
}

// The sheet and the log viewer are windows of their own over the scheduler window.
void ApplicationConnections::closeSchedulerWindows() {
    if (!mSchedulerWindow)
        return;
    // The casts give both pointers one type, which the braced list needs. Either may be null,
    // hence the check in the loop.
    for (QWidget* window : {static_cast<QWidget*>(mSchedulerWindow->editSheet()),
                            static_cast<QWidget*>(mSchedulerWindow->logViewerWindow())})
        if (window)
            window->hide();
    mSchedulerWindow->hide();
}

// Sender and receiver are the windows and the controllers, not this object, so these connections
// last until one of those two ends is destroyed, even if this object goes first.
void ApplicationConnections::connectMainWindow() {
    NorvaneforMacController* controller = &mController;
    AppWindows* windows = &mWindows;
    connect(windows, &AppWindows::actionTriggered, controller, &NorvaneforMacController::performAction);
    connect(windows, &AppWindows::closeRequested, controller, &NorvaneforMacController::windowShouldClose);
    connect(windows, &AppWindows::progressWindowClosedAt, controller,
            &NorvaneforMacController::storeProgressWindowFrame);
    connect(windows, &AppWindows::sheetEnded, controller, &NorvaneforMacController::sheetDidEnd);
    connect(windows, &AppWindows::renameAsked, controller,
            &NorvaneforMacController::renameSelectedRemoteItem);
    connect(windows, &AppWindows::restoreFolderChosen, controller,
            &NorvaneforMacController::openPanelForRestoreDidEnd);
    connect(windows, &AppWindows::shareRequested, controller, &NorvaneforMacController::onShare);
    connect(windows, &AppWindows::folderToAddChosen, controller, &NorvaneforMacController::openPanelDidEnd);
    connect(windows, &AppWindows::remoteSelectionChanged, controller,
            &NorvaneforMacController::setSelectedRemotePath);
    // Menus are fetched through callbacks because the window needs the menu as a return value.
    // Unlike a connection, a callback is not dropped when the controller is destroyed, so it must
    // not be called after that.
    windows->setRemoteMenuSource(
        [controller](const RemoteSelection& selection) { return controller->remoteContextMenu(selection); });
    // The first callback answers for local paths, the second for the backup set's. Both take a
    // QStringList, so the compiler may not notice if they are swapped.
    windows->setViewMenuSources(
        [controller](const QStringList& paths) { return controller->localContextMenu(paths); },
        [controller](const QStringList& paths) { return controller->backupSetContextMenu(paths); });
    connect(windows, &AppWindows::localPlaceSelected, controller, &NorvaneforMacController::selectLocalPlace);
    connect(windows, &AppWindows::backupSetRowsRemoved, controller,
            &NorvaneforMacController::deleteBackupSet);
    connect(windows, &AppWindows::continuousProtectionToggled, controller,
            &NorvaneforMacController::setCdpCheckboxState);
    connect(windows, &AppWindows::throttleToggled, controller,
            &NorvaneforMacController::enableBandwidthThroutingCheckBox);
    connect(windows, &AppWindows::throttleValueChosen, controller, &NorvaneforMacController::getSliderValue);
    connect(windows, &AppWindows::multipleMacProceeded, controller,
            &NorvaneforMacController::multiplePCProceed);
    // A round trip: the controller's verdict on the entered name goes straight back to the windows
    // within the same signal.
    connect(windows, &AppWindows::folderNameEntered, controller, [windows, controller](const QString& name) {
        windows->folderNameAnswered(controller->validateFolderName(name));
    });
    connect(windows, &AppWindows::folderNameCancelled, controller,
            &NorvaneforMacController::cancelFolderNameWindow);
    connect(windows, &AppWindows::bandwidthTestCloseRequested, &controller->rateTest(),
            &DataTransferRateController::closeWindow);
}

// The window is the login window's; each opening shows the settings file as it is now. The file is
// the one every request reads, also before any login.
void ApplicationConnections::showProxyWindow() {
    // The QPointer turns null if the login window takes the proxy window down with it, and the
    // next request then makes a new one. The settings file's path comes from the localized string
    // table and is normalised before use.
    if (!mProxyWindow)
        mProxyWindow = new ProxyWindow(QDir::cleanPath(TSLocalizedString(QStringLiteral("ProxySetting"))),
                                       mController.applicationName(), mWindows.loginWindow());
    mProxyWindow->loadProxySettings();
    mProxyWindow->open();
}

// The upgrade link asks the main controller, which tells a user without a name what to type.
void ApplicationConnections::connectLogin() {
    LoginController& login = mController.loginControllerObject();
    AppWindows* windows = &mWindows;
    NorvaneforMacController* controller = &mController;
    connect(windows, &AppWindows::loginRequested, &login, &LoginController::performLogin);
    connect(windows, &AppWindows::accountChosen, &login, &LoginController::closeUsernameListWindow);
    connect(windows, &AppWindows::proxySettingsRequested, this, &ApplicationConnections::showProxyWindow);
    // Only "upgradeAccount" goes to the main controller, even with an empty user, and returns
    // before any link is built. Any other action is turned into a URL by the login controller, and
    // an invalid or empty result opens nothing.
    connect(windows, &AppWindows::loginLinkRequested, &login,
            [windows, controller, &login](const QString& action, const QString& user) {
                if (action == QLatin1String("upgradeAccount")) {
                    controller->upgradeAccount(user);
                    return;
                }
                const QUrl url = login.linkUrl(action, user);
                if (url.isValid() && !url.isEmpty())
                    windows->openUrl(url);
            });
    // The key dialogs send their own signals instead of going through AppWindows; all of them end
    // at the login controller.
    KeyWindows* keys = windows->keyWindows();
    connect(keys, &KeyWindows::customSelected, &login, &LoginController::customPrivateKeySelected);
    connect(keys, &KeyWindows::defaultSelected, &login, &LoginController::defaultPrivateKeySelected);
    connect(keys, &KeyWindows::keyConfirmed, &login, &LoginController::confirmPrivateKey);
    connect(keys, &KeyWindows::keyEntered, &login, &LoginController::newEncKeyClickedOKButton);
    connect(keys, &KeyWindows::closed, &login, &LoginController::keyWindowClosed);
}
