/*
 * Starts the service in a fixed order: check the arguments, load the certificate and key, open
 * both sockets, create the service with the web host's port, and last write the ports file. Each
 * step that fails sets the message and stops the rest.
 */
#include "AccountServiceProgram.h"

#include "DroppingServer.h"
#include "PrivateFolder.h"
#include "WebHostServer.h"

#include <QFile>
#include <QHostAddress>
#include <QSaveFile>
#include <QSslCertificate>
#include <QSslKey>

namespace {

// A file that cannot be opened yields empty bytes, which parse to no certificate or a null key, so
// the caller's single check covers missing and malformed files.
QByteArray fileContents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The HTTP server owns the socket from here on, also when it cannot listen.
quint16 listenOn(ServiceHttpServer& server, QTcpServer* socket) {
    // The parent is set before listening so that the early return leaves no socket without an
    // owner. Port 0 asks the system for a free port; a listening socket never has port 0, so 0 can
    // report failure.
    socket->setParent(&server);
    if (!socket->listen(QHostAddress::LocalHost, 0))
        return 0;
    server.bind(socket);
    return socket->serverPort();
}

} // namespace

bool AccountServiceProgram::start(const QStringList& arguments, QString* error) {
    // The program's name counts as the first of the three arguments. The size is tested first, so
    // at() stays in range.
    if (arguments.size() != 3 || arguments.at(1) != "--storage" || arguments.at(2).isEmpty()) {
        *error = "usage: norvane-account-service --storage <folder>";
        return false;
    }
    const StandinStorage storage(arguments.at(2));
    // The ports file tells the starter that the service is ready, so it is written only once
    // listen has succeeded.
    return listen(storage, error) && writePorts(storage, error);
}

// The reply fields that name an account's web servers point at the web-host socket by default
// (HTTPS, and plain HTTP handed to the HTTP socket), so the service is made once that socket's
// port is known.
bool AccountServiceProgram::listen(const StandinStorage& storage, QString* error) {
    const QList<QSslCertificate> certificates =
        QSslCertificate::fromData(fileContents(storage.root() + "/tls/server.pem"), QSsl::Pem);
    // The key is read as an elliptic-curve key; an RSA key would come out null and be refused
    // below.
    const QSslKey key(fileContents(storage.root() + "/tls/server.key"), QSsl::Ec, QSsl::Pem);
    if (certificates.isEmpty() || key.isNull()) {
        *error = "no usable certificate and key in " + storage.root() + "/tls";
        return false;
    }
    QSslConfiguration tls;
    tls.setLocalCertificate(certificates.first());
    tls.setPrivateKey(key);
    // The HTTP socket is created first because the web-host socket takes a reference to it.
    auto* httpSocket = new DroppingServer<QTcpServer>(storage);
    mHttp = std::make_unique<ServiceHttpServer>(storage);
    mHttpPort = listenOn(*mHttp, httpSocket);
    auto* webHostSocket = new WebHostServer(storage, *httpSocket);
    webHostSocket->setSslConfiguration(tls);
    mHttps = std::make_unique<ServiceHttpServer>(storage);
    mHttpsPort = listenOn(*mHttps, webHostSocket);
    if (mHttpsPort == 0 || mHttpPort == 0) {
        *error = "cannot listen on 127.0.0.1";
        return false;
    }
    mService = std::make_unique<AccountService>(storage, QString("127.0.0.1:%1").arg(mHttpsPort));
    mHttps->setService(mService.get());
    mHttp->setService(mService.get());
    return true;
}

bool AccountServiceProgram::writePorts(const StandinStorage& storage, QString* error) const {
    const QString path = storage.root() + "/account-service/ports";
    if (!PrivateFolder::ensureParentOf(path)) {
        *error = "cannot create " + storage.root() + "/account-service";
        return false;
    }
    // QSaveFile puts the file in place only at commit, so a reader never sees half of it.
    QSaveFile file(path);
    const QByteArray contents = "http-port=" + QByteArray::number(mHttpPort) +
                                "\nhttps-port=" + QByteArray::number(mHttpsPort) + "\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit()) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}
