#pragma once
// Asks the home router to forward the game's UDP port, and the spectators' next to it: NAT-PMP
// first (it answers at once or not at all), then UPnP IGD. A router that refuses the public
// port asked for over UPnP (another machine of the house has it: error 718) is asked for the
// next ones, a pair at a time, so that the spectators' port stays next to the game's. The lease is
// an hour, so a mapping left behind by a program that crashed goes away by itself; it is renewed
// half-way while hosting, and removed by Remove() (which the session calls whenever it lets the
// port go).
//
// Single-threaded: NAT-PMP is asked without waiting, from Poll(); UPnP's discovery waits
// kUpnpDiscoveryMs for each kind of device it looks for in turn (about 4 s in all where nothing
// answers), holding the whole game meanwhile, and its requests (to a router on the LAN) are
// answered in a moment.

#include <cstdint>
#include <memory>
#include <string>

#include "Invite.h"

namespace Net {

/// The lease asked for, in seconds.
constexpr int kLeaseSeconds = 3600;
/// The longest NAT-PMP is waited for, in ms, and UPnP's discovery.
constexpr uint32_t kNatPmpWaitMs = 1500;
constexpr int kUpnpDiscoveryMs = 1000;
/// How many public ports (pairs of them, with the spectators') UPnP is asked for at most.
constexpr int kUpnpTries = 8;

class PortMap {
  public:
    enum class State {
        Idle,     ///< nothing asked
        Asking,   ///< waiting for the router
        Mapped,   ///< see mapped() and how()
        Refused,  ///< no router answered, or it said no: see why()
    };
    /// Why no mapping.
    enum class Refusal {
        NoRouter,   ///< no router answered NAT-PMP or UPnP
        NoAddress,  ///< the router (UPnP) does not say its public address
        Port,       ///< the router (UPnP) refused the port: see error()
    };
    PortMap();
    /// Removes the mapping.
    ~PortMap();
    /// Asks for UDP `port` of this machine to be forwarded from the same public port (UPnP: or
    /// the next free one of kUpnpTries, a step of two). `alsoPort` (0: none) is asked for
    /// alongside, from the public port after `port`'s (the spectators' port); a refusal of it
    /// costs only what listens there (see alsoMapped()). Asking until both are answered.
    void Start(uint16_t port, uint32_t nowMs, uint16_t alsoPort = 0);
    /// Reads answers, moves on to UPnP, renews the lease when due. nowMs: any millisecond clock.
    void Poll(uint32_t nowMs);
    /// Removes the mapping from the router (NAT-PMP: lifetime 0), if there is one or a NAT-PMP
    /// request for it is still unanswered.
    void Remove();

    State state() const { return state_; }
    /// The public endpoint the router forwards (Mapped only).
    const Endpoint& mapped() const { return mapped_; }
    /// "UPnP" or "NAT-PMP" (Mapped only).
    const char* how() const { return upnp_ ? "UPnP" : "NAT-PMP"; }
    /// Why no mapping (Refused only).
    Refusal why() const { return why_; }
    /// The router's UPnP error code (Refusal::Port only).
    int error() const { return error_; }
    /// Whether `alsoPort` is forwarded too, from the public port after mapped()'s.
    bool alsoMapped() const { return state_ == State::Mapped && alsoMapped_; }

  private:
    void AskUpnp();
    /// Asks for `external` (and the next for alsoPort); false when the router refused it.
    bool AddUpnp(uint16_t external);
    struct Handles;
    std::unique_ptr<Handles> h_;
    State state_ = State::Idle;
    uint16_t port_ = 0;
    uint16_t alsoPort_ = 0;
    Endpoint mapped_;
    bool upnp_ = false;
    bool natpmpAddressKnown_ = false;
    bool alsoMapped_ = false;
    bool alsoAsked_ = false;  ///< NAT-PMP: alsoPort's request went out
    uint32_t alsoAskedAt_ = 0;
    uint32_t askedAt_ = 0;
    uint32_t mappedAt_ = 0;
    Refusal why_ = Refusal::NoRouter;
    int error_ = 0;
};

}  // namespace Net
