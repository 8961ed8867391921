/*
 * Sends blocking requests to small servers on loopback ports and checks the body, the error, the
 * trace and what the server received. A test describes an Answer, gives it to a LoopbackServer,
 * takes the port from listen() and calls the wrapper, which holds the test's thread until the
 * request ends. The fixture's temporary root holds the configuration table and proxy settings,
 * which must be written before the request that needs them. Derived fixtures add certificates for
 * TLS and a running proxy.
 */
#include "SynchronousWrapper.h"
#include "PropertyList.h"
#include "ProxyServer.h"
#include "SilentListener.h"
#include "TSLocalizedString.h"
#include "TempRoot.h"
#include "TerminationSignals.h"
#include "TestCertificates.h"
#include "TraceCapture.h"
#include "tessaryExtension.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QNetworkReply>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// What the loopback server answers to every request.
struct Answer {
    QByteArray status = "200 OK";
    QByteArray contentType = "text/plain";
    QByteArray body;
    QList<QByteArray> extraHeaders;
    // When false, the request is still recorded but nothing is written back and the connection
    // stays open, so the client has to end the wait itself.
    bool respond = true;
    // Without a length the client learns where the body ends from the close of the connection.
    bool announceLength = true;
    // Counted from the moment the request has arrived in full.
    int delayMilliseconds = 0;
    // How the reply ends once sent: closed, left open, or reset; only its first sentBytes bytes of
    // body are sent when it is not closed.
    enum class Ending { Close, Hold, Reset } ending = Ending::Close;
    // The announced length remains that of the whole body, so with 5000 of 100000 bytes sent the
    // client can tell that the reply is incomplete.
    qsizetype sentBytes = 0;

    // The setters change the object and return it, so they can be chained on a temporary. The
    // result must be copied within the same expression, as a reference kept longer would dangle.
    Answer& withStatus(const QByteArray& value) { return status = value, *this; }
    Answer& withContentType(const QByteArray& value) { return contentType = value, *this; }
    Answer& withBody(const QByteArray& value) { return body = value, *this; }
    Answer& withHeader(const QByteArray& value) { return extraHeaders.append(value), *this; }
    Answer& silent() { return respond = false, *this; }
    Answer& withoutLength() { return announceLength = false, *this; }
    Answer& delayedBy(int milliseconds) { return delayMilliseconds = milliseconds, *this; }
    Answer& endingAfter(Ending end, qsizetype bytes) { return ending = end, sentBytes = bytes, *this; }
};

// A small HTTP (or HTTPS) server on a loopback port, run on its own thread: the test's thread
// blocks inside the wrapper while the server answers.
class LoopbackServer : public QThread {
public:
    // An empty certificate path selects plain HTTP; otherwise both the certificate and the key are
    // needed.
    explicit LoopbackServer(Answer answer, QString certificatePath = QString(), QString keyPath = QString())
        : mAnswer(std::move(answer)), mCertificatePath(std::move(certificatePath)),
          mKeyPath(std::move(keyPath)) {}

    // The thread has to end before the members go, since run() and the socket handlers use the
    // answer, the lock and the request list.
    ~LoopbackServer() override {
        quit();
        wait();
    }

    // Blocks until run() has bound its socket, so the port returned already accepts connections.
    // Call it once per server: the promise gives out its future a single time.
    quint16 listen() {
        std::future<quint16> port = mPort.get_future();
        start();
        return port.get();
    }

    // Returns a copy taken under the lock, because the server's thread may be appending at the
    // same moment.
    QList<QByteArray> requests() const {
        QMutexLocker locker(&mLock);
        return mRequests;
    }

protected:
    // The server is created here, not in the constructor, so that it and its sockets belong to
    // this thread and are served by exec() while the test's thread is blocked.
    void run() override {
        std::unique_ptr<QTcpServer> server;
        if (mCertificatePath.isEmpty()) {
            server = std::make_unique<QTcpServer>();
        } else {
            auto tlsServer = std::make_unique<QSslServer>();
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            QFile certificate(mCertificatePath), key(mKeyPath);
            certificate.open(QIODevice::ReadOnly);
            key.open(QIODevice::ReadOnly);
            tls.setLocalCertificate(QSslCertificate(&certificate, QSsl::Pem));
            // The key is read as an elliptic-curve key; one of another kind would load as a null
            // key.
            tls.setPrivateKey(QSslKey(&key, QSsl::Ec, QSsl::Pem));
            tls.setPeerVerifyMode(QSslSocket::VerifyNone); // the server asks no client certificate
            tlsServer->setSslConfiguration(tls);
            server = std::move(tlsServer);
        }
        // One signal may stand for several waiting connections, so the loop takes them until none
        // is left. Capturing the local server by reference works because exec() returns before it
        // is destroyed.
        QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, [this, &server] {
            while (QTcpSocket* socket = server->nextPendingConnection())
                serve(socket);
        });
        // Port 0 lets the system choose a free one. The number is known only after listen(), so
        // the promise is fulfilled after it.
        server->listen(QHostAddress::LocalHost, 0);
        mPort.set_value(server->serverPort());
        exec();
    }

private:
    void serve(QTcpSocket* socket) {
        // Each connection has its own buffer, shared with the handler below and released together
        // with the socket's connection.
        auto received = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            *received += socket->readAll();
            // A request can arrive in several pieces; until the blank line is there, the handler
            // leaves the bytes in the buffer and waits for more.
            const qsizetype headerEnd = received->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            // Header names ignore case, so the search runs on a lower-case copy; the request is
            // recorded as it was sent.
            const QByteArray header = received->left(headerEnd).toLower();
            const qsizetype lengthAt = header.indexOf("content-length:");
            // 15 is the length of "content-length:". For "content-length: 21" the part after it is
            // " 21", trimmed to 21. A request without the header, such as a GET, counts as having
            // no body.
            const qsizetype length =
                lengthAt < 0 ? 0
                             : header.mid(lengthAt + 15, header.indexOf("\r\n", lengthAt) - lengthAt - 15)
                                   .trimmed()
                                   .toLongLong();
            // The 4 covers the blank line's "\r\n\r\n", which lies between the header and the
            // body.
            if (received->size() < headerEnd + 4 + length)
                return;
            {
                // Recorded before any answer goes out, so a test that has its reply also finds the
                // request in requests().
                QMutexLocker locker(&mLock);
                mRequests.append(*received);
            }
            // Starts afresh, so a further request on this connection would not be read together
            // with the previous one.
            received->clear();
            // The socket is the timer's context: if the client leaves during the delay, the socket
            // is deleted and the answer is dropped with it.
            if (mAnswer.respond)
                QTimer::singleShot(mAnswer.delayMilliseconds, socket, [this, socket] { answer(socket); });
        });
    }

    void answer(QTcpSocket* socket) {
        QByteArray reply = "HTTP/1.1 " + mAnswer.status + "\r\nConnection: close\r\n";
        reply += "Content-Type: " + mAnswer.contentType + "\r\n";
        // Announces the whole body even if less of it will be sent, which is what makes a
        // shortened reply recognisable.
        if (mAnswer.announceLength)
            reply += "Content-Length: " + QByteArray::number(mAnswer.body.size()) + "\r\n";
        for (const QByteArray& header : mAnswer.extraHeaders)
            reply += header + "\r\n";
        if (mAnswer.ending == Answer::Ending::Close) {
            // disconnectFromHost() closes after the pending bytes are written, so even a body of
            // many megabytes goes out complete.
            socket->write(reply + "\r\n" + mAnswer.body);
            socket->disconnectFromHost();
            return;
        }
        socket->write(reply + "\r\n" + mAnswer.body.left(mAnswer.sentBytes));
        // Hands the bytes to the system now, because abort() would throw away what is still in the
        // socket's own buffer.
        socket->flush();
        if (mAnswer.ending == Answer::Ending::Hold)
            return;
        // A close without lingering sends a reset rather than an orderly end.
        const linger reset{1, 0};
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        // The linger option must be set before this call, which closes the descriptor.
        socket->abort();
    }

    Answer mAnswer;
    QString mCertificatePath;
    QString mKeyPath;
    // Carries the port from the server's thread to the one waiting in listen().
    std::promise<quint16> mPort;
    // Guards the request list; it is mutable so that the const requests() can lock it.
    mutable QMutex mLock;
    QList<QByteArray> mRequests;
};

class SynchronousWrapperTest : public ::testing::Test {
protected:
    // Proxy variables of the machine would divert the loopback requests. Clearing them for each
    // test also removes what an earlier test in the same process has set.
    void SetUp() override {
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
            qunsetenv(name);
    }

    static SynchronousWrapper::Request get(const QString& url, int timeoutSeconds = 20) {
        SynchronousWrapper::Request request;
        request.url = QUrl(url);
        request.timeoutSeconds = timeoutSeconds;
        return request;
    }

    // The default query carries a password, so tests can check that it stays out of the trace.
    static QString local(quint16 port, const QString& path = "/cgi-bin/check?user=ann&pass=topsecret") {
        // The path is filled in last, so percent signs in it are not taken for place markers.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
    }

    // Sets a configuration value in this root's table, before the first lookup of the process.
    void configure(const QString& key, const QString& value) {
        // Reads the table and adds to it, since writing the one key alone would lose the rest of
        // the configuration.
        QVariantMap table = PropertyList::readDictionary(root.localizableTablePath());
        table.insert(key, value);
        ASSERT_TRUE(PropertyList::write(root.localizableTablePath(), table));
    }

    // Writes the settings where the proxy lookup finds them: the port as text, the switches as 0
    // or 1 and the password encrypted. A failed assertion here leaves this helper, not the calling
    // test.
    void writeProxySettings(quint16 port, bool authEnable, const QString& user, const QString& password) {
        const QVariantMap settings{{"ProxyEnable", 1},
                                   {"ProxyAddress", "127.0.0.1"},
                                   {"ProxyPort", QString::number(port)},
                                   {"ProxyAuthEnable", authEnable ? 1 : 0},
                                   {"ProxyUserName", user},
                                   {"ProxyPassword", tessaryExtension::encryptedString(password)}};
        ASSERT_TRUE(PropertyList::write(TSLocalizedString("ProxySetting"), settings));
    }

    // QCoreApplication keeps references to argc and argv, so they are members declared before it
    // and outlive it.
    int argc = 1;
    char name[32] = "SynchronousWrapperTest";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    // Built before the members of derived fixtures, which use its path in their own initializers.
    TempRoot root;
};

TEST_F(SynchronousWrapperTest, ReturnsTheBodyAndSendsMethodHeadersAndBody) {
    LoopbackServer server(Answer().withBody("ok\nquota=12"));
    const quint16 port = server.listen();
    SynchronousWrapper wrapper;
    SynchronousWrapper::Request request = get(local(port, "/cgi-bin/Notify_unicode"));
    request.method = "POST";
    request.headers = {{"User-Agent", "Norvane For Mac"},
                       {"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = "EMAIL=a%26b&CONTENT=x";
    // Starts with an old error in place: a successful request has to clear it, not just leave it
    // alone.
    SynchronousWrapper::Error error{"stale", 1, "", {}};
    EXPECT_EQ(wrapper.sendSynchronousRequest(request, &error), "ok\nquota=12");
    EXPECT_TRUE(error.isNull()) << error.localizedDescription.toStdString();
    EXPECT_FALSE(wrapper.isSynchrounousRequestIsInProgress());
    ASSERT_EQ(server.requests().size(), 1);
    const QByteArray sent = server.requests().first();
    EXPECT_TRUE(sent.startsWith("POST /cgi-bin/Notify_unicode HTTP/1.1\r\n")) << sent.constData();
    EXPECT_TRUE(sent.contains("User-Agent: Norvane For Mac\r\n"));
    // The body must follow the blank line directly and end the request, with "%26" neither decoded
    // nor encoded again.
    EXPECT_TRUE(sent.endsWith("\r\n\r\nEMAIL=a%26b&CONTENT=x"));
}

// A caller that reads the body as it arrives gets every byte once, in order, on the request's
// thread, and still the whole body at the end.
TEST_F(SynchronousWrapperTest, TheBodyIsHandedOverInPiecesAsItArrives) {
    QByteArray body;
    // Numbered lines make the pieces distinguishable, so a lost, repeated or swapped piece changes
    // the comparison. Four mebibytes are enough to expect more than one piece.
    for (int line = 0; body.size() < 4 * 1024 * 1024; ++line)
        body += "line " + QByteArray::number(line) + "\n";
    LoopbackServer server(Answer().withBody(body));
    const quint16 port = server.listen();
    // Covers both ways a body can end: at its announced length and at the close of the connection.
    // The second server is started in the round that needs it.
    for (const bool announced : {true, false}) {
        LoopbackServer unannounced(Answer().withBody(body).withoutLength());
        // The callback holds shared copies of these, so they stay valid on the request's thread.
        // They are plain values, read here after the call has returned.
        auto received = std::make_shared<QByteArray>();
        auto pieces = std::make_shared<int>(0);
        auto onCallersThread = std::make_shared<bool>(false);
        const QThread* caller = QThread::currentThread();
        SynchronousWrapper::Request request = get(local(announced ? port : unannounced.listen()));
        request.onData = [=](QByteArrayView piece) {
            received->append(piece);
            ++*pieces;
            *onCallersThread = *onCallersThread || QThread::currentThread() == caller;
        };
        SynchronousWrapper wrapper;
        SynchronousWrapper::Error error;
        // The pieces are all there is of the body: the request keeps none of it.
        EXPECT_TRUE(wrapper.sendSynchronousRequest(request, &error).isEmpty()) << announced;
        EXPECT_TRUE(error.isNull()) << announced;
        // Compared as a boolean so that a failure prints the size and not megabytes of text.
        EXPECT_TRUE(*received == body) << announced << ": " << received->size() << " bytes";
        // A single piece would mean that the body had been collected first and handed over at the
        // end.
        EXPECT_GT(*pieces, 1) << announced;
        EXPECT_FALSE(*onCallersThread) << announced;
    }
}

// The service's own text is the result, even with status 404: the body is returned and no error is
// set. An HTML page with an error status is treated differently, as the next test shows.
TEST_F(SynchronousWrapperTest, HttpStatusAloneIsNotAFailure) {
    LoopbackServer server(Answer().withStatus("404 Not Found").withBody("ERROR: no such user"));
    SynchronousWrapper wrapper;
    SynchronousWrapper::Error error;
    EXPECT_EQ(wrapper.sendSynchronousRequest(get(local(server.listen())), &error), "ERROR: no such user");
    EXPECT_TRUE(error.isNull());
}

TEST_F(SynchronousWrapperTest, RefusesEmptyHtmlErrorAndHugeReplies) {
    // One byte above the limit: 16777216 + 1. With an announced length the header already tells;
    // without one the excess shows while the body is being received.
    const QByteArray huge(SynchronousWrapper::maximumReplySize() + 1, 'x');
    const struct {
        const char* name;
        Answer answer;
        int code;
        QString trace;
    } cases[] = {
        {"empty", Answer().withBody(""), SynchronousWrapper::EmptyReply, "empty reply"},
        {"HTML error page",
         Answer()
             .withStatus("502 Bad Gateway")
             .withContentType("text/html")
             .withBody("<html><body>Unable to connect</body></html>"),
         SynchronousWrapper::HtmlErrorPage, "HTML error page (status 502)"},
        {"HTML error page without its type",
         Answer()
             .withStatus("500 Internal Server Error")
             .withContentType("text/plain")
             .withBody("\n<!DOCTYPE html><html></html>"),
         SynchronousWrapper::HtmlErrorPage, "HTML error page (status 500)"},
        {"huge, announced", Answer().withBody(huge), SynchronousWrapper::ReplyTooLarge,
         "reply larger than 16777216 bytes"},
        {"huge, unannounced", Answer().withBody(huge).withoutLength(), SynchronousWrapper::ReplyTooLarge,
         "reply larger than 16777216 bytes"},
    };
    for (const auto& c : cases) {
        LoopbackServer server(c.answer);
        const quint16 port = server.listen();
        TraceCapture trace;
        SynchronousWrapper wrapper;
        SynchronousWrapper::Error error;
        EXPECT_TRUE(wrapper.sendSynchronousRequest(get(local(port)), &error).isEmpty()) << c.name;
        EXPECT_EQ(error.domain, SynchronousWrapper::kReplyErrorDomain) << c.name;
        EXPECT_EQ(error.code, c.code) << c.name;
        // A refusal writes exactly one line. The check is fatal because first() below needs a line
        // to read.
        ASSERT_EQ(trace.lines().size(), 1) << c.name;
        EXPECT_TRUE(trace.lines().first().contains(c.trace)) << trace.lines().first().toStdString();
        // The query may hold a password: it never reaches the trace.
        EXPECT_FALSE(trace.lines().first().contains("topsecret")) << c.name;
        // Host, port and path remain in the trace, so the line still shows which request failed.
        EXPECT_TRUE(trace.lines().first().contains(QString("127.0.0.1:%1/cgi-bin/check").arg(port)))
            << c.name;
    }
}

// Records a ConnectRequest's events in order.
class RecordingDelegate : public SynchronousWrapperDelegate {
public:
    // Keeps the status and ignores the headers.
    void connectionDidReceiveResponse(int statusCode, const QList<QPair<QByteArray, QByteArray>>&) override {
        events << QString("response %1").arg(statusCode);
    }
    // Data is collected apart from the events, since the number of pieces a body arrives in is not
    // fixed and would make the event list unpredictable.
    void connectionDidReceiveData(const QByteArray& data) override { received += data; }
    void connectionDidFinishLoading() override { events << "finish"; }
    void connectionDidFailWithError(const SynchronousWrapper::Error& error) override {
        events << "fail " + error.domain;
    }
    QStringList events;
    QByteArray received;
};

TEST_F(SynchronousWrapperTest, ConnectRequestReportsItsEventsToTheDelegate) {
    LoopbackServer server(Answer().withBody("sent"));
    RecordingDelegate delegate;
    SynchronousWrapper wrapper(&delegate);
    SynchronousWrapper::Error error;
    wrapper.ConnectRequest(get(local(server.listen())), &error);
    EXPECT_TRUE(error.isNull());
    // The whole list is compared, so a missing, doubled or misplaced event fails the test.
    EXPECT_EQ(delegate.events, (QStringList{"response 200", "finish"}));
    EXPECT_EQ(delegate.received, "sent");

    // A post whose answer is empty has still been delivered.
    LoopbackServer emptyServer(Answer().withBody(""));
    RecordingDelegate emptyDelegate;
    SynchronousWrapper emptyWrapper(&emptyDelegate);
    // The same empty body that sendSynchronousRequest() reports as EmptyReply finishes normally
    // through ConnectRequest().
    emptyWrapper.ConnectRequest(get(local(emptyServer.listen())), &error);
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(emptyDelegate.events, (QStringList{"response 200", "finish"}));
}

TEST_F(SynchronousWrapperTest, ConnectionRefusedIsANetworkError) {
    quint16 port = 0;
    {
        // Binds a port to learn its number, then frees it at the end of the block, so that nothing
        // listens there when the request is made.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    RecordingDelegate delegate;
    SynchronousWrapper wrapper(&delegate);
    SynchronousWrapper::Error error;
    wrapper.ConnectRequest(get(local(port)), &error);
    EXPECT_EQ(error.domain, SynchronousWrapper::kNetworkErrorDomain);
    EXPECT_EQ(error.code, int(QNetworkReply::ConnectionRefusedError));
    // The failure is the sole event: no response is reported before it and no finish after it.
    EXPECT_EQ(delegate.events, QStringList{"fail Network error"});
}

TEST_F(SynchronousWrapperTest, ServerAskingForCredentialsFailsWithAuthError) {
    LoopbackServer server(Answer()
                              .withStatus("401 Unauthorized")
                              .withBody("login first")
                              .withHeader("WWW-Authenticate: Basic realm=\"service\""));
    const quint16 port = server.listen();
    SynchronousWrapper wrapper;
    // These credentials are meant for a proxy. The server's 401 must not draw them out.
    wrapper.SetUserName("ann", "proxy-secret");
    SynchronousWrapper::Error error;
    EXPECT_TRUE(wrapper.sendSynchronousRequest(get(local(port)), &error).isEmpty());
    EXPECT_EQ(error.domain, "Auth error");
    EXPECT_EQ(error.code, 1001);
    // Tells a server's challenge from a proxy's, as both give the same domain and code.
    EXPECT_EQ(error.userInfo.value("challenge").toMap().value("proxy").toBool(), false);
    // The proxy credentials were not offered to the server.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(server.requests().first().toLower().contains("authorization"));
}

// A reply that stops half-way ends the request with a transport failure: the time-out for one
// that never goes on, the reset for one cut off; nothing of the half-sent body is handed back.
TEST_F(SynchronousWrapperTest, AReplyThatStopsHalfWayFailsAndGivesNothingOfIt) {
    // Far larger than the 5000 bytes sent, so the announced length is never reached.
    const QByteArray body(100000, 'x');
    const struct {
        const char* name;
        Answer answer;
        QNetworkReply::NetworkError error;
    } cases[] = {
        {"headers, then nothing", Answer().withBody(body).endingAfter(Answer::Ending::Hold, 0),
         QNetworkReply::TimeoutError},
        {"part of the body, then nothing", Answer().withBody(body).endingAfter(Answer::Ending::Hold, 5000),
         QNetworkReply::TimeoutError},
        {"reset mid-reply", Answer().withBody(body).endingAfter(Answer::Ending::Reset, 5000),
         QNetworkReply::RemoteHostClosedError},
    };
    for (const auto& c : cases) {
        LoopbackServer server(c.answer);
        const quint16 port = server.listen();
        SynchronousWrapper wrapper;
        SynchronousWrapper::Error error;
        // Two seconds keep the two cases that end at the time-out short; the reset ends its case
        // without waiting for it.
        EXPECT_TRUE(wrapper.sendSynchronousRequest(get(local(port), 2), &error).isEmpty()) << c.name;
        EXPECT_EQ(error.domain, SynchronousWrapper::kNetworkErrorDomain) << c.name;
        EXPECT_EQ(error.code, int(c.error)) << c.name;
    }
}

// A proxy that takes the connection and never says a word: the request ends at its time-out.
TEST_F(SynchronousWrapperTest, AProxyThatNeverAnswersEndsTheRequestAtItsTimeOut) {
    SilentListener proxy;
    ASSERT_NE(proxy.port(), 0);
    writeProxySettings(proxy.port(), false, QString(), QString());
    // Would answer a direct request, so its empty request list at the end shows that the wrapper
    // did not go round the silent proxy.
    LoopbackServer server(Answer().withBody("direct"));
    const quint16 port = server.listen();
    SynchronousWrapper wrapper;
    SynchronousWrapper::Error error;
    EXPECT_TRUE(wrapper.sendSynchronousRequest(get(local(port), 2), &error).isEmpty());
    // Without this check a request that never reached the proxy could pass as a time-out as well.
    EXPECT_TRUE(proxy.called()) << "the request went to the proxy";
    EXPECT_EQ(error.domain, SynchronousWrapper::kNetworkErrorDomain);
    EXPECT_EQ(error.code, int(QNetworkReply::TimeoutError));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SynchronousWrapperTest, TimeOutEndsTheWaitWithinItsLimit) {
    LoopbackServer server(Answer().silent());
    const quint16 port = server.listen();
    SynchronousWrapper wrapper;
    SynchronousWrapper::Error error;
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(wrapper.sendSynchronousRequest(get(local(port), 1), &error).isEmpty());
    // One second of time-out plus 250 milliseconds of slack.
    EXPECT_LE(elapsed.elapsed(), 1250);
    EXPECT_EQ(error.domain, SynchronousWrapper::kNetworkErrorDomain);
    EXPECT_EQ(error.code, int(QNetworkReply::TimeoutError));
}

TEST_F(SynchronousWrapperTest, StopFromAnotherThreadEndsTheRequest) {
    LoopbackServer server(Answer().silent());
    const quint16 port = server.listen();
    SynchronousWrapper wrapper;
    // The pause of 300 milliseconds lets the request get under way, so stop() meets a thread that
    // is already waiting.
    std::unique_ptr<QThread> stopper(QThread::create([&wrapper] {
        QThread::msleep(300);
        wrapper.stop();
    }));
    stopper->start();
    SynchronousWrapper::Error error;
    QElapsedTimer elapsed;
    elapsed.start();
    wrapper.sendSynchronousRequest(get(local(port), 60), &error);
    // Far below the 60 seconds of the request, so the end must have come from stop() and not from
    // the time-out.
    EXPECT_LT(elapsed.elapsed(), 2000);
    EXPECT_EQ(error.code, int(QNetworkReply::OperationCanceledError));
    // The thread uses the wrapper by reference and has to be finished before either object is
    // destroyed.
    stopper->wait();
}

// A program told to end while its thread waits on a request that gets no answer (the event loop
// that would see the signal does not run) stops waiting at once.
TEST_F(SynchronousWrapperTest, ATerminationSignalEndsTheRequest) {
    LoopbackServer server(Answer().silent());
    const quint16 port = server.listen();
    TerminationSignals termination;
    // Fatal, because without a handler SIGTERM would end the test program itself.
    ASSERT_TRUE(termination.isListening());
    SynchronousWrapper wrapper;
    // The signal goes to the whole process from another thread, while the test's thread is blocked
    // in the request.
    std::unique_ptr<QThread> signaller(QThread::create([] {
        QThread::msleep(300);
        ::kill(::getpid(), SIGTERM);
    }));
    signaller->start();
    SynchronousWrapper::Error error;
    QElapsedTimer elapsed;
    elapsed.start();
    wrapper.sendSynchronousRequest(get(local(port), 60), &error);
    EXPECT_LT(elapsed.elapsed(), 2000);
    // A signal gives the same error code as stop(), so callers see both as a cancelled request.
    EXPECT_EQ(error.code, int(QNetworkReply::OperationCanceledError));
    signaller->wait();
}

TEST_F(SynchronousWrapperTest, CallersTimersDoNotFireDuringTheRequest) {
    // The reply comes after 300 milliseconds, time for about 30 ticks of the 10 millisecond timer.
    // None may fire: the wait must not run the caller's event loop, where a handler could change
    // state in the middle of the call.
    LoopbackServer server(Answer().withBody("late").delayedBy(300));
    const quint16 port = server.listen();
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(10);
    SynchronousWrapper wrapper;
    EXPECT_EQ(wrapper.sendSynchronousRequest(get(local(port))), "late");
    EXPECT_EQ(ticks, 0);
}

class SynchronousWrapperTlsTest : public SynchronousWrapperTest {
protected:
    void SetUp() override {
        SynchronousWrapperTest::SetUp();
        QDir().mkpath(root.path("certificates"));
        // The certificates are made while the fixture is constructed; a failure there can be
        // reported as a test failure only here.
        ASSERT_TRUE(certificates.isValid()) << certificates.error().toStdString();
    }

    // Runs one request against a TLS server with the given certificate. The address says
    // localhost, so that is the name the certificate is checked against.
    QByteArray fetch(const QString& certificate, const QString& key, SynchronousWrapper::Error* error) {
        LoopbackServer server(Answer().withBody("secure"), certificate, key);
        const quint16 port = server.listen();
        SynchronousWrapper wrapper;
        return wrapper.sendSynchronousRequest(get(QString("https://localhost:%1/list").arg(port)), error);
    }

    // The comma expression creates the directory before the constructor receives its path. SetUp()
    // would be too late for that, as members are built earlier.
    TestCertificates certificates{(QDir().mkpath(root.path("certificates")), root.path("certificates"))};
};

TEST_F(SynchronousWrapperTlsTest, ServerSignedByTheConfiguredAuthoritySucceeds) {
    // Must come before fetch(), so that the first lookup of the authority already finds it.
    configure("ServiceCAFile", certificates.caCertificatePath());
    SynchronousWrapper::Error error;
    EXPECT_EQ(fetch(certificates.serverCertificatePath(), certificates.serverKeyPath(), &error), "secure");
    EXPECT_TRUE(error.isNull()) << error.localizedDescription.toStdString();
}

TEST_F(SynchronousWrapperTlsTest, RogueCertificateFailsClearly) {
    // The right authority is configured, so the refusal is due to the server's certificate and not
    // to a missing setting.
    configure("ServiceCAFile", certificates.caCertificatePath());
    TraceCapture trace;
    SynchronousWrapper::Error error;
    EXPECT_TRUE(fetch(certificates.rogueCertificatePath(), certificates.rogueKeyPath(), &error).isEmpty());
    EXPECT_EQ(error.domain, "TLS error");
    EXPECT_TRUE(error.localizedDescription.startsWith("The server's certificate is not trusted: "))
        << error.localizedDescription.toStdString();
    EXPECT_TRUE(trace.contains("certificate of https://localhost:"));
}

// The counterpart of the successful case: the same certificate and key fail once the authority is
// not configured, so that setting is what made them acceptable.
TEST_F(SynchronousWrapperTlsTest, WithoutTheConfiguredAuthorityTheTestServerIsRefused) {
    SynchronousWrapper::Error error;
    EXPECT_TRUE(fetch(certificates.serverCertificatePath(), certificates.serverKeyPath(), &error).isEmpty());
    EXPECT_EQ(error.domain, "TLS error");
}

TEST_F(SynchronousWrapperTlsTest, UnreadableAuthorityFileFailsClearly) {
    // The server's certificate is a good one, but a named authority file that cannot be read must
    // fail the request, with the file in the message, instead of being passed over.
    configure("ServiceCAFile", "${DATA}/missing-ca.pem");
    SynchronousWrapper::Error error;
    EXPECT_TRUE(fetch(certificates.serverCertificatePath(), certificates.serverKeyPath(), &error).isEmpty());
    EXPECT_EQ(error.domain, "TLS error");
    EXPECT_TRUE(error.localizedDescription.contains("missing-ca.pem"));
}

class SynchronousWrapperProxyTest : public SynchronousWrapperTest {
protected:
    void SetUp() override {
        SynchronousWrapperTest::SetUp();
        QString error;
        // The proxy must be running before a test writes its port into the settings.
        ASSERT_TRUE(proxy.start(&error)) << error.toStdString();
        target = server.listen();
    }

    QByteArray fetch(SynchronousWrapper& wrapper, SynchronousWrapper::Error* error) {
        return wrapper.sendSynchronousRequest(get(local(target)), error);
    }

    // tinyproxy adds its name to the requests it forwards, and that mark is looked for here. The
    // last request counts, so a test can fetch twice and ask after each; with no request the
    // answer is false.
    bool wentThroughTheProxy() const {
        const QList<QByteArray> requests = server.requests();
        return !requests.isEmpty() && requests.last().contains("(tinyproxy/");
    }

    // Has no character that needs escaping in an address, so it can also be put into the
    // http_proxy variable unchanged.
    static constexpr const char* kPassword = "Pr0xy-p4ss";
    // As with the certificates, the directory is created within the initializer, before the proxy
    // object gets its path.
    ProxyServer proxy{(QDir().mkpath(root.path("proxy")), root.path("proxy")), "ann", kPassword};
    LoopbackServer server{Answer().withBody("through")};
    quint16 target = 0;
};

TEST_F(SynchronousWrapperProxyTest, StoredCredentialsPassTheProxy) {
    writeProxySettings(proxy.port(), true, "ann", kPassword);
    TraceCapture trace;
    SynchronousWrapper wrapper;
    wrapper.SetUserName("ann", kPassword);
    SynchronousWrapper::Error error;
    EXPECT_EQ(fetch(wrapper, &error), "through");
    EXPECT_TRUE(error.isNull()) << error.localizedDescription.toStdString();
    EXPECT_TRUE(wentThroughTheProxy());
    for (const QString& line : trace.lines())
        EXPECT_FALSE(line.contains(kPassword)) << line.toStdString();
    // The password must not be passed on the proxy's command line; the process table is read as
    // well, to check what the process was really started with.
    EXPECT_FALSE(proxy.arguments().join(' ').contains(kPassword));
    QFile commandLine(QString("/proc/%1/cmdline").arg(proxy.processId()));
    ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
    EXPECT_FALSE(commandLine.readAll().contains(kPassword));
}

TEST_F(SynchronousWrapperProxyTest, CredentialsOfTheSettingsFileServeWhenNoneAreStored) {
    writeProxySettings(proxy.port(), true, "ann", kPassword);
    // SetUserName() is not called, so the password has to come from the settings file and be
    // decrypted on the way.
    SynchronousWrapper wrapper;
    SynchronousWrapper::Error error;
    EXPECT_EQ(fetch(wrapper, &error), "through");
    EXPECT_TRUE(wentThroughTheProxy());
}

TEST_F(SynchronousWrapperProxyTest, MissingCredentialsFailWithAuthError) {
    // The proxy is switched on but authentication is off, so the wrapper has nothing to answer the
    // challenge with.
    writeProxySettings(proxy.port(), false, "", "");
    TraceCapture trace;
    SynchronousWrapper wrapper;
    SynchronousWrapper::Error error;
    EXPECT_TRUE(fetch(wrapper, &error).isEmpty());
    EXPECT_EQ(error.domain, "Auth error");
    EXPECT_EQ(error.code, 1001);
    // True here, unlike for a server's own 401, so a caller can tell whose credentials are
    // missing.
    EXPECT_TRUE(error.userInfo.value("challenge").toMap().value("proxy").toBool());
    EXPECT_TRUE(trace.contains("the proxy asked for credentials"));
    // The proxy turned the request away, and no direct attempt followed.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SynchronousWrapperProxyTest, WrongCredentialsFailWithAuthError) {
    // tinyproxy answers wrong credentials with 401 rather than a second 407: either way the
    // request fails as an authentication failure and never reaches the target.
    writeProxySettings(proxy.port(), true, "ann", "wrong-password");
    TraceCapture trace;
    SynchronousWrapper wrapper;
    SynchronousWrapper::Error error;
    EXPECT_TRUE(fetch(wrapper, &error).isEmpty());
    EXPECT_EQ(error.domain, "Auth error");
    EXPECT_EQ(error.code, 1001);
    // A rejected password must stay out of the trace just like a valid one.
    for (const QString& line : trace.lines())
        EXPECT_FALSE(line.contains("wrong-password")) << line.toStdString();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(SynchronousWrapperTest, ProxyRefusingThreeTimesGetsNoFourthAnswer) {
    // A stand-alone server plays the proxy and answers 407 each time, whatever credentials it is
    // sent.
    LoopbackServer refusingProxy(Answer()
                                     .withStatus("407 Proxy Authentication Required")
                                     .withBody("denied")
                                     .withHeader("Proxy-Authenticate: Basic realm=\"proxy\""));
    writeProxySettings(refusingProxy.listen(), true, "ann", "secret");
    SynchronousWrapper wrapper;
    wrapper.SetUserName("ann", "secret");
    SynchronousWrapper::Error error;
    // The request goes to the refusing proxy, so no host of this name has to exist.
    EXPECT_TRUE(wrapper.sendSynchronousRequest(get("http://service.example.net/check"), &error).isEmpty());
    EXPECT_EQ(error.domain, "Auth error");
    EXPECT_EQ(error.code, 1001);
    const QList<QByteArray> requests = refusingProxy.requests();
    // Leaves room for one request without credentials and three with them; an endless exchange
    // with the proxy would exceed it.
    EXPECT_LE(requests.size(), 4);
    // The credentials were really offered, so the failure is a refusal and not a lack of them.
    EXPECT_TRUE(requests.last().contains("Proxy-Authorization: Basic YW5uOnNlY3JldA=="));
}

TEST_F(SynchronousWrapperProxyTest, EnvironmentProxyServesWithoutASettingsFile) {
    // No settings file is written, so the proxy's address, user name and password all come from
    // this one variable.
    qputenv("http_proxy", QString("http://ann:%1@127.0.0.1:%2").arg(kPassword).arg(proxy.port()).toUtf8());
    SynchronousWrapper wrapper;
    SynchronousWrapper::Error error;
    EXPECT_EQ(fetch(wrapper, &error), "through");
    EXPECT_TRUE(wentThroughTheProxy());

    // Set between two requests of the same wrapper: the exception has to take effect at once, so
    // the environment may not be remembered from the first request.
    qputenv("no_proxy", "127.0.0.1");
    EXPECT_EQ(fetch(wrapper, &error), "through");
    // Both requests reached the server; the last one lacks the proxy's mark and therefore came
    // directly.
    EXPECT_FALSE(wentThroughTheProxy());
}

} // namespace
