/*
 * Builds the right-click menus of the local tree and the backup set table, and carries out the
 * actions chosen in them. An action arrives as a bare text without its paths, so building a menu
 * first stores the clicked paths in the controller and the action reads them from there. Changing
 * an exclusion goes through the backup set first; the controller's lists, the tree and the set's
 * sizes follow only once that succeeds.
 */
#include "NorvaneforMacController.h"

#include "BackupSet.h"
#include "BackupSetTables.h"
#include "DictionaryFile.h"
#include "LocalOutlineModel.h"
#include "MenuState.h"
#include "TSUtility.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFileInfo>

// The right-clicked node becomes the one the menu's items act on.
MenuModel NorvaneforMacController::localContextMenu(const QStringList& paths) {
    // With no paths, value(0) gives an empty string, which clears the earlier choice and leaves
    // the selection without a row.
    mSelectedLocalPath = paths.value(0);
    LocalSelection selection;
    selection.hasRow = !mSelectedLocalPath.isEmpty();
    selection.hasData = selection.hasRow;
    if (selection.hasRow) {
        const QFileInfo item(mSelectedLocalPath);
        selection.isFolder = item.isDir();
        // The lookup compares exact texts, so cleanPath() first turns "/mnt/disk/" into
        // "/mnt/disk".
        selection.isMountedVolume =
            TSUtility::listMountedVolumesPaths().contains(QDir::cleanPath(mSelectedLocalPath));
        selection.name = item.fileName();
        selection.excluded = mBackupSet->exclusions().shouldExcludeUserFile(mSelectedLocalPath);
    }
    return ViewMenus::localOutlineMenu(selection);
}

MenuModel NorvaneforMacController::backupSetContextMenu(const QStringList& paths) {
    mSelectedBackupSetRows = paths;
    // The single path is set only for exactly one row: two rows leave it empty, while the row list
    // still holds both.
    mSelectedBackupSetPath = paths.size() == 1 ? paths.first() : QString();
    BackupSetSelection selection;
    selection.rows = int(paths.size());
    selection.singleFolder = paths.size() == 1 && QFileInfo(paths.first()).isDir();
    return ViewMenus::backupSetMenu(selection, menuState());
}

bool NorvaneforMacController::performViewMenuAction(const QString& action) {
    if (action == QLatin1String("excludeSelected:"))
        excludeSelectedLocalPath();
    else if (action == QLatin1String("sortData:"))
        sortLocalOutline();
    else if (action == QLatin1String("deleteBackupSet:")) {
        // The run flags are read when the action arrives, since a run may have started after the
        // menu was built.
        if (!mSelectedBackupSetRows.isEmpty() && !mFlags.backupRunning && !mFlags.restoreRunning)
            deleteBackupSet(mSelectedBackupSetRows);
    } else if (action == QLatin1String("revealBackupSetItem:")) {
        // absolutePath() is the folder holding the item, so "/home/u/a.txt" opens "/home/u"; with
        // several rows only the first counts.
        if (mWindows && !mSelectedBackupSetRows.isEmpty())
            mWindows->openUrl(QUrl::fromLocalFile(QFileInfo(mSelectedBackupSetRows.first()).absolutePath()));
    } else
        return false;
    // True means the action is known, even when a guard above kept it from doing anything.
    return true;
}

// The choice is kept with the account's lists; the tree shows it at once and the set's sizes are
// measured again under the new rules, so that its total follows.
void NorvaneforMacController::excludeSelectedLocalPath() {
    const QString path = mSelectedLocalPath;
    if (path.isEmpty() || isJobsInProgress())
        return;
    // The command is a toggle: a path excluded now is asked to be included, and the other way
    // round.
    const bool exclude = !mBackupSet->exclusions().shouldExcludeUserFile(path);
    if (!mBackupSet->excludeSelected(path, exclude)) {
        trace(QStringLiteral("The exclusion could not be stored: ") + path);
        return;
    }
    mExclusions = ExclusionLists::fromPreferences(DictionaryFile(UserDefaults::path()).read(),
                                                  mSession.gNorvaneUserName);
    localOutline().setExclusions(mBackupSet->exclusions().localviewExcludeList());
    saveBackupSetForSizeCalculation();
    reloadBackupSetTable();
}

// The tree is built again from the place, sorted, with the rows that were open opened again.
void NorvaneforMacController::sortLocalOutline() {
    LocalOutlineModel& outline = localOutline();
    if (!outline.place().isEmpty())
        outline.showPlace(outline.place());
}
