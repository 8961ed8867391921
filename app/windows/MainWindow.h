#pragma once

#include "MainMenuModel.h"
#include "MainWindowState.h"
#include "RemoteOutlineMenu.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class DropOperation;
class NorvaneLogoView;
class BackupSetSizeView;
class BackupSetTableModel;
class LocalFilesTableModel;
class LocalOutlineModel;
class MultipleMacMessageView;
class TSTableView;
class QuotaView;
class ThrottleView;
class QCheckBox;
class QLabel;
class QProgressDialog;
class OutlineShot;
class QPushButton;
class QTreeWidget;
class RemoteTreeModel;
class TSOutlineView;
class ToolBarSet;
class TSScrollingMessageView;
class TSSplitView;
class TSThinSplitView;

// The main window of a session: the toolbar with its set of buttons and the logo, the side list
// of default backup folders, the local and remote trees and the backup-set table in split views,
// over the light blue-grey ground. It renders a MainWindowState and decides nothing.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    void render(const MainWindowState& state);
    void renderMenus(const QList<MenuSection>& menus);
    // Makes the trees drag sources and drop targets of the drop operation, and the local files
    // table a drop target of the account's items.
    void attachDrops(DropOperation& operation);
    // The local files and backup-set tables show the controller's models.
    void showTables(BackupSetTableModel& backupSet, LocalFilesTableModel& localFiles);
    // The remote outline shows the controller's tree, with the windows' row pictures.
    void showRemoteTree(RemoteTreeModel& model);
    // Where the remote outline's context menu comes from.
    void setRemoteMenuSource(RemoteOutlineMenu::Source source);
    // Where the context menus of the local outline (for the row's path, empty for none) and of the
    // backup-set table (for its selected rows' paths) come from.
    using LocalMenuSource = std::function<MenuModel(const QString& path)>;
    using BackupSetMenuSource = std::function<MenuModel(const QStringList& paths)>;
    void setLocalMenuSources(LocalMenuSource local, BackupSetMenuSource backupSet);
    // The local outline shows the controller's model, with the desktop's icons.
    void showLocalTree(LocalOutlineModel& model);
    TSTableView* backupSetTable() const { return mBackupSetTable; }
    TSTableView* localFilesTable() const { return mLocalFiles; }
    void renderNextSchedule(const QString& message);

    ToolBarSet* toolBarSet() const { return mToolBarSet; }
    NorvaneLogoView* logoView() const { return mLogo; }
    TSOutlineView* remoteOutline() const { return mRemoteOutline; }
    QPushButton* shareButton() const { return mShare; }
    QPushButton* upgradeButton() const { return mUpgrade; }
    QPushButton* trashButton() const { return mTrash; }
    TSScrollingMessageView* scheduleMessageView() const { return mScheduleMessage; }
    // The button the backup set's information window points at.
    QWidget* backupSetInfoButton() const;

signals:
    void minimised();
    void restored();
    // A menu, toolbar or button command by its action name.
    void actionTriggered(const QString& action);
    void closeRequested();
    // The share button, with the remote paths selected (kept in each item's user data).
    void shareRequested(const QStringList& remotePaths);
    // The remote outline's current row, by its remote path; empty for none.
    void remoteSelectionChanged(const QString& path);
    void continuousProtectionToggled(bool on);
    void throttleToggled(bool on);
    void throttleValueChosen(int value);
    // A place of the side bar was selected.
    void localPlaceSelected(const QString& place);
    // The delete key in the backup-set table, or its menu's Remove: its selected rows' paths.
    void backupSetRowsRemoved(const QStringList& paths);
    // The delete key on a row of the local files table.
    void localPlaceRemoved(const QString& place);
    // The local outline's current row, by its path; empty for none.
    void localSelectionChanged(const QString& path);
    // The backup-set table's one selected row, by its path; empty for none or several.
    void backupSetSelectionChanged(const QString& path);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // A left click anywhere in the window first closes the backup set's information window.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QPushButton* button(const QString& title, const QString& name, QWidget* parent);
    void buildToolBar();
    QWidget* buildControlRows(QWidget* ground);
    QList<QWidget*> buildControls(QWidget* ground);
    QWidget* buildPanes();
    QWidget* buildLocalRemoteView();
    QString selectedLocalFilesPath() const;
    QStringList selectedBackupSetPaths() const;
    void backupSetRowsSelected();
    void buildContextMenus();
    void placeSelectionChanged();
    void setRemoteColumns(const QStringList& identifiers, const QString& rootTitle);
    void applyRemoteColumns();
    void closeRemoteBusySheet();
    void showDrawingLater();
    void renderRemoteBusySheet(const QString& title, const QString& detail, const QString& cancelAction);

    ToolBarSet* mToolBarSet = nullptr;
    NorvaneLogoView* mLogo = nullptr;
    TSThinSplitView* mMainSplit = nullptr;
    TSSplitView* mSubSplit = nullptr;
    TSTableView* mLocalFiles = nullptr;
    TSTableView* mBackupSetTable = nullptr;
    TSOutlineView* mLocalOutline = nullptr;
    TSOutlineView* mRemoteOutline = nullptr;
    QPointer<RemoteTreeModel> mRemoteTree;
    RemoteOutlineMenu* mRemoteMenu = nullptr;
    LocalMenuSource mLocalMenuSource;
    BackupSetMenuSource mBackupSetMenuSource;
    OutlineShot* mRemoteShot = nullptr;
    OutlineShot* mLocalShot = nullptr;
    QProgressDialog* mRemoteBusySheet = nullptr;
    // What the busy sheet's Cancel asks for; empty while it has none.
    QString mRemoteBusyCancelAction;
    // The remote columns the account has, and their titles.
    QStringList mRemoteColumnIds;
    QString mRemoteRootTitle;
    QPushButton* mShare = nullptr;
    QPushButton* mUpgrade = nullptr;
    QPushButton* mTrash = nullptr;
    QCheckBox* mContinuousProtection = nullptr;
    QLabel* mNote = nullptr;
    QuotaView* mQuota = nullptr;
    MultipleMacMessageView* mMultipleMac = nullptr;
    QString mMultipleMacFolder;
    bool mMultipleMacCollapsed = false;
    BackupSetSizeView* mBackupSetSize = nullptr;
    QString mBackupSetSizeText;
    quint64 mLastClosingPress = 0;
    ThrottleView* mThrottle = nullptr;
    TSScrollingMessageView* mScheduleMessage = nullptr;
};
