#pragma once
// Invite and reply codes: how two players behind home routers tell each other where to send.
// A code carries IPv4 endpoints only (ENet speaks no IPv6): the host's invite its mapped public
// endpoint (UPnP or NAT-PMP), its endpoint as a STUN server saw it, its LAN addresses and its
// relayed address on a TURN server; the guest's reply the same of its own side. Pure: no sockets,
// so the decoder can be fed anything (see fuzz/InviteFuzzer.cpp).
//
// Text form: digits and capital letters without I, L, O and U (so nothing is read two ways),
// five bits each, then one check character, in groups of five joined by '-'. Reading is
// forgiving where it cannot be wrong: lower case, blanks and dashes are fine, O reads as 0 and
// I or L as 1. The check character catches any one wrong character, the check itself
// included, and any two different neighbours swapped; a character left out or added is caught
// by the length (the first character says how long the code is, or ten characters more with a
// relayed address at its end).

#include <cstdint>
#include <string>
#include <vector>

namespace Net {

/// An IPv4 endpoint. `address` in host byte order (192.0.2.1 is 0xC0000201).
struct Endpoint {
    uint32_t address = 0;
    uint16_t port = 0;
    bool operator==(const Endpoint& o) const { return address == o.address && port == o.port; }
    bool operator!=(const Endpoint& o) const { return !(*this == o); }
};

/// "a.b.c.d:port".
std::string ToString(const Endpoint& e);

/// Most LAN addresses a code carries.
constexpr size_t kMaxLanAddresses = 3;

struct Code {
    bool reply = false;  ///< a guest's reply code, not a host's invite
    bool hasMapped = false;
    Endpoint mapped;  ///< the port the router forwards to this machine (UPnP, NAT-PMP)
    bool hasStun = false;
    Endpoint stun;  ///< this machine's socket as the STUN server saw it
    /// The sender's router gives each destination a public port of its own (a symmetric NAT):
    /// `stun` then names the public address with this machine's own port, the one a player
    /// may forward by hand (the port the STUN server saw is of use to nobody else).
    bool dependent = false;
    /// This machine's own addresses, all on `lanPort`; at most kMaxLanAddresses.
    std::vector<uint32_t> lan;
    uint16_t lanPort = 0;
    bool hasRelay = false;
    Endpoint relay;  ///< this machine's relayed address on a TURN server
    bool operator==(const Code& o) const {
        return reply == o.reply && hasMapped == o.hasMapped && (!hasMapped || mapped == o.mapped) &&
               hasStun == o.hasStun && (!hasStun || stun == o.stun) && dependent == o.dependent &&
               lan == o.lan && (lan.empty() || lanPort == o.lanPort) && hasRelay == o.hasRelay &&
               (!hasRelay || relay == o.relay);
    }
};

/// Why a text is no code.
enum class CodeError {
    None,
    Empty,       ///< nothing but blanks
    Character,   ///< a character no code has
    Check,       ///< the check character disagrees: a character is wrong
    Length,      ///< too short or too long for what its first character says
    Ipv6,        ///< an IPv6 address, which net play cannot use
    WrongKind,   ///< an invite where a reply was asked for, or the other way round
    NoEndpoint,  ///< a code with nowhere to send
};

/// The text of a code; Precondition: lan.size() <= kMaxLanAddresses, a port for every endpoint.
std::string EncodeCode(const Code& code);
/// Reads a code. CodeError::None with `out` set, or the reason, `out` unspecified.
CodeError DecodeCode(const std::string& text, Code& out);
/// Whether `text` looks like an IPv6 address ("::1", "[fe80::1]:47100"): more than one colon or
/// a bracket.
bool IsIpv6Literal(const std::string& text);
/// Splits a server setting "host:port" (an IPv4 address or a name; the port 1-65535, digits
/// only). False for anything else (no port, "34x78", an IPv6 address, a URI's "turn:"), so that
/// a mistyped setting is never sent to a port it only half names.
bool SplitServer(const std::string& text, std::string& host, uint16_t& port);

}  // namespace Net
