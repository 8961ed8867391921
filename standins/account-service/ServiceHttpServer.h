#pragma once

#include "AccountService.h"
#include "StandinAccountStore.h"

#include <QAbstractHttpServer>

// One listening socket of the account service (plain HTTP, or HTTPS after sslSetup()): hands
// every request to the AccountService and writes its reply. It never asks for HTTP
// authentication: credentials travel as request fields. While the accounts table's delay switch
// is on, each reply is written that many seconds after its request came, the connection kept.
class ServiceHttpServer : public QAbstractHttpServer {
public:
    explicit ServiceHttpServer(const StandinStorage& storage, QObject* parent = nullptr);
    // Requests are answered once a service is set; before that the event loop does not run.
    void setService(const AccountService* service) { mService = service; }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    const AccountService* mService = nullptr;
    StandinAccountStore mAccounts;
};
