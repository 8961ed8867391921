/*
 * Carries extended attributes of Time Machine folders through a backup and back after a restore.
 * For a backup, each path is reduced to the "Backups.backupdb" folder it lies in or holds, and the
 * manager stores that folder's attributes in a list and sends the list to the account. After a
 * restore, the top folders of the restored paths are searched for folders of that name, and the
 * manager resets the attributes of those it finds.
 */
#include "TimeMachineAttributes.h"

#include "HostPaths.h"
#include "NVXattrBackupManager.h"
#include "PrivateFolder.h"
#include "TSUtility.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kTimeMachineFolderName = QStringLiteral("Backups.backupdb");
const int kDeepestSearchedFolder = 5;

bool isOnMountedVolume(const QString& path) {
    // The slash added to the prefix keeps a folder such as "/VolumesOld" from passing for a
    // mounted volume.
    for (const QString& volumes : {HostPaths::mapMacPath("/Volumes"), HostPaths::underRoot("/run/media")})
        if (path.startsWith(volumes + "/"))
            return true;
    return false;
}

// The path with every leading and trailing character that occurs in the set removed.
QString trimmedOf(const QString& path, const QString& characters) {
    qsizetype begin = 0;
    qsizetype end = path.size();
    while (begin < end && characters.contains(path.at(begin)))
        ++begin;
    while (end > begin && characters.contains(path.at(end - 1)))
        --end;
    return path.mid(begin, end - begin);
}

} // namespace

TimeMachineAttributes::TimeMachineAttributes(NVXattrBackupManager& manager) : mManager(manager) {}

// The result ends at the last component of that name: "/Volumes/Disk/Backups.backupdb/Mac/Latest"
// gives "/Volumes/Disk/Backups.backupdb". A path without such a component gives nothing.
std::optional<QString> TimeMachineAttributes::timeMachineFolderOf(const QString& entry) {
    QString path = QDir::cleanPath(entry);
    // Choosing a whole volume names no Time Machine folder, so the one directly inside it is
    // looked for on disk.
    if (isOnMountedVolume(path) && QFileInfo(path + "/" + kTimeMachineFolderName).isDir())
        path += "/" + kTimeMachineFolderName;
    const QStringList components = path.split('/');
    const qsizetype last = components.lastIndexOf(kTimeMachineFolderName);
    if (last < 0)
        return std::nullopt;
    return components.mid(0, last + 1).join('/');
}

void TimeMachineAttributes::backupXattributes(const TransferAccountSettings::Account& account,
                                              const QStringList& paths, const QString& workFolder,
                                              const QString& accountFolder) {
    // The work folder is removed and made anew, so it holds no lists of an earlier backup.
    TSUtility::removeFolder(workFolder);
    PrivateFolder::ensure(workFolder);
    mManager.setAccount(account);
    QString listFolder = workFolder;
    int counted = 0;
    for (const QString& entry : paths) {
        const std::optional<QString> folder = timeMachineFolderOf(entry);
        if (!folder)
            continue;
        // The numbers add up in the name: the first three folders get names ending in 1, 12 and
        // 123, so no two share a list.
        listFolder += QString::number(++counted);
        mManager.storeXattributesForTimeMachine(*folder, listFolder);
        // With the account folder "Mac", "/Volumes/D/Backups.backupdb" goes to
        // "/Mac/Volumes/D/Backups.backupdb"; cleanPath() removes the doubled slash, and also the
        // one an empty account folder leaves.
        mManager.backupFile(listFolder, QDir::cleanPath("/" + accountFolder + "/" + *folder));
    }
}

void TimeMachineAttributes::searchXattributesIn(const QStringList& restoredPaths,
                                                const QString& restoreFolder) {
    QStringList topFolders;
    for (const QString& path : restoredPaths) {
        const QStringList components = path.split('/', Qt::SkipEmptyParts);
        // The first component below the root; a relative path's second.
        const qsizetype top = path.startsWith('/') ? 0 : 1;
        // With the restore folder "/R", both "/a/b" and "x/a/b" give "/R/a". A path with too few
        // components is left out.
        if (components.size() > top)
            topFolders << restoreFolder + "/" + components.at(top);
    }
    // Files restored into the same top folder would otherwise have it searched once for each of
    // them.
    topFolders.removeDuplicates();
    for (const QString& folder : topFolders)
        restoreXattributes(folder, restoreFolder);
}

void TimeMachineAttributes::restoreXattributes(const QString& folder, const QString& restoreFolder) {
    const QFileInfo folderInfo(folder);
    // isDir() follows links, so links are refused separately; following one could lead the search
    // out of the restored folders or round in a circle.
    if (folderInfo.isSymLink() || !folderInfo.isDir())
        return;
    const QStringList entries = QDir(folder).entryList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.startsWith('.'))
            continue;
        const QString path = folder + "/" + entry;
        // A folder that is found goes to the manager whole and is not searched any further.
        if (entry == kTimeMachineFolderName)
            mManager.resetXattributesForTimeMachine(path);
        else if (trimmedOf(path, restoreFolder).split('/', Qt::SkipEmptyParts).size() <=
                 kDeepestSearchedFolder)
            restoreXattributes(path, restoreFolder);
    }
}
