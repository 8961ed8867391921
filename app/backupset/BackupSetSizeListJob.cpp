/*
 * Runs the writes of the size list one after another on a worker thread, with at most one request
 * waiting behind it. New work is merged into the waiting request or replaces its set, and the end
 * of a worker starts the next. All members are used on the object's own thread; the worker gets a
 * copy of its request and a shared flag for the outcome.
 */
#include "BackupSetSizeListJob.h"

#include <QThread>

#include <utility>

BackupSetSizeListJob::BackupSetSizeListJob(QObject* parent) : QObject(parent) {}

BackupSetSizeListJob::~BackupSetSizeListJob() {
    flush();
}

// Sizes measured and not yet stored stay with the new set: only those of paths it holds are put in.
void BackupSetSizeListJob::write(const BackupSetSizeList& list, const QStringList& set, const QString& user) {
    QMap<QString, quint64> measured;
    // Sizes waiting for another list are dropped with their request.
    if (mWaiting && mWaiting->list.listPath() == list.listPath())
        measured = mWaiting->measured;
    mWaiting = Request{list, set, user, measured};
    if (!mWorker)
        startNext();
}

// A size of another account's list than the one waiting to be written is of a session gone.
void BackupSetSizeListJob::storeMeasuredSize(const BackupSetSizeList& list, const QString& path,
                                             quint64 bytes) {
    if (mWaiting && mWaiting->list.listPath() != list.listPath())
        return;
    if (!mWaiting)
        mWaiting = Request{list, std::nullopt, QString(), {}};
    mWaiting->measured.insert(path, bytes);
    if (!mWorker)
        startNext();
}

bool BackupSetSizeListJob::writeNow(const Request& request) {
    bool written = true;
    if (request.set)
        written = request.list.writeForSet(*request.set, false, request.user, [] {}).written;
    // The sizes are stored even if writing the set failed, but success needs both.
    if (!request.measured.isEmpty())
        written = request.list.storeMeasuredSizes(request.measured) && written;
    return written;
}

void BackupSetSizeListJob::startNext() {
    const Request request = std::move(*mWaiting);
    mWaiting.reset();
    const auto done = std::make_shared<std::atomic_bool>(false);
    mWorkerDone = done;
    mWorkerListPath = request.list.listPath();
    const unsigned generation = ++mGeneration;
    mWorker = QThread::create([request, done] { *done = writeNow(request); });
    connect(mWorker, &QThread::finished, this, [this, generation] { workerEnded(generation); });
    mWorker->start();
}

void BackupSetSizeListJob::workerEnded(unsigned generation) {
    // The end of a worker that flush() already reaped can still arrive: after worker 3 is reaped
    // and worker 4 started, the late call carries 3 and is ignored.
    if (!mWorker || generation != mGeneration)
        return;
    reap();
    if (mWaiting)
        startNext();
}

void BackupSetSizeListJob::reap() {
    // The pointer is cleared before written() goes out, so a receiver that asks for another write
    // can start it.
    QThread* worker = std::exchange(mWorker, nullptr);
    worker->wait();
    delete worker;
    emit written(*mWorkerDone, mWorkerListPath);
}

void BackupSetSizeListJob::flush() {
    if (mWorker)
        reap();
    if (!mWaiting)
        return;
    const Request request = std::move(*mWaiting);
    mWaiting.reset();
    emit written(writeNow(request), request.list.listPath());
}
