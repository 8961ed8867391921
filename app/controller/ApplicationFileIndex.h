/*
 * Gives fixed numbers to the entries of a file-path table, so that callers ask for a path by name.
 * The numbers are positions in that table: changing one makes its name stand for another file.
 */
#pragma once

// The indexes of the application's file-path table that its code uses by name; the controller
// takes them as its own names.
struct ApplicationFileIndex {
    // The enum is unscoped, so its names convert by themselves to the unsigned index that
    // pathForApplicationFile() takes, and a class that inherits the struct uses them unqualified.
    enum FileIndex : unsigned {
        kDeamonPreferencePath = 2,
        kShortcutPreferencePath = 3,
        kShortcutPath = 4,
        kNodeChecklistPath = 9,
        kBackupsetPath = 10,
        kApplicationStatusPath = 11,
        kInteractiveSessionLog = 16,
        kScheduledBackupLog = 17,
        kUserDetailsPath = 18,
        kLoginDetailsFilePath = 19,
        kSessionLogsFolderPath = 21,
        kInteractiveBackupFolderPath = 22,
        kLoginCheckilePath = 30,
        kLastUserLoginDetailsFilePath = 31,
        kUserFolder = 32,
        kRootUserFolder = 33,
        // Each value is written out because the list is neither sorted nor without gaps; a new
        // name needs its own number.
        kBandwidthThrottleFilePath = 39,
        kSTunnelConfName = 37,
        kSTunnelPIDName = 38,
        kBandwidthThrottleFilePathForOrka = 40,
        kSchedulerState = 42,
        kLDBFolder = 44,
        kLDBDetailsFilePath = 45,
        kLDBTempFolderPath = 46,
        kProxySetting = 56,
        kBGFilePath = 47,
        kBackupsetSizePath = 48,
        kBackupsetSizeFlagPath = 49,
        kLoggedInUserNamesListPath = 57,
        kEncryptionKeyPath = 58,
        kDefaultKeyPath = 59,
        kTempEncryptionKeyPath = 60,
        kOrkaUserDetails = 62,
        kRSyncCancelFilePath = 63,
        kEncPrefKeyPath = 66,
        kEncKeyPath = 67,
        kCDPFilePath = 68
    };
};
