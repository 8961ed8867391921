#pragma once

#include "AccountChangeResult.h"
#include "DeletionJournalJob.h"
#include "RemoteAccount.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QThread;
struct RemoteWorkerState;

// The shape of every operation that changes the account: start() returns at once, the work runs
// on a worker thread that touches no window and no controller state, and finished() comes once on
// the owner's thread. cancel() stops only this job's own request or tool child; finished() still
// comes, with cancelled set and whatever the account said it had done until then, so that those
// changes are recorded too. The session lines of the result are written to the session file on
// the owner's thread, in order, a share of them per turn of its event loop, so that a change of
// thousands of items never holds the windows; finished() follows the last of them.
class AccountChangeJob : public QObject {
    Q_OBJECT
public:
    ~AccountChangeJob() override;

    void setSessionFile(const QString& path) { mSessionFile = path; }
    QString sessionFile() const { return mSessionFile; }
    virtual void start() = 0;
    virtual void cancel();
    bool isRunning() const { return mThread != nullptr; }
    // Called by a receiver of finished() that records what the change deleted with the job given:
    // the kept files stay until that recording has completed, and for the next login's recovery
    // when it failed.
    void keepFilesUntil(DeletionJournalJob* recording) { mRecording = recording; }

signals:
    void finished(const AccountChangeResult& result);

protected:
    using Work = std::function<AccountChangeResult(RemoteWorkerState& state)>;

    AccountChangeJob(const RemoteAccount& account, QObject* parent);

    // Runs the work on a worker; its result is delivered on this object's thread.
    void runOnWorker(Work work);
    // Writes the session lines and emits finished().
    void complete(const AccountChangeResult& result);
    // Files that must outlive the recording of what the change deleted, in case the application
    // ends before it: their removal, run once the receivers of finished() have taken the result
    // and its recording has completed; none when the job keeps no such files.
    virtual std::function<void()> keptFilesRemoval() const { return {}; }

    RemoteAccount mAccount;
    // Named in the result, for the record of the change.
    QString mOperationType;

private:
    void deliver(const std::shared_ptr<RemoteWorkerState>& state, AccountChangeResult result);
    void reap();
    void writeSessionLines();

    QString mSessionFile;
    QPointer<DeletionJournalJob> mRecording;
    // The result whose session lines are being written, and how many are.
    AccountChangeResult mEnding;
    qsizetype mLinesWritten = 0;
    // A stop that lands before the child has started is repeated until the worker ends.
    QTimer mStopRepeat;
    std::shared_ptr<RemoteWorkerState> mState;
    QThread* mThread = nullptr;
};
