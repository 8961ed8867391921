#pragma once

#include "RemoteAccount.h"
#include "SearchRow.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QThread;
struct RemoteWorkerState;

// The search of an Orka account's whole trash that comes before emptying it, as a job: start()
// returns at once, the tool runs and its output is read on a worker thread, the rows go to the
// panel by queued calls (rowsFound) and finished() hands the paths to delete for good. The run
// carries its own pattern, "*", never the panel's last one, so everything in the trash is found.
// An answer of exactly four lines (the tool's frame around no hit) or an error text leaves nothing
// to delete. The private-key file is removed on every path.
class EmptyTrashSearchJob : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Found, NothingToDelete, Maintenance, Cancelled };

    struct Result {
        Outcome outcome = Outcome::Found;
        QStringList paths;
        QString error;
    };

    static const QString kPattern;

    EmptyTrashSearchJob(const RemoteAccount& account, QObject* parent = nullptr);
    ~EmptyTrashSearchJob() override;

    void start();
    void cancel();
    bool isRunning() const { return mThread != nullptr; }

    static QStringList arguments(const RemoteAccount& account, const QString& keyFile);
    // What the tool's answer leaves to delete; rows get the rows as they are read.
    static Result resultOf(const QString& output, const QString& error, const std::atomic<bool>& stop,
                           const std::function<void(const QList<SearchRow>&)>& rows);

signals:
    void rowsFound(const QList<SearchRow>& rows);
    void finished(const EmptyTrashSearchJob::Result& result);

private:
    void ended(const Result& result);

    RemoteAccount mAccount;
    std::shared_ptr<RemoteWorkerState> mState;
    QThread* mThread = nullptr;
};
