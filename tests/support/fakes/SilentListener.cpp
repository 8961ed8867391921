/*
 * Opens a listening socket by plain system calls and asks the kernel whether a caller is queued; a
 * helper finds a port that refuses.
 */
#include "SilentListener.h"

#include <QTcpServer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

SilentListener::SilentListener() {
    mFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    // Port 0 lets the kernel choose, and getsockname() reads its choice back; a failed step leaves
    // mPort at 0.
    if (mFd < 0 || ::bind(mFd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(mFd, 16) != 0 ||
        ::getsockname(mFd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return;
    mPort = ntohs(address.sin_port);
}

SilentListener::~SilentListener() {
    if (mFd >= 0)
        ::close(mFd);
}

bool SilentListener::called() const {
    // Polling takes nothing from the queue, so repeated calls agree.
    pollfd waiting{mFd, POLLIN, 0};
    return mFd >= 0 && ::poll(&waiting, 1, 0) > 0;
}

quint16 refusingLoopbackPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
