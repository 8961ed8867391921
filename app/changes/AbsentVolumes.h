#pragma once

#include <QString>
#include <QStringList>

// The places where a volume belongs while nothing is mounted there. A disk that is not plugged
// in or not mounted leaves its mount point behind as an empty folder; a folder there, compared
// with the account, would make everything the account holds under it look deleted. The places
// are the mount points the file-system table names and the folders removable volumes are
// mounted in (TSUtility::listMountedVolumesPaths); a place is absent when the mount table of this
// process mounts nothing there.
class AbsentVolumes {
public:
    // mountInfo in the form of /proc/self/mountinfo, fstab in the form of /etc/fstab.
    AbsentVolumes(const QString& mountInfo, const QString& fstab, const QStringList& volumePlaces);
    // From this machine's tables.
    static AbsentVolumes current();

    // The absent place the path is or lies below; empty when it lies on a mounted file system.
    QString absentPlaceOf(const QString& path) const;

private:
    QStringList mAbsent;
};
