#pragma once

#include "RemoteEntry.h"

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
    // The system's name and version as os-release gives them for people: NAME, and VERSION_ID or
    // else PRETTY_NAME; empty when the file says nothing.
    static QString operatingSystemName();
    static QString operatingSystemVersion();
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
    // Whether the path (trailing slashes aside) is one of those volumes.
    static bool isVolumeRoot(const QString& path);
    // The bytes in use on the volume at the path ("/" read under the system root); 0 when it
    // cannot be read. Sizes of whole volumes are taken from here, never walked.
    static quint64 volumeUsedSpace(const QString& path);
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
    // The same count in bytes. A folder's walk calls afterEachItem after every item it counts and
    // counts nothing more once it answers false: a background count pauses there, and stops there
    // when it is cancelled.
    static quint64 sizeOfFileForUserWithExcludedDictionary(const QString& path, const QString& user,
                                                           const QVariantMap& excluded,
                                                           const std::function<bool()>& afterEachItem = {});
    // The sum over the user's "User specified Exclusion" (resp. "Default Exclusion") paths
    // marked true: a folder counts its walk, anything else its size.
    static quint64 totalSizeOfUserExclusionForUser(const QString& user, const QVariantMap& excluded);
    static quint64 totalSizeOfDefaultExclusionForUser(const QString& user, const QVariantMap& excluded);
    // The size of the true entries of one exclusion list: a folder counts what it holds, a file
    // its own size; missing items count nothing.
    static quint64 totalSizeOfTrueEntries(const QVariantMap& paths);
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

    // --- Remote listings, snapshot order and display texts (TSUtility_Listing.cpp) ---
    //
    // The listings of the account's remote files - the account server's "||"-separated text,
    // the transfer tool's fixed-column lines and the Orka tool's bracketed lines - become records:
    // QVariantMaps with the texts "filePath" (the entry's name), "fileSize" and
    // "fileModificationDate", and "Version" for Orka. What a listing teaches about each full
    // remote path ("/" + name under the root, parent + "/" + name below it) is kept in two
    // process-wide tables, its size text and whether it is a folder, which the browser, the
    // restore and the deletion later ask through isRemoteDirectory() and remoteFileSize().
    //
    // The tables are kept for the life of the process and are not bounded: they are keyed by
    // remote path, so a listing seen again overwrites its entries and they never hold more than
    // the account's paths; forgetting an entry would make a folder the user chose look like a
    // file to a later restore or deletion.
    //
    // Names in listings come from the server and are data for records: nothing here turns them
    // into local paths. A cut, binary or malformed line never fails: fields are taken by the
    // rules below and a line that does not fit them gives no record.
    //
    // The tables and the hidden-file setting are guarded, so any thread may call any of these.

    // The application's preference "ShowHiddenFilesKey " (with its trailing blank), handed in by
    // the application at start and whenever the user changes it; false until then. The account
    // server's listing and the application's local tree read it.
    static void setShowHiddenFiles(bool show);
    static bool showHiddenFiles();

    // The account server's listing: records separated by "||"; in each, the text between the
    // first and the second "//" must split at "|" into exactly four fields: name (a path whose
    // last component is shown), size, modification date and mode (beginning "4" for a folder).
    // Hidden names (unless showHiddenFiles()) and the server's own index files are left out.
    // The user is not used.
    static QVariantList collectServerFilesForUser(const QString& text, const QString& user);
    // The server's own files, never listed: the file-list databases, the encrypted-data and
    // log folders and the ".idxlist" index files.
    static bool isServerIndexFile(const QString& component);
    // The same for the listing of one folder ("/", "/a/b"): a record is kept only when its name
    // is a plain name (PathTemplate::isPlainName) of a direct child of that folder; the others
    // are left out, never repaired, and their paths added to refused (when given).
    static QVariantList collectServerFilesOfFolder(const QString& text, const QString& folder,
                                                   QStringList* refused);
    // The same records as entries, which a long listing reads far faster than dictionaries.
    static QList<RemoteEntry> collectServerEntriesOfFolder(const QString& text, const QString& folder,
                                                           QStringList* refused);
    // The transfer tool's fixed-column listing, read from a property-list file holding an array
    // of lines: permissions in columns 0-9, the size right-aligned in 10-22, date and time in
    // 23-41, a blank, the name from column 43; a size too wide for its columns shifts the rest,
    // and such a line is read by its blank-separated fields. Lines that mention
    // "/BackUp_nightly." name a snapshot folder. Hidden names are left out. The flag is not
    // used. A missing or damaged file is an empty listing. The records also become the latest
    // listing.
    static QVariantList collectServerFilesInFileIsSnapshotEnabled(const QString& parent, const QString& path,
                                                                  bool isSnapshotEnabled);
    // The Orka tool's listing text, one "[kind][size][version][date][name]" line per entry.
    // Hidden names, the log folder and ".idxlist" files are left out. A new array of records.
    static QVariantList collectOrkaServerFiles(const QString& parent, const QString& text);

    // Records the size and the kind of parent/name: a folder when the permission text begins
    // with "d", "D" or "0".
    static void setDirNode(const QString& permissions, const QString& size, const QString& name,
                           const QString& parent);
    // Store "directory" / "not directory", resp. a size text, for a full remote path. A null
    // value is not stored.
    static void setRemoteDirectoryState(const QString& state, const QString& path);
    static void setRemoteSize(const QString& size, const QString& path);
    // The size text learnt for the path; a null string when none was.
    static QString remoteFileSize(const QString& path);
    // Whether the path was learnt as "directory" (false for an unknown path).
    static bool isRemoteDirectory(const QString& path);
    // isRemoteDirectory() of each path.
    static QList<bool> areRemoteDirectories(const QStringList& paths);
    // Always an empty list: the latest listing is handed out by the parse that made it.
    static QVariantList serverFiles();
    // These do nothing: the tables are never emptied (see above).
    static void printRemoteDirectoryCheckList();
    static void resetRemoteFileSize();

    // --- Search lines ---
    // Each splitter fills the out-parameters it is given (null ones are skipped) and leaves them
    // all alone when the line does not have the fields its form needs. A bracketed field is the
    // text behind its first "["; the path runs to the last "]" (so it may hold "[" and "]").

    // "[date][size][version][path]".
    static void parsedEntriesForOutputInfoSearch1(const QString& line, QString* fileSize, QString* filePath,
                                                  QString* fileModifiedDate, QString* Version1);
    // Orka: "[permission][size][version][date][in trash][path]"; classic:
    // "[permission][size][date][path]". Version2 is never filled. The size is also learnt for
    // the path as written in the line.
    static void
    parsedEntriesForOutputInfoSearchFileSizeFilePathFileModifiedDateVersion1FilePermissionVersion2ForOrkaUser(
        const QString& line, QString* fileSize, QString* filePath, QString* fileModifiedDate,
        QString* Version1, QString* filePermission, QString* Version2, bool forOrkaUser);
    // Blank-separated "permission size date time path...": counting non-empty tokens, the
    // second is the size, the third the date, and the path runs from the fifth to the end of
    // the line with its inner runs of blanks kept.
    static void parsedEntriesForOutputInfoSearchFileSizeFilePathFileModifiedDate(const QString& line,
                                                                                 QString* fileSize,
                                                                                 QString* filePath,
                                                                                 QString* fileModifiedDate);
    // Blank-separated "permission size date path...": the size is the second token, the path
    // runs from the fourth.
    static void parsedEntriesForInfo(const QString& line, QString* fileSize, QString* filePath);

    // --- Snapshot folders ---
    // A record whose "filePath" begins "BackUp_nightly" is a nightly snapshot; one ending
    // "_MAC" is a computer's folder.

    // In place: the computer folders first, then the others, each group in its old order.
    // Returns the reordered list (an empty one for a null pointer).
    static QVariantList sortMacFoldersInSnapshots(QVariantList* records);
    // In place: the nightly snapshots, then the computer folders, then the others, each group
    // in its old order.
    static void moveSnapshotFoldersToTop(QVariantList* records);
    // For a name or path holding "BackUp_nightly.", the snapshot number between the first and
    // the second "." of its second "_"-separated part ("BackUp_nightly.3_alice" -> "3");
    // an empty string otherwise.
    static QString snapshotVersion(const QString& name);

    // --- Display texts ---

    // A transfer rate: of 8 x the byte count (51200 when that is 0), "%d bytes" below 1024,
    // else Kb, Mb or Gb (1024-based) rounded to the nearest with two decimals, without trailing
    // zeros ("50 Kb", "1.13 Kb"); "1 bytes" for an invalid number.
    static QString formatedFileSizeInBits(const QVariant& number);
    // "%d bytes" below 1024, else KB, MB, GB, or TB from 1000 GiB on, rounded to the nearest
    // with one decimal, without a trailing ".0"; "0 bytes" for an invalid number. When the
    // whole number of MiB in the count is a multiple of 1000 (quotas of 2000 MB, 3000 MB, ...)
    // the units are 1024000, 1048576000 and 1048576000000 bytes, so such a quota reads as a
    // round number ("3 GB"); otherwise MiB, GiB and 1000 GiB.
    static QString formatedFileSizeAsStringWithDecimalTruncated(const QVariant& number);
    // The restore tree's size column: "%.0f bytes" below 1024, else "%.2f" KB, MB or GB.
    static QString formatedFileSizeForOutlineView(double bytes);
    // "hh:mm:ss", each part with a leading 0 when it is 9 or less ("01:05:30", "100:00:00").
    static QString timeDisplayFormatHour(int hour, int minute, int seconds);
};
