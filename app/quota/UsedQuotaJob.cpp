/*
 * Sums the used space on a worker thread and posts the result to the owner's thread, where the
 * worker is deleted before finished() goes out, so a slot may call start() again.
 */
#include "UsedQuotaJob.h"

#include <QThread>

UsedQuotaJob::UsedQuotaJob(const LocalFileList& list, QObject* parent) : QObject(parent), mList(list) {}

UsedQuotaJob::~UsedQuotaJob() {
    // The worker posts its answer through this object, so destruction waits for it.
    if (mThread) {
        mThread->wait();
        delete mThread;
    }
}

void UsedQuotaJob::start() {
    if (mThread)
        return;
    mThread = QThread::create([this, list = mList] {
        const std::optional<double> megabytes = list.usedQuotaMegabytes();
        QMetaObject::invokeMethod(
            this, [this, megabytes] { ended(megabytes); }, Qt::QueuedConnection);
    });
    mThread->start();
}

void UsedQuotaJob::ended(std::optional<double> megabytes) {
    mThread->wait();
    delete mThread;
    mThread = nullptr;
    emit finished(megabytes);
}
