#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>
#include <utility>

// Which folder a path named when it was taken: its real path and the file system's own identity
// of the folder. A restore writes into the folder the user chose; if that path is later renamed,
// removed, or replaced by a symbolic link or another folder, the path no longer names the same
// folder and nothing more may be written through it. A path chosen through a link is taken as
// the folder the link led to then. The folder is held open while the identity lasts, so that a
// folder removed and made again cannot be given the same identity.
class FolderIdentity {
public:
    // Empty when the path names no folder.
    static std::optional<FolderIdentity> of(const QString& path);

    // The path still leads to the same folder, through the same real path.
    bool isStillAt(const QString& path) const;
    const QString& realPath() const { return mRealPath; }
    // The folder held open: a child started in it (fchdir) writes into this folder whatever its
    // path names by then.
    int descriptor() const { return mDescriptor; }

    FolderIdentity(FolderIdentity&& other) noexcept;
    FolderIdentity& operator=(FolderIdentity&& other) noexcept;
    FolderIdentity(const FolderIdentity&) = delete;
    FolderIdentity& operator=(const FolderIdentity&) = delete;
    ~FolderIdentity();

private:
    FolderIdentity(QString realPath, int descriptor, dev_t device, ino_t inode)
        : mRealPath(std::move(realPath)), mDescriptor(descriptor), mDevice(device), mInode(inode) {}

    QString mRealPath;
    int mDescriptor = -1;
    dev_t mDevice = 0;
    ino_t mInode = 0;
};
