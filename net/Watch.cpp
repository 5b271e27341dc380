/*
 * Streams a match's frame inputs from a host (SpectatorFeed) to watchers (SpectatorLink) over one
 * reliable ENet channel. A watcher connects and sends kWatch with a magic and its build identity.
 * The host turns a mismatch or a full house away with kRefuse; otherwise it sends kHeader once per
 * match, then kFrames batches, each starting at the index the watcher already holds, then kFinish.
 * Watchers report progress with kPlayed, and the host drops one that falls too far behind. Begin,
 * Add and Finish feed the host's side, both Polls service the network, and Acknowledge reports the
 * watcher's position.
 */
#include "Watch.h"

#include <enet/enet.h>

#include <algorithm>

#include "Enet.h"
#include "Protocol.h"

namespace Net {

namespace {

// The messages between a host and its watchers, one per packet, all on ENet's reliable channel:
// a type byte, then little-endian fields.
enum Type : uint8_t {
    kWatch = 1,   // watcher: magic, identity length, identity
    kRefuse = 2,  // host: reason, identity length, identity; it disconnects after
    kHeader = 3,  // host: the match's header
    kFrames = 4,  // host: first frame, then both inputs of each frame
    kFinish = 5,  // host: the match has no more frames
    kPlayed = 6,  // watcher: match, frames played
};
enum Reason : uint8_t { kVersion = 1, kFull = 2, kBehind = 3 };
constexpr uint32_t kWatchMagic = 0x48435457;  // "WTCH"
constexpr size_t kChannels = 1;

// Little-endian: 0x01020304 goes out as 04 03 02 01. Get32 reads it back the same way and needs
// four readable bytes.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Layout is the type, the head, one length byte, then the id, cut to 255 bytes so that its length
// fits that byte. Example: kRefuse, head {kFull}, id "ab" gives five bytes: 2, 2, 2, 'a', 'b'.
std::vector<uint8_t> Named(uint8_t type, const std::vector<uint8_t>& head, const std::string& id) {
    const size_t n = std::min<size_t>(id.size(), 255);
    std::vector<uint8_t> b(1 + head.size() + 1 + n);
    b[0] = type;
    std::copy(head.begin(), head.end(), b.begin() + 1);
    b[1 + head.size()] = uint8_t(n);
    std::copy(id.begin(), id.begin() + long(n), b.begin() + 2 + long(head.size()));
    return b;
}

// The identity after a Named() message's head of `headSize` bytes; false (`out` empty) when
// malformed, too long, or not printable ASCII: the name ends up on screen and in the log.
bool ReadName(const uint8_t* data, size_t size, size_t headSize, std::string& out) {
    out.clear();
    // The length byte must account for every remaining byte exactly, so both extra and missing
    // bytes reject. Example: headSize 4 and a 3-byte name need size 1 + 4 + 1 + 3 = 9.
    if (size < 1 + headSize + 1 || size != 1 + headSize + 1 + data[1 + headSize]) return false;
    std::string name(reinterpret_cast<const char*>(data) + 2 + headSize, data[1 + headSize]);
    if (!IsPlainIdentity(name)) return false;
    out = std::move(name);
    return true;
}

// enet_peer_send takes the packet only when it succeeds, so on failure it is destroyed here.
void SendTo(ENetPeer* peer, const std::vector<uint8_t>& bytes) {
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
}

}  // namespace

std::unique_ptr<SpectatorFeed> SpectatorFeed::Open(int port, const std::string& identity,
                                                   std::string& error) {
    // Room for those being refused or dropped while they say goodbye.
    ENetHost* host = OpenHost(port, 3 * kMaxSpectators, kChannels, error);
    if (!host) return nullptr;
    std::unique_ptr<SpectatorFeed> feed(new SpectatorFeed());
    feed->host_ = host;
    feed->identity_ = identity;
    return feed;
}

SpectatorFeed::~SpectatorFeed() {
    for (Watcher& w : watchers_) enet_peer_disconnect_now(w.peer, 0);
    enet_host_destroy(host_);
}

int SpectatorFeed::port() const {
    return host_->address.port;
}

// A new match number makes SendDue send the header again to every watcher and restart its counts;
// addedAt_ stays index for index with frames_.
void SpectatorFeed::Begin(const std::vector<uint8_t>& header) {
    ++match_;
    header_ = header;
    frames_.clear();
    addedAt_.clear();
    finished_ = false;
}

void SpectatorFeed::Add(const FrameInputs& inputs) {
    // Ignored before the first Begin, and after Finish until the next Begin.
    if (match_ == 0 || finished_) return;
    frames_.push_back(inputs);
    addedAt_.push_back(enet_time_get());
}

void SpectatorFeed::Finish() {
    finished_ = true;
}

std::vector<std::string> SpectatorFeed::TakeNews() {
    std::vector<std::string> news;
    news.swap(news_);
    return news;
}

uint64_t SpectatorFeed::bytesSent() const {
    // ENet counts only payload bytes, so each packet's IP and UDP header is added on top.
    return host_->totalSentData + uint64_t(kIpUdpHeaderBytes) * host_->totalSentPackets;
}

SpectatorFeed::Watcher* SpectatorFeed::Find(ENetPeer* peer) {
    for (Watcher& w : watchers_)
        if (w.peer == peer) return &w;
    return nullptr;
}

// The refusal is queued before disconnect_later so that it still reaches the watcher. The erase
// shifts later watchers down, so a caller looping by index must not advance.
void SpectatorFeed::Drop(size_t index, uint8_t reason, const std::string& news) {
    ENetPeer* peer = watchers_[index].peer;
    SendTo(peer, Named(kRefuse, {reason}, identity_));
    enet_peer_disconnect_later(peer, 0);
    watchers_.erase(watchers_.begin() + long(index));
    news_.push_back(news + " (" + std::to_string(watchers_.size()) + " watching)");
}

void SpectatorFeed::SendDue(Watcher& w, uint32_t now, bool all) {
    if (!w.hello || match_ == 0) return;
    // The first call after a new match resets this watcher's counters and opens its batch timer.
    if (w.match != match_) {
        SendTo(w.peer, Named(kHeader, header_, ""));
        w.match = match_;
        w.sent = w.played = 0;
        w.finishSent = false;
        w.lastSend = now;
    }
    // Frames go out only when enough wait, enough time has passed, the match is finished or all
    // asks for it. Then everything waiting goes, split into packets of at most
    // kMaxFramesPerPacket; with a limit of 32, 70 waiting frames would go as 32, 32 and 6.
    const size_t waiting = frames_.size() - w.sent;
    if (waiting > 0 &&
        (all || waiting >= kBatchFrames || now - w.lastSend >= kBatchMs || finished_)) {
        while (w.sent < frames_.size()) {
            const size_t n = std::min(frames_.size() - w.sent, kMaxFramesPerPacket);
            std::vector<uint8_t> b{kFrames};
            // The starting index lets the watcher take a packet only where its own frames end.
            Put32(b, uint32_t(w.sent));
            for (size_t i = w.sent; i < w.sent + n; ++i)
                b.insert(b.end(), frames_[i].begin(), frames_[i].end());
            SendTo(w.peer, b);
            w.sent += n;
        }
        w.lastSend = now;
    }
    // kFinish follows the last frames on the same reliable channel, so it arrives after them.
    if (finished_ && w.sent == frames_.size() && !w.finishSent) {
        SendTo(w.peer, {kFinish});
        w.finishSent = true;
    }
}

void SpectatorFeed::Poll() {
    ENetEvent event;
    uint32_t now = enet_time_get();
    while (enet_host_service(host_, &event, 0) > 0) {
        now = enet_time_get();
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                // A refused peer is never added to watchers_, so Find ignores its later events.
                if (watchers_.size() >= size_t(kMaxSpectators)) {
                    SendTo(event.peer, Named(kRefuse, {kFull}, identity_));
                    enet_peer_disconnect_later(event.peer, 0);
                    news_.push_back("spectators: refused one more than " +
                                    std::to_string(kMaxSpectators));
                    break;
                }
                enet_peer_timeout(event.peer, 0, kDropMs, kDropMs);
                watchers_.push_back(Watcher{event.peer});
                watchers_.back().since = now;
                break;
            case ENET_EVENT_TYPE_RECEIVE: {
                const uint8_t* d = event.packet->data;
                const size_t size = event.packet->dataLength;
                Watcher* w = Find(event.peer);
                // Only a watcher's first kWatch counts; later ones are ignored.
                if (w && size >= 1 && d[0] == kWatch && !w->hello) {
                    std::string id;
                    // Reading the magic at d + 1 is within bounds because ReadName has already
                    // checked the 4-byte head and the size.
                    if (!ReadName(d, size, 4, id) || Get32(d + 1) != kWatchMagic ||
                        id != identity_) {
                        Drop(size_t(w - watchers_.data()), kVersion,
                             "spectators: refused the build " + id);
                    } else {
                        w->hello = true;
                        w->since = now;
                        news_.push_back("spectators: one came (" +
                                        std::to_string(watchers_.size()) + " watching)");
                    }
                } else if (w && size == 9 && d[0] == kPlayed && Get32(d + 1) == match_ &&
                           Get32(d + 5) > w->played && Get32(d + 5) <= frames_.size()) {
                    // Only a kPlayed for the current match that moves forward and stays within the
                    // frames held is taken, so played can index addedAt_ below.
                    w->played = Get32(d + 5);
                    w->since = now;
                }
                enet_packet_destroy(event.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT:
                // Peers refused at connect are not in watchers_ and leave no news.
                if (Watcher* w = Find(event.peer)) {
                    watchers_.erase(watchers_.begin() + (w - watchers_.data()));
                    news_.push_back("spectators: one left (" + std::to_string(watchers_.size()) +
                                    " watching)");
                }
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
    }
    for (size_t i = 0; i < watchers_.size();) {
        Watcher& w = watchers_[i];
        SendDue(w, now);
        // How long ago the first frame it has not played was confirmed. One that joined late
        // catches up at full speed: it is only asked to keep making progress until it is near.
        const bool lacking = w.match == match_ && w.played < frames_.size();
        // played < frames_.size() here, so addedAt_[played] exists; the unsigned difference copes
        // with the clock's wraparound.
        const uint32_t behind = lacking ? now - addedAt_[w.played] : 0;
        if (w.hello && behind <= kDropMs) w.caughtUp = true;
        // Before it has caught up once, a watcher is dropped only after kDropMs with no hello or
        // progress; afterwards, when its oldest unplayed frame is older than kDropMs.
        if (w.caughtUp ? behind > kDropMs : now - w.since > kDropMs) {
            Drop(i, kBehind, "spectators: dropped one more than 5 s behind");
            continue;
        }
        ++i;
    }
    enet_host_flush(host_);
}

// Everything queued is sent at once, and the loop then waits, up to lingerMs, for each watcher's
// disconnect.
void SpectatorFeed::Close(uint32_t lingerMs) {
    const uint32_t start = enet_time_get();
    for (Watcher& w : watchers_) {
        SendDue(w, start, true);
        // Goes once the watcher has acknowledged everything queued before it.
        enet_peer_disconnect_later(w.peer, 0);
    }
    ENetEvent event;
    // The service waits in 10 ms steps and stops early on an ENet error.
    while (!watchers_.empty() && enet_time_get() - start < lingerMs &&
           enet_host_service(host_, &event, 10) >= 0) {
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        if (event.type != ENET_EVENT_TYPE_DISCONNECT) continue;
        if (Watcher* w = Find(event.peer))
            watchers_.erase(watchers_.begin() + (w - watchers_.data()));
    }
}

// The port given is the spectating port; kSpectatePortOffset is taken off here and added back by
// the other Connect, so the connection goes to that same port.
std::unique_ptr<SpectatorLink> SpectatorLink::Connect(const std::string& host, int port,
                                                      const std::string& identity,
                                                      std::string& error) {
    ENetAddress address;
    if (!InitEnet() || enet_address_set_host(&address, host.c_str()) != 0) {
        error = "cannot find the host " + host;
        return nullptr;
    }
    Code code;
    code.lan.push_back(ENET_NET_TO_HOST_32(address.host));
    code.lanPort = uint16_t(port - kSpectatePortOffset);
    return Connect(code, identity, error);
}

std::unique_ptr<SpectatorLink> SpectatorLink::Connect(const Code& invite,
                                                      const std::string& identity,
                                                      std::string& error) {
    // Every candidate is tried at once: the mapped address, the STUN one, then each LAN address.
    // The first to connect wins.
    std::vector<Endpoint> to;
    if (invite.hasMapped) to.push_back(invite.mapped);
    if (invite.hasStun) to.push_back(invite.stun);
    for (uint32_t a : invite.lan) to.push_back({a, invite.lanPort});
    if (to.empty()) {
        error = "the invite code names no address";
        return nullptr;
    }
    ENetHost* host = OpenHost(-1, to.size(), kChannels, error);
    if (!host) return nullptr;
    std::unique_ptr<SpectatorLink> link(new SpectatorLink());
    link->host_ = host;
    link->identity_ = identity;
    link->started_ = enet_time_get();
    for (const Endpoint& e : to) {
        ENetAddress address;
        address.host = ENET_HOST_TO_NET_32(e.address);
        address.port = uint16_t(e.port + kSpectatePortOffset);
        if (ENetPeer* peer = enet_host_connect(host, &address, kChannels, 0)) {
            enet_peer_timeout(peer, 0, kDropMs, kDropMs);
            link->candidates_.push_back(peer);
        }
    }
    return link;
}

SpectatorLink::~SpectatorLink() {
    if (peer_) enet_peer_disconnect_now(peer_, 0);
    enet_host_destroy(host_);
}

// Closing twice keeps the first reason. Unconnected candidates are reset silently, and the flush
// gets the disconnect on its way.
void SpectatorLink::Close(End why) {
    if (state_ == State::Ended) return;
    end_ = why;
    state_ = State::Ended;
    if (peer_) enet_peer_disconnect(peer_, 0);
    for (ENetPeer* c : candidates_) enet_peer_reset(c);
    candidates_.clear();
    enet_host_flush(host_);
}

void SpectatorLink::Handle(const uint8_t* d, size_t size) {
    if (size == 0) return;
    switch (d[0]) {
        case kRefuse:
            // Turned away all the same when the host's name cannot be shown.
            if (size >= 2) {
                // If ReadName fails, peerIdentity_ stays empty and the refusal still ends the
                // link.
                ReadName(d, size, 1, peerIdentity_);
                Close(d[1] == kFull      ? End::Full
                      : d[1] == kVersion ? End::VersionMismatch
                                         : End::Dropped);
            }
            break;
        case kHeader:
            // A Named() message with an empty name: the header, then a zero.
            if (size < 2 || d[size - 1] != 0) break;
            ++match_;
            header_.assign(d + 1, d + size - 1);
            frames_.clear();
            finished_ = false;
            acked_ = 0;
            break;
        case kFrames:
            // A batch is taken only if it starts exactly at the frames already held and carries
            // whole input pairs.
            if (size >= 5 && (size - 5) % 2 == 0 && Get32(d + 1) == frames_.size())
                for (size_t i = 5; i < size; i += 2) frames_.push_back({d[i], d[i + 1]});
            break;
        case kFinish:
            finished_ = true;
            break;
        default:
            break;
    }
}

void SpectatorLink::Poll(uint32_t waitMs) {
    if (state_ == State::Ended) return;
    ENetEvent event;
    // Only the first service waits waitMs; later ones use 0, so Poll returns as soon as the queue
    // is empty.
    for (uint32_t wait = waitMs;
         state_ != State::Ended && enet_host_service(host_, &event, wait) > 0; wait = 0) {
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                // Only the first candidate to connect is used; the rest are reset and then count
                // for nothing.
                if (peer_) break;
                peer_ = event.peer;
                for (ENetPeer* c : candidates_)
                    if (c != peer_) enet_peer_reset(c);
                candidates_.clear();
                state_ = State::Watching;
                {
                    std::vector<uint8_t> magic;
                    Put32(magic, kWatchMagic);
                    SendTo(peer_, Named(kWatch, magic, identity_));
                }
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                if (event.peer == peer_) Handle(event.packet->data, event.packet->dataLength);
                enet_packet_destroy(event.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                if (event.peer == peer_) {
                    peer_ = nullptr;
                    Close(End::Lost);
                } else {
                    candidates_.erase(
                        std::remove(candidates_.begin(), candidates_.end(), event.peer),
                        candidates_.end());
                    // Once every candidate has failed before any connected, the link ends with
                    // NoAnswer.
                    if (!peer_ && candidates_.empty()) Close(End::NoAnswer);
                }
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
    }
    // A link that is still connecting after kDropMs gives up even if candidates remain.
    if (state_ == State::Connecting && enet_time_get() - started_ > kDropMs) Close(End::NoAnswer);
}

void SpectatorLink::Acknowledge(size_t played) {
    // Only a change is sent, flushed at once so that the host sees progress without waiting for
    // the next service.
    if (state_ != State::Watching || match_ == 0 || played == acked_) return;
    std::vector<uint8_t> b{kPlayed};
    Put32(b, match_);
    Put32(b, uint32_t(played));
    SendTo(peer_, b);
    enet_host_flush(host_);
    acked_ = played;
}

}  // namespace Net
