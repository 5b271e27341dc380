/*
 * Runs a TurnClient on the game's ENet socket and bridges one relayed peer to ENet through a
 * second UDP socket on loopback. Open binds that socket, records ENet's port as the only sender it
 * accepts and starts looking the server's name up. Poll finishes the lookup, starts the
 * allocation, follows the client's state and forwards what ENet wrote to the loopback socket,
 * framed, to the server. Intercept hands each datagram from the server to the client and rewrites
 * relayed data so that ENet sees it coming from the loopback address. Each step that may queue
 * TURN messages drains TakeOutgoing right after.
 */
#include "TurnBridge.h"

#include <arpa/inet.h>
#include <enet/enet.h>

#include <cstdlib>
#include <random>

namespace Net {

namespace {

// The name is looked up for as long as the allocation's own tries would take at most.
constexpr uint32_t kLookupMs = kTurnRetryMs * kTurnTries;
constexpr uint32_t kLoopback = 0x7F000001;
// ENet's datagrams are at most its MTU (1400 bytes); room for more, cut at nothing.
constexpr size_t kMostDatagram = 4096;

// Endpoint keeps the address in host order and ENetAddress in network order, while both keep the
// port in host order, so only the address is swapped.
ENetAddress ToEnet(const Endpoint& e) {
    ENetAddress a;
    a.host = htonl(e.address);
    a.port = e.port;
    return a;
}
Endpoint FromEnet(const ENetAddress& a) {
    return {ntohl(a.host), a.port};
}

}  // namespace

// Port 0 lets the system pick the loopback port, which get_address reads back into local_.
// Non-blocking is needed because Poll reads until the socket has nothing left.
std::unique_ptr<TurnBridge> TurnBridge::Open(ENetHost* host, const std::string& server,
                                             const std::string& user, const std::string& password,
                                             std::string& error) {
    std::unique_ptr<TurnBridge> b(new TurnBridge(host, server, user, password));
    b->socket_ = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    ENetAddress local = ToEnet({kLoopback, 0});
    if (b->socket_ < 0 || enet_socket_bind(b->socket_, &local) != 0 ||
        enet_socket_set_option(b->socket_, ENET_SOCKOPT_NONBLOCK, 1) != 0 ||
        enet_socket_get_address(b->socket_, &local) != 0) {
        error = "cannot open a loopback UDP socket for the relay";
        return nullptr;
    }
    b->local_ = FromEnet(local);
    ENetAddress ours;
    if (enet_socket_get_address(host->socket, &ours) != 0) {
        error = "cannot read the game's own UDP port";
        return nullptr;
    }
    b->enet_ = {kLoopback, ours.port};
    std::string name;
    // A server string SplitServer rejects still returns a bridge, already NoAnswer, so the caller
    // can read its state; server_.address stays 0, which keeps SendToServer and Intercept inert.
    if (!SplitServer(server, name, b->server_.port)) {
        b->state_ = State::NoAnswer;
        return b;
    }
    b->lookup_ = std::make_unique<Lookup>(name);
    return b;
}

TurnBridge::TurnBridge(ENetHost* host, const std::string& server, const std::string& user,
                       const std::string& password)
    : host_(host),
      name_(server),
      client_(user, password, std::random_device()()),
      startedAt_(enet_time_get()) {}

// Release only queues the lifetime-0 Refresh, so it must be drained and sent here on ENet's
// socket, which is why the host must outlive the bridge.
TurnBridge::~TurnBridge() {
    client_.Release(enet_time_get());
    for (const auto& m : client_.TakeOutgoing()) SendToServer(m);
    if (socket_ >= 0) enet_socket_destroy(socket_);
}

void TurnBridge::SendToServer(const std::vector<uint8_t>& bytes) {
    // Wrap gives empty bytes without an allocation, and an address of 0 means the server was never
    // found.
    if (bytes.empty() || server_.address == 0) return;
    const ENetAddress to = ToEnet(server_);
    ENetBuffer buffer;
    buffer.data = const_cast<uint8_t*>(bytes.data());
    buffer.dataLength = bytes.size();
    enet_socket_send(host_->socket, &to, &buffer, 1);
}

void TurnBridge::Poll() {
    const uint32_t now = enet_time_get();
    if (lookup_) {
        const Lookup::State found = lookup_->Poll();
        if (found == Lookup::State::Found) {
            server_.address = lookup_->address();
            lookup_.reset();
            client_.Start(now);
        } else if (found == Lookup::State::Failed || now - startedAt_ >= kLookupMs) {
            lookup_.reset();
            state_ = State::NoAnswer;
        }
    }
    client_.Poll(now);
    // Once the bridge is NoAnswer, Denied or Refused it stays so, because only Asking and Ready
    // follow the client.
    if (state_ == State::Asking || state_ == State::Ready) {
        switch (client_.state()) {
            case TurnClient::State::Allocated:
                state_ = State::Ready;
                break;
            case TurnClient::State::Failed:
                // NoAnswer and BadCredentials map one to one; every other failure becomes Refused.
                state_ = client_.failure() == TurnClient::Failure::NoAnswer ? State::NoAnswer
                         : client_.failure() == TurnClient::Failure::BadCredentials
                             ? State::Denied
                             : State::Refused;
                break;
            default:
                break;
        }
    }
    // What ENet sent the relayed peer, framed for the server. Only ENet's own socket may use
    // the loopback one: anything else there is dropped.
    uint8_t data[kMostDatagram];
    for (;;) {
        ENetAddress from;
        ENetBuffer buffer;
        buffer.data = data;
        buffer.dataLength = sizeof data;
        const int n = enet_socket_receive(socket_, &from, &buffer, 1);
        if (n <= 0) break;
        // Until a peer has come through the relay there is nowhere to send to, so the datagram is
        // discarded.
        if (FromEnet(from) != enet_ || !hasPeer_) continue;
        SendToServer(client_.Wrap(peer_, data, size_t(n)));
    }
    for (const auto& m : client_.TakeOutgoing()) SendToServer(m);
}

TurnBridge::Take TurnBridge::Intercept(ENetHost* host) {
    // Only datagrams on this host from the server's exact address and port are looked at.
    if (host != host_ || server_.address == 0 || FromEnet(host_->receivedAddress) != server_)
        return Take::Passed;
    TurnClient::Relayed r;
    const TurnClient::Input input =
        client_.Receive(host_->receivedData, host_->receivedDataLength, enet_time_get(), r);
    for (const auto& m : client_.TakeOutgoing()) SendToServer(m);
    if (input == TurnClient::Input::NotOurs) return Take::Passed;
    if (input == TurnClient::Input::Handled) return Take::Consumed;
    // The first peer whose data arrives takes the relay, and its channel is bound to the endpoint
    // the server saw it send from.
    if (!hasPeer_) {
        // The first to come through: its own channel, from where it actually sends.
        hasPeer_ = newPeer_ = true;
        peer_ = r.peer;
        client_.Bind(peer_, enet_time_get());
        for (const auto& m : client_.TakeOutgoing()) SendToServer(m);
    }
    // While one peer holds the relay, data from any other is dropped; Forget lets the next one in.
    if (r.peer != peer_) return Take::Consumed;
    // The payload lies inside the datagram ENet just received, so the rewritten pointer is valid
    // only until ENet's next receive.
    host_->receivedAddress = ToEnet(local_);
    host_->receivedData = const_cast<uint8_t*>(r.payload);
    host_->receivedDataLength = r.size;
    return Take::Rewritten;
}

void TurnBridge::Permit(uint32_t address) {
    client_.Permit(address, enet_time_get());
}

bool TurnBridge::TakeNewPeer() {
    const bool was = newPeer_;
    newPeer_ = false;
    return was;
}

}  // namespace Net
