#include "RemoteBrowser.h"

#include "AccountChangeController.h"
#include "AccountSession.h"
#include "LocalFileList.h"
#include "MainMenuModel.h"
#include "ProxyController.h"
#include "RemoteAccount.h"
#include "RemoteBrowserServices.h"
#include "RemoteMenuModel.h"
#include "SearchDefaults.h"
#include "SearchPanel.h"
#include "ShellFlags.h"
#include "ShellWindows.h"
#include "TSLocalizedString.h"
#include "UserDefaults.h"

#include <utility>

SearchPanel& RemoteBrowser::sharedSearchController() {
    if (mSearchPanel)
        return *mSearchPanel;
    mSearchPanel = new SearchPanel(this);
    connect(mSearchPanel, &SearchPanel::recentSearchesChanged, this, &RemoteBrowser::updateSearchMenu);
    connect(mSearchPanel, &SearchPanel::closed, this, [this] {
        mFlags.searchRunning = false;
        mServices.renderMainWindow();
        if (std::exchange(mFlags.isAnyFileMoved, false))
            refreshRemoteServer();
    });
    // Each action takes the mode of the opening it was asked in, as a value. A change of the account
    // the panel started takes its rows along when it ends.
    connect(mSearchPanel, &SearchPanel::actionRequested, this, [this](const SearchPanel::Action& action) {
        const bool idle = !mChanges.isChanging();
        switch (action.kind) {
        case SearchPanel::Action::Kind::Delete:
            mChanges.showDeletionList(action.paths, action.trash);
            return;
        case SearchPanel::Action::Kind::Restore:
            executeRestorezForSearchedItems(action.paths);
            break;
        case SearchPanel::Action::Kind::MoveBack:
            mChanges.moveBackFromTrash(action.paths);
            break;
        }
        mFlags.deletionFromSearchPanel = idle && mChanges.isChanging();
    });
    connect(mSearchPanel, &SearchPanel::emptyTrashRequested, &mChanges,
            &AccountChangeController::emptyTrashFromSearch);
    connect(mSearchPanel, &SearchPanel::versionHistoryRequested, this, &RemoteBrowser::showVersionHistoryOf);
    return *mSearchPanel;
}

void RemoteBrowser::removeTickedSearchRows() {
    if (mSearchPanel)
        mSearchPanel->model().removeTickedRows();
}

// Opens the panel for the account as it is now; the trash mode and the folder belong to this
// opening only. A pattern given other than the field's own text is searched at once.
void RemoteBrowser::orderFrontSearchPanelForWindow(const QString& searchString, bool trash,
                                                   bool inSelectedFolder) {
    if (mServices.isJobsInProgress()) {
        mServices.trace(QStringLiteral("The search panel does not open while a job runs"));
        return;
    }
    SearchPanel::Account account;
    account.setup.account = mServices.remoteAccount();
    account.setup.classicToolPath = TSLocalizedString(QStringLiteral("ExecuterPath"));
    account.setup.classicServer = mSession.gServerName;
    account.setup.classicPort = "--port=" + TSLocalizedString(QStringLiteral("NonSSLPort"));
    account.setup.proxyEnvironment =
        ProxyController::initWithProxyDetailsFilePath(mServices.pathForApplicationFile(kProxySetting))
            .proxyPasswordEnvironment();
    if (mServices.shouldUseLDB())
        account.database = mServices.localFileList();
    account.defaultsPath = UserDefaults::path();
    SearchPanel::Opening opening;
    opening.trash = trash;
    opening.searchSelectedFolder = inSelectedFolder;
    const QString selected = mServices.selectedRemotePath();
    opening.selectedFolder = inSelectedFolder && selected != QLatin1String("/") ? selected : QString();
    opening.text = searchString;
    SearchPanel& panel = sharedSearchController();
    mFlags.searchRunning = true;
    panel.open(account, opening);
    if (mWindows)
        mWindows->showSearchPanel(panel);
    if (!searchString.trimmed().isEmpty())
        panel.performSearch(searchString);
}

void RemoteBrowser::showSearchPanel() {
    if (mSearchPanel && mWindows)
        mWindows->showSearchPanel(*mSearchPanel);
}

void RemoteBrowser::closeSearchPanel() {
    if (mSearchPanel && mSearchPanel->state().visible)
        mSearchPanel->closePanel();
}

// The restore run takes the ticked rows as its set; the panel closes first, as the run is a job of
// the main window. The rows are account paths, which begin with "/" whatever the search gave.
void RemoteBrowser::executeRestorezForSearchedItems(const QStringList& paths) {
    closeSearchPanel();
    QStringList restoreSet;
    for (const QString& path : paths)
        restoreSet << (path.startsWith('/') ? path : '/' + path);
    if (mServices.OnRestoreButton(restoreSet, true) && mWindows)
        mWindows->chooseRestoreFolder();
}

// The main window's search menu holds the recent searches as the defaults have them now; other
// programs of the account may have changed the list since it was last read.
void RemoteBrowser::updateSearchMenu() {
    mRecentSearches = SearchDefaults(UserDefaults(UserDefaults::path())).recentSearches();
    mServices.renderMenus();
}

// The window has no search field to take a chosen recent search, so the panel opens with it and
// searches it, as the field's search would.
bool RemoteBrowser::performSearchMenuAction(const QString& action) {
    if (action == QLatin1String("showSearchPanel:")) {
        orderFrontSearchPanelForWindow(QString(), false, false);
    } else if (action == QLatin1String("clearRecent:")) {
        SearchDefaults(UserDefaults(UserDefaults::path())).clearRecent();
        updateSearchMenu();
    } else if (action == RemoteMenuModel::kViewTrash) {
        if (mSession.mIsOrkaUser)
            orderFrontSearchPanelForWindow(QStringLiteral("*"), true, true);
    } else if (action.startsWith(MainMenuModel::kRecentSearchPrefix)) {
        bool number = false;
        const qsizetype place = action.mid(MainMenuModel::kRecentSearchPrefix.size()).toLongLong(&number);
        if (number && place >= 0 && place < mRecentSearches.size())
            orderFrontSearchPanelForWindow(mRecentSearches.at(place), false, false);
    } else {
        return false;
    }
    return true;
}
