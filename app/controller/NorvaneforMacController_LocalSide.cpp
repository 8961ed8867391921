#include "NorvaneforMacController.h"

#include "BackupSet.h"
#include "BackupSetTables.h"
#include "DictionaryFile.h"
#include "FolderToAdd.h"
#include "LocalOutlineModel.h"
#include "LoginController.h"
#include "MenuState.h"
#include "TSUtility.h"
#include "UserDefaults.h"

#include <QFileInfo>

// The row under the pointer as the menu's rules see it; no row, no path.
MenuModel NorvaneforMacController::localContextMenu(const QString& path) const {
    LocalSelection selection;
    if (!path.isEmpty()) {
        const QFileInfo item(path);
        selection.hasRow = true;
        selection.hasData = true;
        selection.isFolder = item.isDir();
        selection.isMountedVolume = TSUtility::listMountedVolumesPaths().contains(path);
        selection.name = item.fileName();
        selection.excluded = mBackupSet->exclusions().shouldExcludeUserFile(path);
    }
    return ViewMenus::localOutlineMenu(selection);
}

MenuModel NorvaneforMacController::backupSetContextMenu(const QStringList& paths) const {
    BackupSetSelection selection;
    selection.rows = int(paths.size());
    selection.singleFolder = paths.size() == 1 && QFileInfo(paths.first()).isDir();
    return ViewMenus::backupSetMenu(selection, menuState());
}

bool NorvaneforMacController::performLocalSideAction(const QString& action) {
    if (action == QLatin1String("excludeSelected:"))
        excludeSelected();
    else if (action == QLatin1String("sortData:"))
        sortData();
    else if (action == QLatin1String("revealBackupSetItem:"))
        revealBackupSetItem();
    else if (action == QLatin1String("BrowseAndSelectFiles:"))
        BrowseAndSelectFiles();
    else if (action == QLatin1String("onConnect:"))
        onConnect();
    else
        return false;
    return true;
}

// The selected node's exclusion flips and is stored with the account's lists once their file's lock
// is had, which the window never waits for; then the outline and the table show it, and the set's
// sizes are measured again under the new rules, so that a folder excluded inside a selected one no
// longer counts. A toggle asked while an earlier one waits flips what that one will have stored.
void NorvaneforMacController::excludeSelected() {
    const QString path = mSelectedLocalPath;
    if (path.isEmpty())
        return;
    const QString account = mSession.gNorvaneUserName;
    const QString preferences = mBackupSet->paths().preferencesFile;
    mSharedFileChanges.enqueue(
        [this, path, account](QString* error) {
            // The session that asked has ended: the choice belongs to no account logged in.
            if (mSession.gNorvaneUserName != account) {
                *error = QStringLiteral("the session ended first");
                return LockAttempt::Failed;
            }
            return mBackupSet->excludeSelected(path, !mBackupSet->exclusions().shouldExcludeUserFile(path),
                                               error);
        },
        [this, path, preferences](LockAttempt outcome, const QString& error) {
            if (sharedFileChangeEnded(outcome, error, "The exclusion of " + path + " was not stored",
                                      preferences))
                exclusionStored();
        });
}

void NorvaneforMacController::exclusionStored() {
    mExclusions = ExclusionLists::fromPreferences(DictionaryFile(UserDefaults::path()).read(),
                                                  mSession.gNorvaneUserName);
    localOutline().setExclusions(mBackupSet->exclusions().localviewExcludeList());
    reloadBackupSetTable();
    calculateSizeForAllFolders();
}

void NorvaneforMacController::calculateSizeForAllFolders() {
    if (!mFlags.userLoggedIn)
        return;
    saveBackupSetForSizeCalculation();
    reloadBackupSetTable();
}

// The place is listed afresh, in the listing's order, with the open rows kept.
void NorvaneforMacController::sortData() {
    LocalOutlineModel& outline = localOutline();
    if (!outline.place().isEmpty())
        outline.showPlace(outline.place());
}

// The file manager opens the folder that holds the selected row.
void NorvaneforMacController::revealBackupSetItem() {
    if (mWindows && !mSelectedBackupSetPath.isEmpty())
        mWindows->openUrl(QUrl::fromLocalFile(QFileInfo(mSelectedBackupSetPath).absolutePath()));
}

void NorvaneforMacController::BrowseAndSelectFiles() {
    if (mWindows)
        mWindows->chooseFolderToAdd();
}

// Each folder chosen joins the local files table, unless it cannot be read or the table shows it
// already; a refusal is told in an alert.
void NorvaneforMacController::openPanelDidEnd(const QStringList& folders) {
    for (const QString& chosen : folders) {
        const FolderToAdd folder = FolderToAdd::check(chosen);
        if (!folder.refusal.isEmpty()) {
            showAlertSheet(QStringLiteral("Add Folder"), folder.refusal);
            continue;
        }
        mTables->addFolder(folder.path);
    }
}

void NorvaneforMacController::deleteDefaultBackupSet(const QString& place) {
    mTables->removeFolder(place);
}

// The login flow takes what the login window holds; a session running already has nothing to do.
void NorvaneforMacController::onConnect() {
    if (mFlags.userLoggedIn)
        return;
    mLogin->performLogin(mLogin->state());
}
