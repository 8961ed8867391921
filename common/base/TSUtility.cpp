/*
 * Answers questions about paths and volumes, adds up sizes on disk and deletes files and folder
 * trees. Paths become byte names in encoded(), which turns unusable ones into an empty name that
 * the callers treat as a failure. Sizes come from two sources: a volume is measured by the used
 * space of its file system, while other folders are walked item by item and their regular files
 * added up. The size methods that take exclusions prune that walk or, for "/", subtract the
 * excluded sizes from the used space. Deletion has its own walk, which works relative to open
 * folders and reports no errors.
 */
#include "TSUtility.h"

#include "ApplicationPreferences.h"
#include "HostPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

const QString kTimeMachineFolderName = QStringLiteral("Backups.backupdb");
const QString kStartupVolume = QStringLiteral("/");

// A path as the system calls take it; empty when it cannot be given to them (empty or
// holding NUL).
QByteArray encoded(const QString& path) {
    // A C string ends at its first NUL, so a path holding one would silently name a different,
    // shorter path.
    if (path.isEmpty() || path.contains(QChar(0)))
        return QByteArray();
    return QFile::encodeName(path);
}

// Symbolic links are followed, so a link whose target is gone counts as a failure.
bool statPath(const QString& path, struct stat* status) {
    const QByteArray name = encoded(path);
    return !name.isEmpty() && ::stat(name.constData(), status) == 0;
}

// "/a//" becomes "/a", while "/" stays. With a slash left at the end, lstat() would look through a
// symbolic link instead of at the link itself, which removeTree() depends on.
QByteArray withoutTrailingSlashes(QByteArray path) {
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

// Walks the tree below a folder without recursion: one open directory per level on the heap,
// never a symbolic link followed below the top. visit(path, status) sees every item; for a
// folder it answers whether to walk into it.
template <typename Visit> void walkTree(const QString& folder, Visit&& visit) {
    // Only a folder that cannot be opened at the top ends the walk at once, and the caller is not
    // told: the sums built on this then come out as 0. File systems mounted below the folder are
    // walked too, as device numbers are not compared.
    const QByteArray top = withoutTrailingSlashes(encoded(folder));
    if (top.isEmpty())
        return;
    const int topFd = ::open(top.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (topFd < 0)
        return;
    // On success the stream owns the descriptor and closedir() closes it; only after a failure
    // must it be closed by hand.
    DIR* topDir = ::fdopendir(topFd);
    if (!topDir) {
        ::close(topFd);
        return;
    }
    struct Level {
        DIR* dir;
        // Length in bytes of this folder's own path, to which the shared path buffer is cut back
        // before the next name is added.
        qsizetype pathLength;
    };
    std::vector<Level> levels{{topDir, top.size()}};
    QByteArray path = top;
    while (!levels.empty()) {
        DIR* dir = levels.back().dir;
        const dirent* entry = ::readdir(dir);
        // The end of the listing and a read error look the same here; in both cases the walk goes
        // on in the parent folder.
        if (!entry) {
            ::closedir(dir);
            levels.pop_back();
            continue;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat status;
        // An item that vanished since it was listed is skipped.
        if (::fstatat(::dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // Drops whatever the previous item or a finished subfolder left behind: in "/a/b" (length
        // 4) the buffer goes from "/a/b/x/y" back to "/a/b" and then to "/a/b/z". The slash test
        // matters when the top is "/", which would otherwise give "//etc".
        path.truncate(levels.back().pathLength);
        if (!path.endsWith('/'))
            path.append('/');
        path.append(entry->d_name);
        if (!visit(path, status) || !S_ISDIR(status.st_mode))
            continue;
        // The item may have been replaced since fstatat(); O_NOFOLLOW makes the open fail if it is
        // a symbolic link by now.
        const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // The buffer holds the child's full path at this moment, so its size is the length the new
        // level must remember.
        if (DIR* child = ::fdopendir(fd))
            levels.push_back({child, path.size()});
        else
            ::close(fd);
    }
}

// Counts the length of regular files only; folders, devices and links that were not followed add
// nothing. It is not the space on disk: a sparse file counts in full, and a file with two hard
// links in a walked tree counts twice.
quint64 contentSize(const struct stat& status) {
    return S_ISREG(status.st_mode) ? static_cast<quint64>(status.st_size) : 0;
}

// The size of a non-folder with symbolic links followed; 0 when it cannot be read.
quint64 fileSize(const QString& path) {
    struct stat status;
    return statPath(path, &status) ? contentSize(status) : 0;
}

quint64 walkSum(const QString& folder) {
    quint64 sum = 0;
    walkTree(folder, [&sum](const QByteArray&, const struct stat& status) {
        sum += contentSize(status);
        return true;
    });
    return sum;
}

// Total minus free space of the volume's file system. Blocks reserved for the administrator
// are free space, not used space, so the count is what the volume's files take.
std::optional<quint64> usedSpace(const QString& volume) {
    const QString path = volume == kStartupVolume ? HostPaths::underRoot(kStartupVolume) : volume;
    struct statvfs info;
    const QByteArray name = encoded(path);
    if (name.isEmpty() || ::statvfs(name.constData(), &info) != 0)
        return std::nullopt;
    // Block counts are in units of f_frsize and are widened before multiplying. With 1000 blocks,
    // 400 of them free, and a unit of 4096 the result is 600 * 4096 = 2457600 bytes.
    const quint64 total = static_cast<quint64>(info.f_blocks) * info.f_frsize;
    const quint64 free = static_cast<quint64>(info.f_bfree) * info.f_frsize;
    return total > free ? total - free : 0;
}

QString withoutTrailingSlashes(const QString& path) {
    QString clean = path;
    while (clean.size() > 1 && clean.endsWith('/'))
        clean.chop(1);
    return clean;
}

// Compares path text only, so a symbolic link to a volume is not recognised. For a path other than
// "/" the mount places are listed anew on each call.
bool isVolume(const QString& path) {
    const QString clean = withoutTrailingSlashes(path);
    return clean == kStartupVolume || TSUtility::listMountedVolumesPaths().contains(clean);
}

// The folders in a mount place, in name order; symbolic links to folders count as folders.
QStringList foldersIn(const QString& place) {
    QStringList folders;
    const QStringList names =
        QDir(place).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names)
        folders.append(place + "/" + name);
    return folders;
}

// Removes everything inside an open folder (and closes it): what cannot be removed stays, and
// the walk carries on, as "rm -rf" does. Each folder is opened relative to its parent with
// O_NOFOLLOW, so a symbolic link, also one put in place of a folder during the walk, is removed
// as a link and its target is never entered.
void emptyFolder(DIR* topDir) {
    // One entry per open folder, from the top down to the one being emptied.
    struct Level {
        DIR* dir;
        QByteArray name; // the folder's name in its parent
        bool removedThisPass = false;
    };
    std::vector<Level> levels;
    levels.push_back({topDir, QByteArray()});
    while (!levels.empty()) {
        // Valid only until the vector changes: push_back() and pop_back() below are each followed
        // by leaving this round or by not touching the reference again.
        Level& level = levels.back();
        const dirent* entry = ::readdir(level.dir);
        if (!entry) {
            // POSIX leaves open whether removing entries during a listing hides others: list
            // again while a pass still removed something.
            if (level.removedThisPass) {
                // The repetition ends because a pass that removes nothing closes the folder. With
                // "a" removable and "b" not, the first pass removes "a", the second finds only "b"
                // and is the last.
                level.removedThisPass = false;
                ::rewinddir(level.dir);
                continue;
            }
            // Copied because pop_back() destroys the level, while the name is still needed to
            // remove the folder from its parent.
            const QByteArray name = level.name;
            ::closedir(level.dir);
            levels.pop_back();
            // The top folder has no parent here; removeTree() removes it afterwards.
            if (!levels.empty() &&
                ::unlinkat(::dirfd(levels.back().dir), name.constData(), AT_REMOVEDIR) == 0)
                levels.back().removedThisPass = true;
            continue;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const int parentFd = ::dirfd(level.dir);
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems do not report the type in the listing, so it has to be asked for.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat status;
            isFolder = ::fstatat(parentFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISDIR(status.st_mode);
        }
        const int fd =
            isFolder ? ::openat(parentFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                     : -1;
        DIR* child = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (child) {
            levels.push_back({child, QByteArray(entry->d_name)});
            continue;
        }
        if (fd >= 0)
            ::close(fd);
        // A non-folder, a link put in place of a folder, or a folder we may not open (removable
        // when it is empty).
        if (::unlinkat(parentFd, entry->d_name, 0) == 0 ||
            ::unlinkat(parentFd, entry->d_name, AT_REMOVEDIR) == 0)
            level.removedThisPass = true;
    }
}

void removeTree(const QString& path) {
    const QByteArray top = withoutTrailingSlashes(encoded(path));
    struct stat status;
    // lstat() looks at the item itself, so a symbolic link to a folder takes the unlink() branch
    // and its target is untouched.
    if (top.isEmpty() || ::lstat(top.constData(), &status) != 0)
        return;
    if (!S_ISDIR(status.st_mode)) {
        ::unlink(top.constData());
        return;
    }
    const int fd = ::open(top.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // Swapped for a link since the lstat(): remove the link.
        if (errno == ELOOP || errno == ENOTDIR)
            ::unlink(top.constData());
        else
            ::rmdir(top.constData());
        return;
    }
    // emptyFolder() closes the stream. The rmdir() that follows fails if anything could not be
    // removed, and the folder then stays.
    if (DIR* dir = ::fdopendir(fd))
        emptyFolder(dir);
    else
        ::close(fd);
    ::rmdir(top.constData());
}

// "/" itself, and "." or ".." as the last component, are never deleted, as "rm -rf" refuses
// them.
bool isRefusedForRemoval(const QString& path) {
    // Slashes are cut first so that "//" is seen as "/" and "/a/../" as ending in "..". A ".."
    // further up, as in "/a/../b", is not refused here.
    const QString clean = withoutTrailingSlashes(path);
    if (clean.isEmpty() || clean == kStartupVolume)
        return true;
    const QString last = clean.section('/', -1);
    return last == "." || last == "..";
}

QString fileNameOf(const QString& path) {
    return path.section('/', -1);
}

QString extensionOf(const QString& path) {
    const QString name = fileNameOf(path);
    const qsizetype dot = name.lastIndexOf('.');
    // A dot in first place starts a hidden name, not an extension: ".profile" has none, while
    // "a.tar.gz" has "gz".
    return dot > 0 ? name.mid(dot + 1) : QString();
}

quint64 exclusionTotal(const QString& user, const QVariantMap& excluded, const QString& kind) {
    if (user.isEmpty() || excluded.isEmpty())
        return 0;
    // The dictionary is nested: user, then kind of exclusion, then path with a true or false
    // value. A missing level yields an empty map and so a total of 0.
    return TSUtility::totalSizeOfTrueEntries(excluded.value(user).toMap().value(kind).toMap());
}

} // namespace

bool TSUtility::isVolumeRoot(const QString& path) {
    return isVolume(path);
}

quint64 TSUtility::volumeUsedSpace(const QString& path) {
    // QStorageInfo finds the volume that holds the path, so a folder inside a volume gives the
    // used space of the whole volume. An invalid one gives 0.
    const QStorageInfo volume(path == kStartupVolume ? HostPaths::underRoot(kStartupVolume) : path);
    const qint64 used = volume.isValid() ? volume.bytesTotal() - volume.bytesFree() : 0;
    return used > 0 ? quint64(used) : 0;
}

QStringList TSUtility::listMountedVolumesPaths() {
    // The startup volume always comes first. The others are taken from the folders in the mount
    // places without checking that something is mounted on them, so an ordinary folder there is
    // listed as well.
    QStringList volumes{kStartupVolume};
    const QString user = HostPaths::userName();
    // Removable media are mounted either straight in /media or in the user's folder of it.
    for (const QString& folder : foldersIn(HostPaths::mapMacPath("/Volumes"))) {
        // For user "ann", "/media/ann" is not a volume itself but is replaced by the folders
        // inside it, such as "/media/ann/usb".
        if (fileNameOf(folder) == user)
            volumes += foldersIn(folder);
        else
            volumes.append(folder);
    }
    volumes += foldersIn(HostPaths::underRoot("/run/media/" + user));
    return volumes;
}

bool TSUtility::isTimeMachineFolderPresent() {
    return !timeMachineFolders().isEmpty();
}

QStringList TSUtility::timeMachineFolders() {
    QStringList folders;
    for (const QString& volume : listMountedVolumesPaths()) {
        const QString folder = volume + "/" + kTimeMachineFolderName;
        const QString onDisk =
            volume == kStartupVolume ? HostPaths::underRoot("/" + kTimeMachineFolderName) : folder;
        if (isDirectory(onDisk))
            folders.append(folder);
    }
    return folders;
}

bool TSUtility::isTimeMachineFolderPresentLocallyAndInBackupSet(const QStringList& paths) {
    // Without such a folder on a listed volume the loop does not run, so the answer is false
    // whatever the paths hold. With one, it is enough that a path contains the folder's name
    // anywhere.
    for (const QString& folder : timeMachineFolders()) {
        for (const QString& path : paths) {
            if (path.contains(kTimeMachineFolderName) || path == folder)
                return true;
        }
    }
    return false;
}

// False also when the path cannot be examined, for example below a folder without search
// permission; isFileExistsForAutoSync() answers true in that case.
bool TSUtility::isFileExists(const QString& path) {
    struct stat status;
    return statPath(path, &status);
}

bool TSUtility::isDirectory(const QString& path) {
    struct stat status;
    return statPath(path, &status) && S_ISDIR(status.st_mode);
}

bool TSUtility::isMacDirectory(const QString& path) {
    struct stat status;
    return statPath(path, &status) && !S_ISDIR(status.st_mode);
}

bool TSUtility::isEmptyFolder(const QString& path) {
    const QByteArray name = encoded(path);
    DIR* dir = name.isEmpty() ? nullptr : ::opendir(name.constData());
    // A path that is missing, not a folder or not readable counts as empty, so true does not prove
    // that a folder exists.
    if (!dir)
        return true;
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

bool TSUtility::isWritableFileAtPath(const QString& path) {
    const QByteArray name = encoded(path);
    // Needs both write and read permission. access() checks them for the real user, not the
    // effective one.
    return !name.isEmpty() && ::access(name.constData(), W_OK) == 0 && ::access(name.constData(), R_OK) == 0;
}

// Checks each step of the path: for "/a/b/c" these are "/a", "/a/b" and "/a/b/c". A step that
// stat() cannot reach is passed over, so a path that does not exist gives true unless an existing
// folder above it is unreadable.
bool TSUtility::hasReadPermissionForFile(const QString& path) {
    const QStringList components = path.split('/', Qt::SkipEmptyParts);
    QString prefix = path.startsWith('/') ? QStringLiteral("/") : QString();
    for (const QString& component : components) {
        prefix += component;
        const QByteArray name = encoded(prefix);
        struct stat status;
        if (!name.isEmpty() && ::stat(name.constData(), &status) == 0 &&
            ::access(name.constData(), R_OK) != 0)
            return false;
        prefix += '/';
    }
    return true;
}

bool TSUtility::isFileExistsForAutoSync(const QString& path) {
    const QByteArray name = encoded(path);
    if (name.isEmpty())
        return false;
    struct stat status;
    // Only an error that proves the name is absent gives false. With any other, such as EACCES,
    // the item may well exist and the answer is true.
    if (::stat(name.constData(), &status) == 0)
        return true;
    // A component that is a file ("file/x") is a name that does not exist either.
    return errno != ENOENT && errno != ENOTDIR;
}

bool TSUtility::isSupportedImageFile(const QString& path, const QStringList& extensions) {
    // Only the path's extension is lowered, so the list must hold lower-case extensions without
    // the dot: "photo.JPG" is looked up as "jpg".
    return extensions.contains(extensionOf(path).toLower());
}

// Also deletes a folder with all it contains, just as removeFolder() does. Nothing is returned, so
// a caller that must know has to test the path afterwards.
void TSUtility::removeFile(const QString& path) {
    if (!isRefusedForRemoval(path))
        removeTree(path);
}

void TSUtility::removeFolder(const QString& path) {
    if (!isRefusedForRemoval(path))
        removeTree(path);
}

void TSUtility::filterUndeletableFiles(QStringList* paths) {
    if (!paths)
        return;
    // The texts are looked for anywhere in the path, not only as whole components, so
    // "/a/notes..txt" and "/a./b" are dropped from the list too.
    paths->removeIf([](const QString& path) {
        return path.contains(';') || path.contains('=') || path.contains("..") || path.contains("./");
    });
}

quint64 TSUtility::calculateTotalSizeInArray(const QStringList& paths) {
    quint64 total = 0;
    for (const QString& path : paths) {
        struct stat status;
        if (!statPath(path, &status))
            continue;
        // Links given in the list are followed, and a volume counts with its used space. Paths are
        // added independently: with both "/a" and "/a/b" listed, the contents of "/a/b" count
        // twice.
        total += S_ISDIR(status.st_mode) ? getFolderSize(path).value_or(0) : contentSize(status);
    }
    return total;
}

std::optional<quint64> TSUtility::getFolderSize(const QString& path) {
    // The volume test comes first so that a whole volume is not walked. Below it, nullopt means
    // the path cannot be examined, while an existing path that is not a folder gives 0 because the
    // walk cannot open it.
    if (isVolume(path))
        return usedSpace(withoutTrailingSlashes(path));
    if (!isFileExists(path))
        return std::nullopt;
    return fastFolderSize(path);
}

quint64 TSUtility::fastFolderSize(const QString& path) {
    return walkSum(path);
}

quint64 TSUtility::calculateSizeOfFile(const QString& path) {
    // Sleeps on the calling thread after each item to spread the disk load: 1000 items take at
    // least 10 seconds.
    return calculateSizeOfFile(path, [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
}

quint64 TSUtility::calculateSizeOfFile(const QString& path, const std::function<void()>& pauseAfterEachItem) {
    quint64 size = 0;
    // The order matters: files are read directly, volumes are answered from the file system's
    // counters, and only what remains is walked with the pause.
    if (!isDirectory(path))
        size = fileSize(path);
    else if (isVolume(path))
        size = usedSpace(withoutTrailingSlashes(path)).value_or(0);
    else
        walkTree(path, [&](const QByteArray&, const struct stat& status) {
            size += contentSize(status);
            if (pauseAfterEachItem)
                pauseAfterEachItem();
            return true;
        });
    return formatedFileSize(size).toULongLong();
}

QString TSUtility::calculateSizeOfFileForUserWithExcludedDictionary(const QString& path, const QString& user,
                                                                    const QVariantMap& excluded) {
    return formatedFileSizeAsString(sizeOfFileForUserWithExcludedDictionary(path, user, excluded));
}

quint64 TSUtility::sizeOfFileForUserWithExcludedDictionary(const QString& path, const QString& user,
                                                           const QVariantMap& excluded,
                                                           const std::function<bool()>& afterEachItem) {
    // Exclusions do not apply to a single file: its full size is returned even when it is listed
    // as excluded.
    if (!isDirectory(path))
        return fileSize(path);
    // "/" is not walked. Its used space is reduced by the separately measured exclusions: 100 GB
    // used with 30 GB excluded gives 70 GB. Hidden files are not subtracted here.
    if (withoutTrailingSlashes(path) == kStartupVolume) {
        const quint64 used = usedSpace(kStartupVolume).value_or(0);
        const quint64 exclusions = totalSizeOfUserExclusionForUser(user, excluded) +
                                   totalSizeOfDefaultExclusionForUser(user, excluded);
        // Exclusions counted by file size (sparse files, other volumes below "/") can exceed
        // what the volume uses.
        return used > exclusions ? used - exclusions : 0;
    }
    // For a volume other than "/" the used space is returned whole, without regard to the
    // exclusions or the callback.
    if (isVolume(path))
        return usedSpace(withoutTrailingSlashes(path)).value_or(0);
    const QVariantMap userEntry = excluded.value(user).toMap();
    quint64 size = 0;
    bool stopped = false;
    // Once afterEachItem answers false, no further folder is entered and nothing more is added;
    // the folders already open are merely listed to their end. The result is then the partial sum
    // up to that item. Excluded items do not trigger the callback.
    walkTree(path, [&](const QByteArray& itemPath, const struct stat& status) {
        const QString item = QFile::decodeName(itemPath);
        // Both tests hold for everything below an excluded item, so its folder is skipped.
        if (stopped || shouldExcludeUserFile(item, userEntry) || shouldExcludeHiddenFile(item, excluded))
            return false;
        size += contentSize(status);
        stopped = afterEachItem && !afterEachItem();
        return !stopped;
    });
    return size;
}

quint64 TSUtility::totalSizeOfTrueEntries(const QVariantMap& paths) {
    quint64 total = 0;
    for (auto it = paths.cbegin(); it != paths.cend(); ++it) {
        if (!it.value().toBool())
            continue;
        struct stat status;
        if (!statPath(it.key(), &status))
            continue;
        // Uses walkSum() and not getFolderSize(), so an excluded volume counts by its files and
        // not by its used space. An entry inside another true entry is counted in both.
        total += S_ISDIR(status.st_mode) ? walkSum(it.key()) : contentSize(status);
    }
    return total;
}

quint64 TSUtility::totalSizeOfUserExclusionForUser(const QString& user, const QVariantMap& excluded) {
    return exclusionTotal(user, excluded, ApplicationPreferences::kUserSpecifiedExclusion);
}

quint64 TSUtility::totalSizeOfDefaultExclusionForUser(const QString& user, const QVariantMap& excluded) {
    return exclusionTotal(user, excluded, ApplicationPreferences::kDefaultExclusion);
}

bool TSUtility::shouldExcludeUserFile(const QString& path, const QVariantMap& userEntry) {
    const QVariantMap exclusions = userEntry.value(ApplicationPreferences::kUserSpecifiedExclusion).toMap();
    for (auto it = exclusions.cbegin(); it != exclusions.cend(); ++it) {
        const QString& folder = it.key();
        // An empty key would turn into the prefix "/" below and exclude every absolute path. An
        // entry set to false is kept in the dictionary but excludes nothing.
        if (folder.isEmpty() || !it.value().toBool())
            continue;
        // "/a/Docs" excludes "/a/Docs/x" but not "/a/Docs2".
        if (path == folder || path.startsWith(folder.endsWith('/') ? folder : folder + "/"))
            return true;
    }
    return false;
}

bool TSUtility::shouldExcludeHiddenFile(const QString& path, const QVariantMap& dictionary) {
    const QString& flag = ApplicationPreferences::kExcludeHiddenFiles;
    // Hidden items are excluded unless the flag is present and false; a dictionary without the
    // flag excludes them.
    if (dictionary.contains(flag) && !dictionary.value(flag).toBool())
        return false;
    // Looks at the whole path, so "/u/.cache/x" counts as hidden although "x" itself has no
    // leading dot.
    return path.contains("/.");
}
