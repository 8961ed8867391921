/*
 * Walks to the parent of the path through open folder descriptors and keeps the last one until the
 * object goes. The constructor settles the state; remove() then acts on the name relative to that
 * descriptor, so a folder on the way that is swapped for a link afterwards does not redirect it.
 */
#include "NoFollowPath.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

NoFollowPath::NoFollowPath(const QString& path) {
    QList<QByteArray> components = QFile::encodeName(path).split('/');
    components.removeAll(QByteArray());
    if (components.isEmpty())
        return;
    mName = components.takeLast();
    mParent = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const QByteArray& component : components) {
        if (mParent < 0)
            break;
        const int next =
            ::openat(mParent, component.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Saved before close(), which may change errno.
        const int error = errno;
        ::close(mParent);
        // After a failed open this is -1, so the destructor does not close the old descriptor
        // again.
        mParent = next;
        if (next < 0) {
            // A link opened with O_NOFOLLOW and O_DIRECTORY may give either ELOOP or ENOTDIR; a
            // plain file on the way gives ENOTDIR.
            mState = error == ENOENT
                         ? State::Gone
                         : (error == ELOOP || error == ENOTDIR ? State::ThroughLink : State::Unreachable);
            mError = QString::fromLocal8Bit(std::strerror(error));
            return;
        }
    }
    if (mParent < 0) {
        mError = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    struct stat status;
    if (::fstatat(mParent, mName.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        mState = errno == ENOENT ? State::Gone : State::Unreachable;
        mError = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    mIsFolder = S_ISDIR(status.st_mode);
    mState = State::Present;
}

NoFollowPath::~NoFollowPath() {
    if (mParent >= 0)
        ::close(mParent);
}

bool NoFollowPath::remove() {
    if (mState != State::Present)
        return false;
    // unlinkat() needs AT_REMOVEDIR for a folder and then fails on one that is not empty.
    if (::unlinkat(mParent, mName.constData(), mIsFolder ? AT_REMOVEDIR : 0) != 0)
        return fail();
    return true;
}

bool NoFollowPath::removeEmptyFolder() {
    return mIsFolder && remove();
}

// Must directly follow the failed call, while errno is still that call's.
bool NoFollowPath::fail() {
    mError = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}
