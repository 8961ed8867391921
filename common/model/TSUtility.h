#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

// Small stateless services that every program of the system calls: who is at the console,
// which system version runs, whether one of our programs runs, the mounted volumes, file
// tests, deletion, size sums, e-mail address checks and size texts for people.
//
// Nothing here raises an error to the caller: a failure becomes the plain answer each function
// names (an empty text, false, 0, an empty optional). Every function may be called from any
// thread.
//
// Window tests (whether a window is the front one) belong to the window code, not here.
class TSUtility {
public:
    TSUtility() = delete;

    // --- System and user ---

    // The user at the console; a null string when nobody is (or only a greeter is).
    static QString currentConsoleUserName();
    // The user of the most recent login on a seat or a text console, from the login records;
    // an empty string when there is none.
    static QString lastConsoleUserName();
    // The system's version from os-release ("12" -> "12.0.0", "22.04" -> "22.4.0"); a part that
    // cannot be read is 0.
    static QString MacOSVersionWithBugfix();
    // Whether a process of the user runs the program of that name, matched against the
    // executable's file name or the kernel's short name. Only the running user's processes can
    // be seen: for any other user the answer is true, the safe answer for callers that wait for
    // a program to end before starting it again. An empty name or user gives false.
    static bool isApplicationRunningForUser(const QString& name, const QString& user);
    // SIGKILL to one of the running user's own processes; the kill call's result (-1 for a
    // process of another user). 0 without sending for an id below 1.
    static int killProcess(int pid);
    // The user's configuration folder, with a trailing slash.
    static QString userPreferencePath();

    // --- Volumes ---

    // "/" for the start-up volume, then the folders of the mount places (/media, the user's
    // folder of it, /run/media/<user>), in name order.
    static QStringList listMountedVolumesPaths();
    // Whether some mounted volume holds a "Backups.backupdb" folder at its top.
    static bool isTimeMachineFolderPresent();
    // Those folders, each written as the volume path, "/" and the name ("//Backups.backupdb"
    // for the start-up volume).
    static QStringList timeMachineFolders();
    // Whether such a folder exists and a path of the backup set contains "Backups.backupdb" or
    // is that folder as written above.
    static bool isTimeMachineFolderPresentLocallyAndInBackupSet(const QStringList& paths);

    // --- Files ---

    static bool isFileExists(const QString& path);
    static bool isDirectory(const QString& path);
    // False for a missing path and for a folder (there are no packages here); true for anything
    // else that exists.
    static bool isMacDirectory(const QString& path);
    // True when the folder cannot be listed or holds nothing.
    static bool isEmptyFolder(const QString& path);
    // True when the path is both writable and readable for the running user.
    static bool isWritableFileAtPath(const QString& path);
    // False at the first item on the way to the path (the path itself included) that exists and
    // is not readable; true otherwise, also for a path that does not exist.
    static bool hasReadPermissionForFile(const QString& path);
    // False when the path cannot be given to the system or is not found; true otherwise, other
    // errors included.
    static bool isFileExistsForAutoSync(const QString& path);
    // Whether the lower-cased extension of the path equals one of the given texts.
    static bool isSupportedImageFile(const QString& path, const QStringList& extensions);
    // Deletes the path and everything below it. A symbolic link is removed itself, never its
    // target, also inside the tree. "/", "." and ".." (or a path ending in them) are refused.
    static void removeFile(const QString& path);
    // The same deletion, refusing the same paths.
    static void removeFolder(const QString& path);
    // Removes every path holding ";", "=", ".." or "./".
    static void filterUndeletableFiles(QStringList* paths);

    // --- Sizes (bytes) ---
    // A walk counts the size of every regular file below a folder once per name (a hard link
    // counts at each of its names, as each is backed up); symbolic links are not followed
    // below the top and count nothing, nor do folders themselves.

    // The sum over existing paths: a folder counts getFolderSize(), anything else its size
    // (symbolic links followed).
    static quint64 calculateTotalSizeInArray(const QStringList& paths);
    // For "/" or a mounted volume, the volume's used space; for another existing path,
    // fastFolderSize(); empty when the path does not exist.
    static std::optional<quint64> getFolderSize(const QString& path);
    // The walk's sum below a folder (a symbolic link to a folder is followed at the top);
    // 0 when it cannot be opened.
    static quint64 fastFolderSize(const QString& path);
    // For a non-folder its size (symbolic links followed, 0 when unreadable); for "/" or a
    // mounted volume the used space; for another folder the walk's sum, calling
    // pauseAfterEachItem after every item so that a background calculation leaves the machine
    // usable (10 milliseconds of sleep by default).
    static quint64 calculateSizeOfFile(const QString& path);
    static quint64 calculateSizeOfFile(const QString& path, const std::function<void()>& pauseAfterEachItem);
    // Like calculateSizeOfFile() as a size text, without the pause, leaving out what the user's
    // exclusions and the hidden-file rule exclude; "/" counts its used space less both exclusion
    // totals (never below 0).
    static QString calculateSizeOfFileForUserWithExcludedDictionary(const QString& path, const QString& user,
                                                                    const QVariantMap& excluded);
    // The sum over the user's "User specified Exclusion" (resp. "Default Exclusion") paths
    // marked true: a folder counts its walk, anything else its size.
    static quint64 totalSizeOfUserExclusionForUser(const QString& user, const QVariantMap& excluded);
    static quint64 totalSizeOfDefaultExclusionForUser(const QString& user, const QVariantMap& excluded);
    // Whether the path is, or lies inside, a folder of the entry's "User specified Exclusion"
    // marked true.
    static bool shouldExcludeUserFile(const QString& path, const QVariantMap& userEntry);
    // False when the dictionary holds "enableExcludeHiddenFilesKey" as false; otherwise whether
    // the path contains "/.".
    static bool shouldExcludeHiddenFile(const QString& path, const QVariantMap& dictionary);

    // --- E-mail addresses and texts ---

    // Exactly one "@", and a domain of at least two "."-separated labels, the first not empty.
    static bool isEmailID(const QString& text);
    // isEmailID() and every character an ASCII letter or digit, "@", "-", "." or "_".
    static bool isValidEmailID(const QString& text);
    // Whether the key is not empty and occurs in the text.
    static bool isStringContainsKeyString(const QString& text, const QString& key);
    // Whether the name matches the shell wildcard pattern, ignoring case.
    static bool isStringMatchesPattern(const QString& name, const QString& pattern);
    // The index of the first occurrence of the character; -1 when there is none.
    static int LocateCharecter(const QString& text, QChar character);
    // The failed file of a verification error line: the third non-empty "]"-separated part
    // (of five or more) behind its first "[". The out-parameter is left alone otherwise.
    static void parseError(const QString& text, QString* failedFile);

    // --- Size texts ---

    // The number's unsigned 64-bit value; an invalid QVariant stays invalid.
    static QVariant formatedFileSize(const QVariant& number);
    // "%d bytes" below 1024, else KB, MB or GB (1024-based) rounded up to one decimal, without
    // a trailing ".0" ("1 KB", "1.1 KB"); "0 bytes" for an invalid number.
    static QString formatedFileSizeAsString(const QVariant& number);
};
