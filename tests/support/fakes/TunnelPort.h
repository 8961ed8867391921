#pragma once

#include <QString>

// A loopback port for a client tunnel to accept on, free when drawn. The tunnel only listens
// there seconds later, so the port is drawn below the ports the system hands to outgoing
// connections (32768 and up) and those the stand-ins draw (20000 and up): a port the system
// handed out could be the local end of another test's connection by then, and the tunnel,
// unable to listen, would end.
QString freeTunnelPort();
