#pragma once

#include "KeyWindowState.h"
#include "LoginOutcome.h"
#include "LoginWindowState.h"
#include "MainMenuModel.h"
#include "MainWindowPort.h"
#include "MainWindowState.h"
#include "RateTestState.h"
#include "SheetRequest.h"

#include <QRect>
#include <QUrl>

#include <QString>

#include <optional>

struct BackupSetInfo;
class BackupSetTables;
class LocalOutlineModel;
class RemoteTreeModel;
class SearchPanel;
class NorvaneSchedulerController;
class PreferenceController;
class ProxyController;
class ShareSheet;
class VersionSheet;

// The windows of the shell as the controller drives them; the widget layer implements it, and a
// program without windows (the headless tests) leaves it unset.
class ShellWindows : public MainWindowPort {
public:
    virtual ~ShellWindows() = default;

    virtual void showLoginWindow() = 0;
    virtual void hideLoginWindow() = 0;
    // The login window's fields, buttons and progress; its alerts and the list of an address's
    // accounts. A program without a login window ignores them.
    virtual void renderLoginWindow(const LoginWindowState&) {}
    virtual void showLoginAlert(const LoginOutcome&) {}
    virtual void showAccountList(const QStringList&) {}
    // The login window fades in as the session ends; a program without it ignores that.
    virtual void fadeInLoginWindow(double) {}
    // The key windows of an Orka login.
    virtual void renderKeyWindows(const KeyWindowState&) {}
    // The bandwidth-test window of an Orka account.
    virtual void renderBandwidthTest(const RateTestState&) {}
    virtual void renderMainWindow(const MainWindowState& state) = 0;
    virtual void closeMainWindow() = 0;
    // The windows only a session has: the progress, preferences, share, session-log and scheduler
    // windows.
    virtual void closeSessionWindows() = 0;
    virtual void raiseFrontWindow() = 0;
    virtual void renderMenus(const QList<MenuSection>& menus) = 0;
    // An application-modal question with "Yes" (the default) and "No"; true for "Yes". Asked only
    // from a user's command, never from a timer.
    virtual bool askYesNo(const QString& title, const QString& text) = 0;
    virtual void openUrl(const QUrl& url) = 0;
    // A window of its own with the title and the text, over the window in front.
    virtual void showAboutWindow(const QString&, const QString&) {}
    // The main window's frame; none while it was never shown.
    virtual std::optional<QRect> mainWindowFrame() const = 0;
    virtual void setMainWindowFrame(const QRect& frame) = 0;
    // The preferences window of the logged-in account, over its controller.
    virtual void showPreferencesWindow(PreferenceController&) {}
    // The preferences window's exclusion pane, once the window shows.
    virtual void selectExcludeTab() {}
    // The backup set's information window beside the main window, shown or brought up to date.
    virtual void showInfoWindow(const BackupSetInfo&) {}
    virtual void closeInfoWindow() {}
    // The multiple-computer window of the main window, with this computer's folder and the other
    // computers' folders of the account; its proceed comes back as multiplePCProceed().
    virtual void showMultipleMacWindow(const QString&, const QStringList&) {}
    // The progress window of the running transfer to the front, also over other programs' windows.
    virtual void orderFrontProgressWindow() {}
    // The notice of a first login, over the front window, with its text; its buttons come back as
    // actions.
    virtual void showFirstLoginNotice(const QString&) {}
    // The folder-name window; its OK comes back as validateFolderName().
    virtual void showFolderNameWindow() {}
    // The Time Machine notice over the main window, with the brand's icon.
    virtual void showTimeMachineNotice(const QString&, bool) {}
    // The main window's local files and backup-set tables show these models.
    virtual void showBackupSetTables(BackupSetTables&) {}
    // The main window's remote outline shows this model.
    virtual void showRemoteTree(RemoteTreeModel&) {}
    // The rename sheet for the selected remote item, showing its name.
    virtual void showRenameSheet(const QString&) {}
    // The local outline's model, shown beside the remote tree.
    virtual void showLocalTree(LocalOutlineModel&) {}
    // The main window's schedule strip alone, as it is refreshed every few seconds.
    virtual void renderNextSchedule(const QString&) {}
    // The session-log window over the folder's logs, read again and brought to the front.
    virtual void showSessionLogs(const QString&) {}
    // A log file in the desktop's program for it, else in the built-in log viewer.
    virtual void openLogFile(const QString&) {}
    // The schedule edit sheet over the main window, rendering the scheduler's sheet state; its
    // buttons go to that controller, which closes it.
    virtual void showScheduleSheet(NorvaneSchedulerController&) {}
    // The version sheet and the share sheet over the main window, each rendering its core object.
    virtual void showVersionSheet(VersionSheet&) {}
    virtual void showShareSheet(ShareSheet&) {}
    // The search panel over the main window, rendering the panel; it hides when the panel closes.
    virtual void showSearchPanel(SearchPanel&) {}
    // The proxy settings window, showing and saving through the controller; closing it drops
    // what was typed and not saved.
    virtual void showProxyWindow(ProxyController&) {}
    virtual void closeProxyWindow() {}
    // The chooser of a folder to add to the local files table, over the main window; the folders
    // chosen are told when it ends with them.
    virtual void chooseFolderToAdd() {}
};
