/*
 * Connects the preferences window to the parts of the controller that act on a change, and brings
 * the exclusion lists and hidden-file display up to date afterwards. The exclusions are held
 * twice, in mExclusions and in the backup set, so a change has to refresh both before sizes are
 * measured again.
 */
#include "NorvaneforMacController.h"

#include "BackupSet.h"
#include "BackupSetTables.h"
#include "DictionaryFile.h"
#include "MultipleMacController.h"
#include "PreferenceController.h"
#include "RemoteBrowser.h"
#include "UserDefaults.h"

void NorvaneforMacController::watchPreferences() {
    PreferenceController* preferences = mPreferences.get();
    connect(preferences, &PreferenceController::protectionChanged, this,
            &NorvaneforMacController::setCdpCheckboxState);
    // This forwards one signal to another, so listeners of the controller hear a change made in
    // the preferences and the one setExcludePref emits at login in the same way.
    connect(preferences, &PreferenceController::preferenceDidChange, this,
            &NorvaneforMacController::preferenceDidChange);
    connect(preferences, &PreferenceController::hiddenFilesChanged, this,
            &NorvaneforMacController::shownHiddenFilesChanged);
    connect(preferences, &PreferenceController::multipleMacChanged, this,
            [this] { mMultipleMac->followMultipleMacState(); });
    connect(preferences, &PreferenceController::snapshotsChanged, this,
            [this] { mBrowser->onSnapshotButtonClick(RemoteBrowser::SnapshotSender::Preferences); });
    connect(preferences, &PreferenceController::fileBusy, this,
            [this](const QString& text) { showAlertSheet(QStringLiteral("Busy File"), text); });
    // The switch is set once by hand because the connection below reports later changes only; its
    // handler asks for the value again rather than carrying it.
    preferences->setSnapshotSwitchEnabled(enablePreferencesSnapshotItem());
    connect(this, &NorvaneforMacController::enablePreferencesSnapshotItemChanged, preferences,
            [this, preferences] { preferences->setSnapshotSwitchEnabled(enablePreferencesSnapshotItem()); });
}

void NorvaneforMacController::setExcludePref() {
    emit preferenceDidChange(ExclusionLists::changedUserEntries(DictionaryFile(UserDefaults::path()).read(),
                                                                mSession.gNorvaneUserName));
}

// The lists are read again from the file, whatever the change: the preferences wrote them there.
void NorvaneforMacController::preferenceChangedNotification() {
    mExclusions = ExclusionLists::fromPreferences(DictionaryFile(UserDefaults::path()).read(),
                                                  mSession.gNorvaneUserName);
    // Without a login the controller's own lists are still renewed, but the backup set and its
    // table are left alone, and calculateSizeForAllFolders returns at once.
    if (mFlags.userLoggedIn) {
        mBackupSet->loadExclusions();
        mTables->reloadBackupSetTable();
    }
    calculateSizeForAllFolders();
}

// A change of the snapshots switch relists the remote browser through the snapshot switch instead.
void NorvaneforMacController::shownHiddenFilesChanged(bool snapshotsChanged) {
    // The preference is applied before either side is listed again, as a listing made earlier
    // would still follow the old setting. If both switches change together, the refresh below is
    // skipped and the remote side is not listed twice.
    RemoteBrowser::applyHiddenFilesPreference();
    if (!snapshotsChanged)
        mBrowser->refreshRemoteServer();
    refreshLocalFiles();
    resetBackupSet();
}
