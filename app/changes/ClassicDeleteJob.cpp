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
        finish(true, false);
        return;
    }
    mReplies += reply;
    if (!mReplies.endsWith('\n'))
        mReplies += '\n';
    emit progress(++mDone, int(mUrls.size()));
    if (!mChainRunning)
        return;
    if (mDone < mUrls.size())
        sendNext();
    else
        finish(false, false);
}

void ClassicDeleteJob::cancel() {
    if (!mChainRunning)
        return;
    mRequest->stop();
    finish(false, true);
}

void ClassicDeleteJob::finish(bool failed, bool cancelled) {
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
