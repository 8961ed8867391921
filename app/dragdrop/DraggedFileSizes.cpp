/*
 * Adds up the sizes of dragged paths without blocking the caller. Sizes already known count at
 * once; the others are marked, measured on a small thread pool and sent back as queued calls, so
 * the sizes and the total are changed only on this object's thread and need no lock. A new
 * measure() abandons the one before it.
 */
#include "DraggedFileSizes.h"

#include "RunSizeCalculation.h"
#include "TSUtility.h"

#include <chrono>
#include <thread>

DraggedFileSizes::DraggedFileSizes(QObject* parent)
    : QObject(parent), mPause([] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }) {
    // A few workers, whatever the number of paths: ten thousand dragged files are ten thousand
    // short tasks, not ten thousand threads.
    mPool.setMaxThreadCount(2);
}

DraggedFileSizes::~DraggedFileSizes() {
    stop();
    // Running workers still use this object to hand over their result, so they have to end before
    // it goes.
    waitUntilDone();
}

void DraggedFileSizes::stop() {
    *mAllowed = false;
    mPool.clear();
    mPending = 0;
}

void DraggedFileSizes::measure(const QStringList& paths, const Inputs& inputs) {
    stop();
    // Each run gets a flag of its own: setting the old one back to true would revive workers of
    // the abandoned run.
    mAllowed = std::make_shared<std::atomic<bool>>(true);
    mSizes.clear();
    mTotal = 0;
    for (const QString& path : paths) {
        const QVariant known = inputs.known.value(path);
        if (known.isValid() && known.toLongLong() != RunSizeCalculation::kSizeCalculation) {
            mSizes.insert(path, known.toULongLong());
            continue;
        }
        mSizes.insert(path, RunSizeCalculation::kSizeCalculation);
        ++mPending;
        const std::shared_ptr<std::atomic<bool>> allowed = mAllowed;
        const std::function<void()> pause = mPause;
        mPool.start([this, allowed, pause, path, inputs] {
            const quint64 bytes = TSUtility::sizeOfFileForUserWithExcludedDictionary(
                path, inputs.user, inputs.preferences, [&allowed, &pause] {
                    if (pause)
                        pause();
                    return allowed->load();
                });
            QMetaObject::invokeMethod(
                this,
                [this, allowed, path, bytes] {
                    // Checked again because a result may already be queued when stop() is called.
                    if (*allowed)
                        stored(path, bytes);
                },
                Qt::QueuedConnection);
        });
    }
    // With known sizes 300 and 500 and one path still marked, this reports 800; when that path
    // comes back with 200, stored() reports 1000.
    calculateTotalBackupSizeOfDraggedFiles();
}

// The path was at the mark, which counted nothing, so the total grows by its size alone.
void DraggedFileSizes::stored(const QString& path, quint64 bytes) {
    --mPending;
    mSizes.insert(path, bytes);
    mTotal += bytes;
    emit sizeMeasured(path, bytes);
    emit totalChanged(mTotal);
}

// A path still at the mark counts nothing.
void DraggedFileSizes::calculateTotalBackupSizeOfDraggedFiles() {
    quint64 total = 0;
    for (auto it = mSizes.cbegin(); it != mSizes.cend(); ++it)
        if (it.value().toLongLong() != RunSizeCalculation::kSizeCalculation)
            total += it.value().toULongLong();
    mTotal = total;
    emit totalChanged(mTotal);
}
