#include "ServiceHttpServer.h"

#include <QHttpServerResponder>

ServiceHttpServer::ServiceHttpServer(QObject* parent) : QAbstractHttpServer(parent) {}

bool ServiceHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    if (!mService)
        return false;
    const ServiceReply reply = mService->answer(ServiceRequest::fromHttp(request));
    makeResponder(request, socket)
        .write(reply.body, reply.mimeType, static_cast<QHttpServerResponder::StatusCode>(reply.status));
    return true;
}

void ServiceHttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}
