#pragma once
// A session's relayed address (Turn.h), on the session's own ENet socket: the TURN messages go
// out and come in on it, as STUN's do, so the relay belongs to the socket the game's traffic
// leaves from and the same router mapping serves both.
//
// ENet cannot be told to frame what it sends, so the peer that comes through the relay is known
// to ENet by a loopback address: a second UDP socket on 127.0.0.1 (local()). What ENet sends
// there is read back here, framed (ChannelData) and sent to the TURN server from ENet's own
// socket; what the server relays from that peer is unframed in ENet's intercept and handed on
// to ENet as if it came from local(). One peer at a time: the first whose datagram comes
// through (its address let in by Permit()), which gets a channel at once.
//
// Single-threaded; times are ENet's clock. Only the network folder uses this.

#include <cstdint>
#include <memory>
#include <string>

#include "Invite.h"
#include "Lookup.h"
#include "Turn.h"

typedef struct _ENetHost ENetHost;

namespace Net {

class TurnBridge {
  public:
    enum class State {
        Asking,    ///< the server is looked up, or the allocation asked for
        Ready,     ///< relayed() is valid
        NoAnswer,  ///< the server is not found or does not answer
        Denied,    ///< the server refused the user name or password
        Refused,   ///< the server refused a relay; error() says why
    };
    /// What the intercept makes of a datagram ENet's socket received.
    enum class Take {
        Passed,     ///< not the relay's: the session's own (STUN, ENet)
        Consumed,   ///< the relay's own (an answer, a datagram dropped)
        Rewritten,  ///< the peer's datagram, unframed: ENet's received data and address now
                    ///< say it came from local()
    };

    /// Looks `server` ("host:port") up and asks it for a relayed address from `host`'s socket,
    /// with the user name and password given. Null, with `error`, when no loopback socket opens.
    static std::unique_ptr<TurnBridge> Open(ENetHost* host, const std::string& server,
                                            const std::string& user, const std::string& password,
                                            std::string& error);
    /// Releases the allocation (one Refresh with lifetime 0, unanswered) and closes the loopback
    /// socket. The ENet host must still be there.
    ~TurnBridge();
    TurnBridge(const TurnBridge&) = delete;
    TurnBridge& operator=(const TurnBridge&) = delete;

    /// Looks up, asks again, renews, and sends on what ENet sent the relayed peer. Call after
    /// every flush of the ENet host.
    void Poll();
    /// ENet's intercept, for the datagram `host` just received (Passed when `host` is not the
    /// one the relay is on).
    Take Intercept(ENetHost* host);
    /// Lets datagrams from `address` (any port) through the relay.
    void Permit(uint32_t address);

    State state() const { return state_; }
    /// The ENet host whose socket the relay is on.
    ENetHost* host() const { return host_; }
    int error() const { return client_.error(); }
    const std::string& server() const { return name_; }
    const Endpoint& relayed() const { return client_.relayed(); }
    /// The address ENet knows the relayed peer by.
    const Endpoint& local() const { return local_; }
    /// Whether a peer came through the relay, once since last asked.
    bool TakeNewPeer();
    /// Lets the next peer to come through take the relay (a host's next guest).
    void Forget() { hasPeer_ = newPeer_ = false; }

  private:
    TurnBridge(ENetHost* host, const std::string& server, const std::string& user,
               const std::string& password);
    void SendToServer(const std::vector<uint8_t>& bytes);

    ENetHost* host_;
    std::string name_;
    TurnClient client_;
    std::unique_ptr<Lookup> lookup_;
    Endpoint server_;
    uint32_t startedAt_;
    State state_ = State::Asking;
    int socket_ = -1;  ///< the loopback socket
    Endpoint local_;
    Endpoint enet_;  ///< ENet's socket as the loopback one sees it
    bool hasPeer_ = false, newPeer_ = false;
    Endpoint peer_;
};

}  // namespace Net
