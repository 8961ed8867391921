/*
 * Runs one quota check at a time on a worker thread and reports its result on the job's own
 * thread. The worker has its own copies of the inputs and shares only the command and a stop flag
 * made new for each run; the members are left to the job's thread.
 */
#include "OrkaQuotaJob.h"

#include "ClearKeyFile.h"
#include "NVCommandExcecuter.h"

#include <QThread>

namespace {

// A stop that lands between the key check and the quota is repeated until the worker ends.
constexpr unsigned long kStopRepeatMs = 100;

ClearKeyFile keyFile(const OrkaQuotaCheck::Account& account, const OrkaQuotaJob::Key& key) {
    if (!account.privateKey)
        return ClearKeyFile();
    if (key.typed.isEmpty())
        return ClearKeyFile::forStoredKey(account.user, ClearKeyFile::Owner::Application);
    return ClearKeyFile::withKey(key.typed, key.typedPath);
}

} // namespace

OrkaQuotaJob::OrkaQuotaJob(QObject* parent) : QObject(parent) {}

OrkaQuotaJob::~OrkaQuotaJob() {
    stop();
}

void OrkaQuotaJob::start(const OrkaQuotaCheck::Account& account, const Key& key, bool verifyKey) {
    stop();
    const auto command = std::make_shared<NVCommandExcecuter>();
    const auto stopped = std::make_shared<std::atomic<bool>>(false);
    mCommand = command;
    mStopped = stopped;
    mWorker = QThread::create([this, account, key, verifyKey, command, stopped] {
        OrkaQuotaCheck::Result result;
        {
            // The inner block ends the key file object's life before the result is posted.
            const ClearKeyFile file = keyFile(account, key);
            result = OrkaQuotaCheck::run(account, file.path(), verifyKey, command.get());
        }
        if (!*stopped)
            QMetaObject::invokeMethod(
                this, [this, stopped, result] { deliver(stopped, result); }, Qt::QueuedConnection);
    });
    mWorker->start();
}

void OrkaQuotaJob::deliver(const std::shared_ptr<std::atomic<bool>>& stopped,
                           const OrkaQuotaCheck::Result& result) {
    // The result may already be queued when stop() or a new start() comes, so the flag is tested
    // again here.
    if (*stopped || stopped != mStopped)
        return;
    // Reaping first lets a receiver of finished() call start() again, with isRunning() already
    // false.
    reap();
    emit finished(result);
}

void OrkaQuotaJob::stop() {
    if (!mWorker)
        return;
    *mStopped = true;
    while (!mWorker->wait(kStopRepeatMs))
        mCommand->stopProcess();
    reap();
}

void OrkaQuotaJob::reap() {
    // The worker may still be ending after it posted its result, and a running QThread must not be
    // deleted.
    mWorker->wait();
    delete mWorker;
    mWorker = nullptr;
    mCommand.reset();
    mStopped.reset();
}
