#pragma once

#include "AccountChangeServices.h"
#include "ApplicationFileIndex.h"
#include "SyncPlanner.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class AccountChangeController;
class LoginController;
class RemoteListingJob;
class RemoteTreeModel;
class SheetEndDispatcher;
class ShellWindows;
class SyncListingJob;
class TreeNode;
struct AccountSession;
struct ShellFlags;

// The toolbar's Sync of the remote folders the user ticked: it explains itself, lists what the
// account holds that this computer no longer has, shows that list and asks twice before the
// account changes hand it to their delete. The listing runs under a busy sheet whose Cancel stops
// it. The controller owns it and answers its services.
class SyncController : public QObject, private ApplicationFileIndex {
    Q_OBJECT
public:
    SyncController(AccountChangeServices& services, AccountChangeController& changes, LoginController& login,
                   const AccountSession& session, ShellFlags& flags, SheetEndDispatcher& sheets,
                   RemoteTreeModel* remoteTree);

    void setWindows(ShellWindows* windows) { mWindows = windows; }
    // The listing of what the sync would delete runs.
    bool isListing() const { return !mSyncListing.isNull(); }
    // The toolbar's Sync of the selected remote folders, and the cancel of its listing.
    void onSync(const QStringList& selection);
    void cancelSyncOperation();
    // The browser's Sync and the cancel of its listing; false for another action.
    bool performSyncAction(const QString& action);

private:
    QList<SyncPlanner::Folder> syncFolders(const QStringList& selection) const;
    static QStringList withChildrenOf(const QStringList& selection, const TreeNode* folder);
    void explainSync(const QStringList& selection);
    void startSyncListing();
    void showSyncList(const QStringList& paths);
    void confirmSyncDeletion(const QStringList& paths);

    AccountChangeServices& mServices;
    AccountChangeController& mChanges;
    LoginController& mLogin;
    const AccountSession& mSession;
    ShellFlags& mFlags;
    SheetEndDispatcher& mSheets;
    RemoteTreeModel* mRemoteTree;
    ShellWindows* mWindows = nullptr;
    QPointer<SyncListingJob> mSyncListing;
    // The listing of this computer's own folder that a sync of it waits for.
    QPointer<RemoteListingJob> mSyncComputerListing;
    QList<SyncPlanner::Folder> mSyncFolders;
};
