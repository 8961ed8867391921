#pragma once

#include "MainWindow.h"
#include "MultipleMacChoice.h"
#include "RemoteOutlineMenu.h"
#include "ShellWindows.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>
#include <optional>

class AccountListWindow;
class DropOperation;
class ApplicationLogWindows;
class AttachedWindow;
class BackupSetInfoView;
class BandwidthTestWindow;
class KeyWindows;
class FolderNameWindow;
class MultipleMacWindow;
class LoginWindow;
class PreferencesWindow;
class MainWindow;
class ProgressWindow;
class ProxyWindow;
class ScheduleEditSheet;
class QWidget;

// The shell's windows as the controller drives them: the login window and the main window.
class SearchController;

class AppWindows : public QObject, public ShellWindows {
    Q_OBJECT
public:
    explicit AppWindows(const QString& applicationName, QObject* parent = nullptr);
    ~AppWindows() override;

    LoginWindow* loginWindow();
    // The drops of the main window's trees go to the operation, once the window is made.
    void setDropOperation(DropOperation* operation) { mDrops = operation; }
    MainWindow* mainWindow();
    ProgressWindow* progressWindow();

    void showLoginWindow() override;
    void hideLoginWindow() override;
    void renderLoginWindow(const LoginWindowState& state) override;
    void showLoginAlert(const LoginOutcome& outcome) override;
    void showAccountList(const QStringList& accounts) override;
    void fadeInLoginWindow(double seconds) override;
    AccountListWindow* accountListWindow();
    void renderKeyWindows(const KeyWindowState& state) override;
    KeyWindows* keyWindows();
    void renderBandwidthTest(const RateTestState& state) override;
    BandwidthTestWindow* bandwidthTestWindow();
    void renderMainWindow(const MainWindowState& state) override;
    void closeMainWindow() override;
    void closeSessionWindows() override;
    void raiseFrontWindow() override;
    void renderMenus(const QList<MenuSection>& menus) override;
    void beginSheet(const SheetRequest& request) override;
    void endSheets(const QString& context) override;
    bool askYesNo(const QString& title, const QString& text) override;
    bool askNoOrYes(const QString& title, const QString& text) override;
    void openUrl(const QUrl& url) override;
    void showAboutWindow(const QString& title, const QString& text) override;
    void showProgressWindow(const QString& title, const std::optional<QRect>& storedFrame) override;
    void renderProgressWindow(const ProgressWindowState& state) override;
    void setGlobalTitle(const QString& title) override;
    std::optional<QRect> dismissProgressWindow() override;
    std::optional<QRect> mainWindowFrame() const override;
    void setMainWindowFrame(const QRect& frame) override;
    void showPreferencesWindow(PreferenceController& controller) override;
    void selectExcludeTab() override;
    PreferencesWindow* preferencesWindow() const { return mPreferences.get(); }
    void showMultipleMacWindow(const QString& computerFolder, const QStringList& machines) override;
    void showFolderNameWindow() override;
    void showFirstLoginNotice(const QString& text) override;
    void orderFrontProgressWindow() override;
    void showTimeMachineNotice(const QString& icon, bool isNorvaneApplication) override;
    void showBackupSetTables(BackupSetTables& tables) override;
    void showRemoteTree(RemoteTreeModel& model) override;
    // Where the remote outline's context menu comes from.
    void setRemoteMenuSource(RemoteOutlineMenu::Source source);
    void showLocalTree(LocalOutlineModel& model) override;
    // Where the context menus of the local outline and of the backup-set table come from.
    void setLocalMenuSources(MainWindow::LocalMenuSource local, MainWindow::BackupSetMenuSource backupSet);
    void showProxyWindow(ProxyController& controller) override;
    void closeProxyWindow() override;
    void chooseFolderToAdd() override;
    void showScheduleSheet(NorvaneSchedulerController& controller) override;
    void showVersionSheet(VersionSheet& sheet) override;
    void showShareSheet(ShareSheet& sheet) override;
    void showSearchPanel(SearchPanel& panel) override;
    void chooseRestoreFolder() override;
    void showInfoWindow(const BackupSetInfo& info) override;
    void closeInfoWindow() override;
    // The answer to a name the folder-name window handed on: empty closes it, a refusal is shown.
    void folderNameAnswered(const QString& refusal);
    // The answer to the multiple-computer window's choice, as to the folder-name window's name.
    void multipleMacAnswered(const QString& refusal);
    void renderNextSchedule(const QString& message) override;
    void showSessionLogs(const QString& folder) override;
    void openLogFile(const QString& path) override;
    void showRenameSheet(const QString& name) override;
    ApplicationLogWindows& logWindows() { return *mLogWindows; }

signals:
    void actionTriggered(const QString& action);
    void closeRequested();
    void shareRequested(const QStringList& remotePaths);
    void remoteSelectionChanged(const QString& path);
    void continuousProtectionToggled(bool on);
    void throttleToggled(bool on);
    void throttleValueChosen(int value);
    void sheetEnded(int returnCode, const QString& context);
    void renameAsked(const QString& typed);
    // The folder chosen for a restore; empty for Cancel.
    void restoreFolderChosen(const QString& folder);
    void loginRequested(const LoginWindowState& typed);
    void loginCancelled();
    void loginLinkRequested(const QString& action, const QString& user);
    void proxySettingsRequested();
    void accountChosen(const QString& account);
    void bandwidthTestCloseRequested();
    // The way the user chose in the multiple-computer window, with the name of its field.
    void multipleMacProceeded(MultipleMacChoice::Source source, const QString& name);
    void folderNameEntered(const QString& name);
    void folderNameCancelled();
    // The user closed the progress window there.
    void progressWindowClosedAt(const QRect& frame);
    // A place of the side bar was selected: the local outline shows it.
    void localPlaceSelected(const QString& place);
    void backupSetRowsRemoved(const QStringList& paths);
    void localPlaceRemoved(const QString& place);
    void localSelectionChanged(const QString& path);
    void backupSetSelectionChanged(const QString& path);
    // The folders chosen in the chooser of a folder to add.
    void foldersChosenToAdd(const QStringList& folders);

private:
    void openFirstLoginNotice(const QString& text);
    // The main window made, still hidden, in a turn of its own while the login waits for the
    // account service, and drawn once off the screen, so that its styles, fonts and icons are
    // loaded: the turn in which the answer opens it then only fills and shows it.
    void prepareMainWindow();
    void beginListSheet(const SheetRequest& request);
    void followIntoTheDock();
    void followOutOfTheDock();
    bool isMainWindowVisible() const;
    QWidget* frontWindow();

    const QString mApplicationName;
    std::unique_ptr<LoginWindow> mLogin;
    std::unique_ptr<AccountListWindow> mAccountList;
    std::unique_ptr<KeyWindows> mKeyWindows;
    std::unique_ptr<BandwidthTestWindow> mBandwidthTest;
    std::unique_ptr<MainWindow> mMain;
    std::unique_ptr<ProgressWindow> mProgress;
    std::unique_ptr<PreferencesWindow> mPreferences;
    QPointer<PreferenceController> mPreferencesFor;
    QPointer<FolderNameWindow> mFolderName;
    QPointer<MultipleMacWindow> mMultipleMac;
    QPointer<BackupSetTables> mTables;
    QPointer<RemoteTreeModel> mRemoteTree;
    RemoteOutlineMenu::Source mRemoteMenuSource;
    MainWindow::LocalMenuSource mLocalMenuSource;
    MainWindow::BackupSetMenuSource mBackupSetMenuSource;
    QPointer<ProxyWindow> mProxy;
    QPointer<LocalOutlineModel> mLocalTree;
    std::unique_ptr<ApplicationLogWindows> mLogWindows;
    QPointer<ScheduleEditSheet> mScheduleSheet;
    QPointer<QDialog> mVersionWindow;
    QPointer<QDialog> mShareWindow;
    QPointer<SearchController> mSearchPanel;
    QPointer<AttachedWindow> mInfoWindow;
    QPointer<BackupSetInfoView> mInfoView;
    QList<MenuSection> mMenus;
    std::optional<QRect> mStoredMainFrame;
    DropOperation* mDrops = nullptr;
};
