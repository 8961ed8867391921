#pragma once

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Puts files that are already in place on the disk from a worker thread of its own, so that the
// thread that wrote them does not wait for the disk. Each file goes with its folder, whose entry
// names it. Flushes are made in the order they were asked for, and every one asked for is made
// before the program ends.
class DiskFlusher {
public:
    // The program's one flusher, made on first use; its worker starts with the first flush.
    static DiskFlusher& instance();

    DiskFlusher() = default;
    // Makes the flushes still waiting, then ends the worker.
    ~DiskFlusher();
    DiskFlusher(const DiskFlusher&) = delete;
    DiskFlusher& operator=(const DiskFlusher&) = delete;

    // Takes the open descriptor of a written file, flushes and closes it, then flushes the
    // folder at that path. A failure is traced.
    void flush(int descriptor, const QByteArray& folder);
    // Returns once every flush asked for so far has been made.
    void waitUntilFlushed();

private:
    struct Flush {
        int descriptor;
        QByteArray folder;
    };

    void run();

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::deque<Flush> mWaiting;
    // Taken off the queue and not yet made.
    int mMaking = 0;
    bool mStopping = false;
    std::thread mWorker;
};
