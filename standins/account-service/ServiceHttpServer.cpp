/*
 * Turns each HTTP request into a ServiceRequest, asks the service for the answer and writes it at
 * once, late or deliberately damaged. The accounts store decides which: handleRequest() asks it
 * for a fault before a delay, so a spoiled reply goes out without waiting. While no service is
 * set, handleRequest() returns false and the request ends in missingHandler().
 */
#include "ServiceHttpServer.h"

#include <QHttpServerResponder>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace {

void writeReply(QHttpServerResponder& responder, const ServiceReply& reply) {
    const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.status);
    // The one-call write() sends the type and length itself. With further header fields the parts
    // go out singly, in the order status line, headers, body, and the length must be given by
    // hand.
    if (reply.headers.isEmpty()) {
        responder.write(reply.body, reply.mimeType, status);
        return;
    }
    responder.writeStatusLine(status);
    responder.writeHeader("Content-Type", reply.mimeType);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    for (const auto& [name, value] : reply.headers)
        responder.writeHeader(name, value);
    responder.writeBody(reply.body);
}

constexpr qsizetype kHugeBodyBytes = 50 * 1024 * 1024;

// The reply as a broken network or a broken service spoils it.
void writeSpoiled(QTcpSocket& socket, const ServiceReply& reply, const QString& fault) {
    QByteArray body = reply.body;
    qsizetype announced = body.size();
    // For the huge fault the body is padded with blanks to 50 MiB and the announced length grows
    // with it. Otherwise the full length is announced but half the body sent: of 10 bytes, 5 go
    // out under "Content-Length: 10".
    if (fault == QLatin1String(StandinAccountStore::kFaultHuge))
        announced = (body = body.leftJustified(kHugeBodyBytes, ' ')).size();
    else
        body.truncate(body.size() / 2);
    socket.write("HTTP/1.1 " + QByteArray::number(int(reply.status)) + " OK\r\nContent-Type: " +
                 reply.mimeType + "\r\nContent-Length: " + QByteArray::number(announced) + "\r\n\r\n" + body);
    // disconnectFromHost() closes only after the pending bytes are written, so the client still
    // gets the first half.
    if (fault == QLatin1String(StandinAccountStore::kFaultCut))
        socket.disconnectFromHost();
}

} // namespace

ServiceHttpServer::ServiceHttpServer(const StandinStorage& storage, QObject* parent)
    : QAbstractHttpServer(parent), mAccounts(storage) {}

bool ServiceHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    if (!mService)
        return false;
    const ServiceReply reply = mService->answer(ServiceRequest::fromHttp(request));
    if (const QString fault = mAccounts.replyFault(); !fault.isEmpty()) {
        writeSpoiled(*socket, reply, fault);
        return true;
    }
    const int delaySeconds = mAccounts.replyDelaySeconds();
    if (delaySeconds == 0) {
        QHttpServerResponder responder = makeResponder(request, socket);
        writeReply(responder, reply);
        return true;
    }
    // The timer belongs to the socket: a caller that gives up first takes the reply with it.
    const auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    // Both locals are gone when the timer fires, so the lambda keeps a copy of the reply and
    // shares ownership of the responder, which can be moved but not copied.
    QTimer::singleShot(delaySeconds * 1000, socket, [responder, reply] { writeReply(*responder, reply); });
    return true;
}

void ServiceHttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}
