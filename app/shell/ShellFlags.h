#pragma once

// The flags the shell's life cycle sets and its sequences read, kept together so that a
// sequence can be driven without the controller.
struct ShellFlags {
    bool mainWindowLaunched = false;
    bool userLoggedIn = false;
    bool isDisconnecting = false;
    bool applicationDisconnected = false;
    bool multipleMacFirstLoginPrompt = true;
    bool backupSetDeletedOnDisconnect = true;
    bool totalBackupSetHidden = false;
    bool onLogin = false;
    // The computer backs up into a folder the user named, not the one named after the computer.
    bool customMachineName = false;
    bool trashSelected = false;
    bool syncCleanupSelected = false;
    // A sync clean-up is under way, from its explanation to the end of its delete: no other job
    // starts between its listing and the deletion of what the listing found.
    bool syncOperation = false;
    bool snapshotSelectedForRestore = false;
    bool searchRunning = false;
    // A delete request of the remote browser is out, and whether the search panel started it.
    bool deleteRequestRunning = false;
    bool deletionFromSearchPanel = false;
    // A move back from the trash succeeded while the search panel held the account: the tree lists the
    // account again once the panel closes.
    bool isAnyFileMoved = false;
    bool rowDragged = false;
    bool storagePlatformDeletion = false;
    bool multipleMacEnabled = false;
    // A recalculation the user asked for: a failed quota answer is then worth an alert.
    bool alertForQuotaError = false;
    // The storage platform's recalculation is under way: the key is not checked again meanwhile.
    bool recalculateClicked = false;
    // Set by the interactive runs while they go on.
    bool backupRunning = false;
    bool restoreRunning = false;
    // The session's logout line is in the session log; a new login clears it.
    bool logoutLineWritten = false;
};
