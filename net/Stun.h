#pragma once
// The one STUN exchange net play needs (RFC 5389): a binding request, and the address the
// server saw it come from in the answer; and, where the server has a second address and port
// (RFC 5780's OTHER-ADDRESS), where to ask again, so that the session can tell whether its
// router keeps one public port for every destination. Pure: the session sends and receives the
// bytes on its own ENet socket, so that the address found is the one its game traffic leaves from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Invite.h"

namespace Net {

using StunTransaction = std::array<uint8_t, 12>;

/// A binding request of the given transaction: 20 bytes.
std::vector<uint8_t> StunBindingRequest(const StunTransaction& transaction);
/// Whether a datagram is a STUN message at all (two clear top bits, the magic cookie): such a
/// datagram is never ENet's.
bool IsStun(const uint8_t* data, size_t size);
/// Reads a binding success answer to `transaction`: the XOR-MAPPED-ADDRESS (or, from an old
/// server, MAPPED-ADDRESS) as an IPv4 endpoint. false for anything else, and for an answer
/// naming port 0 or address 0.0.0.0 (`mapped` is then left as it was).
/// `other`, when given, is set to the server's OTHER-ADDRESS (another address and port of the
/// same server, RFC 5780), or left with port 0 when the answer names none.
bool ParseStunBindingResponse(const uint8_t* data, size_t size, const StunTransaction& transaction,
                              Endpoint& mapped, Endpoint* other = nullptr);

}  // namespace Net
