#include "FolderSizeWalk.h"

#include "NVFastFolderSizeCalculator.h"
#include "TSBackupProgressLogger.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <system_error>

#include <sched.h>

namespace {

// Reading a catalog is mostly the kernel's work on one file system; past this many threads
// more of them wait on each other rather than read.
constexpr int kMostThreads = 8;
// Parents held open for their subfolders at once: enough for any ordinary tree, and far from
// the descriptors a process may have, which the daemon needs for its other work.
constexpr int kMostHeldParents = 256;
constexpr int kPauseStepMicroseconds = 5000;

void trace(const QString& message) {
    TSBackupProgressLogger::progressLogger().logDaemonTrace(message, true);
}

QString errorText(int error) {
    return QString::fromLocal8Bit(strerror(error));
}

void pause(int microseconds) {
    if (microseconds > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}

} // namespace

FolderSizeWalk::FolderSizeWalk(NVFastFolderSizeCalculatorDelegate* delegate, QString folderName, bool logical,
                               int threads)
    : mDelegate(delegate), mFolderName(std::move(folderName)), mLogical(logical) {
    mPauseMicroseconds = mDelegate ? mDelegate->suspendTime() * kPauseStepMicroseconds : 0;
    mThreads = mPauseMicroseconds > 0 ? 1 : std::max(1, threads);
}

int FolderSizeWalk::defaultThreads() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int processors = ::sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
    if (processors <= 0)
        processors = int(std::thread::hardware_concurrency());
    return std::clamp(processors, 1, kMostThreads);
}

quint64 FolderSizeWalk::sizeOf(const CatalogReader::Entry& top, const QByteArray& path) {
    mTotal += bytesOf(top);
    if (top.kind != CatalogReader::Kind::Folder)
        return mTotal;
    // No helper runs before the top folder has been read, so this needs no lock.
    mWaiting.push_back({nullptr, path, 0});
    work();
    waitForHelpers();
    return mTotal;
}

void FolderSizeWalk::work() {
    quint64 sum = 0;
    std::vector<CatalogReader::Entry> entries;
    std::vector<Waiting> found;
    bool first = true;
    while (std::optional<Waiting> folder = next()) {
        if (shouldBreak()) {
            stop();
        } else {
            if (!first)
                pause(mPauseMicroseconds);
            first = false;
            sum += read(*folder, entries, found);
        }
        finish(found);
    }
    mTotal += sum;
}

// The next folder to read, the most recently found first, so that the stack stays as short as
// the tree is deep; nothing once the walk has ended or was stopped.
std::optional<FolderSizeWalk::Waiting> FolderSizeWalk::next() {
    std::unique_lock lock(mLock);
    mChanged.wait(lock, [this] { return mStopped || !mWaiting.empty() || mBusy == 0; });
    if (mStopped || mWaiting.empty())
        return std::nullopt;
    Waiting folder = std::move(mWaiting.back());
    mWaiting.pop_back();
    ++mBusy;
    return folder;
}

void FolderSizeWalk::finish(std::vector<Waiting>& found) {
    std::lock_guard lock(mLock);
    if (!mStopped)
        std::move(found.begin(), found.end(), std::back_inserter(mWaiting));
    found.clear();
    --mBusy;
    startHelpers();
    mChanged.notify_all();
}

// Called under mLock. A thread not reading a folder is free to take one; a helper is added
// only for folders no free thread can take.
void FolderSizeWalk::startHelpers() {
    while (!mStopped && int(mHelpers.size()) + 1 < mThreads &&
           qsizetype(mWaiting.size()) > qsizetype(mHelpers.size()) + 1 - mBusy) {
        try {
            mHelpers.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // The threads there are finish the walk.
            mThreads = int(mHelpers.size()) + 1;
        }
    }
}

void FolderSizeWalk::stop() {
    std::lock_guard lock(mLock);
    mStopped = true;
    mWaiting.clear();
}

// Helpers are only started by a thread that is reading a folder, so once none is, the list of
// helpers is final.
void FolderSizeWalk::waitForHelpers() {
    {
        std::unique_lock lock(mLock);
        mChanged.wait(lock, [this] { return mBusy == 0; });
    }
    for (std::thread& helper : mHelpers)
        helper.join();
}

quint64 FolderSizeWalk::read(const Waiting& folder, std::vector<CatalogReader::Entry>& entries,
                             std::vector<Waiting>& found) {
    int error = 0;
    std::optional<CatalogReader> reader =
        folder.parent ? folder.parent->openSubfolder(folder.path.constData() + folder.nameStart, &error)
                      : CatalogReader::openFolder(folder.path, &error);
    if (!reader) {
        trace(QString("Size calculation cannot open %1 (%2)\n")
                  .arg(QFile::decodeName(folder.path), errorText(error)));
        return 0;
    }
    const QByteArray prefix = folder.path.endsWith('/') ? folder.path : folder.path + '/';
    quint64 sum = 0;
    while (!mStopped && reader->readBulk(entries)) {
        for (const CatalogReader::Entry& entry : entries) {
            const bool isFolder = entry.kind == CatalogReader::Kind::Folder;
            // A path is only built for a name the delegate is asked about or a folder to read.
            QByteArray path = mDelegate || isFolder ? prefix + entry.name : QByteArray();
            if (excluded(path))
                continue;
            sum += bytesOf(entry);
            if (isFolder)
                found.push_back({nullptr, std::move(path), prefix.size()});
        }
        if (mDelegate)
            pause(mPauseMicroseconds / 10);
    }
    if (reader->error() != 0)
        trace(QString("Size calculation stopped reading %1 (%2)\n")
                  .arg(QFile::decodeName(folder.path), errorText(reader->error())));
    holdForSubfolders(std::move(*reader), found);
    return sum;
}

void FolderSizeWalk::holdForSubfolders(CatalogReader&& reader, std::vector<Waiting>& found) {
    if (found.empty())
        return;
    if (++mHeldParents > kMostHeldParents) {
        --mHeldParents;
        return;
    }
    const std::shared_ptr<const CatalogReader> parent(new CatalogReader(std::move(reader)),
                                                      [this](const CatalogReader* held) {
                                                          delete held;
                                                          --mHeldParents;
                                                      });
    for (Waiting& subfolder : found)
        subfolder.parent = parent;
}

quint64 FolderSizeWalk::bytesOf(const CatalogReader::Entry& entry) {
    if (entry.links > 1 && entry.kind != CatalogReader::Kind::Folder) {
        SeenShard& shard = mSeen[(entry.inode ^ (entry.inode >> 17) ^ entry.device) % mSeen.size()];
        std::lock_guard lock(shard.lock);
        if (!shard.inodes.insert({entry.device, entry.inode}).second)
            return 0;
    }
    return mLogical ? entry.logicalSize : entry.physicalSize;
}

bool FolderSizeWalk::excluded(const QByteArray& path) {
    if (!mDelegate)
        return false;
    const QString name = QFile::decodeName(path);
    std::lock_guard lock(mDelegateLock);
    return mDelegate->shouldExclude(name);
}

bool FolderSizeWalk::shouldBreak() {
    if (!mDelegate)
        return false;
    std::lock_guard lock(mDelegateLock);
    return mDelegate->shouldBreakSizeCalculationFor(mFolderName);
}
