#pragma once
// Shared by the network folder's own files only.

#include <cstddef>
#include <string>

typedef struct _ENetHost ENetHost;

namespace Net {

/// Starts ENet once per process. false when it cannot start.
bool InitEnet();

/// Starts ENet if needed and opens an ENet host (one UDP socket) for `peers` peers on `channels`
/// channels: listening on UDP `port` of every interface when `port` >= 0 (0: any free port),
/// else on any port, to connect out. Null, with a one-line `error`, when it cannot; the caller
/// owns the host (enet_host_destroy).
ENetHost* OpenHost(int port, size_t peers, size_t channels, std::string& error);

}  // namespace Net
