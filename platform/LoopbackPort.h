#pragma once

#include <QtGlobal>

// The loopback ports a program's client tunnel listens on. A port of the loopback interface is
// anyone's: another program, or another user's daemon, may listen on the port the tunnel was
// configured for, and a transfer tool pointed at it would hand that program the account's data in
// clear. So a port is taken only when nothing listens on it, and used only while the tunnel's
// own process is seen holding its listening socket, as /proc/net/tcp and the process's
// descriptors show it. Called by the tunnel (SslTunnel) as it starts and by the programs before
// they point a transfer tool at it.
class LoopbackPort {
public:
    // True when a socket could listen on the port of both loopback addresses now.
    static bool isFree(quint16 port);
    // A port the system hands out as free on both loopback addresses; 0 when none could be had.
    static quint16 drawFree();
    // True when the process holds a listening socket on 127.0.0.1 at the port and no socket of
    // another process listens there (on the loopback or a wildcard address, IPv4 or IPv6).
    static bool isHeldOnlyBy(quint16 port, qint64 pid);
};
