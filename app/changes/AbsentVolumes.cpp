/*
 * Subtracts the mounted places from the expected ones at construction and answers lookups from
 * that fixed list, so a later mount needs a new object.
 */
#include "AbsentVolumes.h"

#include "BackupExclusions.h"
#include "HostPaths.h"
#include "MyExtensions.h"
#include "TSUtility.h"

#include <QFile>
#include <QSet>

namespace {

QString contentsOf(const QString& path) {
    QFile file(HostPaths::underRoot(path));
    // A file that cannot be opened reads the same as an empty one.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

AbsentVolumes::AbsentVolumes(const QString& mountInfo, const QString& fstab,
                             const QStringList& volumePlaces) {
    QSet<QString> mounted;
    for (const MyExtensions::MountEntry& mount : MyExtensions::parseMountInfo(mountInfo))
        mounted.insert(mount.mountPoint);
    // The root is where everything else hangs; it is always there.
    for (const QString& place : MyExtensions::parseFstabMountPoints(fstab) + volumePlaces) {
        // With /mnt/a and /mnt/b expected and only /mnt/a mounted, /mnt/b is kept, once even if
        // both sources name it.
        if (place != QLatin1String("/") && !mounted.contains(place) && !mAbsent.contains(place))
            mAbsent.append(place);
    }
}

AbsentVolumes AbsentVolumes::current() {
    return AbsentVolumes(contentsOf(QStringLiteral("/proc/self/mountinfo")),
                         contentsOf(QStringLiteral("/etc/fstab")), TSUtility::listMountedVolumesPaths());
}

QString AbsentVolumes::absentPlaceOf(const QString& path) const {
    for (const QString& place : mAbsent) {
        // With nested absent places the first listed wins, fstab's before the volume folders.
        if (BackupExclusions::isSameOrInside(path, place))
            return place;
    }
    return {};
}
