#include "Enet.h"

#include <enet/enet.h>

#include <cerrno>

namespace Net {

bool InitEnet() {
    // Never undone: ENet keeps nothing that needs releasing before the process ends.
    static const bool ok = enet_initialize() == 0;
    return ok;
}

ENetHost* OpenHost(int port, size_t peers, size_t channels, std::string& error) {
    if (!InitEnet()) {
        error = "the network library cannot start";
        return nullptr;
    }
    if (port < 0) {
        ENetHost* host = enet_host_create(nullptr, peers, channels, 0, 0);
        if (!host) error = "cannot open a UDP socket";
        return host;
    }
    ENetAddress address;
    address.host = ENET_HOST_ANY;
    address.port = uint16_t(port);
    errno = 0;
    ENetHost* host = enet_host_create(&address, peers, channels, 0, 0);
    // ENet keeps the bind's errno: closing the socket and freeing succeed after it.
    if (!host)
        error = "cannot listen on UDP port " + std::to_string(port) +
                (errno == EACCES ? ": ports below 1024 need administrator privileges"
                                 : " (is it in use?)");
    return host;
}

}  // namespace Net
