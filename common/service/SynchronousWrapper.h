#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QThread;
class SynchronousWrapperDelegate;

// Runs one web request to its end and blocks the calling thread until then. The daemon and the
// application use it for their account-service requests and report posts, often from timer
// slots; so the request runs on a worker thread of its own (its own network access manager and
// event loop) while the caller only waits: nothing of the caller's thread runs meanwhile, and its
// timer slots cannot re-enter. The wait ends at the request's time-out at the latest, and stop()
// from any other thread, or a termination signal to the program (TerminationSignals), ends it
// within a fraction of a second.
//
// Requests go through the user's proxy (ProxyController::requestProxyFor). A proxy that asks
// for credentials is answered with the stored user name and password (SetUserName; without
// them, those of the proxy settings) while it has refused them at most twice; a server that asks for
// credentials, or a proxy beyond that, fails the request with the domain "Auth error", code 1001. TLS is
// always verified: the CA file named by the configuration key "ServiceCAFile" (when set) is trusted besides
// the system's CAs, and a certificate that no trusted CA signed fails the request ("TLS error").
//
// A reply body larger than maximumReplySize() is refused, and so is an HTML error page (an
// error status with an HTML body); sendSynchronousRequest, whose callers need data, also refuses
// an empty body. Each refusal is a "Reply error" and a trace line (without the URL's query,
// which may hold a password). A time-out or stop() is a "Network error" (TimeoutError,
// OperationCanceledError). One wrapper runs one request at a time.
class SynchronousWrapper {
public:
    struct Request {
        QUrl url;
        QByteArray method = "GET";
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // The limit of the whole request, from sending to the last byte.
        int timeoutSeconds = 60;
        // When set, given each piece of the body as it arrives, on the request's own thread while
        // the caller waits (or, after a time-out, while the request ends): what it touches must
        // live as long as the request, so it owns it. The body is then not kept: the reply
        // returned is empty, and the pieces are all there is of it.
        std::function<void(QByteArrayView)> onData;
    };

    struct Error {
        QString domain;
        int code = 0;
        QString localizedDescription;
        QVariantMap userInfo;
        bool isNull() const { return domain.isEmpty(); }
    };

    static const QString kAuthErrorDomain;    // "Auth error"
    static const QString kNetworkErrorDomain; // transport failures; code: QNetworkReply::NetworkError
    static const QString kTlsErrorDomain;     // certificate refused; code: QSslError::SslError
    static const QString kReplyErrorDomain;   // refused reply; code: ReplyErrorCode
    static constexpr int kAuthErrorCode = 1001;
    enum ReplyErrorCode { EmptyReply = 1, HtmlErrorPage = 2, ReplyTooLarge = 3 };

    static qint64 maximumReplySize();

    // The delegate (optional, not owned) receives the events of ConnectRequest.
    explicit SynchronousWrapper(SynchronousWrapperDelegate* delegate = nullptr);
    ~SynchronousWrapper();
    SynchronousWrapper(const SynchronousWrapper&) = delete;
    SynchronousWrapper& operator=(const SynchronousWrapper&) = delete;

    // The proxy credentials for this wrapper's requests.
    void SetUserName(const QString& userName, const QString& password);

    // The reply body; error (when given) is cleared on success and set on failure.
    QByteArray sendSynchronousRequest(const Request& request, Error* error = nullptr);
    // Runs the request to its end like sendSynchronousRequest; its events (response, data, then
    // finish or failure) go to the delegate, on the calling thread, once the request has ended.
    void ConnectRequest(const Request& request, Error* error = nullptr);

    // Ends the running request (any thread may call); it fails with QNetworkReply's
    // OperationCanceledError.
    void stop();
    bool isSynchrounousRequestIsInProgress() const;

    // The state one request's worker hands back (defined in the source file).
    struct Run;

private:
    std::shared_ptr<Run> runRequest(const Request& request, bool needsData, Error* error);
    void reapStrayThreads();

    SynchronousWrapperDelegate* delegate;
    QString mUserName;
    QString mPassword;
    Error mError;
    std::atomic<bool> mInProgress{false};
    mutable QMutex mRunLock;
    std::shared_ptr<Run> mCurrentRun;
    // Workers that outlived their caller's wait; they have been told to stop and are joined
    // before the next request and on destruction.
    std::vector<std::pair<std::unique_ptr<QThread>, std::shared_ptr<Run>>> mStrayThreads;
};

// What a ConnectRequest reports; every operation is optional.
class SynchronousWrapperDelegate {
public:
    virtual ~SynchronousWrapperDelegate() = default;
    virtual void connectionDidReceiveResponse(int statusCode,
                                              const QList<QPair<QByteArray, QByteArray>>& headers);
    virtual void connectionDidReceiveData(const QByteArray& data);
    virtual void connectionDidFinishLoading();
    virtual void connectionDidFailWithError(const SynchronousWrapper::Error& error);
};
