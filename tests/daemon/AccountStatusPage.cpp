#include "AccountStatusPage.h"

#include "TestCertificates.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <utility>

namespace {

// Hands the accepted sockets over as descriptors, so that a connection can be answered over TLS.
class DescriptorServer : public QTcpServer {
public:
    QList<qintptr> takeAccepted() { return std::exchange(mAccepted, {}); }

protected:
    void incomingConnection(qintptr descriptor) override { mAccepted.append(descriptor); }

private:
    QList<qintptr> mAccepted;
};

// Long enough for a handshake or a request line of a daemon slowed by the sanitizers on a busy
// machine; a page that gave up sooner would answer nothing, which the daemon rightly takes for
// an unknown status.
constexpr int kWaitMs = 60000;

} // namespace

AccountStatusPage::AccountStatusPage(const TestCertificates* certificates) : mCertificates(certificates) {
    std::promise<quint16> listening;
    std::future<quint16> port = listening.get_future();
    mThread = std::thread([this, &listening] { serve(listening); });
    mPort = port.get();
}

AccountStatusPage::~AccountStatusPage() {
    mStop = true;
    mThread.join();
}

void AccountStatusPage::setReply(const QByteArray& body, const QByteArray& type) {
    QMutexLocker locker(&mLock);
    mReply = body;
    mType = type;
}

void AccountStatusPage::setWhileAsked(const std::function<void()>& action) {
    QMutexLocker locker(&mLock);
    mWhileAsked = action;
}

QList<QByteArray> AccountStatusPage::requestLines() const {
    QMutexLocker locker(&mLock);
    return mRequestLines;
}

qsizetype AccountStatusPage::statusRequests() const {
    const QList<QByteArray> lines = requestLines();
    return std::count_if(lines.cbegin(), lines.cend(), [](const QByteArray& line) {
        return line.startsWith("GET /cgi-bin/get_account_status?");
    });
}

void AccountStatusPage::serve(std::promise<quint16>& listening) {
    DescriptorServer server;
    server.listen(QHostAddress::LocalHost, 0);
    listening.set_value(server.serverPort());
    while (!mStop) {
        if (server.waitForNewConnection(50))
            for (const qintptr descriptor : server.takeAccepted())
                answer(descriptor);
    }
}

std::unique_ptr<QTcpSocket> AccountStatusPage::open(qintptr descriptor) const {
    if (!mCertificates) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->setSocketDescriptor(descriptor);
        return socket;
    }
    auto socket = std::make_unique<QSslSocket>();
    socket->setSocketDescriptor(descriptor);
    socket->setLocalCertificate(mCertificates->serverCertificatePath());
    socket->setPrivateKey(mCertificates->serverKeyPath(), QSsl::Ec);
    socket->startServerEncryption();
    if (!socket->waitForEncrypted(kWaitMs))
        return nullptr;
    return socket;
}

void AccountStatusPage::answer(qintptr descriptor) {
    const std::unique_ptr<QTcpSocket> socket = open(descriptor);
    if (!socket)
        return;
    // The request may have come with the end of the handshake, so what is already read counts
    // before any wait: waiting first would sit out the whole wait on a request already here.
    QByteArray request = socket->readAll();
    while (!request.contains("\r\n\r\n") && socket->waitForReadyRead(kWaitMs))
        request += socket->readAll();
    const QByteArray line = request.left(request.indexOf("\r\n"));
    std::function<void()> whileAsked;
    // The service's other scripts are not served here: an account lookup fails at once.
    QByteArray response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    {
        QMutexLocker locker(&mLock);
        mRequestLines.append(line);
        if (line.startsWith("GET /cgi-bin/get_account_status?")) {
            whileAsked = mWhileAsked;
            response = "HTTP/1.1 200 OK\r\nContent-Type: " + mType +
                       "\r\nContent-Length: " + QByteArray::number(mReply.size()) +
                       "\r\nConnection: close\r\n\r\n" + mReply;
        }
    }
    if (whileAsked)
        whileAsked();
    socket->write(response);
    socket->waitForBytesWritten(kWaitMs);
    socket->disconnectFromHost();
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->waitForDisconnected(kWaitMs);
}
