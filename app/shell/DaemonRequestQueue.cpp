/*
 * Files the daemon requests strictly one after another without blocking the caller. The first
 * entry of mPending is the request being filed now, and it stays there until headEnded takes it
 * off and starts the next. The destructor files whatever is left directly.
 */
#include "DaemonRequestQueue.h"

#include "DaemonRequestFile.h"
#include "TSLogger.h"

namespace {

// Busy is kept apart as the one outcome worth another try. A request already listed counts as
// done, since the file holds it, while a refusal or failure would not change by waiting.
LockAttempt attemptOf(DaemonRequestFile::Filing filing) {
    switch (filing) {
    case DaemonRequestFile::Filing::Filed:
    case DaemonRequestFile::Filing::AlreadyListed:
        return LockAttempt::Done;
    case DaemonRequestFile::Filing::Busy:
        return LockAttempt::Busy;
    case DaemonRequestFile::Filing::Refused:
    case DaemonRequestFile::Filing::Failed:
        break;
    }
    return LockAttempt::Failed;
}

} // namespace

DaemonRequestQueue::DaemonRequestQueue(QObject* parent) : QObject(parent) {
    connect(&mChange, &SharedFileChange::finished, this, &DaemonRequestQueue::headEnded);
}

DaemonRequestQueue::~DaemonRequestQueue() {
    // The head is still in mPending and is filed again by the loop below, so its running change is
    // cancelled first.
    mChange.cancel();
    for (const Request& request : std::as_const(mPending))
        DaemonRequestFile(request.path).fileRequest(request.user, request.code, request.backupSet);
}

void DaemonRequestQueue::file(const QString& path, const QString& user, const QString& code,
                              const QStringList& backupSet) {
    mPending.append({path, user, code, backupSet});
    // A size of 1 means that nothing was being filed. With more entries a change is already
    // running, and headEnded will reach this one in its turn.
    if (mPending.size() == 1)
        fileHead();
}

void DaemonRequestQueue::fileHead() {
    // The lambda holds its own copy because it may run again from the event loop while mPending
    // changes.
    const Request request = mPending.constFirst();
    mChange.start([request](QString* error) {
        // With a wait of zero a locked file gives Busy at once instead of holding up the window
        // thread.
        const DaemonRequestFile::Filing filing =
            DaemonRequestFile(request.path, std::chrono::milliseconds::zero())
                .fileRequest(request.user, request.code, request.backupSet);
        if (filing == DaemonRequestFile::Filing::Busy && error)
            *error = QStringLiteral("the request file stayed locked by another program");
        return attemptOf(filing);
    });
}

// The file says why a request failed in the trace log; a request the lock kept out too long is
// named here, since nothing else would say it.
void DaemonRequestQueue::headEnded(bool filed, const QString& error) {
    const Request request = mPending.takeFirst();
    if (!filed && !error.isEmpty())
        TSLogger::logInteractiveTrace(QString("The file-list request (%1) of %2 was not filed: %3")
                                          .arg(request.code, request.user, error));
    // The next request starts whether or not this one was filed, so a failure does not block those
    // behind it.
    if (!mPending.isEmpty())
        fileHead();
}
