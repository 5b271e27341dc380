#pragma once
// A UDP relay on 127.0.0.1 that makes a bad network out of a good one, for tests and
// measurements: what a client sends to its port goes on to the target port, what the target
// answers goes back to that client, each datagram late by delay ± jitter ms (so some overtake
// others) and some never. Polled on the caller's thread, like everything else.

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace Net {

class Relay {
  public:
    /// How the relay treats the datagrams of one way (or both).
    struct Link {
        int delayMs = 0;    ///< mean one-way delay added
        int jitterMs = 0;   ///< the delay varies uniformly within ± this
        double loss = 0.0;  ///< probability that a datagram is dropped, 0 to 1
    };
    struct Counts {
        uint64_t forwarded = 0;
        uint64_t dropped = 0;
        uint64_t overtaken = 0;  ///< forwarded after a datagram of its way that arrived later
    };

    /// Listens on a free port of 127.0.0.1 and forwards to 127.0.0.1:targetPort. `seed` makes
    /// the delays and losses repeatable. Null, with `error`, when no socket can be opened.
    static std::unique_ptr<Relay> Open(int targetPort, uint32_t seed, std::string& error);
    ~Relay();

    int port() const { return port_; }
    /// The same link both ways.
    void SetLink(const Link& link) { SetLinks(link, link); }
    /// A route that differs by direction: towards the target, and back to the client.
    void SetLinks(const Link& toTarget, const Link& toClient) {
        links_[1] = toTarget;
        links_[0] = toClient;
    }
    const Counts& counts() const { return counts_; }
    /// Takes what arrived and forwards what is due; waits up to waitMs for either.
    void Poll(uint32_t waitMs);

  private:
    Relay() = default;
    struct Pending {
        uint32_t due;      ///< ENet clock
        uint64_t arrival;  ///< order of arrival
        bool toTarget;
        std::vector<uint8_t> bytes;
    };
    void Receive(int socket, bool toTarget, uint32_t now);
    void Forward(uint32_t now);

    int front_ = -1;  ///< the clients' side
    int back_ = -1;   ///< the target's side
    int port_ = 0;
    uint32_t targetHost_ = 0;
    uint16_t targetPort_ = 0;
    bool haveClient_ = false;
    uint32_t clientHost_ = 0;
    uint16_t clientPort_ = 0;
    Link links_[2];  ///< by toTarget
    std::mt19937 random_;
    std::vector<Pending> pending_;
    uint64_t arrivals_ = 0;
    /// By toTarget: arrival number of the last datagram forwarded that way, plus one.
    uint64_t lastForwarded_[2] = {};
    Counts counts_;
};

}  // namespace Net
