#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>

class QTcpSocket;
class TestCertificates;

// The account-status page of the service: answers every request with the reply set by the
// test and keeps the request lines. It serves from a thread of its own, since the daemon's
// request blocks the thread that asks. With certificates it speaks only TLS: a request line is
// kept only after a handshake with that certificate.
class AccountStatusPage {
public:
    explicit AccountStatusPage(const TestCertificates* certificates = nullptr);
    ~AccountStatusPage();

    QString host() const { return QString("127.0.0.1:%1").arg(mPort); }

    void setReply(const QByteArray& body, const QByteArray& type = "text/plain; charset=utf-8");
    // Runs while the daemon waits for the answer, as another program acting meanwhile would.
    void setWhileAsked(const std::function<void()>& action);
    // Every request line the page was sent, of any script.
    QList<QByteArray> requestLines() const;
    qsizetype statusRequests() const;

private:
    void serve(std::promise<quint16>& listening);
    std::unique_ptr<QTcpSocket> open(qintptr descriptor) const;
    void answer(qintptr descriptor);

    const TestCertificates* mCertificates;
    mutable QMutex mLock;
    QByteArray mReply = "Account Active\n";
    QByteArray mType = "text/plain; charset=utf-8";
    std::function<void()> mWhileAsked;
    QList<QByteArray> mRequestLines;
    std::atomic_bool mStop{false};
    quint16 mPort = 0;
    std::thread mThread;
};
