#include "UninstallJob.h"

#include <QThread>

#include <utility>

UninstallJob::UninstallJob(UninstallRunner& runner, QObject* parent) : QObject(parent), mRunner(runner) {}

UninstallJob::~UninstallJob() {
    if (mThread) {
        mThread->wait();
        delete mThread;
    }
}

bool UninstallJob::start(const UninstallPlan& plan) {
    if (mThread)
        return false;
    mPlan = plan;
    mRefused = false;
    mRefusal.clear();
    mFailedSteps.clear();
    mThread = QThread::create([this] { mRunner.run(mPlan, *this); });
    connect(mThread, &QThread::finished, this, &UninstallJob::threadFinished);
    mThread->start();
    return true;
}

void UninstallJob::stepDone(const UninstallStep&, const QString&) {}

void UninstallJob::stepFailed(const UninstallStep& step, const QString& why) {
    mFailedSteps.append(step.describe() + ": " + why);
}

// Emitted on the run's thread; the window, living on the main thread, gets it queued.
void UninstallJob::progress() {
    emit progressed();
}

void UninstallJob::refused(const QString& reason) {
    mRefused = true;
    mRefusal = reason;
}

// The thread says it has finished just before it ends: waited for, it can go at once.
void UninstallJob::threadFinished() {
    QThread* thread = std::exchange(mThread, nullptr);
    thread->wait();
    delete thread;
    emit ended(!mRefused, mRefusal, mFailedSteps);
}
