#include "BackupSetSizeListJob.h"

#include <QThread>

#include <utility>

BackupSetSizeListJob::BackupSetSizeListJob(QObject* parent) : QObject(parent) {}

BackupSetSizeListJob::~BackupSetSizeListJob() {
    flush();
}

void BackupSetSizeListJob::write(const BackupSetSizeList& list, const QStringList& set, const QString& user) {
    mWaiting = Request{list, set, user};
    if (!mWorker)
        startNext();
}

bool BackupSetSizeListJob::writeNow(const Request& request) {
    return request.list.writeForSet(request.set, false, request.user, [] {}).written;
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
    if (!mWorker || generation != mGeneration)
        return;
    reap();
    if (mWaiting)
        startNext();
}

void BackupSetSizeListJob::reap() {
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
