/*
 * Puts written files on the disk from one background thread, so that flush() returns without
 * waiting for the disk. flush() queues a descriptor and hands over its ownership: the worker syncs
 * and closes it, then syncs the folder. mMutex guards the queue, the count of flushes in progress
 * and the stop flag, and mChanged wakes both the worker and those who wait for it.
 */
#include "DiskFlusher.h"

#include "TraceSink.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

void trace(const QByteArray& folder, const char* what, int code) {
    TraceSink::trace(QStringLiteral("A file written in %1 could not be put on the disk (%2): %3")
                         .arg(QFile::decodeName(folder), QString::fromLatin1(what),
                              QString::fromLocal8Bit(std::strerror(code))));
}

} // namespace

DiskFlusher& DiskFlusher::instance() {
    static DiskFlusher flusher;
    return flusher;
}

DiskFlusher::~DiskFlusher() {
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mChanged.notify_all();
    if (mWorker.joinable())
        mWorker.join();
}

void DiskFlusher::flush(int descriptor, const QByteArray& folder) {
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        mWaiting.push_back({descriptor, folder});
        if (!mWorker.joinable())
            mWorker = std::thread([this] { run(); });
    }
    mChanged.notify_all();
}

void DiskFlusher::waitUntilFlushed() {
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [this] { return mWaiting.empty() && mMaking == 0; });
}

void DiskFlusher::run() {
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mChanged.wait(lock, [this] { return mStopping || !mWaiting.empty(); });
        // Tests the queue and not mStopping, so that what is still waiting at the end is flushed
        // before the thread returns.
        if (mWaiting.empty())
            return;
        const Flush next = mWaiting.front();
        mWaiting.pop_front();
        // Counts the entry already taken off the queue, so that waitUntilFlushed() does not return
        // while it is being synced.
        ++mMaking;
        lock.unlock();
        if (fsync(next.descriptor) != 0)
            trace(next.folder, "file", errno);
        close(next.descriptor);
        // A new file's name is kept in its folder, which needs an fsync of its own to survive a
        // power loss.
        const int folder = open(next.folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0 || fsync(folder) != 0)
            trace(next.folder, "folder", errno);
        if (folder >= 0)
            close(folder);
        lock.lock();
        --mMaking;
        mChanged.notify_all();
    }
}
