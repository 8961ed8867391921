/*
 * Runs each request on its own thread with its own Run, which the worker and the owner share. The
 * worker queues its reply to the owner's thread, where deliver() drops it if that run was stopped
 * or replaced, and otherwise clears the job and emits the answer.
 */
#include "ServiceRequestJob.h"

#include <QThread>

#include <atomic>

namespace {

// A stop that lands before the request is under way is repeated until the worker ends.
constexpr unsigned long kStopRepeatMs = 100;

} // namespace

struct ServiceRequestJob::Run {
    std::atomic<bool> stopped{false};
    SynchronousWrapper wrapper;
};

ServiceRequestJob::ServiceRequestJob(QObject* parent) : QObject(parent) {}

ServiceRequestJob::~ServiceRequestJob() {
    stop();
}

void ServiceRequestJob::setProxyCredentials(const QString& userName, const QString& password) {
    mProxyUserName = userName;
    mProxyPassword = password;
}

void ServiceRequestJob::start(const SynchronousWrapper::Request& request) {
    stop();
    const auto run = std::make_shared<Run>();
    if (!mProxyUserName.isEmpty())
        run->wrapper.SetUserName(mProxyUserName, mProxyPassword);
    mRun = run;
    mThread = QThread::create([this, run, request] {
        SynchronousWrapper::Error error;
        const QByteArray reply = run->wrapper.sendSynchronousRequest(request, &error);
        // The pointer to this job stays valid here because the destructor waits for the worker in
        // stop().
        if (!run->stopped)
            QMetaObject::invokeMethod(
                this, [this, run, reply, error] { deliver(run, reply, error); }, Qt::QueuedConnection);
    });
    mThread->start();
}

void ServiceRequestJob::deliver(const std::shared_ptr<Run>& run, const QByteArray& reply,
                                const SynchronousWrapper::Error& error) {
    // An answer may already be queued when stop() or a new start() comes.
    if (run->stopped || run != mRun)
        return;
    // The job is cleared before the signal, so a slot may call start() again at once.
    reap();
    emit answered(reply, error);
}

void ServiceRequestJob::stop() {
    if (!mThread)
        return;
    mRun->stopped = true;
    mRun->wrapper.stop();
    while (!mThread->wait(kStopRepeatMs))
        mRun->wrapper.stop();
    reap();
}

void ServiceRequestJob::reap() {
    mThread->wait();
    delete mThread;
    mThread = nullptr;
    mRun.reset();
}
