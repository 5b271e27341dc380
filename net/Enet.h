#pragma once
// Shared by the network folder's own files only.

namespace Net {

/// Starts ENet once per process. false when it cannot start.
bool InitEnet();

}  // namespace Net
