#pragma once

#include "ApplicationFileIndex.h"
#include "MenuItemModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class AccountChangeController;
class RemoteBrowserServices;
class RemoteFolderSizeJob;
class RemoteListingJob;
class RemoteTreeModel;
class SearchPanel;
class ShareSheet;
class ShellWindows;
class SnapshotSwitchJob;
class TreeNode;
class VersionSheet;
struct AccountSession;
struct RemoteSelection;
struct ShellFlags;

// The account's side of the main window: the listings that fill the remote outline, the switch of
// the snapshots, the size of a remote folder, the version and share sheets, the outline's context
// menu and the search panel with its recent searches. Each job it starts waits for the server
// under the main window's busy sheet; one listing runs at a time. The controller owns it and
// answers its services; the changes of the account it hands the search panel's actions to.
class RemoteBrowser : public QObject, private ApplicationFileIndex {
    Q_OBJECT
public:
    enum class SnapshotSender { Toolbar, Preferences };

    RemoteBrowser(RemoteBrowserServices& services, const AccountSession& session, ShellFlags& flags,
                  RemoteTreeModel& remoteTree, AccountChangeController& changes);

    void setWindows(ShellWindows* windows) { mWindows = windows; }

    // The listings read the hidden-file switch from here; it is taken at login and whenever the
    // preferences change it.
    static void applyHiddenFilesPreference();
    // One listing at a time: a newer one supersedes the one that runs, whose result is then dropped.
    void startRemoteListing(const QString& path, bool refresh);
    void cancelRemoteListing();
    // The snapshot switch and the folder size stop as the session ends.
    void stopServerJobs();
    // Lists the account's top folder again, unless a job runs.
    void refreshRemoteServer();
    // The context menu's "Refresh": the selected folder's children are listed again.
    void refreshSelectedRemoteFolder();
    // The snapshot switch of the toolbar, or of the preferences, which have set the switch.
    void onSnapshotButtonClick(SnapshotSender sender);
    bool isSwitchingSnapshots() const { return !mSnapshotSwitch.isNull(); }
    // A classic account's snapshots are on: the setting, or a snapshot folder at the top.
    bool isSnapshotEnabled() const;
    // Switches them off at the server without a window, as the session ends.
    void disableSnapshot();
    // The switch-off as the session ends while it goes on; the quit waits for it a while.
    SnapshotSwitchJob* silentSnapshotDisable() const;
    // The selected remote folder's size, told in an alert.
    void showRemoteFolderSize();
    // The version sheet of the selected file, and the share sheet of remote paths.
    void showVersionHistory();
    void showVersionHistoryOf(const QString& path);
    void shareFiles(const QStringList& remotePaths);
    // The remote outline's context menu for the row under the pointer.
    MenuModel remoteContextMenu(const RemoteSelection& selection) const;
    // A listing, a snapshot switch or a folder size waits for the server.
    bool isRemoteBrowserBusy() const;
    // The browser's own commands and the search menu's; false for another action.
    bool performRemoteBrowserAction(const QString& action);
    bool performSearchMenuAction(const QString& action);
    // The names of the account's top folder as last listed; a disconnect forgets them.
    const QStringList& rootNames() const { return mRemoteFoldersList; }
    void forgetRootNames() { mRemoteFoldersList.clear(); }

    // --- Search panel (RemoteBrowser_Search.cpp) ---
    // Opens the panel for the account as it is now; the trash mode and the folder belong to this
    // opening only.
    void orderFrontSearchPanelForWindow(const QString& searchString, bool trash, bool inSelectedFolder);
    void showSearchPanel();
    void closeSearchPanel();
    void removeTickedSearchRows();
    void executeRestorezForSearchedItems(const QStringList& paths);
    // The recent searches as the defaults have them now, into the menus.
    void updateSearchMenu();
    const QStringList& recentSearches() const { return mRecentSearches; }

signals:
    // The account's top folder was listed, with the names it holds.
    void rootListed(const QStringList& names);
    // The version sheet's restore of a version, its list written.
    void versionRestoreRequested(const QString& listPath, const QString& destination,
                                 const QString& versionName);
    void quitRequested(int exitCode);

private:
    void endForOlderToolVersion();
    void remoteListed(const QString& path, const QStringList& names,
                      const QList<std::shared_ptr<TreeNode>>& rows, bool refresh);
    // The search panel, made on first use.
    SearchPanel& sharedSearchController();

    RemoteBrowserServices& mServices;
    const AccountSession& mSession;
    ShellFlags& mFlags;
    RemoteTreeModel& mRemoteTree;
    AccountChangeController& mChanges;
    ShellWindows* mWindows = nullptr;
    // The jobs that run; each deletes itself once it has finished.
    QPointer<RemoteListingJob> mListing;
    QPointer<SnapshotSwitchJob> mSnapshotSwitch;
    QPointer<SnapshotSwitchJob> mSnapshotDisable;
    QPointer<RemoteFolderSizeJob> mFolderSize;
    QPointer<VersionSheet> mVersionSheet;
    QPointer<ShareSheet> mShareSheet;
    SearchPanel* mSearchPanel = nullptr;
    QStringList mRecentSearches;
    QStringList mRemoteFoldersList;
};
