#pragma once

#include "CatalogReader.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

class NVFastFolderSizeCalculatorDelegate;

// The walk behind NVFastFolderSizeCalculator: a small pool of threads takes folders from one
// shared stack, reads each in bulk with CatalogReader and adds up its entries as the disk-usage
// tool does (an inode with several names once). The calling thread walks too; a helper thread
// starts only when more folders wait than threads are free to take them, so a folder without
// subfolders costs no thread at all.
//
// A subfolder is opened relative to its parent's descriptor while the parent is held, so a tree
// deeper than the longest path the system accepts is read whole; a bounded number of parents is
// held, and beyond that a subfolder is opened by its path.
//
// The delegate is asked from whichever thread reads a folder, never by two threads at once. A
// walk the delegate paces (suspendTime above 0) keeps to one thread: its pauses leave the machine
// to a running backup, and more threads would multiply the load they are there to bound.
class FolderSizeWalk {
public:
    // logical: the contents' bytes, else the bytes of their blocks; threads: the most that read
    // at once. The delegate may be null; folderName is what its stop question names.
    FolderSizeWalk(NVFastFolderSizeCalculatorDelegate* delegate, QString folderName, bool logical,
                   int threads);
    FolderSizeWalk(const FolderSizeWalk&) = delete;
    FolderSizeWalk& operator=(const FolderSizeWalk&) = delete;

    // The bytes of the top entry and, for a folder, of everything below it; a walk the delegate
    // stops gives what it had counted.
    quint64 sizeOf(const CatalogReader::Entry& top, const QByteArray& path);

    // The processors this process may run on, at most the pool's size.
    static int defaultThreads();

private:
    // A folder still to read: its path, and the reader of its parent while that is held.
    struct Waiting {
        std::shared_ptr<const CatalogReader> parent;
        QByteArray path;
        qsizetype nameStart = 0;
    };
    // One part of the set of inodes with several names already counted, by its own lock.
    struct SeenShard {
        std::mutex lock;
        std::set<std::pair<quint64, quint64>> inodes;
    };

    void work();
    std::optional<Waiting> next();
    void finish(std::vector<Waiting>& found);
    void startHelpers();
    void stop();
    void waitForHelpers();
    quint64 read(const Waiting& folder, std::vector<CatalogReader::Entry>& entries,
                 std::vector<Waiting>& found);
    void holdForSubfolders(CatalogReader&& reader, std::vector<Waiting>& found);
    quint64 bytesOf(const CatalogReader::Entry& entry);
    bool excluded(const QByteArray& path);
    bool shouldBreak();

    NVFastFolderSizeCalculatorDelegate* mDelegate;
    const QString mFolderName;
    const bool mLogical;
    int mPauseMicroseconds = 0;
    int mThreads = 1;
    std::mutex mDelegateLock;

    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<Waiting> mWaiting;
    int mBusy = 0;
    std::vector<std::thread> mHelpers;
    std::atomic<bool> mStopped{false};

    std::atomic<int> mHeldParents{0};
    std::array<SeenShard, 16> mSeen;
    std::atomic<quint64> mTotal{0};
};
