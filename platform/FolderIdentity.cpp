#include "FolderIdentity.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder at the path itself, a link at its end not followed.
std::optional<struct stat> folderAt(const QString& path) {
    struct stat status {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &status) != 0 ||
        !S_ISDIR(status.st_mode))
        return std::nullopt;
    return status;
}

} // namespace

// The folder opened is the one whose identity is kept: it is read from the open folder itself.
std::optional<FolderIdentity> FolderIdentity::of(const QString& path) {
    const QString realPath = QFileInfo(path).canonicalFilePath();
    if (realPath.isEmpty())
        return std::nullopt;
    const int descriptor =
        ::open(QFile::encodeName(realPath).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        ::close(descriptor);
        return std::nullopt;
    }
    return FolderIdentity(realPath, descriptor, status.st_dev, status.st_ino);
}

FolderIdentity::FolderIdentity(FolderIdentity&& other) noexcept
    : mRealPath(std::move(other.mRealPath)), mDescriptor(std::exchange(other.mDescriptor, -1)),
      mDevice(other.mDevice), mInode(other.mInode) {}

FolderIdentity& FolderIdentity::operator=(FolderIdentity&& other) noexcept {
    if (this != &other) {
        if (mDescriptor >= 0)
            ::close(mDescriptor);
        mRealPath = std::move(other.mRealPath);
        mDescriptor = std::exchange(other.mDescriptor, -1);
        mDevice = other.mDevice;
        mInode = other.mInode;
    }
    return *this;
}

FolderIdentity::~FolderIdentity() {
    if (mDescriptor >= 0)
        ::close(mDescriptor);
}

// Every link on the way is followed again: a folder of the path replaced by a link to another
// place changes the real path even where the folder at its end is the same.
bool FolderIdentity::isStillAt(const QString& path) const {
    if (QFileInfo(path).canonicalFilePath() != mRealPath)
        return false;
    const std::optional<struct stat> folder = folderAt(mRealPath);
    return folder && folder->st_dev == mDevice && folder->st_ino == mInode;
}
