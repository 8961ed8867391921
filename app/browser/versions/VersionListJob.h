#pragma once

#include "NVVersion.h"
#include "RemoteAccount.h"
#include "RemoteWorker.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

struct RemoteWorkerState;

// The stored versions of one file of the account, asked of the account's Orka tool
// ("--version-info") as a job: start() returns at once, the tool runs on a worker thread and
// finished() comes once on the job's thread with the rows or the alert the window shows. The
// private-key file of the run is removed when the tool ends, whatever it answered.
class VersionListJob : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Listed, NoVersions, Maintenance, Failed };

    struct Result {
        Outcome outcome = Outcome::Failed;
        QList<NVVersion> rows;
        // Empty for Listed.
        QString alert;
    };

    static const QString kMaintenanceAlert;
    static const QString kFailureAlert;

    VersionListJob(const RemoteAccount& account, const QString& path, QObject* parent = nullptr);
    ~VersionListJob() override;

    void start();
    // Stops the tool; finished() does not come.
    void cancel();
    bool isRunning() const { return mWorker.isRunning(); }

    static QStringList arguments(const OrkaQuotaCheck::Account& tool, const QString& path,
                                 const QString& keyFile);
    // The rows, or the alert, for what the tool wrote.
    static Result resultOf(const QString& output, const QString& error);

signals:
    void finished(const VersionListJob::Result& result);

private:
    void deliver(const std::shared_ptr<RemoteWorkerState>& state, const Result& result);

    RemoteAccount mAccount;
    QString mPath;
    RemoteWorker mWorker;
};
