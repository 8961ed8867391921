#include "ClassicDeleteJob.h"

#include "DeleteOutputParser.h"
#include "DeleteUrlBuilder.h"
#include "ServiceRequestJob.h"

#include <QSet>

const QString ClassicDeleteJob::kFailureAlert =
    QStringLiteral("Unable to delete the selected file(s)/folder(s). ");

namespace {

constexpr int kMaximumUrlLength = 8000;

// A delete reply is plain lines; a page (a login form, a proxy's or server's error page) means
// the request never reached the script.
bool isPage(const QByteArray& reply) {
    const QByteArray start = reply.trimmed().left(64).toLower();
    return start.startsWith("<!doctype") || start.startsWith("<html") || start.startsWith("<?xml");
}

} // namespace

ClassicDeleteJob::ClassicDeleteJob(const RemoteAccount& account, const QStringList& paths, QObject* parent)
    : AccountChangeJob(account, parent), mPaths(paths) {}

ClassicDeleteJob::~ClassicDeleteJob() {
    delete mRequest;
}

void ClassicDeleteJob::start() {
    const DeleteUrlBuilder::Requests requests =
        DeleteUrlBuilder::build(mAccount.storageUser, mAccount.storagePassword, mAccount.webDavServer, mPaths,
                                kMaximumUrlLength, mAccount.olderScripts);
    mUrls = requests.urls;
    mDone = 0;
    mCancelled = false;
    mReplies.clear();
    if (!mRequest) {
        mRequest = new ServiceRequestJob(this);
        connect(mRequest, &ServiceRequestJob::answered, this,
                [this](const QByteArray& reply, const SynchronousWrapper::Error& error) {
                    answered(reply, !error.isNull());
                });
    }
    QStringList lines;
    for (const QString& path : requests.tooLong)
        lines << "A path too long for a delete request is left on the account: " + path;
    if (mUrls.isEmpty()) {
        AccountChangeResult result;
        result.sessionLines = lines;
        complete(result);
        return;
    }
    mChainRunning = true;
    sendNext();
}

void ClassicDeleteJob::sendNext() {
    SynchronousWrapper::Request request;
    request.url = QUrl(mUrls.at(mDone), QUrl::StrictMode);
    mRequest->start(request);
}

void ClassicDeleteJob::answered(const QByteArray& reply, bool failed) {
    if (failed || isPage(reply)) {
        finish(true, mCancelled);
        return;
    }
    mReplies += reply;
    if (!mReplies.endsWith('\n'))
        mReplies += '\n';
    emit progress(++mDone, int(mUrls.size()));
    if (mCancelled || mDone == mUrls.size())
        finish(false, mCancelled);
    else
        sendNext();
}

// The request out may have deleted on the server already: its answer is still read, so that what
// it deleted leaves the database too, and no further request is sent.
void ClassicDeleteJob::cancel() {
    if (mChainRunning)
        mCancelled = true;
}

void ClassicDeleteJob::finish(bool failed, bool cancelled) {
    if (!mChainRunning)
        return;
    mChainRunning = false;
    AccountChangeResult result;
    const DeleteOutputParser parser(mPaths);
    result.deleted = parser.classicDeletedPaths(mReplies);
    result.refreshed = parser.classicRefreshedPaths(mReplies);
    for (const QString& path : result.deleted)
        result.sessionLines << "Deleted: " + path;
    // A folder's size counts once, not again for each item the reply names under it.
    const QSet<QString> deleted(result.deleted.cbegin(), result.deleted.cend());
    for (auto size = mSizes.cbegin(); size != mSizes.cend(); ++size)
        if (deleted.contains(size.key()))
            result.deletedBytes += size.value();
    result.cancelled = cancelled;
    result.failed = failed;
    if (failed) {
        result.alert = kFailureAlert;
        result.sessionLines << "Connection failed during deletion.";
    }
    if (cancelled)
        result.sessionLines << "Delete operation canceled.";
    complete(result);
}
