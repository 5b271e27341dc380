#pragma once
// A TURN client (RFC 8656 over UDP, long-term credentials): a relayed address on a TURN server
// for when no direct path opens between two machines. Pure: the client makes the bytes to send
// and reads the bytes the server sent; the session carries them on its own ENet socket, as it
// does STUN, so that the allocation, the permissions and the channels belong to the very socket
// the game's traffic leaves from.
//
// One side's relay is enough for any pair of routers: the other machine sends its ordinary
// datagrams to the relayed address, and the relay's owner lets that machine's public address in
// (CreatePermission) and binds a channel to the endpoint it actually comes from (ChannelBind),
// so that each datagram then costs 4 bytes of ChannelData each way between owner and server.
//
// The conversation: Allocate goes out bare and is answered 401 with a realm and a nonce; every
// request from then on carries USERNAME, REALM, NONCE and MESSAGE-INTEGRITY (HMAC-SHA1 keyed
// with MD5(user:realm:password)); a 438 (stale nonce) gives a new nonce and the request goes
// again. Every answer must name an outstanding transaction; a success answer must carry a
// MESSAGE-INTEGRITY that checks, or it counts as never received. The allocation is refreshed
// at half its lifetime, the permissions and channels every kTurnPermissionRefreshMs (their
// lifetime is 300 s); Release() ends the allocation (Refresh with lifetime 0).
//
// Times are milliseconds of any clock that runs on (the session gives ENet's).

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Invite.h"

namespace Net {

/// A request unanswered is sent again every kTurnRetryMs, kTurnTries times in all.
constexpr uint32_t kTurnRetryMs = 500;
constexpr int kTurnTries = 7;
/// Permissions and channel bindings are renewed this often, in ms (a permission lasts 300 s).
constexpr uint32_t kTurnPermissionRefreshMs = 240000;
/// Bytes ChannelData adds to each datagram.
constexpr size_t kChannelDataHeader = 4;

/// Whether a datagram is framed as ChannelData (first two bits 01): never STUN, never ENet's
/// (which the session tells apart by where it came from: only the TURN server sends these).
bool IsChannelData(const uint8_t* data, size_t size);

class TurnClient {
  public:
    enum class State {
        Idle,  ///< Start() not called
        Allocating,
        Allocated,  ///< relayed() is valid
        Failed,     ///< see failure()
        Released,   ///< Release() was called
    };
    enum class Failure {
        None,
        NoAnswer,        ///< the server did not answer a request in time
        BadCredentials,  ///< 401 to a request that carried the user and password
        Refused,         ///< another error answer; see error()
    };
    /// What a datagram from the server was.
    enum class Input {
        NotOurs,  ///< no TURN message of this client's (e.g. another STUN answer)
        Handled,  ///< an answer or a message dropped (bad integrity, unknown channel, ...)
        Data,     ///< a peer's datagram, relayed: see peer and payload
    };
    struct Relayed {
        Endpoint peer;                     ///< where the peer's datagram came from
        const uint8_t* payload = nullptr;  ///< inside the datagram given to Receive()
        size_t size = 0;
    };

    /// `seed` draws the transaction ids (tests give a fixed one).
    TurnClient(const std::string& user, const std::string& password, uint32_t seed);

    /// Asks for an allocation.
    void Start(uint32_t now);
    /// Reads a datagram that came from the server.
    Input Receive(const uint8_t* data, size_t size, uint32_t now, Relayed& out);
    /// Lets datagrams from `address` (any port) through the relay, from now on and renewed.
    /// Before the allocation, installed as soon as it is there.
    void Permit(uint32_t address, uint32_t now);
    /// Binds a channel to `peer` (also permitting its address), renewed; at most one request
    /// per peer. Before the allocation, bound as soon as it is there.
    void Bind(const Endpoint& peer, uint32_t now);
    /// Whether `peer`'s channel is bound (its ChannelBind answered).
    bool Bound(const Endpoint& peer) const;
    /// `data` framed for the server, to go on to `peer`: ChannelData once its channel is bound,
    /// a Send indication before. Empty when there is no allocation.
    std::vector<uint8_t> Wrap(const Endpoint& peer, const uint8_t* data, size_t size) const;
    /// Sends requests again, renews what is due, gives up on a silent server.
    void Poll(uint32_t now);
    /// Ends the allocation: a Refresh with lifetime 0, sent once (nothing waits for its answer).
    void Release(uint32_t now);
    /// What to send to the server since last asked, oldest first.
    std::vector<std::vector<uint8_t>> TakeOutgoing();

    State state() const { return state_; }
    Failure failure() const { return failure_; }
    /// The last error answer's code (401, 438, 486, ...), 0 before any.
    int error() const { return error_; }
    /// The relayed address (Allocated).
    const Endpoint& relayed() const { return relayed_; }
    /// This machine as the server saw it (Allocated).
    const Endpoint& mapped() const { return mapped_; }
    /// The allocation's lifetime, as the server granted it, in s.
    uint32_t lifetime() const { return lifetimeS_; }

  private:
    enum class Method : uint16_t {
        Allocate = 0x003,
        Refresh = 0x004,
        CreatePermission = 0x008,
        ChannelBind = 0x009,
    };
    struct Request {
        Method method;
        std::array<uint8_t, 12> transaction;
        uint32_t sentAt;
        int tries;
        int stale;          ///< 438s answered so far
        bool authed;        ///< sent with the credentials
        uint32_t lifetime;  ///< Refresh
        Endpoint peer;      ///< CreatePermission (address only), ChannelBind
        uint16_t channel;   ///< ChannelBind
    };
    struct Channel {
        Endpoint peer;
        uint16_t number;
        bool bound;
        uint32_t renewAt;
    };
    struct Permission {
        uint32_t address;
        uint32_t renewAt;
    };
    static Request Ask(Method method, const Endpoint& peer = {}, uint16_t channel = 0,
                       uint32_t lifetime = 0);
    void Send(Request request, uint32_t now);
    std::vector<uint8_t> Encode(const Request& r) const;
    void Answered(const Request& r, uint16_t type, const struct TurnMessage& m, uint32_t now);
    void Fail(Failure why);
    void OnAllocated(uint32_t now);

    std::string user_, password_;
    std::mt19937 random_;
    State state_ = State::Idle;
    Failure failure_ = Failure::None;
    int error_ = 0;
    std::string realm_, nonce_;
    std::vector<uint8_t> key_;  ///< MD5(user:realm:password), once the realm is known
    Endpoint relayed_, mapped_;
    uint32_t lifetimeS_ = 0;
    uint32_t refreshAt_ = 0;
    bool mismatchCleared_ = false;  ///< a 437 was answered by releasing the old allocation once
    std::vector<Request> pending_;
    std::vector<Permission> permissions_;
    std::vector<Channel> channels_;
    std::vector<std::vector<uint8_t>> outgoing_;
    mutable uint32_t indications_ = 0;
};

}  // namespace Net
