/*
 * Implements a lock between programs with flock on a side file. lock() opens the side file, then
 * polls until it gets the lock, the time runs out, a stop is asked for or an error occurs. An open
 * descriptor is what marks the object as locked, so each way out of lock() without the lock closes
 * it again, and unlock() does the same.
 */
#include "FileLock.h"

#include "PrivateFolder.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The wait polls with a non-blocking flock: a blocking one cannot be stopped from another
// thread. Short steps first keep a lock that is released quickly cheap to follow; the cap
// bounds how late a stop or a release is noticed.
constexpr std::chrono::milliseconds firstPollStep{1};
constexpr std::chrono::milliseconds lastPollStep{20};
constexpr std::chrono::milliseconds longestWait = std::chrono::hours(24 * 365);

// Reads errno, so call it before anything else can change that.
QString systemError(const QString& what, const QString& path) {
    return what + " " + path + ": " + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

FileLock::FileLock(const QString& filePath) : mLockFilePath(lockFilePathFor(filePath)) {}

FileLock::~FileLock() {
    unlock();
}

QString FileLock::lockFilePathFor(const QString& filePath) {
    return filePath + ".lock";
}

QString FileLock::lockFilePath() const {
    return mLockFilePath;
}

bool FileLock::openLockFile(QString* error) {
    // The folder has to exist before open() can create the side file in it.
    PrivateFolder::ensureParentOf(mLockFilePath);
    const QByteArray path = QFile::encodeName(mLockFilePath);
    // O_NOFOLLOW: a link planted at the lock's place must not make us create or lock
    // another file.
    const int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        if (error)
            *error = systemError("Cannot open lock file", mLockFilePath);
        return false;
    }
    struct stat status {};
    // Checks the opened descriptor rather than the path, so the answer is about the very file that
    // will be locked.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (error)
            *error = "Lock file is not a regular file: " + mLockFilePath;
        ::close(descriptor);
        return false;
    }
    // The umask can narrow the mode given to open(), and a file that already existed keeps its
    // own; this makes it exactly 0600.
    if ((status.st_mode & 07777) != 0600)
        ::fchmod(descriptor, 0600);
    mDescriptor = descriptor;
    return true;
}

void FileLock::closeLockFile() {
    if (mDescriptor >= 0)
        ::close(mDescriptor);
    mDescriptor = -1;
}

FileLock::Result FileLock::lock(std::chrono::milliseconds timeout, const std::atomic_bool* stop,
                                QString* error) {
    // A second flock through a new descriptor would conflict with the one this object already
    // holds.
    if (isLocked())
        return Result::Acquired;
    if (!openLockFile(error))
        return Result::Failed;
    using SteadyClock = std::chrono::steady_clock;
    // A year stands for "no bound" and keeps the deadline from overflowing.
    const SteadyClock::time_point deadline =
        SteadyClock::now() + std::clamp(timeout, std::chrono::milliseconds::zero(), longestWait);
    std::chrono::milliseconds step = firstPollStep;
    for (;;) {
        // The attempt comes before the checks for stop and deadline, so a zero timeout still tries
        // once, and a free lock is taken even if stop is already set.
        if (::flock(mDescriptor, LOCK_EX | LOCK_NB) == 0)
            return Result::Acquired;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            if (error)
                *error = systemError("Cannot lock", mLockFilePath);
            closeLockFile();
            return Result::Failed;
        }
        if (stop && stop->load()) {
            if (error)
                *error = "Wait for the lock stopped: " + mLockFilePath;
            closeLockFile();
            return Result::Interrupted;
        }
        const SteadyClock::time_point now = SteadyClock::now();
        if (now >= deadline) {
            if (error)
                *error = "Lock still held by another program: " + mLockFilePath;
            closeLockFile();
            return Result::TimedOut;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // The time left is cut to whole milliseconds, so 0.4 ms becomes 0; sleeping at least 1 ms
        // keeps the loop from spinning. The steps run 1, 2, 4, 8, 16, then 20 ms.
        QThread::msleep(ulong(std::max(std::chrono::milliseconds(1), std::min(step, left)).count()));
        step = std::min(step * 2, lastPollStep);
    }
}

bool FileLock::tryLock(QString* error) {
    return lock(std::chrono::milliseconds::zero(), nullptr, error) == Result::Acquired;
}

// Unlocks explicitly before closing: a forked child may still have a copy of the descriptor, and
// closing ours alone would leave the lock held through that copy.
void FileLock::unlock() {
    if (!isLocked())
        return;
    ::flock(mDescriptor, LOCK_UN);
    closeLockFile();
}
