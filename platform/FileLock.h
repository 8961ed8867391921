#pragma once

#include <QString>

#include <atomic>
#include <chrono>

// An advisory lock that the programs of one user take before they read, change and write a
// file they share (the Schedules archive, the request list, state files), so that two
// read-modify-write cycles never interleave and no change is lost.
//
// The lock is flock(2) on a side file "<file>.lock" (mode 0600, in the file's folder, made
// 0700 when missing). The side file is never removed: every holder must lock the same inode.
// The kernel drops the lock when its holder exits, also on a crash or kill -9, so a dead
// program never leaves the file locked. Each FileLock opens its own description of the side
// file, so two FileLock objects exclude each other also inside one process and across its
// threads. An object that holds the lock and asks again keeps it; one unlock() releases it.
// The side file is opened close-on-exec, so a child started while the lock is held does not
// keep it. The lock only binds programs that take it: readers
// that only read need not, since the shared files are replaced atomically.
//
// Waiting is bounded and can be stopped from another thread, so that a program asked to stop
// never hangs on a lock that another program keeps.
class FileLock {
public:
    enum class Result { Acquired, TimedOut, Interrupted, Failed };

    explicit FileLock(const QString& filePath);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // "<file>.lock" of the file.
    static QString lockFilePathFor(const QString& filePath);
    QString lockFilePath() const;

    // Takes the lock, waiting at most the timeout while another holder keeps it. When stop is
    // given and becomes true, the wait ends within a few tens of milliseconds. Failed means
    // the side file could not be opened or locked at all (the reason in error).
    Result lock(std::chrono::milliseconds timeout, const std::atomic_bool* stop = nullptr,
                QString* error = nullptr);
    // lock() without waiting.
    bool tryLock(QString* error = nullptr);
    void unlock();
    bool isLocked() const { return mDescriptor >= 0; }

private:
    bool openLockFile(QString* error);
    void closeLockFile();

    QString mLockFilePath;
    int mDescriptor = -1;
};
