#include "ClassicDeleteJob.h"

#include "DeleteOutputParser.h"
#include "DeleteUrlBuilder.h"
#include "QuotaFile.h"
#include "RemoteFolderSizeJob.h"
#include "ServiceRequestJob.h"

#include <QFileInfo>

#include <algorithm>

const QString ClassicDeleteJob::kFailureAlert =
    QStringLiteral("Unable to delete the selected file(s)/folder(s). ");

namespace {

constexpr int kMaximumUrlLength = 8000;
constexpr double kBytesPerKilobyte = 1024.0;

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
    mCancelled = false;
    mMeasured = 0;
    if (mFoldersToMeasure.isEmpty())
        sendNext();
    else
        measureNext();
}

void ClassicDeleteJob::measureNext() {
    mRequest->start(RemoteFolderSizeJob::classicSizeRequest(mAccount, mFoldersToMeasure.at(mMeasured)));
}

// A size the script does not give counts nothing; the next quota refresh corrects the figure.
void ClassicDeleteJob::folderMeasured(const QByteArray& reply, bool failed) {
    const double kilobytes = failed ? -1 : RemoteFolderSizeJob::kilobytesOfReply(QString::fromUtf8(reply));
    // A figure no account can hold (a twenty-digit one) is no size either.
    if (kilobytes > 0 && QuotaFile::isPossible(kilobytes / kBytesPerKilobyte))
        mSizes.insert(mFoldersToMeasure.at(mMeasured), qint64(kilobytes * kBytesPerKilobyte));
    ++mMeasured;
    if (mCancelled)
        finish(false, true);
    else if (mMeasured < mFoldersToMeasure.size())
        measureNext();
    else
        sendNext();
}

void ClassicDeleteJob::sendNext() {
    SynchronousWrapper::Request request;
    request.url = QUrl(mUrls.at(mDone), QUrl::StrictMode);
    mRequest->start(request);
}

void ClassicDeleteJob::answered(const QByteArray& reply, bool failed) {
    if (mMeasured < mFoldersToMeasure.size()) {
        folderMeasured(reply, failed);
        return;
    }
    if (failed || isPage(reply)) {
        finish(!mCancelled, mCancelled);
        return;
    }
    mReplies += reply;
    if (!mReplies.endsWith('\n'))
        mReplies += '\n';
    emit progress(++mDone, int(mUrls.size()));
    if (mCancelled)
        finish(false, true);
    else if (mDone < mUrls.size())
        sendNext();
    else
        finish(false, false);
}

// The request in flight may already have changed the account: its answer is still taken, so that
// the database learns what it deleted, and no further request is sent.
void ClassicDeleteJob::cancel() {
    if (mChainRunning)
        mCancelled = true;
}

// The reply names the files it removed, a folder's one by one: a folder's size counts once when
// anything under it went, and an item chosen inside a chosen folder is not counted again.
qint64 ClassicDeleteJob::deletedBytes(QStringList deleted, const QHash<QString, qint64>& sizes) {
    deleted.sort();
    const auto holds = [&deleted](const QString& path) {
        if (std::binary_search(deleted.cbegin(), deleted.cend(), path))
            return true;
        const QString below = path + '/';
        const auto next = std::lower_bound(deleted.cbegin(), deleted.cend(), below);
        return next != deleted.cend() && next->startsWith(below);
    };
    const auto insideAnother = [&sizes](const QString& path) {
        for (QString parent = QFileInfo(path).path(); parent.size() > 1; parent = QFileInfo(parent).path())
            if (sizes.contains(parent))
                return true;
        return false;
    };
    qint64 bytes = 0;
    for (auto size = sizes.cbegin(); size != sizes.cend(); ++size)
        if (!insideAnother(size.key()) && holds(size.key()))
            bytes += size.value();
    return bytes;
}

// The replies of thousands of paths take longer to read than a window may stay unanswered: they
// are read on a worker.
void ClassicDeleteJob::finish(bool failed, bool cancelled) {
    mChainRunning = false;
    runOnWorker([paths = mPaths, sizes = mSizes, replies = mReplies, failed, cancelled](RemoteWorkerState&) {
        AccountChangeResult result = resultOf(paths, sizes, replies);
        result.cancelled = cancelled;
        result.failed = failed;
        if (failed) {
            result.alert = kFailureAlert;
            result.sessionLines << "Connection failed during deletion.";
        }
        if (cancelled) {
            result.alert = QStringLiteral("Delete operation canceled.");
            result.sessionLines << result.alert;
        }
        return result;
    });
}

AccountChangeResult ClassicDeleteJob::resultOf(const QStringList& paths, const QHash<QString, qint64>& sizes,
                                               const QByteArray& replies) {
    AccountChangeResult result;
    const DeleteOutputParser parser(paths);
    result.deleted = parser.classicDeletedPaths(replies);
    result.refreshed = parser.classicRefreshedPaths(replies);
    for (const QString& path : result.deleted)
        result.sessionLines << "Deleted: " + path;
    result.deletedBytes = deletedBytes(result.deleted, sizes);
    return result;
}
