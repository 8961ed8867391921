#pragma once

#include "OrkaQuotaCheck.h"

#include <QObject>

#include <atomic>
#include <memory>

class NVCommandExcecuter;
class QThread;

// The Orka tool's key and quota check as a job, for the login and the recalculation: the tool
// runs on a worker thread, so that no window waits for it, and the result comes back on the
// job's own thread through finished(). The key the tool reads lies on disk in clear only while
// the worker needs it - the typed key in its temporary file, or else the stored key in a session
// file of its own - and is gone before finished() is emitted. A new start, or the job's end,
// stops a check that still runs, and its result is dropped.
class OrkaQuotaJob : public QObject {
    Q_OBJECT
public:
    struct Key {
        // The key the user typed in this login and the file the tool reads it from; without
        // one, the stored key.
        QString typed;
        QString typedPath;
    };

    explicit OrkaQuotaJob(QObject* parent = nullptr);
    ~OrkaQuotaJob() override;

    bool isRunning() const { return mWorker != nullptr; }
    void start(const OrkaQuotaCheck::Account& account, const Key& key, bool verifyKey);
    // Ends the tool within a fraction of a second and waits for the worker.
    void stop();

signals:
    void finished(const OrkaQuotaCheck::Result& result);

private:
    void deliver(const std::shared_ptr<std::atomic<bool>>& stopped, const OrkaQuotaCheck::Result& result);
    void reap();

    QThread* mWorker = nullptr;
    std::shared_ptr<NVCommandExcecuter> mCommand;
    std::shared_ptr<std::atomic<bool>> mStopped;
};
