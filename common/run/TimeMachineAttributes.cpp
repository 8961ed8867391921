/*
 * Finds Time Machine folders on both sides of a run and passes them to the shared manager. For a
 * backup, each entry's path is cut back to such a folder, whose attributes are listed and then
 * uploaded. For a restore, the paths are reduced to their top folders, and each is searched
 * recursively through held folders down to a fixed depth.
 */
#include "TimeMachineAttributes.h"

#include "HeldFolder.h"
#include "HostPaths.h"
#include "NVXattrBackupManager.h"
#include "PrivateFolder.h"
#include "TSUtility.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kTimeMachineFolderName = QStringLiteral("Backups.backupdb");
const int kDeepestSearchedFolder = 5;

// The slash added to each root keeps a sibling such as "/run/media2" from matching.
bool isOnMountedVolume(const QString& path) {
    for (const QString& volumes : {HostPaths::mapMacPath("/Volumes"), HostPaths::underRoot("/run/media")})
        if (path.startsWith(volumes + "/"))
            return true;
    return false;
}

} // namespace

TimeMachineAttributes::TimeMachineAttributes(NVXattrBackupManager& manager) : mManager(manager) {}

std::optional<QString> TimeMachineAttributes::timeMachineFolderOf(const QString& entry) {
    QString path = QDir::cleanPath(entry);
    if (isOnMountedVolume(path) && QFileInfo(path + "/" + kTimeMachineFolderName).isDir())
        path += "/" + kTimeMachineFolderName;
    const QStringList components = path.split('/');
    // With nested folders the innermost counts: "/a/Backups.backupdb/b/Backups.backupdb/c" loses
    // only "/c".
    const qsizetype last = components.lastIndexOf(kTimeMachineFolderName);
    if (last < 0)
        return std::nullopt;
    return components.mid(0, last + 1).join('/');
}

void TimeMachineAttributes::backupXattributes(const TransferAccountSettings::Account& account,
                                              const QStringList& paths, const QString& workFolder,
                                              const QString& accountFolder) {
    TSUtility::removeFolder(workFolder);
    PrivateFolder::ensure(workFolder);
    mManager.setAccount(account);
    QString listFolder = workFolder;
    int counted = 0;
    for (const QString& entry : paths) {
        const std::optional<QString> folder = timeMachineFolderOf(entry);
        if (!folder)
            continue;
        listFolder += QString::number(++counted);
        mManager.storeXattributesForTimeMachine(*folder, listFolder);
        // The folder is normally absolute, so the join doubles slashes, which cleanPath folds: "/"
        // and "/d/Backups.backupdb" give "/d/Backups.backupdb".
        mManager.backupFile(listFolder, QDir::cleanPath("/" + accountFolder + "/" + *folder));
    }
}

void TimeMachineAttributes::searchXattributesIn(const QStringList& restoredPaths,
                                                const HeldFolder& restoreFolder, const QString& shownPath) {
    QStringList topFolders;
    for (const QString& path : restoredPaths) {
        const QStringList components = path.split('/', Qt::SkipEmptyParts);
        // The first component below the root; a relative path's second.
        const qsizetype top = path.startsWith('/') ? 0 : 1;
        // Both "/docs/a" and "x/docs/a" give "docs"; "/" or a lone "x" adds nothing.
        if (components.size() > top)
            topFolders << components.at(top);
    }
    // Paths that share a top folder would otherwise have its tree searched once for each of them.
    topFolders.removeDuplicates();
    for (const QString& name : topFolders)
        if (const std::optional<HeldFolder> folder = restoreFolder.folder(name))
            restoreXattributes(*folder, shownPath + "/" + name, 1);
}

// The top folder has depth 1. At depth 5 entries are still compared with the name, but no other
// folder is entered. A match goes to the manager and is not searched further.
void TimeMachineAttributes::restoreXattributes(const HeldFolder& folder, const QString& shownPath,
                                               int depth) {
    for (const QString& entry : folder.entries()) {
        // Hidden folders are not entered, so a Time Machine folder below one is not found.
        if (entry.startsWith('.'))
            continue;
        const std::optional<HeldFolder> item = folder.folder(entry);
        if (!item)
            continue;
        if (entry == kTimeMachineFolderName)
            mManager.resetXattributesForTimeMachine(*item, shownPath + "/" + entry);
        else if (depth < kDeepestSearchedFolder)
            restoreXattributes(*item, shownPath + "/" + entry, depth + 1);
    }
}
