/*
 * Accepts loopback connections and drains them without replying, keeping a running total and a
 * count of those still open.
 */
#include "HangingService.h"

#include <QTcpSocket>

HangingService::HangingService(QObject* parent) : QObject(parent) {
    connect(&mServer, &QTcpServer::newConnection, this, &HangingService::take);
    mServer.listen(QHostAddress::LocalHost, 0);
}

void HangingService::take() {
    while (QTcpSocket* caller = mServer.nextPendingConnection()) {
        ++mCallers;
        ++mWaiting;
        caller->setParent(this);
        // What is read is dropped, so a caller's data does not pile up in memory.
        connect(caller, &QTcpSocket::readyRead, caller, [caller] { caller->readAll(); });
        connect(caller, &QTcpSocket::disconnected, this, [this, caller] {
            --mWaiting;
            caller->deleteLater();
        });
    }
}
