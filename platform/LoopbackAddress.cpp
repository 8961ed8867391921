#include "LoopbackAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

socklen_t loopbackAddress(int family, quint16 port, sockaddr_storage* address) {
    *address = {};
    if (family == AF_INET) {
        auto* ipv4 = reinterpret_cast<sockaddr_in*>(address);
        ipv4->sin_family = AF_INET;
        ipv4->sin_port = htons(port);
        ipv4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return sizeof(sockaddr_in);
    }
    auto* ipv6 = reinterpret_cast<sockaddr_in6*>(address);
    ipv6->sin6_family = AF_INET6;
    ipv6->sin6_port = htons(port);
    ipv6->sin6_addr = in6addr_loopback;
    return sizeof(sockaddr_in6);
}
