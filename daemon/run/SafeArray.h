#pragma once

#include <QStringList>

#include <mutex>

// The queue of changed paths between the file-system watcher's thread, which appends, and the
// main thread, which takes everything queued at once.
class SafeArray {
public:
    void pushDataAtEnd(const QString& path);
    // Every queued path, each once, in the order they first arrived; the queue is left empty.
    QStringList dataArray();

private:
    std::mutex mLock;
    QStringList mPaths;
};
