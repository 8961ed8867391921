#include "AppWindows.h"
#include "ApplicationInstance.h"
#include "ClearKeyFile.h"
#include "DataTransferRateController.h"
#include "DistributedNotificationCenter.h"
#include "FontConfigurationReader.h"
#include "KeyWindows.h"
#include "LoginController.h"
#include "NorvaneforMacController.h"
#include "SchedulerErrorReport.h"
#include "SchedulerWindow.h"
#include "TSLogger.h"
#include "TerminationSignals.h"
#include "TraceSink.h"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[]) {
    FontConfigurationReader fonts;
    QApplication application(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(NORVANE_VERSION));
    // Before anything is started, so that a stop asked for during the start-up is an orderly one.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &application,
                     [] { QApplication::exit(0); });
    ApplicationInstance instance(QDBusConnection::sessionBus());
    if (!instance.claim())
        return 0;
    // Clear keys an earlier run left when it was killed go before anything else; only the one
    // running instance does it, so that no key is taken from under a running tool.
    ClearKeyFile::removeLeftovers(ClearKeyFile::Owner::Application);
    // The model layers, the runs' shared decisions among them, trace through the sink; the
    // application keeps those lines in its own trace log rather than on a closed standard error.
    TraceSink::setWriter([](const QString& message) { TSLogger::logInteractiveTrace(message); });
    // Owned here, not by the application: its jobs' workers can only finish a stop while the
    // application object still delivers their threads' events, so it goes before the application.
    const std::unique_ptr<NorvaneforMacController> ownedController(
        NorvaneforMacController::init(DistributedNotificationCenter::defaultCenter()));
    NorvaneforMacController* controller = ownedController.get();
    AppWindows windows(controller->applicationName());
    controller->setWindows(&windows);
    windows.setDropOperation(&controller->dropOperation());
    QObject::connect(&instance, &ApplicationInstance::activated, controller,
                     &NorvaneforMacController::activate);
    QObject::connect(&instance, &ApplicationInstance::manageSchedulesRequested, controller,
                     &NorvaneforMacController::manageSchedules);
    std::unique_ptr<SchedulerWindow> schedulerWindow;
    QObject::connect(&controller->scheduler(), &NorvaneSchedulerController::windowRequested, controller,
                     [&schedulerWindow, controller] {
                         if (!schedulerWindow)
                             schedulerWindow = std::make_unique<SchedulerWindow>(controller->scheduler());
                         schedulerWindow->show();
                         schedulerWindow->raise();
                         schedulerWindow->activateWindow();
                     });
    SchedulerErrorReport errorReport(controller->scheduler());
    QObject::connect(controller, &NorvaneforMacController::quitRequested, &application, &QApplication::exit);
    QObject::connect(&windows, &AppWindows::actionTriggered, controller,
                     &NorvaneforMacController::performAction);
    QObject::connect(&windows, &AppWindows::closeRequested, controller,
                     &NorvaneforMacController::windowShouldClose);
    QObject::connect(&windows, &AppWindows::progressWindowClosedAt, controller,
                     &NorvaneforMacController::storeProgressWindowFrame);
    QObject::connect(&windows, &AppWindows::sheetEnded, controller, &NorvaneforMacController::sheetDidEnd);
    QObject::connect(&windows, &AppWindows::renameAsked, controller,
                     &NorvaneforMacController::renameSelectedRemoteItem);
    QObject::connect(&windows, &AppWindows::restoreFolderChosen, controller,
                     &NorvaneforMacController::openPanelForRestoreDidEnd);
    QObject::connect(&windows, &AppWindows::shareRequested, controller, &NorvaneforMacController::onShare);
    QObject::connect(&windows, &AppWindows::remoteSelectionChanged, controller,
                     &NorvaneforMacController::setSelectedRemotePath);
    windows.setRemoteMenuSource(
        [controller](const RemoteSelection& selection) { return controller->remoteContextMenu(selection); });
    QObject::connect(&windows, &AppWindows::localPlaceSelected, controller,
                     &NorvaneforMacController::selectLocalPlace);
    windows.setLocalMenuSources(
        [controller](const QString& path) { return controller->localContextMenu(path); },
        [controller](const QStringList& paths) { return controller->backupSetContextMenu(paths); });
    QObject::connect(&windows, &AppWindows::localSelectionChanged, controller,
                     &NorvaneforMacController::setSelectedLocalPath);
    QObject::connect(&windows, &AppWindows::backupSetSelectionChanged, controller,
                     &NorvaneforMacController::setSelectedBackupSetPath);
    QObject::connect(&windows, &AppWindows::foldersChosenToAdd, controller,
                     &NorvaneforMacController::openPanelDidEnd);
    QObject::connect(&windows, &AppWindows::proxySettingsRequested, controller,
                     &NorvaneforMacController::showProxySettings);
    QObject::connect(&windows, &AppWindows::backupSetRowsRemoved, controller,
                     &NorvaneforMacController::deleteBackupSet);
    QObject::connect(&windows, &AppWindows::continuousProtectionToggled, controller,
                     &NorvaneforMacController::setCdpCheckboxState);
    QObject::connect(&windows, &AppWindows::throttleToggled, controller,
                     &NorvaneforMacController::enableBandwidthThroutingCheckBox);
    QObject::connect(&windows, &AppWindows::throttleValueChosen, controller,
                     &NorvaneforMacController::getSliderValue);
    QObject::connect(&windows, &AppWindows::multipleMacProceeded, controller,
                     &NorvaneforMacController::multiplePCProceed);
    QObject::connect(&windows, &AppWindows::folderNameEntered, controller,
                     [&windows, controller](const QString& name) {
                         windows.folderNameAnswered(controller->validateFolderName(name));
                     });
    QObject::connect(&windows, &AppWindows::folderNameCancelled, controller,
                     &NorvaneforMacController::cancelFolderNameWindow);
    LoginController& login = controller->loginControllerObject();
    QObject::connect(&windows, &AppWindows::loginRequested, &login, &LoginController::performLogin);
    QObject::connect(&windows, &AppWindows::accountChosen, &login, &LoginController::closeUsernameListWindow);
    QObject::connect(&windows, &AppWindows::loginCancelled, &application, [] { QApplication::exit(0); });
    QObject::connect(&windows, &AppWindows::loginLinkRequested, &login,
                     [&windows, &login](const QString& action, const QString& user) {
                         const QUrl url = login.openLink(action, user);
                         if (url.isValid() && !url.isEmpty())
                             windows.openUrl(url);
                     });
    QObject::connect(&windows, &AppWindows::bandwidthTestCloseRequested, &controller->rateTest(),
                     &DataTransferRateController::closeWindow);
    KeyWindows* keys = windows.keyWindows();
    QObject::connect(keys, &KeyWindows::customSelected, &login, &LoginController::customPrivateKeySelected);
    QObject::connect(keys, &KeyWindows::defaultSelected, &login, &LoginController::defaultPrivateKeySelected);
    QObject::connect(keys, &KeyWindows::keyConfirmed, &login, &LoginController::confirmPrivateKey);
    QObject::connect(keys, &KeyWindows::keyEntered, &login, &LoginController::newEncKeyClickedOKButton);
    QObject::connect(keys, &KeyWindows::closed, &login, &LoginController::keyWindowClosed);
    controller->awakeFromNib();
    // The login window is the first to lay out text.
    fonts.waitUntilRead();
    controller->applicationDidFinishLaunching();
    const int status = application.exec();
    schedulerWindow.reset();
    controller->setWindows(nullptr);
    return status;
}
