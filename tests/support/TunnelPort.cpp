/*
 * Finds a localhost port that can be listened on by trying random ones.
 */
#include "TunnelPort.h"

#include <QHostAddress>
#include <QTcpServer>

#include <random>

QString freeTunnelPort() {
    static std::mt19937 draws{std::random_device{}()};
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // From 10000 to 19999: a remainder of 4321 gives 14321.
        const auto port = quint16(10000 + draws() % 10000);
        QTcpServer server;
        if (server.listen(QHostAddress::LocalHost, port))
            return QString::number(port);
    }
    QTcpServer server;
    // Port 0 lets the system choose.
    server.listen(QHostAddress::LocalHost, 0);
    return QString::number(server.serverPort());
}
