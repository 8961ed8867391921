/*
 * Sends one web request at a time on a worker thread while the caller waits for it, up to a
 * deadline. runRequest() gathers settings, proxy and credentials on the calling thread;
 * RequestRunner performs the exchange in an event loop of its own and leaves status, headers, body
 * chunks and error in a shared Run. sendSynchronousRequest() returns the body, while
 * ConnectRequest() replays the result to the delegate. A worker that outlives the deadline is set
 * aside and joined by the next request or the destructor.
 */
#include "SynchronousWrapper.h"

#include "ProxyController.h"
#include "TSLocalizedString.h"
#include "TerminationSignals.h"
#include "TraceSink.h"

#include <QAuthenticator>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>

// The domain tells how to read an error's code: Qt's network errors for the network domain, Qt's
// certificate errors for TLS, and this class's own codes for the other two.
const QString SynchronousWrapper::kAuthErrorDomain = QStringLiteral("Auth error");
const QString SynchronousWrapper::kNetworkErrorDomain = QStringLiteral("Network error");
const QString SynchronousWrapper::kTlsErrorDomain = QStringLiteral("TLS error");
const QString SynchronousWrapper::kReplyErrorDomain = QStringLiteral("Reply error");

// What the worker thread hands back. The worker writes the results; the caller reads them only
// after QThread::wait() has seen the worker end, which orders the two. Only the stop flag is
// shared while both run.
struct SynchronousWrapper::Run {
    std::atomic<bool> stopRequested{false};
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QList<QByteArray> chunks;
    SynchronousWrapper::Error error;
};

namespace {

// A stop is noticed by polling, so it may take about this long to reach the request.
constexpr int kStopPollMilliseconds = 50;

// Everything the worker needs, computed on the calling thread and handed over by value.
struct RunSettings {
    SynchronousWrapper::Request request;
    bool needsData = true;
    // Set outright, so that a request without a configured proxy goes direct and does not pick up
    // an application-wide one.
    QNetworkProxy proxy{QNetworkProxy::NoProxy};
    QString proxyUserName;
    QString proxyPassword;
    QString caFile;
    // A point in time, not a length: the caller's wait and the worker's timer end together, and
    // the time spent starting the thread counts.
    QDeadlineTimer deadline;
};

// The URL as it may appear in a trace line: no user, password, query or fragment.
QString traceableUrl(const QUrl& url) {
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

SynchronousWrapper::Error makeError(const QString& domain, int code, const QString& description,
                                    const QVariantMap& userInfo = QVariantMap()) {
    return SynchronousWrapper::Error{domain, code, description, userInfo};
}

QString serviceCAFile() {
    const QString key = QStringLiteral("ServiceCAFile");
    const QString value = TSLocalizedString(key);
    // The table answers a missing key with the key itself; an empty result leaves only the default
    // authorities.
    return value == key ? QString() : value;
}

// How much of a reply's start tells whether it is an HTML page.
constexpr qsizetype kHtmlLookBytes = 256;

bool looksLikeHtml(const QByteArray& contentType, const QByteArray& body) {
    // A search, not a comparison, since the type may go on, as in "text/html; charset=utf-8".
    if (contentType.toLower().contains("text/html"))
        return true;
    // Blanks before the first tag are dropped, so a page that begins with empty lines is still
    // recognised.
    const QByteArray start = body.left(kHtmlLookBytes).trimmed().toLower();
    return start.startsWith("<!doctype html") || start.startsWith("<html");
}

QVariantMap challengeInfo(const QString& host, int port, bool fromProxy, int previousFailureCount,
                          const QString& realm) {
    return QVariantMap{{"challenge", QVariantMap{{"host", host},
                                                 {"port", port},
                                                 {"proxy", fromProxy},
                                                 {"previousFailureCount", previousFailureCount},
                                                 {"realm", realm}}}};
}

// Performs one exchange and is then thrown away. It lives wholly on the worker thread, where its
// network objects are made and their signals arrive, so its fields need no lock. The settings and
// the Run are held by reference and must outlive it; the worker's lambda sees to that by holding
// both.
class RequestRunner {
public:
    RequestRunner(const RunSettings& settings, SynchronousWrapper::Run& run)
        : mSettings(settings), mRun(run) {}

    void perform() {
        QNetworkRequest networkRequest(mSettings.request.url);
        for (const auto& [name, value] : mSettings.request.headers)
            networkRequest.setRawHeader(name, value);
        // The error is already in the Run at this point.
        if (!configureTls(networkRequest))
            return;

        QNetworkAccessManager manager;
        manager.setProxy(mSettings.proxy);
        QObject::connect(&manager, &QNetworkAccessManager::proxyAuthenticationRequired,
                         [this](const QNetworkProxy& proxy, QAuthenticator* authenticator) {
                             answerProxyChallenge(proxy, authenticator);
                         });
        QObject::connect(&manager, &QNetworkAccessManager::authenticationRequired,
                         [this](QNetworkReply* reply, QAuthenticator* authenticator) {
                             // The server's challenge is noted but not answered: no user or
                             // password is set, so the request fails and classify() reports it.
                             mAuthInfo = challengeInfo(reply->url().host(), reply->url().port(), false, 0,
                                                       authenticator->realm());
                             mServerChallenge = true;
                         });

        QNetworkReply* reply =
            manager.sendCustomRequest(networkRequest, mSettings.request.method, mSettings.request.body);
        mReply = reply;
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(reply, &QNetworkReply::sslErrors,
                         [this](const QList<QSslError>& errors) { mSslErrors += errors; });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, [this] { checkAnnouncedLength(); });
        QObject::connect(reply, &QNetworkReply::readyRead, [this] { readAvailable(); });

        QTimer deadlineTimer;
        deadlineTimer.setSingleShot(true);
        QObject::connect(&deadlineTimer, &QTimer::timeout, [this] { end(mTimedOut); });
        // A deadline already past is raised to 0, which fires as soon as the loop runs.
        deadlineTimer.start(std::max<qint64>(0, mSettings.deadline.remainingTime()));
        QTimer stopPoll;
        QObject::connect(&stopPoll, &QTimer::timeout, [this] {
            // A termination signal to the process ends the request just as stop() does.
            if (mRun.stopRequested.load() || TerminationSignals::isRequested())
                end(mStopped);
        });
        stopPoll.start(kStopPollMilliseconds);

        // A reply that finished before the loop began has already sent its signal, and the loop
        // would wait for it in vain.
        if (!reply->isFinished())
            loop.exec();
        // Picks up bytes that came without a last readyRead; after an abort of our own they are
        // not wanted.
        if (!mTooLarge && !mTimedOut && !mStopped)
            readAvailable();
        // Must come before classify(), which reads the status, and before the reply is deleted.
        collectResponse();
        mRun.error = classify();
        mReply = nullptr;
        delete reply;
    }

private:
    bool configureTls(QNetworkRequest& networkRequest) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!mSettings.caFile.isEmpty()) {
            const QList<QSslCertificate> authorities = QSslCertificate::fromPath(mSettings.caFile, QSsl::Pem);
            // A configured file without a usable certificate fails the request instead of falling
            // back to the default authorities.
            if (authorities.isEmpty()) {
                TraceSink::trace("Web request failed: the trusted CA file cannot be read: " +
                                 mSettings.caFile);
                mRun.error = makeError(SynchronousWrapper::kTlsErrorDomain,
                                       int(QSslError::UnableToGetLocalIssuerCertificate),
                                       "The trusted CA file cannot be read: " + mSettings.caFile);
                return false;
            }
            // The file's authorities are added to the default ones; they do not replace them.
            tls.addCaCertificates(authorities);
        }
        networkRequest.setSslConfiguration(tls);
        return true;
    }

    void answerProxyChallenge(const QNetworkProxy& proxy, QAuthenticator* authenticator) {
        // The count is taken before it is raised: the challenges counted 0, 1 and 2 get the
        // credentials, the fourth is refused and its details are kept for the error.
        const int previousFailureCount = mProxyChallenges++;
        if (!mSettings.proxyUserName.isEmpty() && !mSettings.proxyPassword.isEmpty() &&
            previousFailureCount <= 2) {
            authenticator->setUser(mSettings.proxyUserName);
            authenticator->setPassword(mSettings.proxyPassword);
            return;
        }
        mAuthInfo =
            challengeInfo(proxy.hostName(), proxy.port(), true, previousFailureCount, authenticator->realm());
        mProxyChallengeRefused = true;
    }

    // Ends the request for the given reason. A reply that has already finished is left as it is,
    // so a timer firing late does not turn a complete reply into a timeout.
    void end(bool& reason) {
        if (!mReply || mReply->isFinished())
            return;
        // Set before the abort, which emits finished() at once and would otherwise look like an
        // ordinary network failure.
        reason = true;
        mReply->abort();
    }

    void checkAnnouncedLength() {
        const QVariant length = mReply->header(QNetworkRequest::ContentLengthHeader);
        // Lets a large reply be refused before its body is loaded. Without a length header nothing
        // is decided here and readAvailable() does the counting.
        if (length.isValid() && length.toLongLong() > SynchronousWrapper::maximumReplySize())
            end(mTooLarge);
    }

    void readAvailable() {
        if (!mReply)
            return;
        const QByteArray data = mReply->readAll();
        if (data.isEmpty())
            return;
        mReceived += data.size();
        if (mReceived > SynchronousWrapper::maximumReplySize()) {
            end(mTooLarge);
            return;
        }
        // Fills up to 256 bytes and no further: with 200 kept and 100 new ones, 56 are taken.
        if (mLeading.size() < kHtmlLookBytes)
            mLeading += data.first(std::min(data.size(), kHtmlLookBytes - mLeading.size()));
        if (!mSettings.request.onData) {
            mRun.chunks.append(data);
            return;
        }
        // Called on the worker thread, piece by piece and before the outcome is known, so the
        // receiver may hold data of a request that fails later. The chunks stay empty in this
        // case.
        mSettings.request.onData(data);
    }

    void collectResponse() {
        // Stays 0 when no HTTP answer came; classify() and ConnectRequest() rely on that.
        mRun.statusCode = mReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        mRun.headers = mReply->rawHeaderPairs();
    }

    // Turns what happened into one error, or none; the first matching case wins. Our own aborts
    // come first, because after one of them the reply reports a cancelled operation whatever the
    // reason was. Credentials and certificates follow, ahead of the general network failure that
    // would otherwise hide them. The content is judged last, once the exchange itself has held.
    SynchronousWrapper::Error classify() {
        const QString url = traceableUrl(mSettings.request.url);
        const QNetworkReply::NetworkError failure = mReply->error();
        if (mStopped)
            return makeError(SynchronousWrapper::kNetworkErrorDomain, QNetworkReply::OperationCanceledError,
                             "The request was stopped.");
        if (mTimedOut)
            return makeError(SynchronousWrapper::kNetworkErrorDomain, QNetworkReply::TimeoutError,
                             "The request timed out.");
        if (mTooLarge) {
            mRun.chunks.clear();
            TraceSink::trace(QStringLiteral("Web request refused: reply larger than %1 bytes from %2")
                                 .arg(SynchronousWrapper::maximumReplySize())
                                 .arg(url));
            return makeError(SynchronousWrapper::kReplyErrorDomain, SynchronousWrapper::ReplyTooLarge,
                             "The reply is too large.");
        }
        if (mServerChallenge || mProxyChallengeRefused ||
            failure == QNetworkReply::ProxyAuthenticationRequiredError ||
            failure == QNetworkReply::AuthenticationRequiredError) {
            const bool fromProxy = !mServerChallenge;
            TraceSink::trace(QStringLiteral("Web request failed: %1 asked for credentials: %2")
                                 .arg(fromProxy ? "the proxy" : "the server", url));
            return makeError(SynchronousWrapper::kAuthErrorDomain, SynchronousWrapper::kAuthErrorCode,
                             fromProxy ? "The proxy refused the credentials."
                                       : "The server asked for credentials.",
                             mAuthInfo);
        }
        if (!mSslErrors.isEmpty() || failure == QNetworkReply::SslHandshakeFailedError) {
            const QSslError first = mSslErrors.isEmpty() ? QSslError() : mSslErrors.first();
            const QString reason = mSslErrors.isEmpty() ? mReply->errorString() : first.errorString();
            TraceSink::trace(
                QStringLiteral("Web request failed: certificate of %1 refused: %2").arg(url, reason));
            return makeError(SynchronousWrapper::kTlsErrorDomain, int(first.error()),
                             QStringLiteral("The server's certificate is not trusted: %1").arg(reason));
        }
        // HTTP statuses are the caller's business; only a failed exchange is a failure here. A
        // transfer that broke after the status (a reset, a proxy gone) is one: its body is cut
        // short, and none of it is handed back.
        const bool brokenTransfer =
            failure != QNetworkReply::NoError && failure < QNetworkReply::ContentAccessDenied;
        if (failure != QNetworkReply::NoError && (mRun.statusCode == 0 || brokenTransfer)) {
            mRun.chunks.clear();
            TraceSink::trace(QStringLiteral("Web request failed: %1: %2").arg(url, mReply->errorString()));
            return makeError(SynchronousWrapper::kNetworkErrorDomain, int(failure), mReply->errorString());
        }
        // An error status with another kind of body, such as plain text, passes to the caller as a
        // reply.
        if (mRun.statusCode >= 400 &&
            looksLikeHtml(mReply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), mLeading)) {
            TraceSink::trace(QStringLiteral("Web request refused: HTML error page (status %1) from %2")
                                 .arg(mRun.statusCode)
                                 .arg(url));
            return makeError(
                SynchronousWrapper::kReplyErrorDomain, SynchronousWrapper::HtmlErrorPage,
                QStringLiteral("The server answered with an error page (status %1).").arg(mRun.statusCode));
        }
        // The bytes received are counted, not the chunks, so a body handed to onData is not taken
        // for empty. The status plays no part: an empty 404 ends here too when data is needed.
        if (mSettings.needsData && mReceived == 0) {
            TraceSink::trace("Web request refused: empty reply from " + url);
            return makeError(SynchronousWrapper::kReplyErrorDomain, SynchronousWrapper::EmptyReply,
                             "The server's reply is empty.");
        }
        return SynchronousWrapper::Error();
    }

    const RunSettings& mSettings;
    SynchronousWrapper::Run& mRun;
    // Set only while perform() has a reply; the handlers do nothing when it is null.
    QNetworkReply* mReply = nullptr;
    QList<QSslError> mSslErrors;
    QVariantMap mAuthInfo;
    qint64 mReceived = 0;
    // The reply's first bytes, which tell an error page, kept even where the body goes elsewhere.
    QByteArray mLeading;
    int mProxyChallenges = 0;
    bool mServerChallenge = false;
    bool mProxyChallengeRefused = false;
    bool mTooLarge = false;
    bool mTimedOut = false;
    bool mStopped = false;
};

} // namespace

qint64 SynchronousWrapper::maximumReplySize() {
    return 16 * 1024 * 1024;
}

SynchronousWrapper::SynchronousWrapper(SynchronousWrapperDelegate* delegate) : delegate(delegate) {}

SynchronousWrapper::~SynchronousWrapper() {
    // Waits for workers left over from timed-out requests, so none outlives this object.
    reapStrayThreads();
}

void SynchronousWrapper::SetUserName(const QString& userName, const QString& password) {
    mUserName = userName;
    mPassword = password;
}

QByteArray SynchronousWrapper::sendSynchronousRequest(const Request& request, Error* error) {
    mInProgress = true;
    const std::shared_ptr<Run> run = runRequest(request, true, error);
    mInProgress = false;
    // After an error the body is withheld, so an empty result calls for a look at the error; with
    // onData it is empty on success as well.
    return run->error.isNull() ? run->chunks.join() : QByteArray();
}

// The delegate is called on the caller's thread after the exchange is over, not while data
// arrives: first the response if there was a status, then the chunks, then exactly one call for
// success or failure. Without a delegate the outcome is found only in the error.
void SynchronousWrapper::ConnectRequest(const Request& request, Error* error) {
    const std::shared_ptr<Run> run = runRequest(request, false, error);
    if (!delegate)
        return;
    if (run->statusCode > 0)
        delegate->connectionDidReceiveResponse(run->statusCode, run->headers);
    for (const QByteArray& chunk : run->chunks)
        delegate->connectionDidReceiveData(chunk);
    if (run->error.isNull())
        delegate->connectionDidFinishLoading();
    else
        delegate->connectionDidFailWithError(run->error);
}

void SynchronousWrapper::stop() {
    // The lock guards the pointer, which runRequest() changes while another thread may call this.
    // With no request under way the stop has no effect and is not remembered for the next one.
    QMutexLocker locker(&mRunLock);
    if (mCurrentRun)
        mCurrentRun->stopRequested = true;
}

bool SynchronousWrapper::isSynchrounousRequestIsInProgress() const {
    return mInProgress;
}

std::shared_ptr<SynchronousWrapper::Run> SynchronousWrapper::runRequest(const Request& request,
                                                                        bool needsData, Error* error) {
    // Joins earlier leftovers first, so this call may wait a moment for a worker that is still
    // ending.
    reapStrayThreads();
    auto settings = std::make_shared<RunSettings>();
    settings->request = request;
    settings->needsData = needsData;
    // A negative timeout counts as 0, which has expired at once. The widening comes before the
    // multiplication, so a large number of seconds does not overflow an int.
    settings->deadline = QDeadlineTimer(qint64(std::max(0, request.timeoutSeconds)) * 1000);
    settings->caFile = serviceCAFile();
    const ProxyData proxy = ProxyController::requestProxyFor(request.url);
    if (!proxy.ipaddress().isEmpty())
        settings->proxy = QNetworkProxy(QNetworkProxy::HttpProxy, proxy.ipaddress(), proxy.port().toUShort());
    // Name and password come from the same source: with a user name set here both are ours,
    // otherwise both are the proxy's.
    settings->proxyUserName = mUserName.isEmpty() ? proxy.userName() : mUserName;
    settings->proxyPassword = mUserName.isEmpty() ? proxy.password() : mPassword;

    auto run = std::make_shared<Run>();
    {
        QMutexLocker locker(&mRunLock);
        mCurrentRun = run;
    }
    std::unique_ptr<QThread> worker(
        QThread::create([settings, run] { RequestRunner(*settings, *run).perform(); }));
    worker->start();
    if (!worker->wait(settings->deadline)) {
        // The worker aborts at the same deadline; it is joined later so the caller never waits
        // beyond the limit.
        run->stopRequested = true;
        mStrayThreads.emplace_back(std::move(worker), run);
        // The worker may still be writing to its own Run, so the caller gets a fresh one that
        // holds only the timeout.
        auto timedOut = std::make_shared<Run>();
        timedOut->error = makeError(kNetworkErrorDomain, QNetworkReply::TimeoutError,
                                    QStringLiteral("The request timed out."));
        TraceSink::trace("Web request failed: timed out: " + traceableUrl(request.url));
        run.reset();
        run = timedOut;
    }
    {
        QMutexLocker locker(&mRunLock);
        // From here on a stop() finds no request to end.
        mCurrentRun.reset();
    }
    mError = run->error;
    if (error)
        *error = run->error;
    return run;
}

void SynchronousWrapper::reapStrayThreads() {
    for (auto& [thread, run] : mStrayThreads) {
        // The flag lets the worker's poll abort the request, so the wait below need not last as
        // long as the transfer.
        run->stopRequested = true;
        thread->wait();
    }
    mStrayThreads.clear();
}

// This body and the three below do nothing: ConnectRequest() reports every event without asking
// whether the delegate wants it.
void SynchronousWrapperDelegate::connectionDidReceiveResponse(int,
                                                              const QList<QPair<QByteArray, QByteArray>>&) {}

void SynchronousWrapperDelegate::connectionDidReceiveData(const QByteArray&) {}

void SynchronousWrapperDelegate::connectionDidFinishLoading() {}

void SynchronousWrapperDelegate::connectionDidFailWithError(const SynchronousWrapper::Error&) {}
