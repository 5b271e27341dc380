#include "Session.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <utility>

#include "Enet.h"
#include "TurnBridge.h"
#include "Watch.h"

namespace Net {

namespace {

constexpr size_t kPeers = 4;  // the opponent, and room to refuse others politely
constexpr size_t kChannels = 2;
// ENet's own timeout only backs up the count of silence in Poll().
constexpr uint32_t kEnetTimeoutLimit = 32;
constexpr uint32_t kEnetTimeoutMinimumMs = 30000;
constexpr uint32_t kEnetTimeoutMaximumMs = 60000;
// While playing, inputs flow both ways all the time; ENet's pings would only add reliable
// traffic, which under loss is what ENet gives up on.
constexpr uint32_t kPlayingPingIntervalMs = 60000;
// Round-trip measurement: a ping every kPingGapMs until kRoundTripSamples came back, or
// kMeasureMs passed (then ENet's own estimate stands in).
constexpr uint32_t kPingGapMs = 30;
constexpr size_t kRoundTripSamples = 5;
constexpr uint32_t kMeasureMs = 1500;
// A guest by code tries this many endpoints at once at most (three LAN, mapped, public).
constexpr size_t kCandidatePeers = 8;
// What the host sends to open its router towards the guest: never an ENet packet (whose
// first two bytes would name a peer no host has), and dropped unread by the guest.
constexpr uint8_t kPunch[] = {'S', 'U', 'M', 'O', 'H', 'O', 'L', 'E'};
// The guest's reply socket sends the same towards the host before the host punches, with so
// few hops to live that it passes the guest's own router, which then expects the host's
// punch, and dies before the host's. Many home routers take in what comes to them unasked, and
// keep a note of it: a datagram from the guest's offered port reaching the host's router first
// would make that router send the host's punch from another public port, which the guest's
// router then refuses, and the guest's own datagrams would go on landing in the router itself.
// Two hops: the guest's router and the first router beyond it (the second hop counts it down
// to nothing); a home behind two routers of its own gets less from this, and a path between
// two homes is always longer.
constexpr int kOpenTtl = 2;
// A guest reads its router's answer only once its first attempts have had this long: a router
// that refuses NAT-PMP answers within a millisecond, and the UPnP discovery that follows holds
// the whole game for seconds, while a host whose router forwards answers after a round trip
// over the internet (tens of milliseconds and more). The reply code that needs the router's
// answer shows after kDirectMs anyway.
constexpr uint32_t kGuestRouterAfterMs = 1000;

// ENet keeps no pointer of ours: the session of each ENet host, for its intercept.
std::vector<std::pair<ENetHost*, Session*>>& Owners() {
    static std::vector<std::pair<ENetHost*, Session*>> owners;
    return owners;
}

Endpoint FromEnet(const ENetAddress& a) {
    return {ntohl(a.host), a.port};
}
ENetAddress ToEnet(const Endpoint& e) {
    ENetAddress a;
    a.host = htonl(e.address);
    a.port = e.port;
    return a;
}

int PortOf(ENetHost* host) {
    ENetAddress address;
    if (!host || enet_socket_get_address(host->socket, &address) != 0) return 0;
    return address.port;
}

void NewTransaction(StunTransaction& t) {
    std::random_device random;
    for (uint8_t& b : t) b = uint8_t(random());
}

uint32_t ParseIp(const std::string& text) {
    in_addr a;
    return inet_pton(AF_INET, text.c_str(), &a) == 1 ? ntohl(a.s_addr) : 0;
}

}  // namespace

Session::Session() = default;

Session::~Session() {
    portMap_.reset();
    Drop(replyHost_);
    if (peer_) enet_peer_disconnect_now(peer_, 0);
    // A goodbye not answered yet stays the last word: a notice of ENet's own after it would
    // make the other side drop it unread.
    if (departing_) enet_peer_reset(departing_);
    DestroyHost();
}

void Session::Adopt(ENetHost* host) {
    host_ = host;
    Own(host);
}

void Session::DestroyHost() {
    Drop(host_);
}

void Session::Drop(ENetHost*& host) {
    if (!host) return;
    auto& owners = Owners();
    owners.erase(std::remove(owners.begin(), owners.end(), std::make_pair(host, this)),
                 owners.end());
    // The relay lives on one of the session's sockets: released while that one is still there.
    if (turn_ && turn_->host() == host) turn_.reset();
    enet_host_destroy(host);
    host = nullptr;
}

void Session::Listen() {
    if (!isHost_ || phase_ != Phase::Ended || closing_) return;
    // The last guest's way in is no longer the way anyone is connected.
    Say(Step::GuestGone);
    Depart();
    phase_ = Phase::Listening;
    end_ = End::None;
    peerIdentity_.clear();
    rulesSet_ = false;
    rollback_.reset();
    helloSeen_ = helloSent_ = false;
    endFrame_ = 0;
    roundTripMs_ = -1;
    pingsSent_ = 0;
    samples_.clear();
    counts_ = Stats();
}

void Session::Close() {
    if (phase_ != Phase::Ended) Leave(ByeReason::Quit);
    Depart();
    closing_ = true;
    // The router forwards nothing to a port let go.
    portMap_.reset();
    if (!departing_) DestroyHost();
}

void Session::Depart() {
    if (!peer_) return;
    if (departing_) enet_peer_reset(departing_);
    enet_peer_disconnect_later(peer_, 0);
    // A guest still knocking drops its attempt at once (after a last word into the dark): there
    // is nobody to wait for, and a program ending must not wait out the silence for nothing.
    if (peer_->state != ENET_PEER_STATE_DISCONNECTED) {
        departing_ = peer_;
        departSince_ = enet_time_get();
    }
    peer_ = nullptr;
    enet_host_flush(host_);
}

void Session::Linger(uint32_t maxMs) {
    const uint32_t start = enet_time_get();
    while (host_ && departing_ && enet_time_get() - start < maxMs) Poll(10);
}

std::unique_ptr<Session> Session::Host(int port, const std::string& identity, std::string& error) {
    ENetHost* host = OpenHost(port, kPeers, kChannels, error);
    if (!host) return nullptr;
    std::unique_ptr<Session> s(new Session());
    s->Adopt(host);
    s->isHost_ = true;
    s->identity_ = identity;
    s->phase_ = Phase::Listening;
    return s;
}

std::unique_ptr<Session> Session::Join(const std::string& host, int port,
                                       const std::string& identity, std::string& error) {
    if (!InitEnet()) {
        error = "the network library cannot start";
        return nullptr;
    }
    // ENet speaks IPv4 only; an IPv6 address would only end as "cannot find".
    if (host.find(':') != std::string::npos) {
        error = "'" + host + "' is an IPv6 address: only IPv4 is supported";
        return nullptr;
    }
    ENetAddress address;
    if (enet_address_set_host(&address, host.c_str()) != 0) {
        error = "cannot find the host '" + host + "'";
        return nullptr;
    }
    address.port = uint16_t(port);
    ENetHost* socket = OpenHost(-1, 1, kChannels, error);
    if (!socket) return nullptr;
    std::unique_ptr<Session> s(new Session());
    s->Adopt(socket);
    s->peer_ = enet_host_connect(s->host_, &address, kChannels, kMagic);
    if (!s->peer_) {
        error = "cannot connect to '" + host + "'";
        return nullptr;
    }
    s->Configure(s->peer_);
    s->identity_ = identity;
    s->phase_ = Phase::Connecting;
    s->heard_ = enet_time_get();
    return s;
}

void Session::SetRules(const Rules& rules) {
    rules_ = rules;
    rulesSet_ = true;
}

void Session::SetReady() {
    ready_ = true;
    if (phase_ == Phase::Handshaking) SayHello();
}

void Session::SayHello() {
    if (helloSent_ || !peer_) return;
    helloSent_ = true;
    Send(peer_, Hello{kMagic, kProtocolVersion, identity_});
}

void Session::Configure(ENetPeer* peer) {
    enet_peer_timeout(peer, kEnetTimeoutLimit, kEnetTimeoutMinimumMs, kEnetTimeoutMaximumMs);
    enet_peer_ping_interval(peer, kPingIntervalMs);
}

void Session::Connected(ENetPeer* peer) {
    // Never let ENet drop our unreliable inputs to ease a congested link: they are all there is,
    // and losing them only makes both machines wait.
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                 ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
}

int Session::port() const {
    return PortOf(host_);
}

Stats Session::stats() const {
    Stats s = counts_;
    if (host_) {
        s.bytesSent = host_->totalSentData;
        s.bytesReceived = host_->totalReceivedData;
        s.datagramsSent = host_->totalSentPackets;
        s.datagramsReceived = host_->totalReceivedPackets;
    }
    return s;
}

void Session::Send(ENetPeer* peer, const Message& message) {
    const std::vector<uint8_t> bytes = Encode(message);
    const bool reliable = ChannelOf(message) == Channel::Reliable;
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(),
                           reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    if (enet_peer_send(peer, uint8_t(ChannelOf(message)), packet) != 0) enet_packet_destroy(packet);
}

void Session::SendInputs() {
    if (phase_ != Phase::Playing || !peer_) return;
    Send(peer_, rollback_->Outgoing());
    enet_host_flush(host_);
    if (turn_) turn_->Poll();
    lastSend_ = enet_time_get();
}

void Session::Refuse(ENetPeer* peer, RefuseReason reason) {
    Net::Refuse m;
    m.reason = reason;
    m.identity = identity_;
    Send(peer, m);
    enet_peer_disconnect_later(peer, 0);
}

void Session::Finish(End why, uint32_t frame) {
    if (phase_ == Phase::Ended) return;
    phase_ = Phase::Ended;
    end_ = why;
    endFrame_ = frame;
}

void Session::Poll(uint32_t waitMs) {
    if (!host_) return;
    ENetEvent event;
    for (uint32_t wait = waitMs; host_ && enet_host_service(host_, &event, wait) > 0; wait = 0)
        Handle(event);
    while (replyHost_ && enet_host_service(replyHost_, &event, 0) > 0) Handle(event);
    // ENet notices silence only when a resend falls due, and under heavy loss it gives up on a
    // resend sooner than on a live link: the silence is counted here instead, from any packet
    // heard, acknowledgements of ENet's own pings included.
    const uint32_t now = enet_time_get();
    PollReach(now);
    if (peer_ && phase_ != Phase::Ended) {
        uint32_t heard = heard_;
        if (peer_->lastReceiveTime != 0 && int32_t(peer_->lastReceiveTime - heard) > 0)
            heard = peer_->lastReceiveTime;
        if (int32_t(now - heard) > int32_t(kTimeoutMs)) {
            // Said even into the silence: a machine that was only stopped for a while hears it
            // when it resumes, instead of waiting out a silence of its own.
            enet_peer_disconnect_now(peer_, 0);
            peer_ = nullptr;
            Finish(phase_ == Phase::Connecting ? End::ConnectFailed : End::Lost);
        }
    }
    // A goodbye not answered yet is resent by ENet until the other machine answers or the
    // silence lasts as long as any other.
    if (departing_ && int32_t(now - departSince_) > int32_t(kTimeoutMs)) {
        enet_peer_reset(departing_);
        departing_ = nullptr;
    }
    if (replyHost_) enet_host_flush(replyHost_);
    if (closing_ && !departing_) return DestroyHost();
    if (phase_ == Phase::Handshaking && isHost_ && helloSeen_) Measure();
    if (phase_ == Phase::Playing) {
        const Lockstep::Desync& d = rollback_->desync();
        if (d.found) {
            Send(peer_, Bye{ByeReason::Desync, d.frame});
            Finish(End::Desync, d.frame);
            Depart();
        } else if (enet_time_get() - lastSend_ >= kResendMs) {
            SendInputs();
        }
    }
    enet_host_flush(host_);
    if (turn_) turn_->Poll();
}

void Session::Handle(const ENetEvent& event) {
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
            if (closing_) {
                enet_peer_disconnect_now(event.peer, 0);
                break;
            }
            if (!isHost_ && !peer_ && phase_ == Phase::Connecting) {
                // The first of the guest's attempts to be answered is the one kept.
                for (const Candidate& c : candidates_)
                    if (c.peer == event.peer) {
                        peer_ = c.peer;
                        Configure(peer_);
                        const bool own = turn_ && c.to == turn_->local();
                        if (c.path == std::string("relay"))
                            Say(Step::ConnectedViaRelay, ToString(own ? turn_->relayed() : c.to));
                        else
                            Say(Step::ConnectedVia, std::string(c.path) + " " + ToString(c.to));
                        // A guest's relay that carries nothing is given back at once (a host
                        // keeps its own for the guests after this one).
                        if (turn_ && !own) turn_.reset();
                    }
                for (const Candidate& c : candidates_)
                    if (c.peer != peer_) enet_peer_reset(c.peer);
                candidates_.clear();
                if (peer_) Keep(peer_->host);
            } else if (isHost_ && phase_ == Phase::Listening && !peer_) {
                const Endpoint from = FromEnet(event.peer->address);
                const bool punched =
                    std::find(punchTo_.begin(), punchTo_.end(), from) != punchTo_.end();
                if (turn_ && from == turn_->local())
                    Say(Step::ConnectedViaRelay, ToString(turn_->relayed()));
                else if (hasPeerRelay_ && from == peerRelay_)
                    Say(Step::ConnectedViaRelay, ToString(from));
                else
                    Say(Step::ConnectedVia, (punched ? "punched " : "") + ToString(from));
                punchTo_.clear();
            }
            if (event.peer == peer_ || !peer_) heard_ = enet_time_get();
            if (isHost_ && phase_ == Phase::Listening && !peer_) {
                peer_ = event.peer;
                Configure(peer_);
            } else if (event.peer != peer_) {
                Refuse(event.peer, RefuseReason::Busy);
                break;
            }
            Connected(peer_);
            phase_ = Phase::Handshaking;
            if (isHost_ || ready_) SayHello();
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            if (event.peer == departing_) departing_ = nullptr;
            if (event.peer != peer_) break;
            peer_ = nullptr;
            Finish(phase_ == Phase::Connecting ? End::ConnectFailed : End::Lost);
            break;
        case ENET_EVENT_TYPE_RECEIVE: {
            Message m;
            if (event.peer == peer_) heard_ = enet_time_get();
            if (event.peer != peer_ || phase_ == Phase::Ended) {
                // Whoever else talks is ignored; so is the opponent once it is over.
            } else if (!Decode(event.packet->data, event.packet->dataLength, m)) {
                ++counts_.malformed;
            } else {
                HandleMessage(m);
            }
            enet_packet_destroy(event.packet);
            break;
        }
        case ENET_EVENT_TYPE_NONE:
            break;
    }
}

void Session::HandleMessage(const Message& message) {
    std::visit([this](const auto& m) { On(m); }, message);
}

void Session::On(const Hello& m) {
    if (phase_ != Phase::Handshaking || helloSeen_) return void(++counts_.refused);
    helloSeen_ = true;
    peerIdentity_ = m.identity;
    if (m.magic != kMagic || m.protocol != kProtocolVersion || m.identity != identity_) {
        if (m.magic != kMagic || m.protocol != kProtocolVersion)
            peerIdentity_ = "protocol " + std::to_string(m.protocol);
        Refuse(peer_, RefuseReason::VersionMismatch);
        Finish(End::VersionMismatch);
    }
}

void Session::On(const Net::Refuse& m) {
    if (phase_ == Phase::Playing) return void(++counts_.refused);
    peerIdentity_ = m.identity;
    Finish(m.reason == RefuseReason::Busy ? End::Busy : End::VersionMismatch);
}

void Session::On(const Ping& m) {
    // Pings travel unreliably: one may overtake the Hello, or come after play began.
    if (isHost_) return void(++counts_.refused);
    if (phase_ == Phase::Handshaking) Send(peer_, Pong{m.id, m.timeMs});
}

void Session::On(const Pong& m) {
    // A pong of a ping never sent, or from far too long ago, is no measurement; one that comes
    // after the measurement is merely late.
    const uint32_t rtt = enet_time_get() - m.timeMs;
    if (!isHost_ || m.id >= pingsSent_ || rtt > kMeasureMs) return void(++counts_.refused);
    if (phase_ == Phase::Handshaking) samples_.push_back(rtt);
}

void Session::On(const Rules& m) {
    if (isHost_ || phase_ != Phase::Handshaking || !helloSeen_) return void(++counts_.refused);
    rules_ = m;
    StartPlaying();
}

void Session::On(const Inputs& m) {
    // The host starts first; its inputs may reach the guest before its rules. Resent anyway.
    if (phase_ != Phase::Playing) return;
    if (rollback_->Receive(m) == Rollback::Verdict::Refused) ++counts_.refused;
}

void Session::On(const Bye& m) {
    const End why = m.reason == ByeReason::Quit       ? End::PeerQuit
                    : m.reason == ByeReason::Finished ? End::Finished
                                                      : End::Desync;
    Finish(why, why == End::Desync ? m.frame : (rollback_ ? rollback_->frame() : 0));
}

void Session::Measure() {
    // Measured once this side is ready too: a busy start-up would only add to the round trip.
    if (!rulesSet_) return;
    const uint32_t now = enet_time_get();
    if (pingsSent_ == 0) measureStart_ = now;
    const bool enough = samples_.size() >= kRoundTripSamples || now - measureStart_ >= kMeasureMs;
    if (!enough) {
        if (pingsSent_ < 255 && (pingsSent_ == 0 || now - lastPing_ >= kPingGapMs)) {
            Send(peer_, Ping{pingsSent_++, now});
            lastPing_ = now;
        }
        return;
    }
    if (samples_.empty()) {
        roundTripMs_ = int(peer_->roundTripTime);
    } else {
        std::sort(samples_.begin(), samples_.end());
        roundTripMs_ = int(samples_[samples_.size() / 2]);
    }
    // The rules carry lockstep's delay; both sides play with it less the frames guessing hides.
    rules_.delay = uint8_t(localDelay_ >= 0 ? std::min(localDelay_, kMaxLocalDelay) + kHiddenFrames
                                            : InputDelayFor(roundTripMs_));
    Send(peer_, rules_);
    StartPlaying();
}

int Session::currentRoundTripMs() const {
    return peer_ ? int(peer_->roundTripTime) : -1;
}

void Session::StartPlaying() {
    rollback_ = std::make_unique<Rollback>(int(rules_.delay) - kHiddenFrames);
    phase_ = Phase::Playing;
    enet_peer_ping_interval(peer_, kPlayingPingIntervalMs);
}

void Session::Leave(ByeReason reason) {
    if (phase_ == Phase::Ended) return;
    const End why = phase_ != Phase::Playing        ? End::Cancelled
                    : reason == ByeReason::Finished ? End::Finished
                                                    : End::Quit;
    const uint32_t frame = rollback_ ? rollback_->frame() : 0;
    const bool connected = phase_ == Phase::Handshaking || phase_ == Phase::Playing;
    Finish(why, frame);
    if (peer_ && connected) Send(peer_, Bye{reason, frame});
    Depart();
}

bool Session::mapped() const {
    return portMap_ && portMap_->state() == PortMap::State::Mapped;
}

void Session::Say(Step step, const std::string& detail, Routers routers) {
    reports_.push_back({step, detail, routers});
}

void Session::SendRaw(ENetHost* from, const Endpoint& to, const std::vector<uint8_t>& bytes,
                      int ttl) {
    const ENetAddress address = ToEnet(to);
    ENetBuffer buffer;
    buffer.data = const_cast<uint8_t*>(bytes.data());
    buffer.dataLength = bytes.size();
    int was = 0;
    socklen_t size = sizeof was;
    const bool limited = ttl > 0 &&
                         getsockopt(from->socket, IPPROTO_IP, IP_TTL, &was, &size) == 0 &&
                         setsockopt(from->socket, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) == 0;
    // What is meant to die on the way is never sent farther.
    if (ttl > 0 && !limited) return;
    enet_socket_send(from->socket, &address, &buffer, 1);
    if (limited) setsockopt(from->socket, IPPROTO_IP, IP_TTL, &was, sizeof was);
}

void Session::AskStun(const std::string& server) {
    if (server.empty()) return;
    stunName_ = server;
    std::string name;
    if (!SplitServer(server, name, stunServer_.port)) {
        stun_ = Ask::Done;
        Say(Step::StunNoAnswer, server);
        return;
    }
    lookup_ = std::make_unique<Lookup>(name);
    stunAskedAt_ = enet_time_get();
    stunPolledAt_ = 0;
    NewTransaction(transaction_);
    stun_ = Ask::Asking;
    Say(Step::StunAsked, server);
}

void Session::PollStun(uint32_t now) {
    if (stun_ != Ask::Asking) return;
    // A pass held up elsewhere (UPnP's discovery can keep the game waiting for seconds, with
    // the answer unread in the socket) is no time the server had to answer in.
    if (stunPolledAt_ != 0 && int32_t(now - stunPolledAt_) > int32_t(kStunRetryMs))
        stunAskedAt_ += now - stunPolledAt_ - kStunRetryMs;
    stunPolledAt_ = now;
    // One time limit for all of it, the name's lookup included.
    const bool late = int32_t(now - stunAskedAt_) >= int32_t(kStunWaitMs);
    if (lookup_) {
        const Lookup::State found = lookup_->Poll();
        if (found == Lookup::State::Found) {
            stunServer_.address = lookup_->address();
            lookup_.reset();
            stunSentAt_ = now - kStunRetryMs;
        } else if (found == Lookup::State::Failed || late) {
            lookup_.reset();
            stun_ = Ask::Done;
            return Say(Step::StunNoAnswer, stunName_);
        } else {
            return;
        }
    }
    if (late) {
        // An answer from the first address and none from the second leaves the router unknown.
        stun_ = Ask::Done;
        if (!hasPublic_) Say(Step::StunNoAnswer, stunName_);
        return;
    }
    if (int32_t(now - stunSentAt_) >= int32_t(kStunRetryMs)) {
        stunSentAt_ = now;
        SendRaw(reachHost(), hasPublic_ ? stunOther_ : stunServer_,
                StunBindingRequest(transaction_));
    }
}

void Session::Advertise(const std::string& stun, bool mapPort) {
    if (!isHost_ || advertising_ || !host_) return;
    advertising_ = true;
    portMap_ = std::make_unique<PortMap>();
    if (mapPort) {
        Say(Step::MappingAsked);
        // The spectators' port too, so that watchers outside the LAN reach it.
        portMap_->Start(uint16_t(port()), enet_time_get(), uint16_t(port() + kSpectatePortOffset));
    }
    AskStun(stun);
}

void Session::Own(ENetHost* host) {
    host->checksum = enet_crc32;
    host->intercept = Intercept;
    Owners().emplace_back(host, this);
}

std::unique_ptr<Session> Session::JoinCode(const Code& invite, const std::string& stun,
                                           const std::string& identity, std::string& error,
                                           bool mapPort) {
    ENetHost* socket = OpenHost(-1, kCandidatePeers, kChannels, error);
    if (!socket) return nullptr;
    std::unique_ptr<Session> s(new Session());
    s->Adopt(socket);
    s->identity_ = identity;
    s->phase_ = Phase::Connecting;
    s->joinedAt_ = s->lastRetry_ = enet_time_get();
    auto add = [&](const Endpoint& to, const char* path) {
        for (const Candidate& c : s->candidates_)
            if (c.to == to) return;
        const ENetAddress address = ToEnet(to);
        if (ENetPeer* peer = enet_host_connect(s->host_, &address, kChannels, kMagic)) {
            s->candidates_.push_back({peer, to, path, s->host_});
            s->Say(path[0] == 'L' ? Step::TryingLan : Step::TryingPublic, ToString(to));
        }
    };
    s->hostPort_ = !invite.lan.empty() ? invite.lanPort
                   : invite.hasMapped  ? invite.mapped.port
                                       : invite.stun.port;
    // The public endpoints first: a host on a public address names it among its LAN ones too,
    // and the path is called by the first name it was tried under.
    if (invite.hasMapped) add(invite.mapped, "mapped");
    if (invite.hasStun) add(invite.stun, "public");
    for (uint32_t a : invite.lan) add({a, invite.lanPort}, "LAN");
    // The host's relay lets this side in only once the host has its reply code and no direct
    // path opened: until then the relay drops these attempts.
    if (invite.hasRelay) add(invite.relay, "relay");
    s->hasPeerRelay_ = invite.hasRelay;
    if (invite.hasStun) s->relayPermit_.push_back(invite.stun.address);
    if (invite.hasMapped) s->relayPermit_.push_back(invite.mapped.address);
    enet_host_flush(s->host_);
    s->peerMapping_ = invite.dependent ? Mapping::Dependent : Mapping::Unknown;
    if (invite.hasMapped) s->openTo_.push_back({invite.mapped, "punched mapped"});
    if (invite.hasStun && !(invite.hasMapped && invite.stun == invite.mapped))
        s->openTo_.push_back({invite.stun, "punched public"});
    // A host that named no public endpoint cannot be punched through to: its LAN it is.
    s->lanOnly_ = s->openTo_.empty() && !invite.hasRelay;
    if (s->lanOnly_) {
        s->Say(Step::LanOnlyInvite);
        return s;
    }
    // Bound at once (port 0: any free one), for the router to be asked for its port.
    s->replyHost_ = OpenHost(0, kCandidatePeers, kChannels, error);
    if (!s->replyHost_) return nullptr;
    s->Own(s->replyHost_);
    if (mapPort) {
        s->portMap_ = std::make_unique<PortMap>();
        s->Say(Step::MappingAsked);
        s->portMap_->Start(uint16_t(PortOf(s->replyHost_)), enet_time_get());
    }
    s->AskStun(stun);
    return s;
}

void Session::Keep(ENetHost* kept) {
    if (kept == replyHost_) {
        Drop(host_);
        host_ = replyHost_;
        replyHost_ = nullptr;
    } else {
        // The reply code's socket, its mapping and its STUN question are no longer needed.
        Drop(replyHost_);
        portMap_.reset();
        lookup_.reset();
        if (stun_ == Ask::Asking) stun_ = Ask::Done;
    }
}

bool Session::Answer(const Code& reply) {
    if (!isHost_ || !reply.reply || !host_) return false;
    punchTo_.clear();
    auto add = [&](const Endpoint& e) {
        if (std::find(punchTo_.begin(), punchTo_.end(), e) == punchTo_.end()) punchTo_.push_back(e);
    };
    if (reply.hasStun) add(reply.stun);
    if (reply.hasMapped) add(reply.mapped);
    for (uint32_t a : reply.lan) add({a, reply.lanPort});
    relayPermit_.clear();
    if (reply.hasStun) relayPermit_.push_back(reply.stun.address);
    if (reply.hasMapped) relayPermit_.push_back(reply.mapped.address);
    hasPeerRelay_ = reply.hasRelay;
    peerRelay_ = reply.relay;
    relayOpened_ = false;
    if (turn_) turn_->Forget();
    peerMapping_ = reply.dependent ? Mapping::Dependent : Mapping::Unknown;
    std::string to;
    for (const Endpoint& e : punchTo_) to += (to.empty() ? "" : ", ") + ToString(e);
    Say(Step::Punching, to);
    punchUntil_ = enet_time_get() + kPunchMs;
    lastPunch_ = enet_time_get() - kPunchGapMs;
    return true;
}

void Session::MakeCode() {
    Code c;
    c.reply = !isHost_;
    if (portMap_ && portMap_->state() == PortMap::State::Mapped) {
        c.hasMapped = true;
        c.mapped = portMap_->mapped();
    }
    c.hasStun = hasPublic_;
    c.stun = public_;
    c.dependent = mapping_ == Mapping::Dependent;
    for (const std::string& a : LocalAddresses())
        if (c.lan.size() < kMaxLanAddresses && ParseIp(a) >> 24 != 127) c.lan.push_back(ParseIp(a));
    c.lanPort = uint16_t(PortOf(reachHost()));
    if (!c.hasMapped && !c.hasStun && c.lan.empty()) return;
    if (turn_ && turn_->state() == TurnBridge::State::Ready) {
        c.hasRelay = true;
        c.relay = turn_->relayed();
    }
    if (!c.hasMapped && !c.hasStun && c.lan.empty() && !c.hasRelay) return;
    (isHost_ ? invite_ : reply_) = EncodeCode(c);
}

void Session::PollReach(uint32_t now) {
    if (!host_) return;
    PollStun(now);
    if (portMap_ && (isHost_ || now - joinedAt_ >= kGuestRouterAfterMs)) {
        portMap_->Poll(now);
        // The router's answer, once (it may come at once, from Start()).
        const PortMap::State state = portMap_->state();
        if (state != mapSaid_ && state == PortMap::State::Mapped)
            Say(Step::MappingGot, ToString(portMap_->mapped()) + " " + portMap_->how());
        if (state != mapSaid_ && state == PortMap::State::Refused) {
            const PortMap::Refusal why = portMap_->why();
            Say(why == PortMap::Refusal::NoRouter    ? Step::MappingNoRouter
                : why == PortMap::Refusal::NoAddress ? Step::MappingNoAddress
                                                     : Step::MappingRefused,
                std::to_string(portMap_->error()));
        }
        mapSaid_ = state;
    }
    PollRelay(now);
    const bool relayAsking = turn_ && turn_->state() == TurnBridge::State::Asking;
    // The host's invite, once the router and the STUN and TURN servers have had their say.
    if (isHost_ && advertising_ && !advertised_ && stun_ != Ask::Asking && !relayAsking &&
        portMap_->state() != PortMap::State::Asking) {
        advertised_ = true;
        const bool relayed = turn_ && turn_->state() == TurnBridge::State::Ready;
        if (!hasPublic_ && !mapped() && !relayed) Say(Step::NotReachable);
        // A public address of this machine's own, at its own port: no router in the way.
        const std::vector<std::string> own = LocalAddresses();
        const bool routed = !hasPublic_ || public_.port != port() ||
                            std::none_of(own.begin(), own.end(), [&](const std::string& a) {
                                return ParseIp(a) == public_.address;
                            });
        if (!portMap_->alsoMapped() && routed)
            Say(Step::WatchersLanOnly, std::to_string(port() + kSpectatePortOffset));
        MakeCode();
    }
    if (!punchTo_.empty() && phase_ == Phase::Listening) {
        if (int32_t(now - punchUntil_) >= 0) {
            punchTo_.clear();
            Say(Step::PunchFailed, std::to_string(port()), {mapping_, peerMapping_});
            reports_.back().relay = relayConfigured_ || hasPeerRelay_;
        } else if (now - lastPunch_ >= kPunchGapMs) {
            lastPunch_ = now;
            for (const Endpoint& e : punchTo_)
                SendRaw(host_, e, std::vector<uint8_t>(std::begin(kPunch), std::end(kPunch)));
        }
    }
    if (!isHost_ && phase_ == Phase::Connecting) PollGuest(now);
}

void Session::PollGuest(uint32_t now) {
    if (candidates_.empty() && !replyHost_) return;
    if (lanOnly_ && now - joinedAt_ >= kTimeoutMs) {
        for (const Candidate& c : candidates_) enet_peer_reset(c.peer);
        candidates_.clear();
        return Finish(End::ConnectFailed);
    }
    // No direct path in time: the reply code lets the host open one. Before it is shown, the
    // reply socket opens this side's router towards the host (see kOpenTtl), and goes on
    // doing so.
    const bool reachKnown = stun_ != Ask::Asking &&
                            !(portMap_ && portMap_->state() == PortMap::State::Asking) &&
                            !(turn_ && turn_->state() == TurnBridge::State::Asking);
    if (replyHost_ && !replyAt_ && now - joinedAt_ >= kDirectMs && reachKnown) {
        replyAt_ = now;
        lastOpen_ = now - kRetryMs;
    }
    if (replyHost_ && replyAt_ && now - lastOpen_ >= kRetryMs) {
        lastOpen_ = now;
        for (const Open& o : openTo_)
            SendRaw(replyHost_, o.to, std::vector<uint8_t>(std::begin(kPunch), std::end(kPunch)),
                    kOpenTtl);
        if (reply_.empty()) {
            MakeCode();
            Say(Step::NeedReply, reply_);
        }
    }
    // The host's punch came through: its router expects this side now, from the port the punch
    // came to, at the port it came from (a port of its own when the host's router maps each
    // destination apart).
    for (const Endpoint& from : punchedBy_) {
        const auto open = std::find_if(openTo_.begin(), openTo_.end(),
                                       [&](const Open& o) { return o.to.address == from.address; });
        const bool tried =
            std::any_of(candidates_.begin(), candidates_.end(),
                        [&](const Candidate& c) { return c.from == replyHost_ && c.to == from; });
        if (!replyHost_ || open == openTo_.end() || tried) continue;
        const ENetAddress address = ToEnet(from);
        if (ENetPeer* peer = enet_host_connect(replyHost_, &address, kChannels, kMagic)) {
            candidates_.push_back({peer, from, open->path, replyHost_});
            enet_host_flush(replyHost_);
        }
    }
    punchedBy_.clear();
    if (replyAt_ && !advised_ && now - replyAt_ >= kAdviceMs) {
        advised_ = true;
        Say(Step::NoWayYet, std::to_string(hostPort_), {peerMapping_, mapping_});
        reports_.back().relay = relayConfigured_ || hasPeerRelay_;
    }
    if (replyAt_ && now - replyAt_ >= kAnswerWaitMs) {
        for (const Candidate& c : candidates_) enet_peer_reset(c.peer);
        candidates_.clear();
        return Finish(End::Unreachable);
    }
    // An attempt still unanswered starts again, so that one lands within the host's punching.
    if (now - lastRetry_ >= kRetryMs) {
        lastRetry_ = now;
        for (Candidate& c : candidates_) {
            if (c.peer->state != ENET_PEER_STATE_CONNECTING) continue;
            enet_peer_reset(c.peer);
            const ENetAddress address = ToEnet(c.to);
            c.peer = enet_host_connect(c.from, &address, kChannels, kMagic);
        }
        candidates_.erase(std::remove_if(candidates_.begin(), candidates_.end(),
                                         [](const Candidate& c) { return !c.peer; }),
                          candidates_.end());
    }
}

int Session::Intercept(ENetHost* host, ENetEvent* event) {
    (void)event;
    Session* self = nullptr;
    for (auto& [h, s] : Owners())
        if (h == host) self = s;
    if (!self) return 0;
    // The relay's own messages, and the relayed peer's datagrams unframed.
    const TurnBridge::Take take =
        self->turn_ ? self->turn_->Intercept(host) : TurnBridge::Take::Passed;
    if (take == TurnBridge::Take::Consumed) return 1;
    const uint8_t* data = host->receivedData;
    const size_t size = host->receivedDataLength;
    const Endpoint from = FromEnet(host->receivedAddress);
    if (size == sizeof kPunch && std::equal(data, data + size, kPunch)) {
        if (host == self->replyHost_) self->punchedBy_.push_back(from);
        return 1;
    }
    if (take == TurnBridge::Take::Rewritten || !IsStun(data, size)) return 0;
    if (host != self->reachHost() || self->stun_ != Ask::Asking) return 1;
    Endpoint seen, other;
    if (!self->hasPublic_ && from == self->stunServer_ &&
        ParseStunBindingResponse(data, size, self->transaction_, seen, &other)) {
        self->hasPublic_ = true;
        self->public_ = seen;
        self->Say(Step::PublicAddress, ToString(seen));
        // Asked again from the same socket at the server's other address and port: the same
        // public port seen there means the router keeps one for every destination.
        if (other.port == 0 || other == self->stunServer_) {
            self->stun_ = Ask::Done;
        } else {
            self->stunOther_ = other;
            NewTransaction(self->transaction_);
            self->stunSentAt_ = enet_time_get() - kStunRetryMs;
        }
    } else if (self->hasPublic_ && from == self->stunOther_ &&
               ParseStunBindingResponse(data, size, self->transaction_, seen)) {
        self->stun_ = Ask::Done;
        if (seen == self->public_) {
            self->mapping_ = Mapping::Independent;
            self->Say(Step::RouterIndependent, ToString(self->public_));
        } else {
            // The port the server saw is for the server alone: the code names this machine's
            // own, which a player can forward.
            self->mapping_ = Mapping::Dependent;
            self->public_.port = uint16_t(PortOf(self->reachHost()));
            self->Say(Step::RouterDependent, ToString(self->public_));
        }
    }
    return 1;
}

void Session::UseRelay(const TurnServer& turn) {
    if (turn.server.empty() || !host_ || turn_) return;
    relayConfigured_ = true;
    std::string error;
    turn_ = TurnBridge::Open(host_, turn.server, turn.user, turn.password, error);
    if (!turn_) return Say(Step::RelayNoAnswer, turn.server + ": " + error);
    Say(Step::RelayAsked, turn.server);
    // A guest lets the host in at once: the host sends to this relay only when it chose to.
    if (!isHost_)
        for (uint32_t a : relayPermit_) turn_->Permit(a);
}

void Session::PollRelay(uint32_t now) {
    // Host: no direct path within kRelayAfterMs of the reply code; one relay is enough, this
    // side's if it has one (and the reply code says whom to let in).
    if (isHost_ && !relayOpened_ && !punchTo_.empty() && phase_ == Phase::Listening &&
        int32_t(now - (punchUntil_ - kPunchMs)) >= int32_t(kRelayAfterMs)) {
        relayOpened_ = true;
        if (turn_ && turn_->state() == TurnBridge::State::Ready && !relayPermit_.empty()) {
            for (uint32_t a : relayPermit_) turn_->Permit(a);
        } else if (hasPeerRelay_) {
            punchTo_.push_back(peerRelay_);
        }
    }
    if (!turn_) return;
    const TurnBridge::State state = turn_->state();
    if (int(state) != relaySaid_) {
        relaySaid_ = int(state);
        switch (state) {
            case TurnBridge::State::Ready:
                Say(Step::RelayAddress, ToString(turn_->relayed()));
                break;
            case TurnBridge::State::NoAnswer:
                Say(Step::RelayNoAnswer, turn_->server());
                break;
            case TurnBridge::State::Denied:
                Say(Step::RelayDenied, turn_->server());
                break;
            case TurnBridge::State::Refused:
                Say(Step::RelayRefused, std::to_string(turn_->error()));
                break;
            case TurnBridge::State::Asking:
                break;
        }
    }
    // Guest: the host came through this side's relay; ENet knocks at it by the loopback.
    if (!isHost_ && turn_->TakeNewPeer() && phase_ == Phase::Connecting) {
        const ENetAddress address = ToEnet(turn_->local());
        if (ENetPeer* peer = enet_host_connect(host_, &address, kChannels, kMagic))
            candidates_.push_back({peer, turn_->local(), "relay", host_});
    }
}

void Session::SetClock(uint32_t ms) {
    enet_time_set(ms);
}

std::vector<std::string> Session::LocalAddresses() {
    std::vector<std::string> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
            const in_addr ip = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr;
            if ((ntohl(ip.s_addr) >> 24) == 127) continue;
            char text[INET_ADDRSTRLEN];
            if (inet_ntop(AF_INET, &ip, text, sizeof text)) found.push_back(text);
        }
        freeifaddrs(list);
    }
    if (found.empty()) found.push_back("127.0.0.1");
    return found;
}

}  // namespace Net
