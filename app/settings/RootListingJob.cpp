/*
 * Sends one listing request on a worker thread and hands the reply back to the job's own thread,
 * where deliver() checks it and emits the result. The wrapper is shared by the job and the worker,
 * so cancel() reaches the request while it runs.
 */
#include "RootListingJob.h"

#include "RemoteListingJob.h"
#include "SynchronousWrapper.h"
#include "TSLogger.h"
#include "TSUtility.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace {

// Shorter replies ("\n", "Invalid path.", "Invalid account.") hold no entry.
constexpr qsizetype kShortestListing = 20;

} // namespace

RootListingJob::RootListingJob(const Account& account, QObject* parent)
    : QObject(parent), mAccount(account), mWrapper(std::make_shared<SynchronousWrapper>()) {}

RootListingJob::~RootListingJob() {
    cancel();
    // The worker must end first: mThread is a child of this job, and destroying a QThread that
    // still runs aborts the program.
    if (mThread)
        mThread->wait();
}

void RootListingJob::start() {
    RemoteAccount account;
    account.storageUser = mAccount.storageUser;
    account.storagePassword = mAccount.password;
    account.quotaServer = mAccount.server;
    account.olderScripts = mAccount.olderScript;
    const SynchronousWrapper::Request request = RemoteListingJob::listingRequest(account, "/");
    QPointer<RootListingJob> job(this);
    std::shared_ptr<SynchronousWrapper> wrapper = mWrapper;
    mThread = QThread::create([job, wrapper, request] {
        SynchronousWrapper::Error error;
        const QByteArray reply = wrapper->sendSynchronousRequest(request, &error);
        if (!error.isNull())
            TSLogger::logInteractiveTrace(QString("The account's top folder could not be listed (%1 %2)")
                                              .arg(error.domain)
                                              .arg(error.code));
        // error is local to the worker, so ok is copied into the queued call, which runs in the
        // job's thread.
        QMetaObject::invokeMethod(
            job.data(),
            [job, ok = error.isNull(), reply] {
                if (job)
                    job->deliver(ok, reply);
            },
            Qt::QueuedConnection);
    });
    mThread->setParent(this);
    mThread->start();
}

void RootListingJob::cancel() {
    mWrapper->stop();
}

void RootListingJob::deliver(bool ok, const QByteArray& reply) {
    const QString text = QString::fromUtf8(reply);
    // A blank reply such as "\n" is taken as an empty folder and succeeds without records, while
    // "Invalid path." (13 characters) fails.
    if (!ok || text.size() <= kShortestListing) {
        emit finished(ok && text.trimmed().isEmpty(), {});
        return;
    }
    const QVariantList records = TSUtility::collectServerFilesForUser(text, mAccount.storageUser);
    emit finished(!records.isEmpty(), records);
}
