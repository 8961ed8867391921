/*
 * Works through a queue of root paths one listing at a time: each listing's answer is merged into
 * the result and calls listNext() again, until the queue is empty and the result is emitted.
 */
#include "SnapshotChildrenJob.h"

#include "RemoteListingJob.h"

#include <QTimer>

SnapshotChildrenJob::SnapshotChildrenJob(const RemoteAccount& account, const QStringList& roots,
                                         QObject* parent)
    : QObject(parent), mAccount(account), mPending(roots) {}

SnapshotChildrenJob::~SnapshotChildrenJob() {
    // Deleted here, while this object's members still exist; as a plain child it would go later,
    // in the QObject destructor.
    delete mListing.data();
}

// Even with nothing to list the answer comes from the event loop, as it does for the others.
void SnapshotChildrenJob::start() {
    QTimer::singleShot(0, this, &SnapshotChildrenJob::listNext);
}

void SnapshotChildrenJob::cancel() {
    if (mFinished)
        return;
    mPending.clear();
    mResult.cancelled = true;
    if (RemoteListingJob* listing = mListing.data())
        listing->cancel();
    else
        QTimer::singleShot(0, this, &SnapshotChildrenJob::listNext);
}

void SnapshotChildrenJob::listNext() {
    // A cancel before the first listing leaves two timer calls pending; this test lets only the
    // first of them emit finished().
    if (mFinished || mListing)
        return;
    if (mPending.isEmpty()) {
        mFinished = true;
        emit finished(mResult);
        return;
    }
    auto* listing = new RemoteListingJob(mAccount, mPending.takeFirst(), this);
    mListing = listing;
    connect(listing, &RemoteListingJob::finished, this,
            [this, listing](const RemoteListingJob::Result& result) {
                // The listing is still emitting its signal here, so its deletion has to wait for
                // the event loop.
                listing->deleteLater();
                mListing = nullptr;
                if (result.outcome == RemoteListingJob::Outcome::Listed) {
                    mResult.listedNames[result.path] += result.names;
                } else if (result.outcome != RemoteListingJob::Outcome::Cancelled) {
                    mResult.notListed << result.path;
                }
                listNext();
            });
    listing->start();
}
