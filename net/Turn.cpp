/*
 * Runs the client side of a TURN relay as a state machine that never touches a socket: requests
 * are encoded into a queue that TakeOutgoing() empties, and each datagram the caller receives goes
 * through Receive(). Start() sends a bare Allocate; the server's 401 gives a realm and nonce, from
 * which the long-term key is derived and the request is sent again, signed. A successful Allocate
 * sends the permissions and channels asked for earlier. Poll() then retransmits unanswered
 * requests and renews the allocation, permissions and channels. Times are the caller's
 * milliseconds.
 */
#include "Turn.h"

#include <nettle/hmac.h>
#include <nettle/md5.h>

#include <algorithm>

#include "Stun.h"

namespace Net {

namespace {

// The STUN magic cookie; it is also the XOR mask of every address written or read here.
constexpr uint32_t kCookie = 0x2112A442;
constexpr size_t kHeader = 20;
// Message classes, added to a method's number (methods below 16 only, as all of TURN's are).
constexpr uint16_t kIndication = 0x0010, kSuccess = 0x0100, kError = 0x0110;
constexpr uint16_t kSendIndication = 0x0016, kDataIndication = 0x0017;
enum Attribute : uint16_t {
    kUsername = 0x0006,
    kIntegrity = 0x0008,
    kErrorCode = 0x0009,
    kChannelNumber = 0x000C,
    kLifetime = 0x000D,
    kPeerAddress = 0x0012,
    kData = 0x0013,
    kRealm = 0x0014,
    kNonce = 0x0015,
    kRelayedAddress = 0x0016,
    kRequestedTransport = 0x0019,
    kMappedAddress = 0x0020,
};
constexpr size_t kIntegritySize = 20;  // HMAC-SHA1
constexpr uint8_t kUdp = 17;
// A server that keeps saying the nonce is stale is not believed for ever.
constexpr int kMostStale = 3;
// Channel numbers start here so that the first byte of channel data has 01 as its top bits, which
// IsChannelData() tests; Bind() hands out 0x4000, then 0x4001, and so on.
constexpr uint16_t kFirstChannel = 0x4000;

uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}
uint32_t Get32(const uint8_t* p) {
    return uint32_t(Get16(p)) << 16 | Get16(p + 2);
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, uint16_t(v >> 16));
    Put16(out, uint16_t(v));
}

std::vector<uint8_t> Hmac(const std::vector<uint8_t>& key, const uint8_t* data, size_t size) {
    hmac_sha1_ctx context;
    hmac_sha1_set_key(&context, key.size(), key.data());
    hmac_sha1_update(&context, size, data);
    std::vector<uint8_t> digest(SHA1_DIGEST_SIZE);
    hmac_sha1_digest(&context, digest.size(), digest.data());
    return digest;
}

// A message being written: the header, then attributes, the length kept up to date.
class Writer {
  public:
    // The length field starts at zero and grows with each attribute, so the bytes are always a
    // whole message.
    Writer(uint16_t type, const std::array<uint8_t, 12>& transaction) {
        Put16(bytes, type);
        Put16(bytes, 0);
        Put32(bytes, kCookie);
        bytes.insert(bytes.end(), transaction.begin(), transaction.end());
    }
    void Add(uint16_t type, const uint8_t* value, size_t size) {
        Put16(bytes, type);
        Put16(bytes, uint16_t(size));
        bytes.insert(bytes.end(), value, value + size);
        // Pads the value to a multiple of 4 while the attribute's own length keeps the unpadded
        // size; a 5-byte value adds 4 + 5 bytes, padded to 12.
        bytes.resize((bytes.size() + 3) / 4 * 4, 0);
        SetLength();
    }
    void Add(uint16_t type, const std::string& text) {
        Add(type, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    // The value is written big-endian, as STUN wants.
    void Add32(uint16_t type, uint32_t value) {
        const uint8_t v[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8),
                              uint8_t(value)};
        Add(type, v, sizeof v);
    }
    // XOR-MAPPED form: a reserved byte, family 1 (IPv4), the port XORed with the cookie's top 16
    // bits, then the address XORed with the whole cookie.
    void AddAddress(uint16_t type, const Endpoint& e) {
        const uint16_t port = uint16_t(e.port ^ (kCookie >> 16));
        const uint32_t a = e.address ^ kCookie;
        const uint8_t v[8] = {0,
                              1,
                              uint8_t(port >> 8),
                              uint8_t(port),
                              uint8_t(a >> 24),
                              uint8_t(a >> 16),
                              uint8_t(a >> 8),
                              uint8_t(a)};
        Add(type, v, sizeof v);
    }
    // MESSAGE-INTEGRITY over everything before it, the length already counting it.
    void Sign(const std::vector<uint8_t>& key) {
        // MESSAGE-INTEGRITY must be computed with the length already counting its own 24 bytes: a
        // 60-byte message gets a length of 60 + 24 - 20 = 64 before the HMAC is taken.
        const size_t at = bytes.size();
        const uint16_t length = uint16_t(at + 4 + kIntegritySize - kHeader);
        bytes[2] = uint8_t(length >> 8);
        bytes[3] = uint8_t(length);
        const std::vector<uint8_t> mac = Hmac(key, bytes.data(), at);
        Add(kIntegrity, mac.data(), mac.size());
    }
    std::vector<uint8_t> bytes;

  private:
    void SetLength() {
        const size_t length = bytes.size() - kHeader;
        bytes[2] = uint8_t(length >> 8);
        bytes[3] = uint8_t(length);
    }
};

// Every address attribute read here is taken as XORed, the same way Writer::AddAddress writes
// them.
bool ReadAddress(const uint8_t* v, uint16_t length, Endpoint& e) {
    if (length != 8 || v[1] != 1) return false;  // IPv4 only
    e.port = uint16_t(Get16(v + 2) ^ (kCookie >> 16));
    e.address = Get32(v + 4) ^ kCookie;
    return true;
}

}  // namespace

// What the client reads of a message from the server.
struct TurnMessage {
    // `data` points into the received datagram and is valid only as long as that buffer is.
    uint16_t type = 0;
    std::array<uint8_t, 12> transaction{};
    int error = 0;
    std::string realm, nonce;
    bool hasRelayed = false, hasMapped = false, hasPeer = false, hasData = false;
    Endpoint relayed, mapped, peer;
    uint32_t lifetime = 0;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    size_t integrityAt = 0;  ///< offset of MESSAGE-INTEGRITY; 0: none
};

namespace {

// false for anything but a whole, well-formed STUN message.
bool Parse(const uint8_t* d, size_t n, TurnMessage& m) {
    // The length field must match the datagram exactly; trailing bytes or a short datagram are
    // refused.
    if (!IsStun(d, n) || size_t(Get16(d + 2)) != n - kHeader) return false;
    m.type = Get16(d);
    std::copy(d + 8, d + kHeader, m.transaction.begin());
    for (size_t pos = kHeader; pos < n;) {
        if (pos + 4 > n) return false;
        const uint16_t type = Get16(d + pos), length = Get16(d + pos + 2);
        const uint8_t* v = d + pos + 4;
        if (pos + 4 + length > n) return false;
        switch (type) {
            case kErrorCode:
                if (length < 4) return false;
                // The class is the low 3 bits of the third byte and the number is the fourth:
                // class 4 with number 1 gives 401.
                m.error = (v[2] & 7) * 100 + v[3];
                break;
            case kRealm:
                m.realm.assign(reinterpret_cast<const char*>(v), length);
                break;
            case kNonce:
                m.nonce.assign(reinterpret_cast<const char*>(v), length);
                break;
            case kLifetime:
                if (length != 4) return false;
                m.lifetime = Get32(v);
                break;
            case kRelayedAddress:
                // A relayed address that is not IPv4 leaves hasRelayed false, so the Allocate
                // success counts as a refusal.
                m.hasRelayed = ReadAddress(v, length, m.relayed);
                break;
            case kMappedAddress:
                m.hasMapped = ReadAddress(v, length, m.mapped);
                break;
            case kPeerAddress:
                m.hasPeer = ReadAddress(v, length, m.peer);
                break;
            case kData:
                m.hasData = true;
                m.data = v;
                m.dataSize = length;
                break;
            case kIntegrity:
                if (length != kIntegritySize) return false;
                // What follows it (a FINGERPRINT at most) is not covered: nothing else is read.
                m.integrityAt = pos;
                return true;
        }
        // Steps over the value and its padding to the next 4-byte boundary.
        pos += 4 + (length + 3u) / 4 * 4;
    }
    return true;
}

bool IntegrityHolds(const uint8_t* d, const TurnMessage& m, const std::vector<uint8_t>& key) {
    // Before a 401 has supplied realm and nonce there is no key, so no answer can pass.
    if (!m.integrityAt || key.empty()) return false;
    // The length as it stood when the server signed: up to the end of MESSAGE-INTEGRITY.
    std::vector<uint8_t> signed_(d, d + m.integrityAt);
    // Same arithmetic as Writer::Sign: the length is restored to end at MESSAGE-INTEGRITY,
    // whatever else the server appended.
    const size_t length = m.integrityAt + 4 + kIntegritySize - kHeader;
    signed_[2] = uint8_t(length >> 8);
    signed_[3] = uint8_t(length);
    const std::vector<uint8_t> mac = Hmac(key, signed_.data(), signed_.size());
    // Compares the 20 digest bytes that follow the attribute's 4-byte header.
    return std::equal(mac.begin(), mac.end(), d + m.integrityAt + 4);
}

}  // namespace

bool IsChannelData(const uint8_t* data, size_t size) {
    // Channel numbers lie in 0x4000–0x7FFF, so the top two bits are 01, whereas a STUN message has
    // them clear.
    return size >= kChannelDataHeader && (data[0] & 0xC0) == 0x40;
}

TurnClient::TurnClient(const std::string& user, const std::string& password, uint32_t seed)
    : user_(user), password_(password), random_(seed) {}

void TurnClient::Start(uint32_t now) {
    // Only an idle client starts; any later call does nothing.
    if (state_ != State::Idle) return;
    state_ = State::Allocating;
    Send(Ask(Method::Allocate), now);
}

TurnClient::Request TurnClient::Ask(Method method, const Endpoint& peer, uint16_t channel,
                                    uint32_t lifetime) {
    // The transaction, send time and tries are filled in by Send().
    Request r{};
    r.method = method;
    r.peer = peer;
    r.channel = channel;
    r.lifetime = lifetime;
    return r;
}

void TurnClient::Send(Request r, uint32_t now) {
    // Each Send, including a resend after 401 or 438, draws a fresh transaction, so late answers
    // to the old one no longer match anything pending.
    for (uint8_t& b : r.transaction) b = uint8_t(random_());
    r.sentAt = now;
    r.tries = 1;
    // Whether to sign is fixed when the request is sent; Poll's retransmissions re-encode with the
    // same choice.
    r.authed = !key_.empty();
    outgoing_.push_back(Encode(r));
    pending_.push_back(r);
}

std::vector<uint8_t> TurnClient::Encode(const Request& r) const {
    Writer w(uint16_t(r.method), r.transaction);
    switch (r.method) {
        case Method::Allocate:
            // REQUESTED-TRANSPORT carries the protocol number in its top byte and three reserved
            // zero bytes.
            w.Add32(kRequestedTransport, uint32_t(kUdp) << 24);
            break;
        case Method::Refresh:
            w.Add32(kLifetime, r.lifetime);
            break;
        case Method::CreatePermission:
            w.AddAddress(kPeerAddress, r.peer);
            break;
        case Method::ChannelBind:
            // The channel number sits in the top 16 bits and the lower 16 are reserved.
            w.Add32(kChannelNumber, uint32_t(r.channel) << 16);
            w.AddAddress(kPeerAddress, r.peer);
            break;
    }
    // Realm and nonce are read when encoding, so a retransmission after a nonce change carries the
    // new nonce.
    if (r.authed) {
        w.Add(kUsername, user_);
        w.Add(kRealm, realm_);
        w.Add(kNonce, nonce_);
        w.Sign(key_);
    }
    return w.bytes;
}

TurnClient::Input TurnClient::Receive(const uint8_t* data, size_t size, uint32_t now,
                                      Relayed& out) {
    if (IsChannelData(data, size)) {
        const uint16_t number = Get16(data);
        const size_t length = Get16(data + 2);
        // Over UDP the datagram may carry padding after the data, never less than the data.
        if (kChannelDataHeader + length > size) return Input::Handled;
        for (const Channel& c : channels_)
            if (c.number == number) {
                out = {c.peer, data + kChannelDataHeader, length};
                return Input::Data;
            }
        return Input::Handled;
    }
    TurnMessage m;
    // A datagram that looks like STUN but is malformed is still kept from ENet; anything else goes
    // back to the caller.
    if (!Parse(data, size, m)) return IsStun(data, size) ? Input::Handled : Input::NotOurs;
    if (m.type == kDataIndication) {
        // Data indications are unsigned and are accepted only while an allocation stands.
        if (!m.hasPeer || !m.hasData || state_ != State::Allocated) return Input::Handled;
        out = {m.peer, m.data, m.dataSize};
        return Input::Data;
    }
    // Example: type 0x0113 gives kind 0x0110 (an error) and method 0x0003.
    const uint16_t kind = m.type & 0x0110;
    if (kind != kSuccess && kind != kError) return Input::NotOurs;
    auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Request& r) {
        return r.transaction == m.transaction && uint16_t(r.method) == (m.type & ~0x0110);
    });
    if (it == pending_.end()) return Input::NotOurs;
    // An answer that says it is signed must check; a success must be signed (only an answer
    // to the bare first Allocate could not be, and that one is never a success).
    const bool signedOk = IntegrityHolds(data, m, key_);
    if ((kind == kSuccess || m.integrityAt) && !signedOk) return Input::Handled;
    // Copied before the erase, since erasing invalidates `it`.
    const Request r = *it;
    pending_.erase(it);
    Answered(r, kind, m, now);
    return Input::Handled;
}

void TurnClient::Answered(const Request& r, uint16_t kind, const TurnMessage& m, uint32_t now) {
    // Answers that arrive after a failure or a release change nothing.
    if (state_ == State::Failed || state_ == State::Released) return;
    if (kind == kSuccess) {
        switch (r.method) {
            case Method::Allocate:
                if (!m.hasRelayed) return Fail(Failure::Refused);
                relayed_ = m.relayed;
                mapped_ = m.mapped;
                // Without a LIFETIME the allocation is assumed to last 600 seconds.
                lifetimeS_ = m.lifetime ? m.lifetime : 600;
                state_ = State::Allocated;
                OnAllocated(now);
                break;
            case Method::Refresh:
                // The release of an allocation a run before this one left (437): now ours.
                if (state_ == State::Allocating) return Send(Ask(Method::Allocate), now);
                if (m.lifetime) lifetimeS_ = m.lifetime;
                break;
            case Method::ChannelBind:
                // Once bound, Wrap() sends to this peer as channel data instead of Send
                // indications.
                for (Channel& c : channels_)
                    if (c.number == r.channel) c.bound = true;
                break;
            case Method::CreatePermission:
                break;
        }
        return;
    }
    // Keeps the last error code for the caller.
    error_ = m.error;
    Request again = r;
    // Only an unsigned request may retry on 401, so a 401 to a signed request falls through to
    // BadCredentials.
    if (m.error == 401 && !r.authed && !m.realm.empty() && !m.nonce.empty()) {
        realm_ = m.realm;
        nonce_ = m.nonce;
        // The long-term credential key is MD5 of "user:realm:password".
        const std::string secret = user_ + ":" + realm_ + ":" + password_;
        md5_ctx md5;
        md5_init(&md5);
        md5_update(&md5, secret.size(), reinterpret_cast<const uint8_t*>(secret.data()));
        key_.resize(MD5_DIGEST_SIZE);
        md5_digest(&md5, key_.size(), key_.data());
        return Send(again, now);
    }
    // The stale count rides on the request copy, so each request gets at most kMostStale fresh
    // nonces.
    if (m.error == 438 && !m.nonce.empty() && r.stale < kMostStale) {
        nonce_ = m.nonce;
        if (!m.realm.empty()) realm_ = m.realm;
        ++again.stale;
        return Send(again, now);
    }
    // The server still holds an allocation of this socket's address and port (a run before
    // this one ended without releasing it): released, then asked for again, once.
    if (m.error == 437 && r.method == Method::Allocate && !mismatchCleared_) {
        mismatchCleared_ = true;
        // Built with Ask's defaults; its success while still Allocating triggers the new Allocate.
        again = Ask(Method::Refresh);
        return Send(again, now);
    }
    // The server lets the released one go a moment later (coturn: within a second or so):
    // asked again, the same request, until it has or the tries are up.
    if (m.error == 437 && r.method == Method::Allocate && r.tries < kTurnTries) {
        // The same transaction is queued again without sending; because sentAt is now, Poll
        // resends it after kTurnRetryMs, and once the tries run out Poll fails with NoAnswer.
        again.sentAt = now;
        pending_.push_back(again);
        return;
    }
    // A permission or channel refused leaves the allocation as it is; that peer stays out.
    if (r.method == Method::CreatePermission || r.method == Method::ChannelBind) return;
    // Any other refusal of Allocate or Refresh ends the client.
    Fail(m.error == 401 ? Failure::BadCredentials : Failure::Refused);
}

void TurnClient::OnAllocated(uint32_t now) {
    // Refreshes at half the lifetime: 600 s gives now + 300000 ms.
    refreshAt_ = now + lifetimeS_ * 1000 / 2;
    // Permissions and channels that were asked for before the allocation existed are sent now.
    for (Permission& p : permissions_) {
        p.renewAt = now + kTurnPermissionRefreshMs;
        Send(Ask(Method::CreatePermission, {p.address, 0}), now);
    }
    for (Channel& c : channels_) {
        c.renewAt = now + kTurnPermissionRefreshMs;
        Send(Ask(Method::ChannelBind, c.peer, c.number), now);
    }
}

void TurnClient::Fail(Failure why) {
    state_ = State::Failed;
    failure_ = why;
    // Clearing pending_ stops Poll from retransmitting anything further.
    pending_.clear();
}

void TurnClient::Permit(uint32_t address, uint32_t now) {
    for (const Permission& p : permissions_)
        if (p.address == address) return;
    // Permissions are per address, so the peer port is sent as 0 and duplicates are ignored.
    permissions_.push_back({address, now + kTurnPermissionRefreshMs});
    if (state_ == State::Allocated) Send(Ask(Method::CreatePermission, {address, 0}), now);
}

void TurnClient::Bind(const Endpoint& peer, uint32_t now) {
    for (const Channel& c : channels_)
        if (c.peer == peer) return;
    // Numbers follow the count of channels and channels are never removed, so the third peer bound
    // gets 0x4002.
    const uint16_t number = uint16_t(kFirstChannel + channels_.size());
    channels_.push_back({peer, number, false, now + kTurnPermissionRefreshMs});
    if (state_ == State::Allocated) Send(Ask(Method::ChannelBind, peer, number), now);
}

bool TurnClient::Bound(const Endpoint& peer) const {
    for (const Channel& c : channels_)
        if (c.peer == peer) return c.bound;
    return false;
}

std::vector<uint8_t> TurnClient::Wrap(const Endpoint& peer, const uint8_t* data,
                                      size_t size) const {
    // Returns an empty vector while there is no allocation.
    if (state_ != State::Allocated) return {};
    for (const Channel& c : channels_)
        if (c.peer == peer && c.bound) {
            std::vector<uint8_t> out;
            out.reserve(kChannelDataHeader + size);
            // Channel data is a 4-byte header of number and length followed by the data, with no
            // padding.
            Put16(out, c.number);
            Put16(out, uint16_t(size));
            out.insert(out.end(), data, data + size);
            return out;
        }
    // An indication is never answered: its transaction only has to differ from the last.
    std::array<uint8_t, 12> transaction{};
    const uint32_t n = ++indications_;
    // The counter's bytes go in machine order; only the difference between consecutive indications
    // matters.
    std::copy_n(reinterpret_cast<const uint8_t*>(&n), sizeof n, transaction.begin());
    Writer w(kSendIndication, transaction);
    w.AddAddress(kPeerAddress, peer);
    w.Add(kData, data, size);
    return w.bytes;
}

void TurnClient::Poll(uint32_t now) {
    for (size_t i = 0; i < pending_.size();) {
        Request& r = pending_[i];
        // Times are compared through int32_t so the comparison still holds when the millisecond
        // clock wraps.
        if (int32_t(now - r.sentAt) < int32_t(kTurnRetryMs)) {
            ++i;
            continue;
        }
        if (r.tries < kTurnTries) {
            ++r.tries;
            r.sentAt = now;
            outgoing_.push_back(Encode(r));
            ++i;
            continue;
        }
        const bool vital = r.method == Method::Allocate || r.method == Method::Refresh;
        pending_.erase(pending_.begin() + long(i));
        // Running out of tries on Allocate or Refresh fails the whole client; the return also ends
        // the loop over the now-cleared pending_.
        if (vital && state_ != State::Released) return Fail(Failure::NoAnswer);
    }
    // Renewals run only while allocated, so they stop after Release() or Fail().
    if (state_ != State::Allocated) return;
    if (int32_t(now - refreshAt_) >= 0) {
        refreshAt_ = now + lifetimeS_ * 1000 / 2;
        Send(Ask(Method::Refresh, {}, 0, lifetimeS_), now);
    }
    for (Permission& p : permissions_)
        if (int32_t(now - p.renewAt) >= 0) {
            p.renewAt = now + kTurnPermissionRefreshMs;
            Send(Ask(Method::CreatePermission, {p.address, 0}), now);
        }
    for (Channel& c : channels_)
        if (int32_t(now - c.renewAt) >= 0) {
            c.renewAt = now + kTurnPermissionRefreshMs;
            Send(Ask(Method::ChannelBind, c.peer, c.number), now);
        }
}

void TurnClient::Release(uint32_t now) {
    if (state_ == State::Allocated) {
        // Earlier requests are dropped so that only the releasing Refresh is retransmitted; once
        // Released, its running out of tries does not turn into a failure.
        pending_.clear();
        Send(Ask(Method::Refresh), now);
    }
    if (state_ != State::Idle) state_ = State::Released;
}

std::vector<std::vector<uint8_t>> TurnClient::TakeOutgoing() {
    std::vector<std::vector<uint8_t>> out;
    // The swap leaves the queue empty; the caller sends each message from the socket the server
    // knows.
    out.swap(outgoing_);
    return out;
}

}  // namespace Net
