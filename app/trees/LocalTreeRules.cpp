/*
 * Decides entry by entry what the local tree hides. current gathers the hidden-file setting, the
 * mount table and the configured roots, and the constructor reduces the table to the mount points
 * of virtual file systems. leavesOut then tests the fixed exclusions first and the hidden-file
 * setting last.
 */
#include "LocalTreeRules.h"

#include "BackupExclusions.h"
#include "HostPaths.h"
#include "MyExtensions.h"
#include "TSLocalizedString.h"
#include "TSUtility.h"
#include "tessaryExtension.h"

#include <QFile>

namespace {

const QString kSystemItemsKey = QStringLiteral("LocalTreeSystemItems");

QString mountTable() {
    // A table that cannot be opened gives an empty text, and so no mount points to hide.
    QFile file(HostPaths::underRoot("/proc/self/mountinfo"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList configuredSystemRoots() {
    const QString value = TSLocalizedString(kSystemItemsKey);
    // The key coming back as its own value counts as no configuration, rather than as a root of
    // that name.
    if (value == kSystemItemsKey)
        return {};
    QStringList roots;
    // Empty parts are skipped: "/usr::/etc" gives two roots.
    for (const QString& root : value.split(':', Qt::SkipEmptyParts))
        roots << HostPaths::underRoot(root);
    return roots;
}

} // namespace

LocalTreeRules LocalTreeRules::current() {
    return LocalTreeRules(TSUtility::showHiddenFiles(), mountTable(), configuredSystemRoots());
}

LocalTreeRules::LocalTreeRules(bool showHidden, const QString& mountInfo, const QStringList& systemRoots)
    : mShowHidden(showHidden), mNeverShown(BackupExclusions::forcedExclusions()), mSystemRoots(systemRoots) {
    for (const MyExtensions::MountEntry& mount : MyExtensions::parseMountInfo(mountInfo)) {
        if (isVirtualFileSystem(mount.fileSystemType))
            mVirtualMounts.insert(mount.mountPoint);
    }
}

bool LocalTreeRules::isVirtualFileSystem(const QString& type) {
    static const QSet<QString> types{
        "autofs", "binfmt_misc", "bpf",        "cgroup",     "cgroup2",   "configfs", "debugfs",
        "devpts", "devtmpfs",    "efivarfs",   "fusectl",    "hugetlbfs", "mqueue",   "nsfs",
        "proc",   "pstore",      "rpc_pipefs", "securityfs", "selinuxfs", "sysfs",    "tracefs"};
    return types.contains(type);
}

bool LocalTreeRules::isSystemItem(const QString& fullPath) const {
    return tessaryExtension::isOSFile(fullPath) || mSystemRoots.contains(fullPath);
}

bool LocalTreeRules::leavesOut(const QString& folderPath, const QString& name,
                               const QString& fullPath) const {
    // Holds directly under "/" only; a folder named dev elsewhere is not caught here.
    if (folderPath == QLatin1String("/") && (name == QLatin1String("dev") || name == QLatin1String(".vol")))
        return true;
    if (name == QLatin1String("Backups.backupdb") || fullPath == QLatin1String("/Volumes"))
        return true;
    // Whole paths are compared: with proc mounted on /proc, "/proc" matches and "/proc/1" does
    // not.
    if (mNeverShown.contains(fullPath) || mVirtualMounts.contains(fullPath))
        return true;
    // The setting is consulted only here, so showing hidden files brings back nothing that the
    // tests above left out.
    return !mShowHidden && (name.startsWith('.') || isSystemItem(fullPath));
}
