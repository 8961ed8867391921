#pragma once

#include "AccountService.h"
#include "ServiceHttpServer.h"

#include <QStringList>

#include <memory>

// The program norvane-account-service:
//   norvane-account-service --storage <folder>
// listens on two free 127.0.0.1 ports, plain HTTP and the web host (HTTPS, certificate and key
// from "<folder>/tls/server.pem" and "server.key", made by standins/start; a plain HTTP request
// there is served as on the first port: see WebHostServer), and then writes
// "http-port=<n>" and "https-port=<n>" lines to "<folder>/account-service/ports", which tells
// the starter that the service is ready. It runs until it is stopped by a signal.
class AccountServiceProgram {
public:
    // False, with a message, when the arguments, the certificate or a socket fail.
    bool start(const QStringList& arguments, QString* error);

private:
    bool listen(const StandinStorage& storage, QString* error);
    bool writePorts(const StandinStorage& storage, QString* error) const;

    std::unique_ptr<AccountService> mService;
    std::unique_ptr<ServiceHttpServer> mHttp;
    std::unique_ptr<ServiceHttpServer> mHttps;
    quint16 mHttpPort = 0;
    quint16 mHttpsPort = 0;
};
