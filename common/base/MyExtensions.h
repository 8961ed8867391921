#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <optional>

// Operations on lists of paths and of archived objects: prefix look-ups over the backup set,
// removal of empty entries and of paths on removable or network media, and the keyed-archive
// file form in which the Schedules archive and other arrays of objects are stored.
namespace MyExtensions {

// Removes the empty texts, keeping the others in order; the number removed.
int filterEmptyEntries(QStringList& list);

// Inserts the elements of items one by one at index, index + 1, ..., keeping their order.
// An index outside the list is clamped to its ends instead of failing.
template <typename List> void insertObjectsFromArray(List& list, const List& items, qsizetype index) {
    index = std::clamp<qsizetype>(index, 0, list.size());
    for (const auto& item : items)
        list.insert(index++, item);
}

// The elements that begin with the prefix (a plain text prefix: "/a/Docs" also finds
// "/a/Docs2"), in order.
QStringList objectsWithPrefix(const QStringList& list, const QString& prefix);

// The first element that is the path or lies inside it; when none does, the path loses its last
// component and the search repeats, down to a single component below the root ("/a"). Folders
// are matched as folders ("/a/Docs" does not hold "/a/Docs2"). A null string when none is found.
QString objectWithPrefix(const QStringList& list, const QString& path);

// True when the very object (not an equal one) is an element.
template <typename T> bool containsObjectIdenticalTo(const QList<T*>& list, const T* object) {
    return std::any_of(list.begin(), list.end(), [object](const T* element) { return element == object; });
}

// Removes the paths that lie on a mounted removable medium (a block device whose
// /sys/block/<disk>/removable is 1, or a partition of one) and the paths whose file system is
// not local (NFS, SMB/CIFS, SSHFS, AFS, 9P and the like), from the mount table of this process.
// A path that cannot be resolved (for example one that no longer exists) is kept: whether its
// medium is still there cannot be told, and dropping it would silently shrink the backup set.
void filterRemovableMediaFilePaths(QStringList& paths);

// One line of a mount table in the form of /proc/self/mountinfo.
struct MountEntry {
    QString device; // "major:minor"
    QString mountPoint;
    QString fileSystemType;
};
QList<MountEntry> parseMountInfo(const QString& mountInfo);
// The mount points a file-system table in the form of /etc/fstab names, in its order: comments,
// swap and entries without a folder left out.
QStringList parseFstabMountPoints(const QString& fstab);
// The decision of filterRemovableMediaFilePaths from a given mount table text and set of
// removable devices ("major:minor" of removable disks and their partitions).
void filterRemovableMediaFilePathsWith(QStringList& paths, const QString& mountInfo,
                                       const QSet<QString>& removableDevices);

// Writes the array under the key as a keyed archive, atomically, mode 0600 (set only when the
// write succeeded); the write result.
bool writeToArchivedFile(const QVariantList& array, const QString& path, const QString& key);
// The array stored under the key (empty when nothing is stored under it); nullopt when the file
// cannot be read or is not a keyed archive.
std::optional<QVariantList> initWithContentsOfArchivedFile(const QString& path, const QString& key);

} // namespace MyExtensions
