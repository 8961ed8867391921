#pragma once

#include "DroppingServer.h"

#include <QSslServer>
#include <QTcpServer>

// The account service's web-host socket, the one the accounts name as their main and quota
// servers. A host of the real service answers both schemes under one name, HTTPS on port 443
// and plain HTTP on port 80, and the programs ask some scripts of the same host over plain HTTP
// (the user status of the main server). Here one host:port stands for that host: a connection
// that opens with a TLS handshake is served over TLS, and any other is handed to the service's
// plain HTTP socket, as "http://<host>/..." reaches port 80 in the field.
class WebHostServer : public DroppingServer<QSslServer> {
public:
    WebHostServer(const StandinStorage& storage, DroppingServer<QTcpServer>& plain);

protected:
    // Hands the connection on by its first byte once it has come; closes one that ended first.
    void take(qintptr socketDescriptor) override;

private:
    DroppingServer<QTcpServer>& mPlain;
};
