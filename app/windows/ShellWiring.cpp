/*
 * Joins the application's windows to the controller, the login controller and their helpers
 * through Qt connections made once, in the constructor. Requests run from a window's signal into a
 * controller method; where the windows need an answer, a lambda passes the returned value straight
 * back to them. Context menus come through callbacks set on the windows instead. The windows and
 * the controller are only referenced, and the destructor still calls the controller, so it has to
 * outlive this object.
 */
#include "ShellWiring.h"

#include "AccountChangeController.h"
#include "AppWindows.h"
#include "DataTransferRateController.h"
#include "KeyWindows.h"
#include "LoginController.h"
#include "MultipleMacController.h"
#include "NorvaneforMacController.h"
#include "RemoteBrowser.h"
#include "SchedulerErrorReport.h"
#include "SchedulerWindow.h"

ShellWiring::ShellWiring(AppWindows& windows, NorvaneforMacController& controller, QObject* parent)
    : QObject(parent), mWindows(windows), mController(controller),
      mErrorReport(std::make_unique<SchedulerErrorReport>(controller.scheduler())) {
    // Each side gets what it needs of the other before any signal is connected, so a request that
    // arrives later finds the controller with its windows set.
    mController.setWindows(&mWindows);
    mWindows.setDropOperation(&mController.dropOperation());
    connect(&mController.scheduler(), &NorvaneSchedulerController::windowRequested, this,
            &ShellWiring::showSchedulerWindow);
    connect(&mController, &NorvaneforMacController::quitRequested, this, &ShellWiring::quitRequested);
    // A cancelled login ends the program with status 0, while the controller's own request above
    // passes its exit code on unchanged.
    connect(&mWindows, &AppWindows::loginCancelled, this, [this] { emit quitRequested(0); });
    connectMainWindow();
    connectLogin();
}

// The windows go before the controller: nothing may render into them once it ends.
ShellWiring::~ShellWiring() {
    // Members are destroyed in reverse order, which would end the error report before this window;
    // the reset makes the window go first, while the scheduler it was built on is still there.
    mSchedulerWindow.reset();
    mController.setWindows(nullptr);
}

void ShellWiring::showSchedulerWindow() {
    // Made at the first request and kept, so later requests bring back the same window.
    if (!mSchedulerWindow)
        mSchedulerWindow = std::make_unique<SchedulerWindow>(mController.scheduler());
    mSchedulerWindow->show();
    // Showing a window that is already open does not bring it forward, hence the raise and the
    // activation.
    mSchedulerWindow->raise();
    mSchedulerWindow->activateWindow();
}

void ShellWiring::connectMainWindow() {
    using C = NorvaneforMacController;
    NorvaneforMacController* controller = &mController;
    AppWindows* windows = &mWindows;
    // The controller, not this object, is the receiver here, so these connections last beyond the
    // wiring's end; a second wiring over the same pair would run each action twice.
    connect(windows, &AppWindows::actionTriggered, controller, &C::performAction);
    connect(windows, &AppWindows::closeRequested, controller, &C::windowShouldClose);
    connect(windows, &AppWindows::progressWindowClosedAt, controller, &C::storeProgressWindowFrame);
    connect(windows, &AppWindows::sheetEnded, controller, &C::sheetDidEnd);
    connect(windows, &AppWindows::renameAsked, &controller->accountChanges(),
            &AccountChangeController::renameSelectedRemoteItem);
    connect(windows, &AppWindows::restoreFolderChosen, controller, &C::openPanelForRestoreDidEnd);
    connect(windows, &AppWindows::shareRequested, controller, &C::onShare);
    connect(windows, &AppWindows::remoteSelectionChanged, controller, &C::setSelectedRemotePath);
    // A callback rather than a signal, since the menu has to be returned to the caller. Qt does
    // not drop it with the controller as it does a connection, so the controller must live as long
    // as menus may be asked for.
    windows->setRemoteMenuSource([controller](const RemoteSelection& selection) {
        return controller->remoteBrowser().remoteContextMenu(selection);
    });
    connect(windows, &AppWindows::localPlaceSelected, controller, &C::selectLocalPlace);
    windows->setLocalMenuSources(
        [controller](const QString& path) { return controller->localContextMenu(path); },
        [controller](const QStringList& paths) { return controller->backupSetContextMenu(paths); });
    connect(windows, &AppWindows::localSelectionChanged, controller, &C::setSelectedLocalPath);
    connect(windows, &AppWindows::backupSetSelectionChanged, controller, &C::setSelectedBackupSetPath);
    connect(windows, &AppWindows::foldersChosenToAdd, controller, &C::openPanelDidEnd);
    connect(windows, &AppWindows::backupSetRowsRemoved, controller, &C::deleteBackupSet);
    connect(windows, &AppWindows::localPlaceRemoved, controller, &C::deleteDefaultBackupSet);
    connect(windows, &AppWindows::continuousProtectionToggled, controller, &C::setCdpCheckboxState);
    connect(windows, &AppWindows::throttleToggled, controller, &C::enableBandwidthThroutingCheckBox);
    connect(windows, &AppWindows::throttleValueChosen, controller, &C::getSliderValue);
    connect(windows, &AppWindows::multipleMacProceeded, controller,
            [windows, controller](MultipleMacChoice::Source source, const QString& name) {
                windows->multipleMacAnswered(controller->multipleMac().multiplePCProceed(source, name));
            });
    connect(windows, &AppWindows::folderNameEntered, controller, [windows, controller](const QString& name) {
        windows->folderNameAnswered(controller->multipleMac().validateFolderName(name));
    });
    connect(windows, &AppWindows::folderNameCancelled, controller,
            [controller] { controller->multipleMac().cancelFolderNameWindow(); });
    connect(windows, &AppWindows::bandwidthTestCloseRequested, &controller->rateTest(),
            &DataTransferRateController::closeWindow);
}

void ShellWiring::connectLogin() {
    LoginController* login = &mController.loginControllerObject();
    AppWindows* windows = &mWindows;
    connect(windows, &AppWindows::loginRequested, login, &LoginController::performLogin);
    connect(windows, &AppWindows::accountChosen, login, &LoginController::closeUsernameListWindow);
    connect(windows, &AppWindows::proxySettingsRequested, &mController,
            &NorvaneforMacController::showProxySettings);
    connect(windows, &AppWindows::loginLinkRequested, login,
            [windows, login](const QString& action, const QString& user) {
                const QUrl url = login->openLink(action, user);
                if (url.isValid() && !url.isEmpty())
                    windows->openUrl(url);
            });
    // The connections attach to the object returned now; key windows made later would stay
    // unconnected.
    KeyWindows* keys = windows->keyWindows();
    connect(keys, &KeyWindows::customSelected, login, &LoginController::customPrivateKeySelected);
    connect(keys, &KeyWindows::defaultSelected, login, &LoginController::defaultPrivateKeySelected);
    connect(keys, &KeyWindows::keyConfirmed, login, &LoginController::confirmPrivateKey);
    connect(keys, &KeyWindows::keyEntered, login, &LoginController::newEncKeyClickedOKButton);
    connect(keys, &KeyWindows::closed, login, &LoginController::keyWindowClosed);
}
