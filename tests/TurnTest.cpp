// The TURN client's conversation with a server, byte by byte, without sockets: a scripted server
// here reads what the client sends and answers as a TURN server would, or as a broken or
// hostile one would.
#include <gtest/gtest.h>
#include <nettle/hmac.h>
#include <nettle/md5.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "net/Turn.h"

namespace {

using Net::Endpoint;
using Net::TurnClient;
using Bytes = std::vector<uint8_t>;

const char* kUser = "sumo";
const char* kPassword = "hakkeyoi";
const char* kRealm = "example.org";
const Endpoint kRelayed{0xC6336401, 50000};  // 198.51.100.1
const Endpoint kMapped{0xCB007102, 40000};   // 203.0.113.2
const Endpoint kPeer{0xC0000282, 47100};     // 192.0.2.130

uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}

Bytes Md5Key(const std::string& realm) {
    const std::string s = std::string(kUser) + ":" + realm + ":" + kPassword;
    md5_ctx c;
    md5_init(&c);
    md5_update(&c, s.size(), reinterpret_cast<const uint8_t*>(s.data()));
    Bytes key(16);
    md5_digest(&c, 16, key.data());
    return key;
}

Bytes Hmac(const Bytes& key, const Bytes& data) {
    hmac_sha1_ctx c;
    hmac_sha1_set_key(&c, key.size(), key.data());
    hmac_sha1_update(&c, data.size(), data.data());
    Bytes mac(20);
    hmac_sha1_digest(&c, 20, mac.data());
    return mac;
}

// One attribute's value in a message; empty when it has none. `at` gets its offset.
Bytes Attribute(const Bytes& m, uint16_t type, size_t* at = nullptr) {
    for (size_t pos = 20; pos + 4 <= m.size();) {
        const uint16_t t = Get16(&m[pos]), length = Get16(&m[pos + 2]);
        if (t == type) {
            if (at) *at = pos;
            return Bytes(m.begin() + long(pos) + 4, m.begin() + long(pos) + 4 + length);
        }
        pos += 4 + (length + 3u) / 4 * 4;
    }
    return {};
}

Endpoint XorAddress(const Bytes& v) {
    EXPECT_EQ(v.size(), 8u);
    if (v.size() != 8) return {};
    return {uint32_t(Get16(&v[4]) << 16 | Get16(&v[6])) ^ 0x2112A442u,
            uint16_t(Get16(&v[2]) ^ 0x2112)};
}

// A message as a server writes it, answering `request` (its transaction).
struct Answer {
    Bytes bytes;
    Answer(uint16_t type, const Bytes& request) {
        bytes = {uint8_t(type >> 8), uint8_t(type), 0, 0, 0x21, 0x12, 0xA4, 0x42};
        bytes.insert(bytes.end(), request.begin() + 8, request.begin() + 20);
    }
    Answer& Add(uint16_t type, Bytes value) {
        const size_t length = value.size();
        bytes.push_back(uint8_t(type >> 8));
        bytes.push_back(uint8_t(type));
        bytes.push_back(uint8_t(length >> 8));
        bytes.push_back(uint8_t(length));
        value.resize((length + 3) / 4 * 4);
        bytes.insert(bytes.end(), value.begin(), value.end());
        SetLength(bytes.size() - 20);
        return *this;
    }
    Answer& Text(uint16_t type, const std::string& s) {
        return Add(type, Bytes(s.begin(), s.end()));
    }
    Answer& Address(uint16_t type, const Endpoint& e) {
        const uint16_t port = e.port ^ 0x2112;
        const uint32_t a = e.address ^ 0x2112A442u;
        return Add(type, {0, 1, uint8_t(port >> 8), uint8_t(port), uint8_t(a >> 24),
                          uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)});
    }
    Answer& Error(int code) {
        return Add(0x0009, {0, 0, uint8_t(code / 100), uint8_t(code % 100), 'n', 'o'});
    }
    Answer& Lifetime(uint32_t s) {
        return Add(0x000D, {uint8_t(s >> 24), uint8_t(s >> 16), uint8_t(s >> 8), uint8_t(s)});
    }
    Answer& Sign(const Bytes& key) {
        SetLength(bytes.size() + 24 - 20);
        return Add(0x0008, Hmac(key, bytes));
    }
    void SetLength(size_t length) {
        bytes[2] = uint8_t(length >> 8);
        bytes[3] = uint8_t(length);
    }
};

// Whether a request's MESSAGE-INTEGRITY is right for `key`.
bool Signed(const Bytes& m, const Bytes& key) {
    size_t at = 0;
    const Bytes mac = Attribute(m, 0x0008, &at);
    if (mac.size() != 20) return false;
    Bytes covered(m.begin(), m.begin() + long(at));
    const size_t length = at + 24 - 20;
    covered[2] = uint8_t(length >> 8);
    covered[3] = uint8_t(length);
    return Hmac(key, covered) == mac;
}

class TurnTest : public ::testing::Test {
  protected:
    TurnClient client{kUser, kPassword, 7};
    uint32_t now = 1000;

    // The one message the client sent since last asked.
    Bytes Sent() {
        auto out = client.TakeOutgoing();
        EXPECT_EQ(out.size(), 1u);
        return out.empty() ? Bytes() : out.back();
    }
    TurnClient::Input Give(const Bytes& m) {
        TurnClient::Relayed r;
        return client.Receive(m.data(), m.size(), now, r);
    }
    // Up to the authenticated Allocate, which it returns.
    Bytes Challenged() {
        client.Start(now);
        const Bytes bare = Sent();
        Give(Answer(0x0113, bare).Error(401).Text(0x0014, kRealm).Text(0x0015, "n1").bytes);
        return Sent();
    }
    Answer Granted(const Bytes& allocate) {
        Answer a(0x0103, allocate);
        a.Address(0x0016, kRelayed).Address(0x0020, kMapped).Lifetime(600);
        return a;
    }
    void Allocated() {
        Give(Granted(Challenged()).Sign(Md5Key(kRealm)).bytes);
        ASSERT_EQ(client.state(), TurnClient::State::Allocated);
    }
};

// The first Allocate goes bare; the 401's realm and nonce come back in the second, signed with
// MD5(user:realm:password); the signed grant gives the relayed address.
TEST_F(TurnTest, AllocatesWithTheLongTermCredentials) {
    client.Start(now);
    const Bytes bare = Sent();
    EXPECT_EQ(Get16(&bare[0]), 0x0003);
    EXPECT_EQ(Attribute(bare, 0x0019), (Bytes{17, 0, 0, 0})) << "UDP asked for";
    EXPECT_TRUE(Attribute(bare, 0x0008).empty()) << "nothing to sign with yet";
    Give(Answer(0x0113, bare).Error(401).Text(0x0014, kRealm).Text(0x0015, "n1").bytes);
    const Bytes authed = Sent();
    EXPECT_EQ(Get16(&authed[0]), 0x0003);
    EXPECT_NE(Bytes(authed.begin() + 8, authed.begin() + 20),
              Bytes(bare.begin() + 8, bare.begin() + 20))
        << "a new transaction";
    const Bytes user = Attribute(authed, 0x0006), realm = Attribute(authed, 0x0014),
                nonce = Attribute(authed, 0x0015);
    EXPECT_EQ(std::string(user.begin(), user.end()), kUser);
    EXPECT_EQ(std::string(realm.begin(), realm.end()), kRealm);
    EXPECT_EQ(std::string(nonce.begin(), nonce.end()), "n1");
    EXPECT_TRUE(Signed(authed, Md5Key(kRealm)));
    Give(Granted(authed).Sign(Md5Key(kRealm)).bytes);
    EXPECT_EQ(client.state(), TurnClient::State::Allocated);
    EXPECT_EQ(client.relayed(), kRelayed);
    EXPECT_EQ(client.mapped(), kMapped);
    EXPECT_EQ(client.lifetime(), 600u);
}

// Answers a server (or someone pretending to be one) may send to the signed Allocate. Those
// that cannot be trusted or read are as if never received: the request stays out, and the
// honest grant that follows still counts.
struct Hostile {
    const char* what;
    Bytes (*make)(const Bytes& allocate, const Bytes& key, const Answer& granted);
};
const Hostile kIgnored[] = {
    {"a grant signed with another key",
     [](const Bytes&, const Bytes&, const Answer& g) {
         return Answer(g).Sign(Md5Key("evil")).bytes;
     }},
    {"a grant whose signature is one bit off",
     [](const Bytes&, const Bytes& key, const Answer& g) {
         Bytes b = Answer(g).Sign(key).bytes;
         b.back() ^= 1;
         return b;
     }},
    {"a grant not signed", [](const Bytes&, const Bytes&, const Answer& g) { return g.bytes; }},
    {"a grant to another transaction",
     [](const Bytes&, const Bytes& key, const Answer& g) {
         Answer a(g);
         a.bytes[19] ^= 0xFF;
         return a.Sign(key).bytes;
     }},
    {"a grant whose last attribute runs past the end",
     [](const Bytes&, const Bytes& key, const Answer& g) {
         Bytes b = Answer(g).Sign(key).bytes;
         b[b.size() - 24 + 3] = 40;  // MESSAGE-INTEGRITY says 40 bytes, 20 are there
         return b;
     }},
    {"a grant cut short (the header's length says more)",
     [](const Bytes&, const Bytes& key, const Answer& g) {
         Bytes b = Answer(g).Sign(key).bytes;
         b.resize(b.size() - 8);
         return b;
     }},
    {"a grant whose relayed address says 255 bytes",
     [](const Bytes& allocate, const Bytes& key, const Answer&) {
         Answer a(0x0103, allocate);
         a.Add(0x0016, {0, 1, 2}).Sign(key);
         a.bytes[23] = 0xFF;
         return a.bytes;
     }},
    {"a refusal (486) signed with another key",
     [](const Bytes& allocate, const Bytes&, const Answer&) {
         return Answer(0x0113, allocate).Error(486).Sign(Md5Key("evil")).bytes;
     }},
    {"an answer of another method (Refresh) to the same transaction",
     [](const Bytes& allocate, const Bytes& key, const Answer&) {
         return Answer(0x0104, allocate).Lifetime(600).Sign(key).bytes;
     }},
};
TEST_F(TurnTest, AnswersThatCannotBeTrustedAreAsIfNeverReceived) {
    for (const Hostile& h : kIgnored) {
        SCOPED_TRACE(h.what);
        client = TurnClient(kUser, kPassword, 7);
        const Bytes allocate = Challenged();
        const Bytes key = Md5Key(kRealm);
        Give(h.make(allocate, key, Granted(allocate)));
        EXPECT_EQ(client.state(), TurnClient::State::Allocating);
        EXPECT_TRUE(client.TakeOutgoing().empty()) << "nothing was answered";
        Give(Granted(allocate).Sign(key).bytes);
        EXPECT_EQ(client.state(), TurnClient::State::Allocated);
        EXPECT_EQ(client.relayed(), kRelayed);
    }
}

// Error answers to the signed Allocate: what the client makes of each.
TEST_F(TurnTest, ErrorAnswersEndInTheirOwnFailure) {
    struct Case {
        int code;
        TurnClient::Failure failure;
    };
    for (const Case& c :
         {Case{401, TurnClient::Failure::BadCredentials}, Case{403, TurnClient::Failure::Refused},
          Case{486, TurnClient::Failure::Refused}, Case{508, TurnClient::Failure::Refused}}) {
        SCOPED_TRACE(c.code);
        client = TurnClient(kUser, kPassword, 7);
        const Bytes allocate = Challenged();
        Answer a(0x0113, allocate);
        a.Error(c.code).Text(0x0014, kRealm).Text(0x0015, "n2");
        Give(a.bytes);
        EXPECT_EQ(client.state(), TurnClient::State::Failed);
        EXPECT_EQ(client.failure(), c.failure);
        EXPECT_EQ(client.error(), c.code);
        EXPECT_TRUE(client.TakeOutgoing().empty()) << "no asking again";
    }
}

// A stale nonce (438) is replaced and the request signed anew, a few times; a server that says
// it for ever is given up on.
TEST_F(TurnTest, AStaleNonceIsRenewedAFewTimesOnly) {
    Bytes allocate = Challenged();
    for (int i = 0; i < 3; ++i) {
        const std::string nonce = "fresh" + std::to_string(i);
        Give(Answer(0x0113, allocate).Error(438).Text(0x0015, nonce).bytes);
        ASSERT_EQ(client.state(), TurnClient::State::Allocating);
        allocate = Sent();
        const Bytes n = Attribute(allocate, 0x0015);
        EXPECT_EQ(std::string(n.begin(), n.end()), nonce);
        EXPECT_TRUE(Signed(allocate, Md5Key(kRealm)));
    }
    Give(Answer(0x0113, allocate).Error(438).Text(0x0015, "again").bytes);
    EXPECT_EQ(client.state(), TurnClient::State::Failed);
    EXPECT_EQ(client.error(), 438);
}

// 437: the server still holds an allocation of this address and port (a run killed before it
// released it). It is released, and the allocation asked for again.
TEST_F(TurnTest, AnAllocationLeftByAnEarlierRunIsReleasedAndAskedAgain) {
    const Bytes key = Md5Key(kRealm);
    Give(Answer(0x0113, Challenged()).Error(437).Sign(key).bytes);
    const Bytes refresh = Sent();
    EXPECT_EQ(Get16(&refresh[0]), 0x0004);
    EXPECT_EQ(Attribute(refresh, 0x000D), (Bytes{0, 0, 0, 0}));
    Give(Answer(0x0104, refresh).Lifetime(0).Sign(key).bytes);
    const Bytes allocate = Sent();
    EXPECT_EQ(Get16(&allocate[0]), 0x0003);
    // The released allocation is not gone yet: the same request again after a while.
    Give(Answer(0x0113, allocate).Error(437).Sign(key).bytes);
    EXPECT_EQ(client.state(), TurnClient::State::Allocating);
    EXPECT_TRUE(client.TakeOutgoing().empty());
    now += Net::kTurnRetryMs;
    client.Poll(now);
    EXPECT_EQ(Sent(), allocate);
    Give(Granted(allocate).Sign(key).bytes);
    EXPECT_EQ(client.state(), TurnClient::State::Allocated);
}

// A silent server: the request goes again every 500 ms, seven times in all, then the client
// gives up.
TEST_F(TurnTest, ASilentServerIsGivenUpOn) {
    client.Start(now);
    int sent = int(client.TakeOutgoing().size());
    for (int ms = 0; ms <= 4000; ms += 10) {
        now += 10;
        client.Poll(now);
        sent += int(client.TakeOutgoing().size());
        if (client.state() == TurnClient::State::Failed) break;
    }
    EXPECT_EQ(sent, 7);
    EXPECT_EQ(client.failure(), TurnClient::Failure::NoAnswer);
    EXPECT_EQ(now, 1000u + 3500u);
}

// The allocation is refreshed at half its lifetime (600 s), not before; the permission and the
// channel within their 300 s; leaving releases it (lifetime 0).
TEST_F(TurnTest, RefreshesBeforeExpiryAndReleasesOnLeaving) {
    Allocated();
    const Bytes key = Md5Key(kRealm);
    client.Bind(kPeer, now);
    Give(Answer(0x0109, Sent()).Sign(key).bytes);
    const uint32_t start = now;
    std::vector<std::pair<uint32_t, uint16_t>> seen;  // when, method
    for (; now - start <= 310000; now += 100) {
        client.Poll(now);
        for (const Bytes& m : client.TakeOutgoing()) {
            seen.push_back({now - start, Get16(&m[0])});
            const uint16_t method = Get16(&m[0]);
            Answer a(uint16_t(method | 0x0100), m);
            if (method == 0x0004) a.Lifetime(600);
            Give(a.Sign(key).bytes);
        }
    }
    int channelBinds = 0, refreshes = 0;
    for (const auto& [when, method] : seen) {
        if (method == 0x0009) {
            ++channelBinds;
            EXPECT_LT(when, 300000u) << "the channel (and its permission) lapsed";
        }
        if (method == 0x0004) {
            ++refreshes;
            EXPECT_GE(when, 290000u) << "refreshed too early";
            EXPECT_LT(when, 600000u - 290000u);
        }
    }
    EXPECT_EQ(channelBinds, 1);
    EXPECT_EQ(refreshes, 1);
    client.Release(now);
    const Bytes release = Sent();
    EXPECT_EQ(Get16(&release[0]), 0x0004);
    EXPECT_EQ(Attribute(release, 0x000D), (Bytes{0, 0, 0, 0}));
    EXPECT_TRUE(Signed(release, key));
    EXPECT_EQ(client.state(), TurnClient::State::Released);
}

// A peer's way through the relay: its address let in, its first datagram come as a Data
// indication, a channel bound to where it came from, and from then on 4 bytes of ChannelData
// a datagram each way. Before the channel is answered, datagrams go as Send indications.
TEST_F(TurnTest, APeerLetInIsReachedThroughItsChannel) {
    Allocated();
    const Bytes key = Md5Key(kRealm);
    client.Permit(kPeer.address, now);
    const Bytes permission = Sent();
    EXPECT_EQ(Get16(&permission[0]), 0x0008);
    EXPECT_EQ(XorAddress(Attribute(permission, 0x0012)).address, kPeer.address);
    EXPECT_TRUE(Signed(permission, key));
    Give(Answer(0x0108, permission).Sign(key).bytes);

    Answer data(0x0017, permission);
    data.Address(0x0012, kPeer).Add(0x0013, {'E', 'N', 'e', 't'});
    TurnClient::Relayed r;
    ASSERT_EQ(client.Receive(data.bytes.data(), data.bytes.size(), now, r),
              TurnClient::Input::Data);
    EXPECT_EQ(r.peer, kPeer);
    EXPECT_EQ(Bytes(r.payload, r.payload + r.size), (Bytes{'E', 'N', 'e', 't'}));

    client.Bind(r.peer, now);
    const Bytes bind = Sent();
    EXPECT_EQ(Get16(&bind[0]), 0x0009);
    const Bytes channel = Attribute(bind, 0x000C);
    ASSERT_EQ(channel.size(), 4u);
    const uint16_t number = Get16(&channel[0]);
    EXPECT_GE(number, 0x4000);
    EXPECT_LE(number, 0x4FFF);
    EXPECT_EQ(XorAddress(Attribute(bind, 0x0012)), kPeer);

    const uint8_t payload[] = {1, 2, 3, 4, 5};
    const Bytes early = client.Wrap(kPeer, payload, sizeof payload);
    EXPECT_EQ(Get16(&early[0]), 0x0016) << "a Send indication before the channel is bound";
    EXPECT_EQ(XorAddress(Attribute(early, 0x0012)), kPeer);
    EXPECT_EQ(Attribute(early, 0x0013), Bytes(payload, payload + 5));

    Give(Answer(0x0109, bind).Sign(key).bytes);
    EXPECT_TRUE(client.Bound(kPeer));
    const Bytes framed = client.Wrap(kPeer, payload, sizeof payload);
    EXPECT_EQ(framed, (Bytes{uint8_t(number >> 8), uint8_t(number), 0, 5, 1, 2, 3, 4, 5}));

    // Back from the peer: ChannelData, padded or not; one of an unknown channel, or one that
    // says more than it holds, is dropped.
    Bytes in = {uint8_t(number >> 8), uint8_t(number), 0, 3, 7, 8, 9, 0};
    ASSERT_EQ(client.Receive(in.data(), in.size(), now, r), TurnClient::Input::Data);
    EXPECT_EQ(r.peer, kPeer);
    EXPECT_EQ(Bytes(r.payload, r.payload + r.size), (Bytes{7, 8, 9}));
    Bytes unknown = in;
    unknown[1] ^= 1;
    EXPECT_EQ(client.Receive(unknown.data(), unknown.size(), now, r), TurnClient::Input::Handled);
    Bytes longer = in;
    longer[3] = 9;
    EXPECT_EQ(client.Receive(longer.data(), longer.size(), now, r), TurnClient::Input::Handled);
}

// A permission or channel asked for before the allocation is installed as soon as it is
// there; the datagrams of someone else's STUN exchange are left alone.
TEST_F(TurnTest, WhatWasAskedBeforeTheAllocationFollowsIt) {
    client.Permit(kPeer.address, now);
    client.Bind(kPeer, now);
    EXPECT_TRUE(client.TakeOutgoing().empty());
    const Bytes allocate = Challenged();
    // Another transaction's binding answer (the session's own STUN question): not ours.
    Answer binding(0x0101, allocate);
    binding.bytes[8] ^= 0xFF;
    binding.Address(0x0020, kMapped);
    EXPECT_EQ(Give(binding.bytes), TurnClient::Input::NotOurs);
    Give(Granted(allocate).Sign(Md5Key(kRealm)).bytes);
    const auto out = client.TakeOutgoing();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(Get16(&out[0][0]), 0x0008);
    EXPECT_EQ(Get16(&out[1][0]), 0x0009);
}

}  // namespace
