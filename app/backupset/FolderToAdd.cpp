/*
 * Checks a folder the user chose before it joins the backup set. check() resolves the path, then
 * tests that it is a folder, that its volume is mounted and that it can be read; the first failure
 * returns an empty path with a message, and success returns the resolved path with an empty
 * message.
 */
#include "FolderToAdd.h"

#include "TSUtility.h"

#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isInside(const QString& path, const QString& folder) {
    // The added slash keeps /media/disk2 from counting as inside /media/disk.
    return path == folder || path.startsWith(folder.endsWith('/') ? folder : folder + '/');
}

// A mount point is on another device than its parent folder.
bool isMountPoint(const QString& folder) {
    struct stat own {};
    struct stat parent {};
    // If either folder cannot be read by stat, the answer is false, which check() treats as not
    // mounted.
    return ::stat(QFile::encodeName(folder).constData(), &own) == 0 &&
           ::stat(QFile::encodeName(QFileInfo(folder).path()).constData(), &parent) == 0 &&
           own.st_dev != parent.st_dev;
}

// The volume folder that holds the path, other than the start-up volume; empty for none.
QString volumeOf(const QString& path) {
    const QString startup = QFileInfo(QStringLiteral("/")).canonicalFilePath();
    for (const QString& volume : TSUtility::listMountedVolumesPaths()) {
        const QString canonical = QFileInfo(volume).canonicalFilePath();
        // The start-up volume has to be skipped because "/" holds each absolute path and would
        // match first. An empty result means the volume folder does not exist.
        if (!canonical.isEmpty() && canonical != startup && isInside(path, canonical))
            return canonical;
    }
    return {};
}

} // namespace

FolderToAdd FolderToAdd::check(const QString& chosen) {
    const QFileInfo info(chosen);
    const QString path = info.canonicalFilePath();
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return {{}, QString("The folder \"%1\" is not available.").arg(chosen)};
    const QString volume = volumeOf(path);
    // A volume folder can remain on disk with nothing mounted on it; it is then on its parent's
    // device, and a backup would read the empty mount folder.
    if (!volume.isEmpty() && !isMountPoint(volume))
        return {{}, QString("The volume of the folder \"%1\" is not mounted.").arg(chosen)};
    // Listing a folder needs read permission, and reaching what is in it needs execute permission.
    if (::access(QFile::encodeName(path).constData(), R_OK | X_OK) != 0)
        return {{}, QString("The folder \"%1\" cannot be read.").arg(chosen)};
    return {path, {}};
}
