#include "AccountChangeJob.h"

#include "RemoteWorkerState.h"
#include "TSLogger.h"

#include <QPointer>
#include <QThread>

#include <algorithm>
#include <utility>

namespace {

constexpr int kStopRepeatMs = 100;
// Each line is two appends to files: a few hundred take milliseconds.
constexpr qsizetype kLinesPerTurn = 400;

} // namespace

AccountChangeJob::AccountChangeJob(const RemoteAccount& account, QObject* parent)
    : QObject(parent), mAccount(account) {
    qRegisterMetaType<AccountChangeResult>();
    mStopRepeat.setInterval(kStopRepeatMs);
    connect(&mStopRepeat, &QTimer::timeout, this, [this] {
        if (mState)
            mState->stop();
    });
}

AccountChangeJob::~AccountChangeJob() {
    if (!mThread)
        return;
    mState->cancelled = true;
    mState->stop();
    reap();
}

void AccountChangeJob::runOnWorker(Work work) {
    const auto state = std::make_shared<RemoteWorkerState>();
    mState = state;
    mThread = QThread::create([this, state, work = std::move(work)] {
        AccountChangeResult result = work(*state);
        result.cancelled = result.cancelled || state->cancelled;
        QMetaObject::invokeMethod(
            this, [this, state, result] { deliver(state, result); }, Qt::QueuedConnection);
    });
    mThread->start();
}

// The worker sees the cancel flag before its child is stopped, so the result it delivers after a
// cancel says so; the tool's output until then still counts.
void AccountChangeJob::cancel() {
    if (!mThread)
        return;
    mState->cancelled = true;
    mState->stop();
    mStopRepeat.start();
}

void AccountChangeJob::deliver(const std::shared_ptr<RemoteWorkerState>& state, AccountChangeResult result) {
    if (state != mState)
        return;
    reap();
    complete(result);
}

void AccountChangeJob::complete(const AccountChangeResult& result) {
    mEnding = result;
    mEnding.operationType = mOperationType;
    mLinesWritten = 0;
    writeSessionLines();
}

void AccountChangeJob::writeSessionLines() {
    const qsizetype end = std::min(mLinesWritten + kLinesPerTurn, mEnding.sessionLines.size());
    for (; mLinesWritten < end; ++mLinesWritten) {
        const QString& line = mEnding.sessionLines.at(mLinesWritten);
        TSLogger::logTessarySession(line);
        if (!mSessionFile.isEmpty())
            TSLogger::writeSessionLog(line, mSessionFile);
    }
    if (mLinesWritten < mEnding.sessionLines.size()) {
        QTimer::singleShot(0, this, &AccountChangeJob::writeSessionLines);
        return;
    }
    // A receiver may delete the job outright; then nothing of it is left to finish. The removal
    // outlives the job, which its owner lets go as soon as it has the result.
    const QPointer<AccountChangeJob> alive(this);
    mRecording = nullptr;
    emit finished(std::exchange(mEnding, AccountChangeResult()));
    if (!alive)
        return;
    const std::function<void()> removal = keptFilesRemoval();
    if (!removal)
        return;
    if (!mRecording) {
        removal();
        return;
    }
    connect(mRecording, &DeletionJournalJob::finished, mRecording, [removal](bool recorded) {
        if (recorded)
            removal();
    });
}

void AccountChangeJob::reap() {
    mStopRepeat.stop();
    mThread->wait();
    delete mThread;
    mThread = nullptr;
    mState.reset();
}
