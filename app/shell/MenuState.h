#pragma once

#include "MenuItemModel.h"

#include <QSet>
#include <QString>
#include <QStringList>

// Which menu items the application enables, as a function of what the session is doing: the
// main menu's named items, the Disconnect command and the menus of the local tree, the remote
// tree and the backup-set table. No window is asked; the windows render the models made here.
struct MenuState {
    bool userLoggedIn = false;
    bool loginWindowVisible = false;
    // A restore, backup, disconnect, snapshot listing, sync clean-up or search runs.
    bool jobsInProgress = false;
    bool schedulerSheetOpen = false;
    bool backupRunning = false;
    bool restoreRunning = false;
    bool storagePlatformDeletion = false;
    bool deleteRequestRunning = false;
    bool syncCleanupRunning = false;
    bool searchRunning = false;
    bool mainWindowHasSheet = false;
    // The rate test belongs to an Orka account, and one test runs at a time.
    bool orkaAccount = false;
    bool rateTestRunning = false;

    // The items of the main menu whose enabling depends on the session, by title.
    static const QStringList& namedItems();
    // The named items this state enables.
    QSet<QString> enabledItems() const;
    bool isDisconnectEnabled() const;
    bool isRateTestEnabled() const;
};

// The item under the pointer in the local tree.
struct LocalSelection {
    bool hasRow = false;
    bool isFolder = false;
    bool isMountedVolume = false;
    QString name;
    bool excluded = false;
    bool hasData = false;
};

// The item under the pointer in the remote tree.
struct RemoteSelection {
    bool hasRow = false;
    QString path;
    bool isFolder = false;
    int version = 0;
};

// The rows selected in the backup-set table.
struct BackupSetSelection {
    int rows = 0;
    bool singleFolder = false;
};

namespace ViewMenus {

// Tags of the items these menus hold.
MenuModel localOutlineMenu(const LocalSelection& selection);
MenuModel remoteOutlineMenu(const RemoteSelection& selection, const MenuState& state);
MenuModel backupSetMenu(const BackupSetSelection& selection, const MenuState& state);

} // namespace ViewMenus
