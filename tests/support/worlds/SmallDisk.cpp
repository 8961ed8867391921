/*
 * Mounts a tmpfs over a folder, fills it through one filler file and frees it by removing that
 * file. The constructor goes from namespace to folder to mount; the first step that fails leaves
 * its reason in mProblem, and the destructor then has nothing to unmount.
 */
#include "SmallDisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The calling thread's own mount namespace, once per process, whose mounts never travel back to
// the machine's.
QString enterOwnMountNamespace() {
    // unshare moves only the calling thread, and the result, a failure too, is kept for later
    // calls. Further disks therefore belong on the thread that made the first.
    static const QString problem = []() -> QString {
        if (unshare(CLONE_NEWNS) != 0)
            return "no mount namespace of its own: " + systemError();
        // A new namespace copies the mounts with their propagation; where "/" is shared, a later
        // mount would otherwise show outside.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "the mounts could not be made private: " + systemError();
        return QString();
    }();
    return problem;
}

} // namespace

SmallDisk::SmallDisk(const QString& folder, qint64 bytes)
    : mFolder(folder), mFiller(folder + "/.small-disk-filler") {
    mProblem = enterOwnMountNamespace();
    if (!mProblem.isEmpty())
        return;
    if (!QDir().mkpath(folder)) {
        mProblem = folder + " could not be made";
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
              options.constData()) != 0) {
        mProblem = "tmpfs could not be mounted: " + systemError();
        return;
    }
    mMounted = true;
}

SmallDisk::~SmallDisk() {
    // Detaching takes the mount out of the tree at once, even while files on it are open.
    if (mMounted)
        umount2(QFile::encodeName(mFolder).constData(), MNT_DETACH);
}

bool SmallDisk::fill() {
    const int descriptor =
        open(QFile::encodeName(mFiller).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return errno == ENOSPC;
    static const QByteArray piece(64 * 1024, 'f');
    ssize_t written = 0;
    // Near the end a write may take only part of the piece, so writing goes on until one fails.
    do
        written = write(descriptor, piece.constData(), size_t(piece.size()));
    while (written > 0 || (written < 0 && errno == EINTR));
    const bool full = written < 0 && errno == ENOSPC;
    close(descriptor);
    return full;
}

void SmallDisk::giveBack() {
    QFile::remove(mFiller);
}

qint64 SmallDisk::freeBytes() const {
    struct statvfs status {};
    if (statvfs(QFile::encodeName(mFolder).constData(), &status) != 0)
        return -1;
    return qint64(status.f_bavail) * qint64(status.f_frsize);
}
