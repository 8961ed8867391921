/*
 * Pairs each accepted caller with a new socket to the target port and copies bytes both ways,
 * counting only those the caller sends.
 */
#include "PlainRelay.h"

#include <QTcpSocket>

PlainRelay::PlainRelay(quint16 targetPort, QObject* parent) : QObject(parent), mTargetPort(targetPort) {
    connect(&mServer, &QTcpServer::newConnection, this, &PlainRelay::relay);
}

bool PlainRelay::listen(quint16 port) {
    return mServer.listen(QHostAddress::LocalHost, port);
}

void PlainRelay::relay() {
    while (QTcpSocket* caller = mServer.nextPendingConnection()) {
        ++mConnections;
        // As the caller's child, the target socket is freed when the caller is deleted.
        auto* target = new QTcpSocket(caller);
        target->connectToHost(QHostAddress::LocalHost, mTargetPort);
        connect(caller, &QTcpSocket::readyRead, target, [this, caller, target] {
            const QByteArray heard = caller->readAll();
            mBytesHeard += heard.size();
            // Qt buffers what is written before the target has connected.
            target->write(heard);
        });
        connect(target, &QTcpSocket::readyRead, caller,
                [caller, target] { caller->write(target->readAll()); });
        connect(caller, &QTcpSocket::disconnected, caller, &QObject::deleteLater);
        // A target that ends first closes its caller too, once pending writes are out.
        connect(target, &QTcpSocket::disconnected, caller, &QTcpSocket::disconnectFromHost);
    }
}
