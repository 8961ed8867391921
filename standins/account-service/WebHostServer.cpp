#include "WebHostServer.h"

#include <QSocketNotifier>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The first byte of every TLS record that opens a connection (a handshake record).
constexpr char kTlsHandshake = 0x16;

} // namespace

WebHostServer::WebHostServer(const StandinStorage& storage, DroppingServer<QTcpServer>& plain)
    : DroppingServer<QSslServer>(storage), mPlain(plain) {}

// The client speaks first under both schemes, so its first byte tells them apart; the byte is only
// peeked at, and whoever serves the connection reads it again.
void WebHostServer::take(qintptr socketDescriptor) {
    const int socket = static_cast<int>(socketDescriptor);
    auto* notifier = new QSocketNotifier(socketDescriptor, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier, socket] {
        char first = 0;
        const ssize_t count = ::recv(socket, &first, 1, MSG_PEEK | MSG_DONTWAIT);
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        // The socket that serves the connection watches it from here on.
        notifier->setEnabled(false);
        notifier->deleteLater();
        if (count <= 0)
            ::close(socket);
        else if (first == kTlsHandshake)
            serve(socket);
        else
            mPlain.serve(socket);
    });
}
