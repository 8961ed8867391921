/*
 * Opens, raises and closes the controller's one search panel and answers its signals. An opening
 * collects the account's connection settings in one struct and the mode of this opening in
 * another, then hands both to the panel. A flag of the controller marks the search as running from
 * just before the panel opens until its closed signal arrives.
 */
#include "NorvaneforMacController.h"

#include "ProxyController.h"
#include "RemoteAccount.h"
#include "SearchPanel.h"
#include "TSLocalizedString.h"
#include "UserDefaults.h"

namespace {

// MoveBack leaves the switch and shares the final return, which also gives a name to a kind
// outside the enumeration.
QString actionName(SearchPanel::Action::Kind kind) {
    switch (kind) {
    case SearchPanel::Action::Kind::Delete:
        return QStringLiteral("executeDeleteForSearchedItems");
    case SearchPanel::Action::Kind::Restore:
        return QStringLiteral("executeRestorezForSearchedItems");
    case SearchPanel::Action::Kind::MoveBack:
        break;
    }
    return QStringLiteral("executeMoveFromTrash");
}

} // namespace

SearchPanel& NorvaneforMacController::sharedSearchController() {
    // The early return keeps the connections below to one set; connecting again on a later call
    // would run each handler twice.
    if (mSearchPanel)
        return *mSearchPanel;
    mSearchPanel = new SearchPanel(this);
    connect(mSearchPanel, &SearchPanel::recentSearchesChanged, this,
            &NorvaneforMacController::updateSearchMenu);
    connect(mSearchPanel, &SearchPanel::closed, this, [this] {
        // The flag is cleared before the rendering, so the main window is drawn with the search
        // already over.
        mFlags.searchRunning = false;
        renderMainWindow();
    });
    // The deletion, the restore and the version sheet take the rows from here, each with the mode
    // of the opening it was asked in.
    connect(mSearchPanel, &SearchPanel::actionRequested, this, [this](const SearchPanel::Action& action) {
        trace(actionName(action.kind) + (action.trash ? QStringLiteral(" (trash): ") : QStringLiteral(": ")) +
              QString::number(action.paths.size()));
    });
    connect(mSearchPanel, &SearchPanel::emptyTrashRequested, this,
            [this] { trace(QStringLiteral("emptyTrashFromSearch")); });
    connect(mSearchPanel, &SearchPanel::versionHistoryRequested, this,
            [this](const QString& path) { trace("VersionHistory: " + path); });
    return *mSearchPanel;
}

// Opens the panel for the account as it is now; the trash mode and the folder belong to this
// opening only. A pattern given other than the field's own text is searched at once.
void NorvaneforMacController::orderFrontSearchPanelForWindow(const QString& searchString, bool trash,
                                                             bool inSelectedFolder) {
    if (isJobsInProgress())
        return;
    SearchPanel::Account account;
    account.setup.account = remoteAccount();
    account.setup.classicToolPath = TSLocalizedString(QStringLiteral("ExecuterPath"));
    account.setup.classicServer = mSession.gServerName;
    account.setup.classicPort = "--port=" + TSLocalizedString(QStringLiteral("NonSSLPort"));
    account.setup.proxyEnvironment =
        ProxyController::initWithProxyDetailsFilePath(pathForApplicationFile(kProxySetting))
            .proxyPasswordEnvironment();
    if (shouldUseLDB())
        account.database = localFileList();
    account.defaultsPath = UserDefaults::path();
    SearchPanel::Opening opening;
    opening.trash = trash;
    opening.searchSelectedFolder = inSelectedFolder;
    // The top folder counts as no folder: "/Photos" is passed on as it is, while "/" becomes an
    // empty string.
    opening.selectedFolder =
        inSelectedFolder && mSelectedRemotePath != QLatin1String("/") ? mSelectedRemotePath : QString();
    opening.text = searchString;
    SearchPanel& panel = sharedSearchController();
    mFlags.searchRunning = true;
    panel.open(account, opening);
    if (mWindows)
        mWindows->showSearchPanel(panel);
    // Blank text opens the panel without a search, whereas "*" is searched at once. The search has
    // to follow open(), which gives the panel its account.
    if (!searchString.trimmed().isEmpty())
        panel.performSearch(searchString);
}

void NorvaneforMacController::showSearchPanel() {
    if (mSearchPanel && mWindows)
        mWindows->showSearchPanel(*mSearchPanel);
}

void NorvaneforMacController::closeSearchPanel() {
    // The running flag is left alone here; the handler of the closed signal resets it.
    if (mSearchPanel && mSearchPanel->state().visible)
        mSearchPanel->closePanel();
}
