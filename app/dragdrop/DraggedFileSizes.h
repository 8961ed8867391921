#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

// The sizes of the paths dragged onto the account's tree, for the backup they start. Each path is
// measured on a worker of a small pool, from copies of the paths and of the exclusion preferences
// taken on the main thread; every size comes back to the main thread, which alone stores it and
// sums the total. A new drop, or a cancelled backup, drops what the earlier measurement still had
// to say.
class DraggedFileSizes : public QObject {
    Q_OBJECT
public:
    // "/" counts its used space less the account's exclusions, a volume its used space, a folder
    // the walk of what the account's user and hidden-file rules keep, a file its size.
    struct Inputs {
        QString user;
        // The application's preferences: the account's exclusion lists and the hidden-file rule.
        QVariantMap preferences;
        // Sizes already known (the backup-set table's); a path with one is not measured again.
        QVariantMap known;
    };

    explicit DraggedFileSizes(QObject* parent = nullptr);
    ~DraggedFileSizes() override;

    void measure(const QStringList& paths, const Inputs& inputs);
    void stop();
    // Called after every item a folder's walk counts, on the worker: a background measurement
    // leaves the machine usable (10 milliseconds of sleep by default).
    void setPauseAfterEachItem(std::function<void()> pause) { mPause = std::move(pause); }

    // Each path's bytes, or the mark of a size not known yet.
    const QVariantMap& sizes() const { return mSizes; }
    // The sum of the known sizes (mTotalBackupSizeOfDraggedFiles).
    quint64 total() const { return mTotal; }
    bool isMeasuring() const { return mPending > 0; }
    // Waits until the workers have ended (tests and the destructor).
    void waitUntilDone() { mPool.waitForDone(); }

signals:
    void sizeMeasured(const QString& path, quint64 bytes);
    void totalChanged(quint64 total);

private:
    void stored(const QString& path, quint64 bytes);
    // The sum over the sizes known when a measurement starts.
    void calculateTotalBackupSizeOfDraggedFiles();

    QThreadPool mPool;
    std::shared_ptr<std::atomic<bool>> mAllowed = std::make_shared<std::atomic<bool>>(true);
    std::function<void()> mPause;
    QVariantMap mSizes;
    quint64 mTotal = 0;
    int mPending = 0;
};
