#include "TunnelPort.h"

#include <QHostAddress>
#include <QSet>
#include <QTcpServer>

#include <random>

QString freeTunnelPort() {
    static std::mt19937 draws{std::random_device{}()};
    // Two tunnels of one test must not be given the same port before either listens.
    static QSet<quint16> given;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const auto port = quint16(10000 + draws() % 10000);
        QTcpServer server;
        if (!given.contains(port) && server.listen(QHostAddress::LocalHost, port)) {
            given.insert(port);
            return QString::number(port);
        }
    }
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return QString::number(server.serverPort());
}
