#include "LoopbackPort.h"

#include "LoopbackAddress.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QSet>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr const char* kListeningState = "0A";
constexpr int kDrawAttempts = 20;

// A listening socket on one of the loopback or wildcard addresses, as /proc/net/tcp{,6} lists it.
struct ListeningSocket {
    bool ipv4Loopback = false;
    QByteArray inode;
};

bool isLoopbackOrWildcard(const QByteArray& address) {
    static const QSet<QByteArray> addresses{"0100007F", "00000000", "00000000000000000000000001000000",
                                            "00000000000000000000000000000000",
                                            "0000000000000000FFFF00000100007F"};
    return addresses.contains(address.toUpper());
}

QList<ListeningSocket> listeningSocketsOn(quint16 port) {
    QList<ListeningSocket> sockets;
    const QByteArray portText = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (qsizetype row = 1; row < lines.size(); ++row) {
            const QList<QByteArray> fields = lines[row].simplified().split(' ');
            if (fields.size() < 10 || fields[3] != kListeningState)
                continue;
            const QList<QByteArray> local = fields[1].split(':');
            if (local.size() != 2 || local[1].toUpper() != portText || !isLoopbackOrWildcard(local[0]))
                continue;
            sockets.append({local[0] == "0100007F", fields[9]});
        }
    }
    return sockets;
}

QSet<QByteArray> socketInodesOf(qint64 pid) {
    QSet<QByteArray> inodes;
    const QString folder = QString("/proc/%1/fd").arg(pid);
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64];
        const ssize_t length =
            ::readlink(QFile::encodeName(folder + '/' + name).constData(), target, sizeof target - 1);
        if (length <= 0)
            continue;
        const QByteArray link(target, length);
        if (link.startsWith("socket:[") && link.endsWith(']'))
            inodes.insert(link.mid(8, link.size() - 9));
    }
    return inodes;
}

// Listening the way the tunnel program does, with the address reusable, so that a port left in
// time-wait by an earlier tunnel counts as free.
bool canListen(int family, quint16 port, quint16* given = nullptr) {
    const int descriptor = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return family == AF_INET6 && errno == EAFNOSUPPORT;
    const int on = 1;
    ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage address{};
    const socklen_t length = loopbackAddress(family, port, &address);
    bool listens = ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                   ::listen(descriptor, 1) == 0;
    // A machine without an IPv6 loopback has nothing there to take the tool's connection.
    if (!listens && family == AF_INET6 && errno == EADDRNOTAVAIL)
        listens = true;
    if (listens && given) {
        sockaddr_in bound{};
        socklen_t boundLength = sizeof bound;
        listens = ::getsockname(descriptor, reinterpret_cast<sockaddr*>(&bound), &boundLength) == 0;
        *given = listens ? ntohs(bound.sin_port) : 0;
    }
    ::close(descriptor);
    return listens;
}

} // namespace

bool LoopbackPort::isFree(quint16 port) {
    return port != 0 && canListen(AF_INET, port) && canListen(AF_INET6, port);
}

quint16 LoopbackPort::drawFree() {
    for (int attempt = 0; attempt < kDrawAttempts; ++attempt) {
        quint16 port = 0;
        if (canListen(AF_INET, 0, &port) && isFree(port))
            return port;
    }
    return 0;
}

bool LoopbackPort::isHeldOnlyBy(quint16 port, qint64 pid) {
    if (port == 0 || pid < 1)
        return false;
    const QList<ListeningSocket> sockets = listeningSocketsOn(port);
    const QSet<QByteArray> own = socketInodesOf(pid);
    bool heldOnLoopback = false;
    for (const ListeningSocket& socket : sockets) {
        if (!own.contains(socket.inode))
            return false;
        heldOnLoopback = heldOnLoopback || socket.ipv4Loopback;
    }
    return heldOnLoopback;
}
