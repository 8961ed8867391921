/*
 * Runs one folder listing on its own thread and brings the result back to the job's thread.
 * start() makes a state object that job and worker share, copies the account, path and purpose
 * into the worker, and takes the Orka or the classic way. The worker's last act is to queue
 * deliver(), which joins the thread, drops the state and only then emits finished(). Cancelling
 * goes through the shared flag, which the worker reads, and through stop(), which acts on the
 * request or tool itself.
 */
#include "RemoteListingJob.h"

#include "ListingReplyReader.h"
#include "RemoteListingWorker.h"
#include "RemotePaths.h"
#include "ServiceQuery.h"
#include "SynchronousWrapper.h"
#include "TSLogger.h"
#include "TSUtility.h"

#include <QThread>

const QString RemoteListingJob::kRetrieveFailure = QStringLiteral("Unable to retrieve files.Try again.");

namespace {

constexpr int kListingTimeoutSeconds = 300;
constexpr unsigned long kStopRepeatMs = 100;

RemoteListingJob::Result classicListing(const RemoteAccount& account, const QString& path,
                                        RemoteWorkerState& state, bool withRows) {
    SynchronousWrapper::Request request = RemoteListingJob::listingRequest(account, path);
    RemoteListingJob::Result result;
    result.path = path;
    // The outcome returned here is still Listed; deliver() sees the same flag and puts Cancelled
    // in its place.
    if (state.cancelled)
        return result;
    TSUtility::setShowHiddenFiles(account.showHiddenFiles);
    // The reply is read as it arrives; the reader lives as long as the request may run.
    const auto reader = std::make_shared<ListingReplyReader>(account, path, withRows);
    request.onData = [reader](QByteArrayView bytes) { reader->add(bytes); };
    SynchronousWrapper::Error error;
    // The reply's bytes all go to the reader.
    state.wrapper.sendSynchronousRequest(request, &error);
    if (error.isNull()) {
        reader->finish();
        result.entries = reader->entries();
        result.names = reader->takeNames();
        result.rows = reader->takeRows();
        return result;
    }
    const QString reason = ServiceQuery::withoutQueries(error.localizedDescription);
    // An empty, oversized or HTML reply came over a working connection: the folder shows empty.
    if (error.domain == SynchronousWrapper::kReplyErrorDomain) {
        TSLogger::logInteractiveTrace("The folder listing gave no usable reply: " + reason);
        return result;
    }
    TSLogger::logInteractiveTrace(
        QString("Couldn't retrieve file/folder  Reason:%1 (error code=%2)").arg(reason).arg(error.code));
    result.outcome = RemoteListingJob::Outcome::TransportFailure;
    result.error = reason;
    return result;
}

} // namespace

SynchronousWrapper::Request RemoteListingJob::listingRequest(const RemoteAccount& account,
                                                             const QString& path) {
    SynchronousWrapper::Request request;
    const QString script = account.olderScripts ? QStringLiteral("/cgi-bin/list_files_mac_new.cgi")
                                                : QStringLiteral("/cgi-bin/list_files_mac_new_long.cgi");
    request.url = QUrl(ServiceQuery::url("https", account.quotaServer, script, {}));
    request.method = "POST";
    request.headers = {{"User-Agent", "Norvane For Mac"},
                       {"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}};
    request.body = ServiceQuery::formBody(
        {{"user", account.storageUser},
         {"passwd", account.storagePassword},
         {"path", RemotePaths::requestPath(path, account.accountUser, account.storageUser)}});
    request.timeoutSeconds = kListingTimeoutSeconds;
    return request;
}

RemoteListingJob::RemoteListingJob(const RemoteAccount& account, const QString& path, QObject* parent,
                                   Purpose purpose)
    : QObject(parent), mAccount(account), mPath(path), mPurpose(purpose) {
    // The timer is started by cancel() and stopped by deliver().
    mStopRepeat.setInterval(int(kStopRepeatMs));
    connect(&mStopRepeat, &QTimer::timeout, this, [this] {
        if (mState)
            mState->stop();
    });
}

RemoteListingJob::~RemoteListingJob() {
    // mThread and mState are set together in start() and cleared together in deliver(), so a
    // thread that is there means the state is too.
    if (!mThread)
        return;
    // Unlike cancel(), this blocks until the worker has ended, since the worker still uses the
    // job. A deliver() left in the queue is discarded by Qt along with its receiver, so finished()
    // does not come.
    mState->cancelled = true;
    // A stop that lands before the request is under way is repeated until the worker ends.
    while (!mThread->wait(kStopRepeatMs))
        mState->stop();
}

void RemoteListingJob::start() {
    // A call while a worker exists does nothing; once deliver() has run, the job can be started
    // again.
    if (mThread)
        return;
    const auto state = std::make_shared<RemoteWorkerState>();
    mState = state;
    // The job outlives its worker: the destructor waits for it.
    mThread = QThread::create([this, state, account = mAccount, path = mPath, purpose = mPurpose] {
        Result result = account.isOrka ? orkaListing(account, path, *state)
                                       : classicListing(account, path, *state, purpose == Purpose::Browse);
        if (purpose == Purpose::Browse && !state->cancelled)
            arrangeForBrowser(&result, path);
        else if (result.outcome != Outcome::Listed && !state->cancelled)
            TSLogger::logTessarySession(QStringLiteral("Couldn't retrieve file/folder"));
        // Queued after a cancel as well: without deliver() the thread would not be joined and
        // isRunning() would stay true.
        QMetaObject::invokeMethod(
            this, [this, result] { deliver(result); }, Qt::QueuedConnection);
    });
    // As a child, the thread object is deleted with the job when deliver() did not get to do it.
    mThread->setParent(this);
    mThread->start();
}

void RemoteListingJob::cancel() {
    // A second cancel has nothing to add, as the first one's timer is still repeating the stop.
    if (!mThread || mState->cancelled)
        return;
    mState->cancelled = true;
    mState->stop();
    // The worker may be just about to send: the stop is repeated until it has ended.
    mStopRepeat.start();
}

void RemoteListingJob::deliver(Result result) {
    mStopRepeat.stop();
    // The worker queued this call as its last step, so the wait is short, but the thread must have
    // ended before it is deleted.
    mThread->wait();
    delete mThread;
    mThread = nullptr;
    // A cancel that arrives after the worker finished but before this call still wins, and the
    // listing is thrown away.
    if (mState->cancelled)
        result = Result{Outcome::Cancelled, mPath, {}, {}, {}, {}};
    mState.reset();
    // Emitted last, with thread and state already cleared, so that a slot finds isRunning() false
    // and may call start() again.
    emit finished(result);
}

QVariantList RemoteListingJob::entriesOfReply(const QByteArray& reply, const RemoteAccount& account,
                                              const QString& folder) {
    return RemoteEntry::toRecords(ListingReplyReader::wholeReplyEntries(reply, account, folder));
}

QStringList RemoteListingJob::childPaths(const Result& result) {
    QStringList paths;
    // With the path "/a" the names "b" and "c" give "/a/b" and "/a/c"; at the root they give "/b"
    // and "/c".
    for (const QString& name : result.names)
        paths << RemotePaths::childPath(result.path, name);
    return paths;
}
