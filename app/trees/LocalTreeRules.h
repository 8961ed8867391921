#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Which entries of a local folder the local tree leaves out. Some are never shown: the kernel's
// and the run-time's pseudo file systems (reading /proc/kcore or an endless sysfs file would
// hang the outline) and every mount point of a virtual file system, wherever it is mounted.
// Others are the system's own items, shown only with hidden files: the compatibility list of
// system items and the Linux roots the configuration names ("LocalTreeSystemItems", paths
// separated by ":").
class LocalTreeRules {
public:
    // The rules of this machine: the hidden-file setting the application handed in, the mount
    // table of this process, the configured roots; all under the host root.
    static LocalTreeRules current();
    LocalTreeRules(bool showHidden, const QString& mountInfo, const QStringList& systemRoots);

    // Whether the entry (its name in the folder, its full path) is left out of a local level.
    bool leavesOut(const QString& folderPath, const QString& name, const QString& fullPath) const;
    bool showHidden() const { return mShowHidden; }

    // The types of the file systems that hold no files of the user.
    static bool isVirtualFileSystem(const QString& type);

private:
    bool isSystemItem(const QString& fullPath) const;

    bool mShowHidden;
    QSet<QString> mVirtualMounts;
    QStringList mNeverShown;
    QStringList mSystemRoots;
};
