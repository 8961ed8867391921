/*
 * Swaps the queue out under the lock, so removing duplicates does not hold up the appending
 * thread.
 */
#include "SafeArray.h"

void SafeArray::pushDataAtEnd(const QString& path) {
    std::lock_guard guard(mLock);
    mPaths.append(path);
}

QStringList SafeArray::dataArray() {
    QStringList taken;
    {
        std::lock_guard guard(mLock);
        taken.swap(mPaths);
    }
    taken.removeDuplicates();
    return taken;
}
