#pragma once

#include "AccountChangeServices.h"
#include "ApplicationFileIndex.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class AccountChangeJob;
class ClassicDeleteJob;
class DeletionJournalJob;
class EmptyTrashSearchJob;
class RemoteTreeModel;
class SheetEndDispatcher;
class ShellWindows;
struct AccountChangeResult;
struct AccountSession;
struct MainWindowState;
struct ShellFlags;

// The changes of the account the user asks for in the remote browser, its search panel and its
// trash: the delete (to the trash or for good), the move back, the emptying of the trash and the
// rename. One change runs at a time, as a job under a busy sheet whose Cancel stops it; its end
// records what the account deleted, corrects the quota, lists the changed folder again and says
// how it went. The controller owns it and answers its services.
class AccountChangeController : public QObject, private ApplicationFileIndex {
    Q_OBJECT
public:
    AccountChangeController(AccountChangeServices& services, const AccountSession& session, ShellFlags& flags,
                            const MainWindowState& window, SheetEndDispatcher& sheets,
                            RemoteTreeModel* remoteTree);

    void setWindows(ShellWindows* windows) { mWindows = windows; }
    // A change of the account runs.
    bool isChanging() const { return !mAccountChange.isNull(); }
    // The session file of the deletion that runs or ran last.
    QString sessionFilePath() const { return mSessionFilePath; }
    // "/" and the name of this computer's own folder of the account; empty when it has none.
    QString computerFolder() const;

    // The trash view's deletes and move back, and the rename sheet's name.
    void deleteFromTrash(const QStringList& paths, bool emptyTrash);
    void moveBackFromTrash(const QStringList& paths);
    void deleteRemotePaths(const QStringList& paths, bool fromTrash);
    // The search panel's delete of its ticked rows: the list of what goes is shown first, and its
    // OK starts the delete.
    void showDeletionList(const QStringList& paths, bool fromTrash);
    void emptyTrashFromSearch();
    void renameSelectedRemoteItem(const QString& typed);
    void cancelAccountChange();
    // The "Delete" question's Yes on the selected remote item.
    void startRemoteDeletion();
    // The browser's rename, delete and cancel of a change; false for another action.
    bool performAccountChangeAction(const QString& action);
    void recoverInterruptedDelete();
    // The session ends while a change runs: it stops, and what it did still leaves the database.
    void endWithSession();
    void recordFailedSyncListing(const QStringList& lines);

private:
    QString openChangeSession(int operation);
    void startAccountChange(AccountChangeJob* job, const QString& busyTitle, const QString& firstPath);
    QString busyDetailFor(const QString& path) const;
    QString shownAccountPath(const QString& path) const;
    ClassicDeleteJob* classicDeleteJob(const QStringList& paths);
    DeletionJournalJob* accountChangeFinished(const AccountChangeResult& result);
    DeletionJournalJob* recordDeletions(const QStringList& deleted, bool sync);
    void quotaAfterAccountChange(const AccountChangeResult& result);
    static QString cancelNotice(const AccountChangeResult& result);
    QString shownFolderAbove(const QString& path) const;
    void showUpgradeSheet(const QString& text);

    AccountChangeServices& mServices;
    const AccountSession& mSession;
    ShellFlags& mFlags;
    const MainWindowState& mWindow;
    SheetEndDispatcher& mSheets;
    RemoteTreeModel* mRemoteTree;
    ShellWindows* mWindows = nullptr;
    QPointer<AccountChangeJob> mAccountChange;
    // The listing of the whole trash that comes before emptying it.
    QPointer<EmptyTrashSearchJob> mEmptyTrashListing;
    QString mSessionFilePath;
};
