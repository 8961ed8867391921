#pragma once

#include <QtGlobal>

#include <sys/socket.h>

// The loopback address of a family (AF_INET: 127.0.0.1, AF_INET6: ::1) at a port, ready for bind
// or connect; returns its length.
socklen_t loopbackAddress(int family, quint16 port, sockaddr_storage* address);
