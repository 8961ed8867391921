#include "AppWindows.h"

#include "AccountListWindow.h"
#include "AddFolderChooser.h"
#include "ApplicationLogWindows.h"
#include "AttachedWindow.h"
#include "BackupSetInfo.h"
#include "BackupSetInfoView.h"
#include "BackupSetTables.h"
#include "BandwidthTestWindow.h"
#include "FirstLoginNotice.h"
#include "FolderNameWindow.h"
#include "KeyWindows.h"
#include "ListSheet.h"
#include "LocalOutlineModel.h"
#include "LoginWindow.h"
#include "MainWindow.h"
#include "MultipleMacWindow.h"
#include "NVRenameController.h"
#include "NVShareController.h"
#include "NVTimeMachineController.h"
#include "NorvaneScheduleItem.h"
#include "NorvaneSchedulerController.h"
#include "OwnedWindow.h"
#include "PreferenceController.h"
#include "PreferencesWindow.h"
#include "ProgressWindow.h"
#include "ProxyWindow.h"
#include "RemoteTreeModel.h"
#include "RestoreFolderChooser.h"
#include "RoundedBox.h"
#include "ScheduleEditSheet.h"
#include "ScreenPlacement.h"
#include "SearchController.h"
#include "TSLogger.h"
#include "ToolBarSet.h"
#include "VersionHistoryWindow.h"
#include "WindowFade.h"
#include "WindowPlacement.h"
#include "WindowShots.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

AppWindows::AppWindows(const QString& applicationName, QObject* parent)
    : QObject(parent), mApplicationName(applicationName),
      mLogWindows(std::make_unique<ApplicationLogWindows>()) {}

AppWindows::~AppWindows() = default;

// Made when it is first shown: the start sets up everything that needs no text before the
// system's fonts are read, and only then the login window.
LoginWindow* AppWindows::loginWindow() {
    if (!mLogin) {
        mLogin = std::make_unique<LoginWindow>(mApplicationName);
        connect(mLogin.get(), &LoginWindow::loginRequested, this, &AppWindows::loginRequested);
        connect(mLogin.get(), &LoginWindow::cancelRequested, this, &AppWindows::loginCancelled);
        connect(mLogin.get(), &LoginWindow::linkRequested, this, &AppWindows::loginLinkRequested);
        connect(mLogin.get(), &LoginWindow::proxySettingsRequested, this,
                &AppWindows::proxySettingsRequested);
    }
    return mLogin.get();
}

// The windows of a session are made when a session first needs them, so that the login window
// comes up without waiting for them.
MainWindow* AppWindows::mainWindow() {
    if (!mMain) {
        mMain = std::make_unique<MainWindow>();
        if (mTables)
            mMain->showTables(mTables->backupSetModel(), mTables->localFilesModel());
        if (mRemoteTree)
            mMain->showRemoteTree(*mRemoteTree);
        mMain->setRemoteMenuSource(mRemoteMenuSource);
        mMain->setLocalMenuSources(mLocalMenuSource, mBackupSetMenuSource);
        connect(mMain.get(), &MainWindow::localSelectionChanged, this, &AppWindows::localSelectionChanged);
        connect(mMain.get(), &MainWindow::backupSetSelectionChanged, this,
                &AppWindows::backupSetSelectionChanged);
        connect(mMain.get(), &MainWindow::remoteSelectionChanged, this, &AppWindows::remoteSelectionChanged);
        if (mLocalTree)
            mMain->showLocalTree(*mLocalTree);
        connect(mMain.get(), &MainWindow::localPlaceSelected, this, &AppWindows::localPlaceSelected);
        connect(mMain.get(), &MainWindow::backupSetRowsRemoved, this, &AppWindows::backupSetRowsRemoved);
        connect(mMain.get(), &MainWindow::localPlaceRemoved, this, &AppWindows::localPlaceRemoved);
        connect(mMain.get(), &MainWindow::actionTriggered, this, &AppWindows::actionTriggered);
        connect(mMain.get(), &MainWindow::closeRequested, this, &AppWindows::closeRequested);
        connect(mMain.get(), &MainWindow::shareRequested, this, &AppWindows::shareRequested);
        connect(mMain.get(), &MainWindow::continuousProtectionToggled, this,
                &AppWindows::continuousProtectionToggled);
        connect(mMain.get(), &MainWindow::throttleToggled, this, &AppWindows::throttleToggled);
        connect(mMain.get(), &MainWindow::throttleValueChosen, this, &AppWindows::throttleValueChosen);
        connect(mMain.get(), &MainWindow::minimised, this, &AppWindows::followIntoTheDock);
        connect(mMain.get(), &MainWindow::restored, this, &AppWindows::followOutOfTheDock);
        mMain->renderMenus(mMenus);
        if (mDrops)
            mMain->attachDrops(*mDrops);
        ScreenPlacement::place(mMain.get(), mStoredMainFrame);
    }
    return mMain.get();
}

ProgressWindow* AppWindows::progressWindow() {
    if (!mProgress) {
        mProgress = std::make_unique<ProgressWindow>();
        connect(mProgress.get(), &ProgressWindow::closedAt, this, &AppWindows::progressWindowClosedAt);
        connect(mProgress.get(), &ProgressWindow::cancelRequested, this,
                [this] { emit actionTriggered(QStringLiteral("CancelBackupProcess:")); });
    }
    return mProgress.get();
}

bool AppWindows::isMainWindowVisible() const {
    return mMain && mMain->isVisible();
}

QWidget* AppWindows::frontWindow() {
    return isMainWindowVisible() ? static_cast<QWidget*>(mMain.get()) : loginWindow();
}

void AppWindows::showLoginWindow() {
    loginWindow()->show();
    mLogin->raise();
}

void AppWindows::hideLoginWindow() {
    if (mLogin)
        mLogin->hide();
}

void AppWindows::renderLoginWindow(const LoginWindowState& state) {
    loginWindow()->render(state);
    if (state.checking && !mMain)
        QTimer::singleShot(0, this, &AppWindows::prepareMainWindow);
}

void AppWindows::prepareMainWindow() {
    MainWindow* window = mainWindow();
    window->toolBarSet()->loadIcons();
    window->grab();
}

// Window-modal on the login window, so that no loop of its own waits for the answer; the first
// button of the older accounts' alert opens the sign-up page.
void AppWindows::showLoginAlert(const LoginOutcome& outcome) {
    auto* box = new QMessageBox(QMessageBox::Warning, outcome.alertTitle, outcome.alert,
                                QMessageBox::NoButton, loginWindow());
    box->setObjectName(QStringLiteral("LoginAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* first = nullptr;
    for (const QString& title : outcome.buttons) {
        QPushButton* button =
            box->addButton(title, first ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        first = first ? first : button;
    }
    if (outcome.offersSignUp)
        connect(box, &QMessageBox::buttonClicked, this, [this, first](QAbstractButton* button) {
            if (button == first)
                emit loginLinkRequested(QStringLiteral("newUserSignup"), QString());
        });
    if (const std::optional<int> status = outcome.exitStatus)
        connect(box, &QMessageBox::finished, this, [status] { QCoreApplication::exit(*status); });
    box->open();
    WindowShots::saveShowing(box, QStringLiteral("login-alert"));
}

AccountListWindow* AppWindows::accountListWindow() {
    if (!mAccountList) {
        mAccountList = std::make_unique<AccountListWindow>();
        connect(mAccountList.get(), &AccountListWindow::accountChosen, this, [this](const QString& account) {
            loginWindow()->raise();
            loginWindow()->activateWindow();
            emit accountChosen(account);
        });
    }
    return mAccountList.get();
}

KeyWindows* AppWindows::keyWindows() {
    if (!mKeyWindows)
        mKeyWindows = std::make_unique<KeyWindows>(mApplicationName);
    return mKeyWindows.get();
}

BandwidthTestWindow* AppWindows::bandwidthTestWindow() {
    if (!mBandwidthTest) {
        mBandwidthTest = std::make_unique<BandwidthTestWindow>();
        connect(mBandwidthTest.get(), &BandwidthTestWindow::closeRequested, this,
                &AppWindows::bandwidthTestCloseRequested);
        connect(mBandwidthTest.get(), &BandwidthTestWindow::helpRequested, this,
                [this] { emit actionTriggered(QStringLiteral("launchBandwidthHelp:")); });
    }
    return mBandwidthTest.get();
}

void AppWindows::renderBandwidthTest(const RateTestState& state) {
    bandwidthTestWindow()->render(state);
}

void AppWindows::renderKeyWindows(const KeyWindowState& state) {
    keyWindows()->render(state);
}

void AppWindows::showAccountList(const QStringList& accounts) {
    accountListWindow()->showAccounts(accounts, loginWindow()->loginButtonFrame());
}

void AppWindows::fadeInLoginWindow(double seconds) {
    WindowFade::fadeIn(loginWindow(), seconds);
}

// The window comes to the front when it opens; a later rendering (the quota timer's, a listing's)
// never changes the stacking or the focus, which are the user's.
void AppWindows::renderMainWindow(const MainWindowState& state) {
    const bool wasShown = isMainWindowVisible();
    mainWindow()->render(state);
    if (state.visible && !wasShown) {
        mMain->raise();
        mMain->activateWindow();
    } else if (wasShown) {
        WindowShots::noteRendering(QStringLiteral("main-window"));
    }
}

void AppWindows::closeMainWindow() {
    if (mMain)
        mMain->hide();
}

void AppWindows::closeSessionWindows() {
    if (mProgress)
        mProgress->hide();
    if (mPreferences)
        mPreferences->close();
    mLogWindows->closeAll();
}

// Only a main window that exists shows the strip; the next rendering of it carries the line.
void AppWindows::renderNextSchedule(const QString& message) {
    if (mMain)
        mMain->renderNextSchedule(message);
}

void AppWindows::showSessionLogs(const QString& folder) {
    mLogWindows->showSessionLogs(folder);
}

void AppWindows::openLogFile(const QString& path) {
    mLogWindows->openLogFile(path);
}

// A window shown already comes to the front; one of another account's controller is made anew.
void AppWindows::showPreferencesWindow(PreferenceController& controller) {
    if (!mPreferences || mPreferencesFor != &controller) {
        mPreferences =
            std::make_unique<PreferencesWindow>(controller, NorvaneScheduleItem::isNorvaneApplication());
        mPreferencesFor = &controller;
    }
    if (mPreferences->isVisible()) {
        mPreferences->raise();
        mPreferences->activateWindow();
        return;
    }
    QWidget* owner = isMainWindowVisible() ? mMain.get() : nullptr;
    if (owner)
        OwnedWindow::keepAbove(mPreferences.get(), owner);
    mPreferences->showWindow(owner);
    WindowShots::saveShowing(mPreferences.get(), QStringLiteral("preferences"));
}

// A balloon pointing at the main window's information button; it goes with the main window.
void AppWindows::showInfoWindow(const BackupSetInfo& info) {
    if (!mInfoWindow) {
        MainWindow* main = mainWindow();
        QWidget* button = main->backupSetInfoButton();
        auto* view = new BackupSetInfoView;
        connect(view, &BackupSetInfoView::viewExcludedFilesRequested, this,
                [this] { emit actionTriggered(QStringLiteral("viewExcludedFiles:")); });
        const QPointF point = button->mapTo(main, button->rect().center());
        mInfoWindow = new AttachedWindow(view, point, main);
        mInfoWindow->setAttribute(Qt::WA_DeleteOnClose);
        connect(main, &QObject::destroyed, mInfoWindow.data(), &QObject::deleteLater);
        mInfoView = view;
        mInfoWindow->show();
    }
    mInfoView->render(info);
}

void AppWindows::closeInfoWindow() {
    if (mInfoWindow)
        mInfoWindow->close();
}

void AppWindows::selectExcludeTab() {
    if (mPreferences)
        mPreferences->selectExcludeTab();
}

// Over the main window, window-modal; the controller decides what the choice does.
void AppWindows::showMultipleMacWindow(const QString& computerFolder, const QStringList& machines) {
    if (mMultipleMac)
        return;
    mMultipleMac = new MultipleMacWindow(mainWindow());
    mMultipleMac->setAttribute(Qt::WA_DeleteOnClose);
    mMultipleMac->prepare(computerFolder, machines);
    connect(mMultipleMac, &MultipleMacWindow::proceedRequested, this, &AppWindows::multipleMacProceeded);
    mMultipleMac->open();
    WindowShots::saveAtFirstShow(mMultipleMac, QStringLiteral("multiple-computer-window"));
}

void AppWindows::multipleMacAnswered(const QString& refusal) {
    if (!mMultipleMac)
        return;
    if (refusal.isEmpty())
        mMultipleMac->accept();
    else
        WindowShots::saveAtFirstShow(mMultipleMac->refuse(mApplicationName, refusal),
                                     QStringLiteral("multiple-computer-refusal"));
}

void AppWindows::showFolderNameWindow() {
    if (mFolderName)
        return;
    mFolderName = new FolderNameWindow(mainWindow());
    mFolderName->setAttribute(Qt::WA_DeleteOnClose);
    connect(mFolderName, &FolderNameWindow::nameEntered, this, &AppWindows::folderNameEntered);
    connect(mFolderName, &QDialog::rejected, this, &AppWindows::folderNameCancelled);
    mFolderName->open();
    WindowShots::saveAtFirstShow(mFolderName, QStringLiteral("folder-name-window"));
}

// It waits for no answer: the set and its schedule are made meanwhile, and the choice comes back
// as an action. It holds up nothing either: the main window takes the user's clicks and keys while
// it shows, and it does not take the keyboard from the window the user types in. It opens in a
// turn after the main window's first drawing, which it is shown over: drawn in the same turn, it
// would keep the window thread from the user that much longer.
void AppWindows::showFirstLoginNotice(const QString& text) {
    QTimer::singleShot(1, this, [this, text] { openFirstLoginNotice(text); });
}

void AppWindows::openFirstLoginNotice(const QString& text) {
    auto* notice = new FirstLoginNotice(mApplicationName, text, frontWindow());
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setAttribute(Qt::WA_ShowWithoutActivating);
    notice->setWindowModality(Qt::NonModal);
    connect(notice, &FirstLoginNotice::actionTriggered, this, &AppWindows::actionTriggered);
    notice->show();
    WindowShots::saveAtFirstShow(notice, QStringLiteral("first-login-notice"));
}

// One sheet serves every "Schedule backup" of the main window; the controller closes it.
void AppWindows::showScheduleSheet(NorvaneSchedulerController& controller) {
    if (!mScheduleSheet) {
        mScheduleSheet = new ScheduleEditSheet(controller, mainWindow());
        connect(&controller, &NorvaneSchedulerController::sheetClosed, mScheduleSheet, &QDialog::hide);
    }
    mScheduleSheet->render();
    mScheduleSheet->open();
    WindowShots::saveShowing(mScheduleSheet, QStringLiteral("schedule-edit-sheet"));
}

// One window serves each sheet object of the controller for the life of the main window.
void AppWindows::showVersionSheet(VersionSheet& sheet) {
    if (!mVersionWindow) {
        auto* window = new VersionHistoryWindow(sheet, mainWindow());
        connect(window, &VersionHistoryWindow::helpRequested, this,
                [this] { emit actionTriggered(QStringLiteral("launchVersionHistoryHelp:")); });
        mVersionWindow = window;
    }
    mVersionWindow->open();
    WindowShots::saveAtFirstShow(mVersionWindow, QStringLiteral("version-history"));
}

void AppWindows::showShareSheet(ShareSheet& sheet) {
    if (!mShareWindow)
        mShareWindow = new NVShareController(sheet, mainWindow());
    mShareWindow->open();
    WindowShots::saveAtFirstShow(mShareWindow, QStringLiteral("share-sheet"));
}

void AppWindows::showSearchPanel(SearchPanel& panel) {
    if (!mSearchPanel)
        mSearchPanel = new SearchController(panel, mApplicationName, mainWindow());
    mSearchPanel->render(panel.state());
}

// The chooser opens as a sheet of the main window, so no event loop waits for it; Cancel answers too,
// so the controller hears of every ending.
void AppWindows::chooseRestoreFolder() {
    auto* chooser = new RestoreFolderChooser(mainWindow());
    connect(chooser, &QFileDialog::fileSelected, this, &AppWindows::restoreFolderChosen);
    connect(chooser, &QFileDialog::rejected, this, [this] { emit restoreFolderChosen({}); });
    chooser->open();
}

void AppWindows::folderNameAnswered(const QString& refusal) {
    if (!mFolderName)
        return;
    if (refusal.isEmpty())
        mFolderName->done(QDialog::Accepted);
    else
        mFolderName->refuse(mApplicationName, refusal);
}

void AppWindows::raiseFrontWindow() {
    QWidget* front = frontWindow();
    front->show();
    front->raise();
    front->activateWindow();
}

void AppWindows::renderMenus(const QList<MenuSection>& menus) {
    mMenus = menus;
    if (mMain)
        mMain->renderMenus(menus);
}

// Window-modal on the window in front, so that no loop of its own waits for the answer.
void AppWindows::beginSheet(const SheetRequest& request) {
    if (request.text.count('\n') >= ListSheet::kMostBoxLines) {
        beginListSheet(request);
        return;
    }
    auto* box = new QMessageBox(request.critical ? QMessageBox::Critical : QMessageBox::Information,
                                request.title, request.text, QMessageBox::NoButton, frontWindow());
    box->setObjectName(QStringLiteral("Sheet ") + request.context);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton* standard = box->addButton(request.defaultButton, QMessageBox::AcceptRole);
    standard->setObjectName(request.defaultButton);
    box->setDefaultButton(standard);
    if (!request.alternateButton.isEmpty())
        box->addButton(request.alternateButton, QMessageBox::RejectRole)
            ->setObjectName(request.alternateButton);
    connect(box, &QMessageBox::buttonClicked, this,
            [this, standard, context = request.context](QAbstractButton* button) {
                emit sheetEnded(button == standard ? 1 : 0, context);
            });
    box->open();
    WindowShots::saveAtFirstShow(box, "sheet " + request.context);
}

// A box would grow past the screen with a long list, and its buttons with it.
void AppWindows::beginListSheet(const SheetRequest& request) {
    auto* sheet = new ListSheet(request, frontWindow());
    sheet->setObjectName(QStringLiteral("Sheet ") + request.context);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &ListSheet::ended, this,
            [this, context = request.context](int code) { emit sheetEnded(code, context); });
    sheet->open();
    WindowShots::saveAtFirstShow(sheet, "sheet " + request.context);
}

// The sheet is closed as it is, its buttons untouched, so no end comes back for it.
void AppWindows::endSheets(const QString& context) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QDialog*>(window);
            box && box->objectName() == QStringLiteral("Sheet ") + context && box->isVisible()) {
            box->disconnect(this);
            box->close();
        }
}

void AppWindows::showRenameSheet(const QString& name) {
    auto* sheet = new NVRenameController(name, frontWindow());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &NVRenameController::renameAsked, this, &AppWindows::renameAsked);
    sheet->open();
    WindowShots::saveAtFirstShow(sheet, QStringLiteral("rename-sheet"));
}

// Beside the window in front, which stays usable; the user closes it.
void AppWindows::showAboutWindow(const QString& title, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, frontWindow());
    box->setObjectName(QStringLiteral("AboutWindow"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    WindowShots::saveAtFirstShow(box, QStringLiteral("about-window"));
}

// The help pages and the web site open in the user's browser.
void AppWindows::openUrl(const QUrl& url) {
    if (!QDesktopServices::openUrl(url))
        TSLogger::logInteractiveTrace(QString("Unable to register the help book: %1").arg(url.toString()));
}

std::optional<QRect> AppWindows::mainWindowFrame() const {
    if (!isMainWindowVisible())
        return std::nullopt;
    return mMain->geometry();
}

// The frame the last session left is known at start; the main window is made only for a session,
// and takes the frame then.
void AppWindows::setMainWindowFrame(const QRect& frame) {
    if (mMain)
        ScreenPlacement::place(mMain.get(), frame);
    else
        mStoredMainFrame = frame;
}

void AppWindows::showProgressWindow(const QString& title, const std::optional<QRect>& storedFrame) {
    OwnedWindow::keepAbove(progressWindow(), mainWindow());
    mProgress->setWindowTitle(title);
    mProgress->move(
        WindowPlacement::progressWindowOrigin(storedFrame, mainWindow()->geometry(), mProgress->size()));
    mProgress->show();
    mProgress->raise();
}

// A progress window the user closed during the run comes back where it was.
void AppWindows::orderFrontProgressWindow() {
    if (!mProgress)
        return;
    mProgress->show();
    mProgress->raise();
    mProgress->activateWindow();
}

bool AppWindows::askNoOrYes(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, frontWindow());
    QPushButton* no = box.addButton(QStringLiteral("No"), QMessageBox::RejectRole);
    QPushButton* yes = box.addButton(QStringLiteral("Yes"), QMessageBox::AcceptRole);
    box.setDefaultButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void AppWindows::renderProgressWindow(const ProgressWindowState& state) {
    progressWindow()->render(state);
}

// Every box made clears the process-wide title, so the progress window's box is made first.
void AppWindows::setGlobalTitle(const QString& title) {
    progressWindow();
    RoundedBox::setGlobalTitle(title);
}

// Hidden rather than closed, so that only the user's close says where he put it.
std::optional<QRect> AppWindows::dismissProgressWindow() {
    if (!mProgress || !mProgress->isVisible())
        return std::nullopt;
    const QRect frame = mProgress->frameGeometry();
    mProgress->hide();
    return frame;
}

bool AppWindows::askYesNo(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, frontWindow());
    QPushButton* yes = box.addButton(QStringLiteral("Yes"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("No"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.exec();
    return box.clickedButton() == yes;
}

// The progress window shows only while a run goes on; it goes into the dock and comes back with
// the main window.
void AppWindows::followIntoTheDock() {
    if (mProgress && mProgress->isVisible())
        mProgress->showMinimized();
}

void AppWindows::followOutOfTheDock() {
    if (!mProgress || !mProgress->isMinimized())
        return;
    mProgress->showNormal();
    mProgress->raise();
    mProgress->activateWindow();
}

// A new notice replaces the one shown before.
void AppWindows::showTimeMachineNotice(const QString& icon, bool isNorvaneApplication) {
    NVTimeMachineController::sharedTimeMachineController(icon, isNorvaneApplication).loadNib(mainWindow());
}

void AppWindows::showRemoteTree(RemoteTreeModel& model) {
    mRemoteTree = &model;
    if (mMain)
        mMain->showRemoteTree(model);
}

void AppWindows::setRemoteMenuSource(RemoteOutlineMenu::Source source) {
    mRemoteMenuSource = std::move(source);
    if (mMain)
        mMain->setRemoteMenuSource(mRemoteMenuSource);
}

void AppWindows::showLocalTree(LocalOutlineModel& model) {
    mLocalTree = &model;
    if (mMain)
        mMain->showLocalTree(model);
}

void AppWindows::setLocalMenuSources(MainWindow::LocalMenuSource local,
                                     MainWindow::BackupSetMenuSource backupSet) {
    mLocalMenuSource = std::move(local);
    mBackupSetMenuSource = std::move(backupSet);
    if (mMain)
        mMain->setLocalMenuSources(mLocalMenuSource, mBackupSetMenuSource);
}

// Over the window in front (the login window, as a rule); one window at a time.
void AppWindows::showProxyWindow(ProxyController& controller) {
    if (!mProxy) {
        mProxy = new ProxyWindow(controller, mApplicationName, frontWindow());
        mProxy->setAttribute(Qt::WA_DeleteOnClose);
        connect(mProxy, &ProxyWindow::helpRequested, this,
                [this] { emit actionTriggered(QStringLiteral("launchProxyHelp:")); });
    }
    mProxy->showSettings();
}

void AppWindows::closeProxyWindow() {
    if (mProxy)
        mProxy->close();
}

// A sheet of the main window, so no event loop waits for it.
void AppWindows::chooseFolderToAdd() {
    auto* chooser = new AddFolderChooser(mainWindow());
    connect(chooser, &QFileDialog::filesSelected, this, &AppWindows::foldersChosenToAdd);
    chooser->open();
}

void AppWindows::showBackupSetTables(BackupSetTables& tables) {
    mTables = &tables;
    if (mMain)
        mMain->showTables(tables.backupSetModel(), tables.localFilesModel());
}
