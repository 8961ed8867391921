#pragma once

#include <QSet>
#include <QString>

// The folders a backup walk never enters: the kernel's trees (/proc, /sys, /dev, /run) and the
// mount point of every virtual file system in the mount table. Reading /proc/kcore or an endless
// file of /sys would hang or flood a run, and none of them holds the user's data. Both programs'
// walks use the same folders.
class SystemFolders {
public:
    // The fixed trees (under the program's root) and the virtual mounts of the table's text, in
    // the form of /proc/self/mountinfo.
    static SystemFolders fromMountTable(const QString& mountInfo);
    // The same from this process's mount table.
    static SystemFolders ofThisSystem();

    // The path is one of the folders (not a path inside one: the walk never gets there).
    bool contains(const QString& path) const { return mFolders.contains(path); }

private:
    QSet<QString> mFolders;
};
