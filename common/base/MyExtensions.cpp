/*
 * Filters and searches lists of paths, reads mount tables and stores arrays as keyed archives. The
 * removable-media filter gathers the mount table and the removable device numbers from the system,
 * then hands both to a function that decides from its arguments and the paths' links. Mount points
 * and paths are compared by whole folder names, and escaped mount fields are decoded before any
 * comparison.
 */
#include "MyExtensions.h"

#include "HostPaths.h"
#include "KeyedArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// File systems whose data is on another machine.
bool isNonLocalFileSystem(const QString& type) {
    static const QSet<QString> networkTypes = [] {
        const QStringList types =
            QStringLiteral("nfs nfs4 cifs smb smb3 smbfs sshfs fuse.sshfs afs 9p ncpfs coda "
                           "ceph glusterfs fuse.glusterfs lustre orangefs pvfs2 davfs "
                           "fuse.davfs2 fuse.rclone fuse.s3fs fuse.gvfsd-fuse fuse.curlftpfs "
                           "fuse.smbnetfs afpfs fuse.afpfs")
                .split(' ');
        return QSet<QString>(types.begin(), types.end());
    }();
    return networkTypes.contains(type);
}

// "equal, or inside": a mount point at "/media/usb" does not hold "/media/usb2".
bool isInsideFolder(const QString& folder, const QString& path) {
    // The general test below would look for a path beginning with "//" here, and so would miss
    // "/home".
    if (folder == "/")
        return path.startsWith('/');
    return path == folder || path.startsWith(folder + "/");
}

// mountinfo escapes blanks, tabs, line feeds and backslashes of paths as "\ooo".
QString unescapedMountField(const QString& field) {
    const QByteArray bytes = field.toUtf8();
    // Bytes are collected first and decoded at the end, because one character in UTF-8 can be
    // spread over several escaped bytes.
    QByteArray result;
    result.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\\' && i + 3 < bytes.size()) {
            const QByteArray octal = bytes.mid(i + 1, 3);
            bool ok = false;
            const int value = octal.toInt(&ok, 8);
            // Three octal digits reach 511, more than a byte holds. "\040" gives 4 * 8 = 32, a
            // blank; a backslash without a valid number after it is copied as it stands.
            if (ok && octal.size() == 3 && value < 256) {
                result.append(char(value));
                // Skips the three digits; the loop's own step passes the backslash.
                i += 3;
                continue;
            }
        }
        result.append(bytes[i]);
    }
    return QString::fromUtf8(result);
}

// The mount that holds the path: the longest mount point that is the path or a folder of it;
// of equal ones the later, which is mounted over the earlier.
const MyExtensions::MountEntry* mountHolding(const QList<MyExtensions::MountEntry>& mounts,
                                             const QString& path) {
    const MyExtensions::MountEntry* best = nullptr;
    for (const MyExtensions::MountEntry& mount : mounts) {
        if (isInsideFolder(mount.mountPoint, path) &&
            (!best || mount.mountPoint.size() >= best->mountPoint.size()))
            best = &mount;
    }
    return best;
}

QString firstLineOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readLine()).trimmed();
}

// "major:minor" of every removable disk of the machine and of each of its partitions.
QSet<QString> removableDevices() {
    QSet<QString> devices;
    const QDir blockFolder(HostPaths::underRoot("/sys/block"));
    for (const QString& disk : blockFolder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir diskFolder(blockFolder.filePath(disk));
        if (firstLineOf(diskFolder.filePath("removable")) != "1")
            continue;
        // The mount table names a device by this number, so it is what the filter compares. A disk
        // can be mounted whole, without partitions, and therefore counts itself.
        devices.insert(firstLineOf(diskFolder.filePath("dev")));
        for (const QString& part : diskFolder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            // The disk's folder also holds subfolders that are no partitions; the "partition" file
            // tells them apart.
            if (QFileInfo::exists(diskFolder.filePath(part + "/partition")))
                devices.insert(firstLineOf(diskFolder.filePath(part + "/dev")));
        }
    }
    // A "dev" file that could not be read leaves an empty text, which must not match a mount whose
    // device field is empty.
    devices.remove(QString());
    return devices;
}

} // namespace

namespace MyExtensions {

int filterEmptyEntries(QStringList& list) {
    int removed = 0;
    // Runs from the end so that a removal moves only elements already looked at.
    for (qsizetype i = list.size(); i > 0;) {
        --i;
        if (list[i].isEmpty()) {
            list.removeAt(i);
            ++removed;
        }
    }
    return removed;
}

QStringList objectsWithPrefix(const QStringList& list, const QString& prefix) {
    QStringList found;
    for (const QString& element : list) {
        if (element.startsWith(prefix))
            found.append(element);
    }
    return found;
}

QString objectWithPrefix(const QStringList& list, const QString& path) {
    // For "/a/b/c" the folders tried are "/a/b/c", "/a/b" and "/a". Each round covers a wider
    // folder, so an element of the nearest one wins, even if a later round would find one earlier
    // in the list.
    QString candidate = path;
    // The root itself would hold every absolute path, and its parent is itself.
    while (candidate != "/" && candidate.split('/').size() >= 2) {
        for (const QString& element : list) {
            if (isInsideFolder(candidate, element))
                return element;
        }
        // Without a slash lastIndexOf gives -1, which left() would take as the whole text; the
        // clamp makes the parent empty instead.
        QString parent = candidate.left(qMax<qsizetype>(candidate.lastIndexOf('/'), 0));
        if (parent.isEmpty() && candidate.startsWith('/'))
            parent = QStringLiteral("/");
        if (parent == candidate)
            break;
        candidate = parent;
    }
    return QString();
}

QList<MountEntry> parseMountInfo(const QString& mountInfo) {
    QList<MountEntry> mounts;
    for (const QString& line : mountInfo.split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(' ');
        // A varying number of optional fields stands before the "-", so the type is found from
        // there. The search starts at 6 to pass the fixed fields. In "41 22 8:17 / /media/usb rw
        // shared:5 - vfat /dev/sdb1 rw" the "-" is field 7 and the type, "vfat", field 8.
        const qsizetype separator = fields.indexOf("-", 6);
        if (fields.size() < 7 || separator < 0 || separator + 1 >= fields.size())
            continue;
        mounts.append(
            {fields[2], unescapedMountField(fields[4]), unescapedMountField(fields[separator + 1])});
    }
    return mounts;
}

QStringList parseFstabMountPoints(const QString& fstab) {
    QStringList points;
    for (const QString& line : fstab.split('\n')) {
        // Fields may be parted by tabs or several blanks, which simplified() reduces to one.
        // Blanks within a path are escaped, so they survive the split and are decoded afterwards.
        const QStringList fields = line.simplified().split(' ', Qt::SkipEmptyParts);
        if (fields.size() < 2 || fields[0].startsWith('#'))
            continue;
        const QString point = unescapedMountField(fields[1]);
        // Swap entries carry a word such as "none" here instead of a folder.
        if (point.startsWith('/'))
            points.append(point);
    }
    return points;
}

void filterRemovableMediaFilePathsWith(QStringList& paths, const QString& mountInfo,
                                       const QSet<QString>& removableDevices) {
    const QList<MountEntry> mounts = parseMountInfo(mountInfo);
    // A system started from a removable disk keeps its own files.
    auto isRemovable = [&removableDevices](const MountEntry& mount) {
        return mount.mountPoint != "/" && removableDevices.contains(mount.device);
    };
    // Two tests: first the path as written against every removable mount, which needs no file to
    // exist, then the path with its links followed. With a removable disk at "/media/usb", a link
    // in the home folder that leads to "/media/usb/docs" is caught by the second.
    paths.removeIf([&](const QString& path) {
        for (const MountEntry& mount : mounts) {
            if (isRemovable(mount) && isInsideFolder(mount.mountPoint, path))
                return true;
        }
        const QString resolved = QFileInfo(path).canonicalFilePath();
        if (resolved.isEmpty())
            return false;
        // Only the innermost mount decides here, so a local disk mounted inside a network folder
        // keeps its paths.
        const MountEntry* holder = mountHolding(mounts, resolved);
        return holder && (isRemovable(*holder) || isNonLocalFileSystem(holder->fileSystemType));
    });
}

void filterRemovableMediaFilePaths(QStringList& paths) {
    QFile mountTable(HostPaths::underRoot("/proc/self/mountinfo"));
    // An unreadable table gives an empty text and thus no mounts, and every path is kept.
    const QString mountInfo =
        mountTable.open(QIODevice::ReadOnly) ? QString::fromUtf8(mountTable.readAll()) : QString();
    filterRemovableMediaFilePathsWith(paths, mountInfo, removableDevices());
}

bool writeToArchivedFile(const QVariantList& array, const QString& path, const QString& key) {
    if (!KeyedArchive::writeArray(path, key, array))
        return false;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

std::optional<QVariantList> initWithContentsOfArchivedFile(const QString& path, const QString& key) {
    return KeyedArchive::readArray(path, key);
}

} // namespace MyExtensions
