/*
 * Turns the session's flags and the user's selection into which menu items can be chosen. The main
 * menu is answered as a set of titles: enabledItems picks a base set from the login and job flags,
 * then isDisconnectEnabled has the last word on Disconnect. The three ViewMenus functions instead
 * build whole menus with fixed tags and places, in which only the enabling and the exclude title
 * vary. No result is kept between calls, so a caller asks again after a flag or the selection
 * changes.
 */
#include "MenuState.h"

namespace {

// Constant-initialised, so that the titles are there for callers that run during other files'
// static initialisation.
constexpr QLatin1String kConnect("Connect");
constexpr QLatin1String kDisconnect("Disconnect");
constexpr QLatin1String kBackup("Backup");
constexpr QLatin1String kRestore("Restore");
constexpr QLatin1String kHelp("Norvane Help");

// Goes through namedItems rather than the excluded set, so the result holds named titles only, and
// excluding a title that is not in the list changes nothing.
QSet<QString> allBut(const QSet<QString>& excluded) {
    QSet<QString> result;
    for (const QString& title : MenuState::namedItems())
        if (!excluded.contains(title))
            result.insert(title);
    return result;
}

} // namespace

// The titles are also the keys of the sets made here, compared letter by letter: "Preferences…"
// has the single ellipsis character, and three dots would not match it.
const QStringList& MenuState::namedItems() {
    static const QStringList titles = {QString(kConnect),
                                       QStringLiteral("Preferences…"),
                                       kDisconnect,
                                       kBackup,
                                       kRestore,
                                       QStringLiteral("Session Log"),
                                       QStringLiteral("Interactive Log"),
                                       QStringLiteral("Scheduled Backup Log"),
                                       kHelp,
                                       QStringLiteral("Send Error Report"),
                                       QStringLiteral("Website")};
    return titles;
}

// The first condition that holds decides. Of the 11 titles, a running job leaves 8, and a running
// search then takes Disconnect too, leaving 7. A visible login window over a logged-in session
// leaves none, not even the help.
QSet<QString> MenuState::enabledItems() const {
    QSet<QString> enabled;
    if (!userLoggedIn)
        enabled = {kConnect, kHelp};
    else if (loginWindowVisible)
        enabled = {};
    else if (jobsInProgress || schedulerSheetOpen)
        enabled = allBut({kConnect, kBackup, kRestore});
    else
        enabled = allBut({kConnect});
    // Comes after the branches because allBut puts Disconnect into the set whatever else is
    // running; removing a title that is absent does nothing.
    if (!isDisconnectEnabled())
        enabled.remove(kDisconnect);
    return enabled;
}

// jobsInProgress is not asked here: during a backup or restore Disconnect stays available, and
// shoulQuit puts the question to the user.
bool MenuState::isDisconnectEnabled() const {
    if (storagePlatformDeletion || deleteRequestRunning || syncCleanupRunning || searchRunning)
        return false;
    return userLoggedIn;
}

bool MenuState::isRateTestEnabled() const {
    return userLoggedIn && !loginWindowVisible && orkaAccount && !rateTestRunning;
}

namespace ViewMenus {

MenuModel localOutlineMenu(const LocalSelection& selection) {
    // A folder qualifies unless it is a mounted volume; any other item only when its name ends in
    // ".app", in lower case, so "Tool.app" does and "Tool.APP" does not.
    const bool sizeEnabled =
        selection.hasRow &&
        (selection.isFolder ? !selection.isMountedVolume : selection.name.endsWith(QLatin1String(".app")));
    const QString excludeTitle = selection.excluded ? QStringLiteral("Include files/folders")
                                                    : QStringLiteral("Exclude files/folders");
    return {{"showFolderSize:", "Get folder size", 0, false, sizeEnabled},
            {"excludeSelected:", excludeTitle, 1, false, selection.hasData},
            {"sortData:", "Sort", 2, false, true}};
}

MenuModel remoteOutlineMenu(const RemoteSelection& selection, const MenuState& state) {
    // Every item of this menu needs row, so a running job switches off all seven at once.
    const bool row = selection.hasRow && !state.jobsInProgress;
    const bool idleFolder = row && selection.isFolder && !state.backupRunning && !state.restoreRunning;
    // The marker is looked for anywhere in the path, so whatever lies below such a folder cannot
    // be deleted either.
    const bool deleteEnabled =
        row && !selection.path.contains(QLatin1String("BackUp_nightly.")) && !state.mainWindowHasSheet;
    // Only version 1 is ruled out: a file with version 3 has the item, and so has one still at the
    // default 0.
    const bool versionsEnabled = row && !state.searchRunning && selection.version != 1 && !selection.isFolder;
    // An exact comparison: that one folder is not shared, while the paths below it are not held
    // back.
    const bool shareEnabled = row && selection.path != QLatin1String("/Encrypted_Data");
    return {{"showRemoteFolderSize:", "Get folder size", 0, false, idleFolder},
            {"showVersionHistory:", "Show Version History", 1, false, versionsEnabled},
            {"onRename:", "Rename", 2, false, row},
            {"onShare:", "Share", 3, false, shareEnabled},
            {"searchSelectedRemoteFolder:", "Search in folder", 4, false, idleFolder},
            {"refreshSelectedRemoteFolder:", "Refresh", 5, false, idleFolder},
            {"deleteRemoteFolder:", "Delete", 6, false, deleteEnabled}};
}

// With three rows selected the size is off, since it needs exactly one row that is a folder, while
// "Show in folder" stays on and "Remove" waits only for a backup or restore to end.
MenuModel backupSetMenu(const BackupSetSelection& selection, const MenuState& state) {
    const bool row = selection.rows > 0;
    return {{"showBackupSetFolderSize:", "Get folder size", 0, false,
             selection.rows == 1 && selection.singleFolder},
            {"deleteBackupSet:", "Remove", 1, false, row && !state.backupRunning && !state.restoreRunning},
            {"revealBackupSetItem:", "Show in folder", 2, false, row}};
}

} // namespace ViewMenus
