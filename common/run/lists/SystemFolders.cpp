/*
 * Gathers the folders a walk stays out of into one set: four fixed trees first, then what a mount
 * table's text adds. Reading the process's own table is kept apart from choosing its entries, so
 * the choice works on text alone.
 */
#include "SystemFolders.h"

#include "HostPaths.h"
#include "MyExtensions.h"

#include <QFile>

namespace {

// File systems the kernel makes up as they are read; a mount of one holds no file of the user's.
bool isVirtual(const QString& type) {
    static const QSet<QString> types{
        "proc",       "sysfs",      "devtmpfs", "devpts",          "cgroup",     "cgroup2",
        "securityfs", "debugfs",    "tracefs",  "pstore",          "bpf",        "configfs",
        "fusectl",    "hugetlbfs",  "mqueue",   "binfmt_misc",     "autofs",     "efivarfs",
        "selinuxfs",  "rpc_pipefs", "nsfs",     "fuse.gvfsd-fuse", "fuse.portal"};
    return types.contains(type);
}

} // namespace

SystemFolders SystemFolders::fromMountTable(const QString& mountInfo) {
    SystemFolders folders;
    for (const char* tree : {"/proc", "/sys", "/dev", "/run"})
        folders.mFolders.insert(HostPaths::underRoot(QString::fromLatin1(tree)));
    for (const MyExtensions::MountEntry& mount : MyExtensions::parseMountInfo(mountInfo)) {
        // A virtual file system mounted on "/" is left out, since with "/" in the set a walk from
        // the root would end at its first folder.
        if (isVirtual(mount.fileSystemType) && mount.mountPoint != QLatin1String("/"))
            folders.mFolders.insert(mount.mountPoint);
    }
    return folders;
}

SystemFolders SystemFolders::ofThisSystem() {
    QFile table(HostPaths::underRoot("/proc/self/mountinfo"));
    // A table that cannot be opened is read as empty text, and the fixed trees still stand.
    return fromMountTable(table.open(QIODevice::ReadOnly) ? QString::fromUtf8(table.readAll()) : QString());
}
