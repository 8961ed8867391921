#include "ServiceHttpServer.h"

#include <QHttpServerResponder>

ServiceHttpServer::ServiceHttpServer(QObject* parent) : QAbstractHttpServer(parent) {}

bool ServiceHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    if (!mService)
        return false;
    const ServiceReply reply = mService->answer(ServiceRequest::fromHttp(request));
    const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.status);
    QHttpServerResponder responder = makeResponder(request, socket);
    if (reply.headers.isEmpty()) {
        responder.write(reply.body, reply.mimeType, status);
        return true;
    }
    responder.writeStatusLine(status);
    responder.writeHeader("Content-Type", reply.mimeType);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    for (const auto& [name, value] : reply.headers)
        responder.writeHeader(name, value);
    responder.writeBody(reply.body);
    return true;
}

void ServiceHttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}
