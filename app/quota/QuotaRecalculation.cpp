/*
 * Asks the servers for quota figures on a worker thread and writes them into the details file on
 * the owner's thread. start() ends earlier requests, then the worker fetches one reply after the
 * other and queues store(), which parses them, stores what it could read and emits the signals.
 * mGeneration ties the two ends together: stop() raises it, so a store() still queued for older
 * requests finds another number and returns without a signal.
 */
#include "QuotaRecalculation.h"

#include "QuotaFile.h"
#include "QuotaReplies.h"
#include "ServerOverride.h"
#include "ServiceQuery.h"
#include "SynchronousWrapper.h"
#include "TSLogger.h"

#include <QThread>

#include <optional>

namespace {

constexpr int kRecalculationTimeoutSeconds = 900;
constexpr double kKilobytesPerMegabyte = 1024;
constexpr double kBytesPerMegabyte = 1048576;
// The total stored while the server override file points at a local test server.
constexpr double kLocalServerTotal = 500;

// Blocks its caller, so it runs on the worker. A failed request gives an empty array, which
// store() cannot tell from an empty answer.
QByteArray fetch(SynchronousWrapper& wrapper, const QString& url, int timeoutSeconds) {
    SynchronousWrapper::Request request;
    request.url = QUrl(url);
    request.timeoutSeconds = timeoutSeconds;
    SynchronousWrapper::Error error;
    const QByteArray reply = wrapper.sendSynchronousRequest(request, &error);
    if (!error.isNull())
        TSLogger::logInteractiveTrace(
            QString("Quota request failed: %1 (%2)")
                .arg(ServiceQuery::withoutQueries(url), error.localizedDescription));
    return error.isNull() ? reply : QByteArray();
}

} // namespace

QuotaRecalculation::QuotaRecalculation(QObject* parent) : QObject(parent) {}

QuotaRecalculation::~QuotaRecalculation() {
    stop();
}

void QuotaRecalculation::recalculateAutomatically(const Account& account) {
    // Clearing the flag leaves the worker going and mGeneration as it was, so its answers are
    // still stored; the next automatic call finds the flag clear and starts afresh.
    if (mScriptRunning)
        mScriptRunning = false;
    else
        runScriptForQuotaRecalculation(account);
    emit daemonRequested(QStringLiteral("quta"));
}

void QuotaRecalculation::runScriptForQuotaRecalculation(const Account& account) {
    start(account, true);
}

void QuotaRecalculation::requestTotalQuota(const Account& account) {
    if (!mScriptRunning && !account.accountUser.isEmpty())
        start(account, false);
}

void QuotaRecalculation::start(const Account& account, bool withRecalculation) {
    // Must come first: stop() clears the flag set on the next line and raises the generation
    // captured below.
    stop();
    mScriptRunning = withRecalculation;
    mWrapper = std::make_shared<SynchronousWrapper>();
    const std::shared_ptr<SynchronousWrapper> wrapper = mWrapper;
    const int generation = mGeneration;
    mWorker = QThread::create([this, wrapper, account, generation, withRecalculation] {
        // None means that no recalculation was asked for, an empty array that it was asked for and
        // failed; only the second can lead to recalculationFailed().
        std::optional<QByteArray> recalculation;
        if (withRecalculation)
            recalculation =
                fetch(*wrapper,
                      ServiceQuery::url("https", account.quotaServer, "/cgi-bin/recalculate_mac.cgi",
                                        {{"USER", account.storageUser}, {"PASSWD", account.storagePassword}}),
                      kRecalculationTimeoutSeconds);
        const QByteArray mapping =
            account.accountUser.isEmpty()
                ? QByteArray()
                : fetch(*wrapper,
                        ServiceQuery::url("https", ServiceQuery::webHost(),
                                          "/cgi-bin/norvanee_get_tessary_and_norvane_new",
                                          {{"user", account.accountUser}, {"pass", account.accountPassword}}),
                        SynchronousWrapper::Request().timeoutSeconds);
        // The answers are stored on the owner's thread, where the window reads the figures.
        QMetaObject::invokeMethod(
            this,
            [this, generation, account, recalculation, mapping] {
                store(generation, account.detailsPath, recalculation, mapping);
            },
            Qt::QueuedConnection);
    });
    mWorker->start();
}

void QuotaRecalculation::stop() {
    ++mGeneration;
    mScriptRunning = false;
    // The wrapper is told to stop before the wait, which otherwise could block this thread for as
    // long as the requests take, up to 900 seconds for the recalculation.
    if (mWrapper)
        mWrapper->stop();
    if (mWorker) {
        mWorker->wait();
        delete mWorker;
    }
    mWrapper.reset();
}

void QuotaRecalculation::store(int generation, const QString& detailsPath,
                               const std::optional<QByteArray>& recalculation, const QByteArray& mapping) {
    if (generation != mGeneration)
        return;
    if (mWorker) {
        // Queuing this call was the worker's last step, so the wait is short.
        mWorker->wait();
        delete mWorker;
    }
    mWrapper.reset();
    // Cleared before the signals, so that a slot asking isScriptRunning() gets false.
    mScriptRunning = false;
    const QuotaFile file(detailsPath);
    std::optional<double> used;
    std::optional<QStringList> fields =
        recalculation ? QuotaReplies::recalculationFields(QString::fromUtf8(*recalculation)) : std::nullopt;
    // Used space below zero is a server's fault, not an empty account: the stored figure stays.
    if (fields && fields->at(1).trimmed().toDouble() < 0)
        fields.reset();
    // The reply counts kilobytes: 2097152 becomes 2048 MB.
    if (fields)
        used = fields->at(1).trimmed().toDouble() / kKilobytesPerMegabyte;
    else if (recalculation && !recalculation->isEmpty())
        TSLogger::logTessarySession(
            QString("The quota server's answer gave no used space that can be true: %1")
                .arg(QString::fromUtf8(recalculation->left(80)).simplified()));
    std::optional<double> total;
    // The total comes in bytes: 5368709120 becomes 5120 MB.
    if (const std::optional<double> bytes = QuotaReplies::mappedTotalBytes(QString::fromUtf8(mapping)))
        total = *bytes / kBytesPerMegabyte;
    // With an override text the server's total is not used: "tessary" leaves the total unset,
    // other text gives 500 MB.
    if (const std::optional<QString> local = ServerOverride::text(); local && total)
        total = *local == QLatin1String("tessary") ? std::nullopt : std::optional<double>(kLocalServerTotal);
    if (used || total) {
        // When only the total came, the used figure already in the file is written back.
        file.store(total, used.value_or(file.read().used));
        emit quotaUpdated();
    } else {
        TSLogger::logInteractiveTrace(QStringLiteral("The quota answers gave no figures"));
    }
    // Independent of the total: this can follow quotaUpdated() when the total came but the used
    // space did not.
    if (recalculation && !fields)
        emit recalculationFailed();
    emit finished();
}
