#include "Relay.h"

#include <enet/enet.h>

#include <algorithm>

#include "Enet.h"

namespace Net {

namespace {

// Large enough for any UDP payload, so no datagram is cut short.
constexpr size_t kMaxDatagram = 65536;

// Port 0 lets the system pick a free port, which is read back into `bound`. Nonblocking, so
// Receive() can drain the socket until nothing is left.
int OpenLoopback(ENetAddress& bound) {
    ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (s == ENET_SOCKET_NULL) return -1;
    ENetAddress any;
    enet_address_set_host_ip(&any, "127.0.0.1");
    any.port = 0;
    if (enet_socket_bind(s, &any) != 0 || enet_socket_get_address(s, &bound) != 0 ||
        enet_socket_set_option(s, ENET_SOCKOPT_NONBLOCK, 1) != 0) {
        enet_socket_destroy(s);
        return -1;
    }
    return s;
}

}  // namespace

std::unique_ptr<Relay> Relay::Open(int targetPort, uint32_t seed, std::string& error) {
    std::unique_ptr<Relay> r(new Relay());
    ENetAddress front, back;
    // If the back socket fails, the partly opened relay is dropped and its destructor closes the
    // front one.
    if (!InitEnet() || (r->front_ = OpenLoopback(front)) < 0 ||
        (r->back_ = OpenLoopback(back)) < 0) {
        error = "the relay cannot open its sockets";
        return nullptr;
    }
    r->port_ = front.port;
    ENetAddress target;
    enet_address_set_host_ip(&target, "127.0.0.1");
    r->targetHost_ = target.host;
    r->targetPort_ = uint16_t(targetPort);
    r->random_.seed(seed);
    return r;
}

Relay::~Relay() {
    if (front_ >= 0) enet_socket_destroy(front_);
    if (back_ >= 0) enet_socket_destroy(back_);
}

void Relay::Receive(int socket, bool toTarget, uint32_t now) {
    std::vector<uint8_t> data(kMaxDatagram);
    for (;;) {
        ENetAddress from;
        ENetBuffer buffer;
        buffer.data = data.data();
        buffer.dataLength = data.size();
        const int n = enet_socket_receive(socket, &from, &buffer, 1);
        if (n <= 0) return;
        // Replies go to whichever address last sent, so a second client takes over from the first.
        if (toTarget) {
            haveClient_ = true;
            clientHost_ = from.host;
            clientPort_ = from.port;
        }
        // Numbered before the loss draw, so dropped datagrams still use up an arrival number.
        ++arrivals_;
        const Link& link = links_[toTarget];
        if (std::uniform_real_distribution<double>(0.0, 1.0)(random_) < link.loss) {
            ++counts_.dropped;
            continue;
        }
        const int jitter = link.jitterMs > 0 ? std::uniform_int_distribution<int>(
                                                   -link.jitterMs, link.jitterMs)(random_)
                                             : 0;
        // A negative total is clamped to zero: delay 5 with a jitter draw of -8 gives due = now.
        const uint32_t due = now + uint32_t(std::max(0, link.delayMs + jitter));
        pending_.push_back({due, arrivals_, toTarget, {data.begin(), data.begin() + n}});
    }
}

void Relay::Forward(uint32_t now) {
    // Oldest due first; among equals, in order of arrival.
    std::stable_sort(pending_.begin(), pending_.end(),
                     [](const Pending& a, const Pending& b) { return int32_t(a.due - b.due) < 0; });
    size_t sent = 0;
    // Sorted by due time, so the first datagram not yet due ends the run.
    for (; sent < pending_.size() && int32_t(pending_[sent].due - now) <= 0; ++sent) {
        const Pending& p = pending_[sent];
        ENetAddress to;
        to.host = p.toTarget ? targetHost_ : clientHost_;
        to.port = p.toTarget ? targetPort_ : clientPort_;
        // Replies that come before any client was heard are skipped, yet still erased.
        if (!p.toTarget && !haveClient_) continue;
        ENetBuffer buffer;
        buffer.data = const_cast<uint8_t*>(p.bytes.data());
        buffer.dataLength = p.bytes.size();
        enet_socket_send(p.toTarget ? back_ : front_, &to, &buffer, 1);
        ++counts_.forwarded;
        uint64_t& last = lastForwarded_[p.toTarget];
        if (p.arrival < last) ++counts_.overtaken;
        last = std::max(last, p.arrival);
    }
    pending_.erase(pending_.begin(), pending_.begin() + long(sent));
}

void Relay::Poll(uint32_t waitMs) {
    const uint32_t start = enet_time_get();
    for (;;) {
        const uint32_t now = enet_time_get();
        Receive(front_, true, now);
        Receive(back_, false, now);
        Forward(now);
        const uint32_t spent = now - start;
        if (spent >= waitMs) return;
        uint32_t wait = waitMs - spent;
        for (const Pending& p : pending_)
            wait = std::min(wait, int32_t(p.due - now) > 0 ? p.due - now : 0u);
        ENetSocketSet read;
        ENET_SOCKETSET_EMPTY(read);
        ENET_SOCKETSET_ADD(read, front_);
        ENET_SOCKETSET_ADD(read, back_);
        enet_socketset_select(std::max(front_, back_), &read, nullptr, wait);
    }
}

}  // namespace Net
