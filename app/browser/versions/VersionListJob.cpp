/*
 * Runs the tool's version query on a worker thread and brings one Result back to the job's own
 * thread. The worker makes the key file, runs the tool, has resultOf() turn the output into rows
 * or an alert, and queues deliver(). The run's shared state links the two threads: the worker
 * looks at its cancelled flag before and after the tool, and deliver() drops a result whose run is
 * no longer current.
 */
#include "VersionListJob.h"

#include "ClearKeyFile.h"
#include "RemoteWorkerState.h"
#include "TSLogger.h"
#include "VersionRows.h"

const QString VersionListJob::kMaintenanceAlert =
    QStringLiteral("Your account is under maintenance. Try later.");
const QString VersionListJob::kFailureAlert =
    QStringLiteral("Unable to fetch version details of the selected file. Try again.");

namespace {

constexpr int kLoggedErrorLength = 1000;

} // namespace

VersionListJob::VersionListJob(const RemoteAccount& account, const QString& path, QObject* parent)
    : QObject(parent), mAccount(account), mPath(path) {}

VersionListJob::~VersionListJob() {
    cancel();
}

QStringList VersionListJob::arguments(const OrkaQuotaCheck::Account& tool, const QString& path,
                                      const QString& keyFile) {
    QStringList arguments{"--version-info",   "--no-relative", "--timeout=900",
                          tool.proxyArgument, "--xml-output",  tool.port};
    if (tool.privateKey)
        arguments << "--pvt-key=" + keyFile;
    // The path follows "::tessary" directly, so its own leading slash separates the two:
    // "/docs/a.txt" ends the argument as "::tessary/docs/a.txt".
    arguments << tool.user + "@" + tool.server + "::tessary" + path;
    return arguments;
}

void VersionListJob::start() {
    // The worker gets copies of the account and the path, so it does not read the job's members
    // while the tool runs.
    mWorker.start([this, account = mAccount, path = mPath](const std::shared_ptr<RemoteWorkerState>& state) {
        QString output;
        QString error;
        {
            // The key lives exactly as long as the tool run, so no answer of the tool leaves it.
            const ClearKeyFile key = account.keyFile();
            if (!state->cancelled)
                output = OrkaQuotaCheck::runTool(state->command, account.tool,
                                                 arguments(account.tool, path, key.path()), &error);
        }
        if (state->cancelled)
            return;
        // A long output is read here, off the window's thread.
        const Result result = resultOf(output, error);
        QMetaObject::invokeMethod(
            this, [this, state, result] { deliver(state, result); }, Qt::QueuedConnection);
    });
}

VersionListJob::Result VersionListJob::resultOf(const QString& output, const QString& error) {
    Result result;
    // Error text decides alone: when there is some, the output is not read, even if it holds
    // version lines.
    if (!error.isEmpty()) {
        TSLogger::logInteractiveTrace("Error in VersionHistory: " + error.left(kLoggedErrorLength).trimmed());
        const bool maintenance = error.contains(OrkaQuotaCheck::kMaintenance);
        result.outcome = maintenance ? Outcome::Maintenance : Outcome::Failed;
        result.alert = maintenance ? kMaintenanceAlert : kFailureAlert;
        return result;
    }
    result.rows = VersionRows::rowsOfOutput(output);
    // Lines that do not parse are left out of the rows, so an output with text in it can still end
    // as NoVersions.
    result.outcome = result.rows.isEmpty() ? Outcome::NoVersions : Outcome::Listed;
    if (result.rows.isEmpty())
        result.alert = VersionRows::kNoVersions;
    return result;
}

void VersionListJob::deliver(const std::shared_ptr<RemoteWorkerState>& state, const Result& result) {
    // A result may already be queued when its run is cancelled; this check keeps it from being
    // emitted.
    if (!mWorker.isCurrent(state))
        return;
    mWorker.reap();
    emit finished(result);
}

void VersionListJob::cancel() {
    mWorker.stop();
}
