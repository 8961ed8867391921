#pragma once

#include "StandinAccountStore.h"

#include <QTcpServer>

#include <unistd.h>

// A listening socket of the account service that closes a new connection at once, before a byte
// of it is read, while the accounts table's drop switch counts (StandinAccountStore): the client
// meets a transport error, as when the real service is unreachable for a moment. Every other
// connection goes on as Server (QTcpServer or QSslServer) takes it, or as a subclass's take()
// decides.
template <class Server> class DroppingServer : public Server {
public:
    explicit DroppingServer(const StandinStorage& storage) : mAccounts(storage) {}

    // Serves a connection another listening socket of the service accepted, as if it had come here.
    void serve(qintptr socketDescriptor) { Server::incomingConnection(socketDescriptor); }

protected:
    void incomingConnection(qintptr socketDescriptor) override {
        if (mAccounts.takeConnectionToDrop()) {
            ::close(static_cast<int>(socketDescriptor));
            return;
        }
        take(socketDescriptor);
    }
    virtual void take(qintptr socketDescriptor) { serve(socketDescriptor); }

private:
    StandinAccountStore mAccounts;
};
