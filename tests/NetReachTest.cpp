// Finding the way between two machines, on one machine: STUN messages, the session asking a
// STUN server from its own game socket, a guest joining by the invite code alone, and the
// host's punching datagrams. The namespaced internet (NetInternetTest.cpp) does the routers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SteppedClock.h"
#include "net/Session.h"
#include "net/Stun.h"

namespace {

using namespace Net;
using Clock = std::chrono::steady_clock;

const std::string kBuild = "Game 9.9.9 / Box2D 2.4.1";

TEST(StunTest, ABindingRequestIsTwentyBytesOfRfc5389) {
    const StunTransaction t = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<uint8_t> expected = {0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xA4, 0x42, 1,  2,
                                           3,    4,    5,    6,    7,    8,    9,    10,   11, 12};
    EXPECT_EQ(StunBindingRequest(t), expected);
}

// RFC 5769's sample IPv4 answer (its integrity and fingerprint bytes stand in as zeros: they
// are not read): 192.0.2.1 port 32853.
std::vector<uint8_t> SampleAnswer() {
    std::vector<uint8_t> m = {0x01, 0x01, 0x00, 0x3c, 0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7,
                              0x01, 0xbc, 0x34, 0xd6, 0x86, 0xfa, 0x87, 0xdf, 0xae, 0x80, 0x22,
                              0x00, 0x0b, 't',  'e',  's',  't',  ' ',  'v',  'e',  'c',  't',
                              'o',  'r',  ' ',  0x00, 0x20, 0x00, 0x08, 0x00, 0x01, 0xa1, 0x47,
                              0xe1, 0x12, 0xa6, 0x43, 0x00, 0x08, 0x00, 0x14};
    m.resize(m.size() + 20, 0);
    m.insert(m.end(), {0x80, 0x28, 0x00, 0x04, 0, 0, 0, 0});
    return m;
}
const StunTransaction kSampleTransaction = {0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34,
                                            0xd6, 0x86, 0xfa, 0x87, 0xdf, 0xae};

TEST(StunTest, TheMappedAddressIsReadFromAnAnswerToOurRequestOnly) {
    const std::vector<uint8_t> m = SampleAnswer();
    Endpoint e;
    ASSERT_TRUE(ParseStunBindingResponse(m.data(), m.size(), kSampleTransaction, e));
    EXPECT_EQ(ToString(e), "192.0.2.1:32853");
    StunTransaction other = kSampleTransaction;
    other[11] ^= 1;
    EXPECT_FALSE(ParseStunBindingResponse(m.data(), m.size(), other, e));
    // Cut short, a length that runs past the end, a request instead of an answer.
    for (size_t cut : {size_t(19), size_t(40), m.size() - 1})
        EXPECT_FALSE(ParseStunBindingResponse(m.data(), cut, kSampleTransaction, e)) << cut;
    std::vector<uint8_t> longer = m;
    longer[39] = 0x40;
    EXPECT_FALSE(ParseStunBindingResponse(longer.data(), longer.size(), kSampleTransaction, e));
    std::vector<uint8_t> request = m;
    request[1] = 0x01, request[0] = 0x00;
    EXPECT_FALSE(ParseStunBindingResponse(request.data(), request.size(), kSampleTransaction, e));
}

// An answer to kSampleTransaction carrying one IPv4 address attribute, XORed or plain.
std::vector<uint8_t> AnswerNaming(uint32_t ip, uint16_t port, bool xored) {
    std::vector<uint8_t> m = {0x01, 0x01, 0x00, 0x0c, 0x21, 0x12, 0xa4, 0x42};
    m.insert(m.end(), kSampleTransaction.begin(), kSampleTransaction.end());
    if (xored) port ^= 0x2112, ip ^= 0x2112A442;
    m.insert(m.end(),
             {0x00, uint8_t(xored ? 0x20 : 0x01), 0x00, 0x08, 0x00, 0x01, uint8_t(port >> 8),
              uint8_t(port), uint8_t(ip >> 24), uint8_t(ip >> 16), uint8_t(ip >> 8), uint8_t(ip)});
    return m;
}

// An answer naming port 0 or 0.0.0.0 would put a place nobody can reach in the invite, and the
// host's own code would then be refused: such an answer counts as no answer.
TEST(StunTest, AnAnswerNamingPortZeroOrAddressZeroIsNoAnswer) {
    struct Case {
        uint32_t ip;
        uint16_t port;
        bool usable;
    };
    const uint32_t doc = 0xC0000201;  // 192.0.2.1
    for (const Case& c : {Case{doc, 32853, true}, Case{doc, 0, false}, Case{0, 32853, false},
                          Case{0, 0, false}, Case{0xC6336402, 1, true}})
        for (bool xored : {true, false}) {
            const std::vector<uint8_t> m = AnswerNaming(c.ip, c.port, xored);
            Endpoint e{0x0A000001, 7};
            EXPECT_EQ(ParseStunBindingResponse(m.data(), m.size(), kSampleTransaction, e), c.usable)
                << c.ip << ":" << c.port << (xored ? " xor" : " plain");
            if (c.usable)
                EXPECT_EQ(e, (Endpoint{c.ip, c.port}));
            else
                EXPECT_EQ(e, (Endpoint{0x0A000001, 7})) << "left as it was";
        }
}

// A UDP socket on 127.0.0.1 of the test's own: a STUN server that answers (or not), or the
// guest's address that the host's punching should reach.
class Udp {
  public:
    Udp() {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
    }
    ~Udp() { close(fd_); }
    int port() const { return port_; }
    // One datagram if there is one: its bytes and the sender's port.
    bool Receive(std::vector<uint8_t>& bytes, sockaddr_in& from) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return false;
        bytes.resize(1500);
        socklen_t n = sizeof from;
        const ssize_t got =
            recvfrom(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), &n);
        bytes.resize(got > 0 ? size_t(got) : 0);
        return got >= 0;
    }
    // Answers a binding request as a STUN server does, with the address it came from (its port
    // plus `shift`: a router between that gives this server a port of its own) and, when
    // `other` is not 0, naming 127.0.0.1:other as the server's other address (RFC 5780); the
    // address seen is `seen` when given (a machine's address other than loopback).
    void Answer(const std::vector<uint8_t>& request, const sockaddr_in& from, int shift = 0,
                int other = 0, uint32_t seen = 0) {
        std::vector<uint8_t> m = {0x01, 0x01, 0x00, uint8_t(other ? 0x18 : 0x0c),
                                  0x21, 0x12, 0xa4, 0x42};
        m.insert(m.end(), request.begin() + 8, request.begin() + 20);
        const uint16_t port = uint16_t((ntohs(from.sin_port) + shift) ^ 0x2112);
        const uint32_t ip = (seen ? seen : ntohl(from.sin_addr.s_addr)) ^ 0x2112A442;
        m.insert(m.end(), {0x00, 0x20, 0x00, 0x08, 0x00, 0x01, uint8_t(port >> 8), uint8_t(port),
                           uint8_t(ip >> 24), uint8_t(ip >> 16), uint8_t(ip >> 8), uint8_t(ip)});
        if (other)
            m.insert(m.end(), {0x80, 0x2C, 0x00, 0x08, 0x00, 0x01, uint8_t(other >> 8),
                               uint8_t(other), 127, 0, 0, 1});
        sendto(fd_, m.data(), m.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    }
    // Receive() that also reads how many hops the datagram had left to live.
    bool ReceiveWithTtl(std::vector<uint8_t>& bytes, sockaddr_in& from, int& ttl) {
        const int on = 1;
        setsockopt(fd_, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return false;
        bytes.resize(1500);
        iovec io{bytes.data(), bytes.size()};
        char control[64];
        msghdr h{};
        h.msg_name = &from;
        h.msg_namelen = sizeof from;
        h.msg_iov = &io;
        h.msg_iovlen = 1;
        h.msg_control = control;
        h.msg_controllen = sizeof control;
        const ssize_t got = recvmsg(fd_, &h, 0);
        bytes.resize(got > 0 ? size_t(got) : 0);
        ttl = -1;
        for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(&h, c))
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL)
                std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
        return got >= 0;
    }

  private:
    int fd_ = -1;
    int port_ = 0;
};

bool PumpUntil(const std::vector<Session*>& sessions, const std::function<bool()>& done,
               int deadlineMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(deadlineMs);
    while (!done()) {
        if (Clock::now() > end) return false;
        for (Session* s : sessions) s->Poll(1);
    }
    return true;
}

bool Reported(const Session& s, Step step, std::string* detail = nullptr) {
    for (const Report& r : s.reports())
        if (r.step == step) {
            if (detail) *detail = r.detail;
            return true;
        }
    return false;
}

TEST(NetReachTest, TheStunServerSeesTheGameSocketAndTheInviteCarriesIt) {
    Udp server;
    std::string error;
    auto host = Session::Host(0, kBuild, error);
    ASSERT_TRUE(host) << error;
    // By name: looked up without waiting.
    host->Advertise("localhost:" + std::to_string(server.port()), false);
    int answered = 0;
    ASSERT_TRUE(PumpUntil(
        {host.get()},
        [&] {
            std::vector<uint8_t> m;
            sockaddr_in from{};
            while (server.Receive(m, from)) {
                // Sent from the game's own port: the mapping found is its own.
                EXPECT_EQ(ntohs(from.sin_port), host->port());
                server.Answer(m, from);
                ++answered;
            }
            return !host->invite().empty();
        },
        3000));
    EXPECT_EQ(answered, 1);
    std::string seen;
    ASSERT_TRUE(Reported(*host, Step::PublicAddress, &seen));
    EXPECT_EQ(seen, "127.0.0.1:" + std::to_string(host->port()));
    EXPECT_FALSE(Reported(*host, Step::NotReachable));
    Code code;
    ASSERT_EQ(DecodeCode(host->invite(), code), CodeError::None) << host->invite();
    EXPECT_FALSE(code.reply);
    EXPECT_TRUE(code.hasStun);
    EXPECT_EQ(ToString(code.stun), seen);
    // And, with the public endpoint, this machine's own addresses, for a guest on its LAN.
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    size_t own = 0;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        const uint32_t a = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        if (a >> 24 == 127 || own == kMaxLanAddresses) continue;
        ++own;
        EXPECT_NE(std::find(code.lan.begin(), code.lan.end(), a), code.lan.end())
            << ToString({a, 0}) << " is not in the invite";
    }
    freeifaddrs(list);
    EXPECT_EQ(code.lan.size(), own);
    if (!code.lan.empty()) {
        EXPECT_EQ(code.lanPort, host->port());
    }

    // A guest with the code alone gets in, the handshake as ever.
    host->SetRules(Rules());
    auto guest = Session::JoinCode(code, "", kBuild, error);
    ASSERT_TRUE(guest) << error;
    guest->SetReady();
    ASSERT_TRUE(PumpUntil(
        {host.get(), guest.get()}, [&] { return guest->phase() == Phase::Playing; }, 5000));
    EXPECT_TRUE(Reported(*guest, Step::ConnectedVia));
    EXPECT_TRUE(Reported(*host, Step::ConnectedVia));
}

// The STUN server names a second address of its own; the host asks it too, from the same
// socket. The same public port seen there: the router keeps one port for every destination,
// and the invite carries the port seen. Another port: the router gives each destination its
// own, the port the server saw is of no use to a guest, and the invite carries this machine's
// own port (the one to forward) with a mark saying so.
TEST(NetReachTest, TheServersSecondAddressTellsTheRoutersKindApart) {
    for (const int shift : {0, 7}) {
        Udp first, second;
        std::string error;
        auto host = Session::Host(0, kBuild, error);
        ASSERT_TRUE(host) << error;
        host->Advertise("127.0.0.1:" + std::to_string(first.port()), false);
        int asked = 0;
        ASSERT_TRUE(PumpUntil(
            {host.get()},
            [&] {
                std::vector<uint8_t> m;
                sockaddr_in from{};
                // The router's public port is not the host's own (as behind most routers),
                // so that the port the invite carries says which one was taken.
                while (first.Receive(m, from)) first.Answer(m, from, 3, second.port());
                while (second.Receive(m, from)) {
                    EXPECT_EQ(ntohs(from.sin_port), host->port()) << "asked from another socket";
                    second.Answer(m, from, 3 + shift);
                    ++asked;
                }
                return !host->invite().empty();
            },
            3000));
        EXPECT_GE(asked, 1);
        Code code;
        ASSERT_EQ(DecodeCode(host->invite(), code), CodeError::None);
        ASSERT_TRUE(code.hasStun);
        EXPECT_EQ(code.stun.port, shift ? host->port() : host->port() + 3) << "shift " << shift;
        EXPECT_EQ(code.dependent, shift != 0);
        EXPECT_EQ(host->mapping(), shift ? Mapping::Dependent : Mapping::Independent);
        EXPECT_TRUE(Reported(*host, shift ? Step::RouterDependent : Step::RouterIndependent));
    }
}

// A host whose public address is one of its own, at its own port (no router in between) is
// reached by watchers from anywhere with nothing forwarded: its screen does not say otherwise.
// Behind a router (the port the server saw is another) that forwarded nothing, it does.
TEST(NetReachTest, OnlyAHostBehindARouterSaysWatchersFromOutsideCannotCome) {
    for (const int shift : {0, 3}) {
        Udp server;
        std::string error;
        auto host = Session::Host(0, kBuild, error);
        ASSERT_TRUE(host) << error;
        host->Advertise("127.0.0.1:" + std::to_string(server.port()), false);
        in_addr own{};
        ASSERT_EQ(inet_pton(AF_INET, Session::LocalAddresses()[0].c_str(), &own), 1);
        ASSERT_TRUE(PumpUntil(
            {host.get()},
            [&] {
                std::vector<uint8_t> m;
                sockaddr_in from{};
                while (server.Receive(m, from)) server.Answer(m, from, shift, 0, ntohl(own.s_addr));
                return !host->invite().empty();
            },
            3000));
        EXPECT_EQ(Reported(*host, Step::WatchersLanOnly), shift != 0) << "shift " << shift;
    }
}

// A host on a public address names it among its LAN addresses too: the way in is called
// public, not LAN.
TEST(NetReachTest, AHostsPublicAddressAmongItsOwnIsNoLanPath) {
    std::string error;
    auto host = Session::Host(0, kBuild, error);
    ASSERT_TRUE(host) << error;
    host->SetRules(Rules());
    Code invite;
    invite.lan = {0x7F000001};
    invite.lanPort = uint16_t(host->port());
    invite.hasStun = true;
    invite.stun = {0x7F000001, uint16_t(host->port())};
    auto guest = Session::JoinCode(invite, "", kBuild, error);
    ASSERT_TRUE(guest) << error;
    guest->SetReady();
    ASSERT_TRUE(PumpUntil(
        {host.get(), guest.get()}, [&] { return guest->phase() == Phase::Playing; }, 5000));
    std::string via;
    ASSERT_TRUE(Reported(*guest, Step::ConnectedVia, &via));
    EXPECT_EQ(via, "public 127.0.0.1:" + std::to_string(host->port()));
}

TEST(NetReachTest, ASilentStunServerEndsInALineAndAnInviteOfLanAddresses) {
    Udp silent;
    std::string error;
    auto host = Session::Host(0, kBuild, error);
    ASSERT_TRUE(host) << error;
    const auto t0 = Clock::now();
    host->Advertise("127.0.0.1:" + std::to_string(silent.port()), false);
    ASSERT_TRUE(PumpUntil(
        {host.get()}, [&] { return !host->invite().empty(); }, 6000));
    // Asked six times, half a second apart.
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(2500));
    EXPECT_TRUE(Reported(*host, Step::StunNoAnswer));
    EXPECT_TRUE(Reported(*host, Step::NotReachable));
    Code code;
    ASSERT_EQ(DecodeCode(host->invite(), code), CodeError::None);
    EXPECT_FALSE(code.hasStun);
    EXPECT_FALSE(code.hasMapped);
    EXPECT_EQ(code.lanPort, host->port());
}

TEST(NetReachTest, TheHostPunchesFromItsGamePortToEveryEndpointOfTheReply) {
    Udp guestSide;
    std::string error;
    auto host = Session::Host(0, kBuild, error);
    ASSERT_TRUE(host) << error;
    Code reply;
    reply.reply = true;
    reply.hasStun = true;
    reply.stun = {0x7F000001, uint16_t(guestSide.port())};
    Code invite = reply;
    invite.reply = false;
    EXPECT_FALSE(host->Answer(invite)) << "an invite is no reply";
    ASSERT_TRUE(host->Answer(reply));
    int punches = 0;
    PumpUntil(
        {host.get()},
        [&] {
            std::vector<uint8_t> m;
            sockaddr_in from{};
            while (guestSide.Receive(m, from)) {
                EXPECT_EQ(ntohs(from.sin_port), host->port());
                ++punches;
            }
            return punches >= 3;
        },
        2000);
    EXPECT_GE(punches, 3);
    EXPECT_TRUE(Reported(*host, Step::Punching));
}

using Harness::SteppedClock;

constexpr uint32_t kStart = 100000;  // the stepped clock's first reading, ms

// The socket the guest's reply code names sends nothing towards the host's public endpoint
// that could reach the host's router before the host punches: only datagrams with two hops to
// live (they open the guest's own router and die at the next). The early attempts go from
// another socket. Once the host's punch arrives, the guest connects to where it came from.
TEST(NetReachTest, TheReplySocketOnlyOpensItsOwnRouterUntilTheHostPunches) {
    Udp hostPublic;  // the host's public endpoint, as its router would see what comes there
    SteppedClock clock(kStart);
    Code invite;
    invite.hasStun = true;
    invite.stun = {0x7F000001, uint16_t(hostPublic.port())};
    std::string error;
    auto guest = Session::JoinCode(invite, "", kBuild, error);
    ASSERT_TRUE(guest) << error;
    guest->SetReady();
    std::map<int, std::vector<int>> ttls;  // by the sender's port
    auto collect = [&] {
        std::vector<uint8_t> m;
        sockaddr_in from{};
        int ttl;
        while (hostPublic.ReceiveWithTtl(m, from, ttl)) ttls[ntohs(from.sin_port)].push_back(ttl);
    };
    for (uint32_t t = 0; t <= 8000; t += 100) {
        clock.Set(kStart + t);
        guest->Poll(0);
        collect();
    }
    ASSERT_FALSE(guest->reply().empty());
    Code reply;
    ASSERT_EQ(DecodeCode(guest->reply(), reply), CodeError::None);
    ASSERT_TRUE(ttls.count(reply.lanPort)) << "the reply socket never opened its router";
    for (int ttl : ttls[reply.lanPort]) EXPECT_EQ(ttl, 2);
    EXPECT_GE(ttls[reply.lanPort].size(), 4u) << "opened once a second";
    ASSERT_EQ(ttls.size(), 2u) << "the early attempts come from a socket of their own";
    for (const auto& [port, list] : ttls)
        if (port != reply.lanPort) {
            for (int ttl : list) EXPECT_GT(ttl, 2);
        }
    // The host's punch, from its public address at another port (a router of the host's that
    // gives each destination a port of its own), is answered there.
    auto host = Session::Host(0, kBuild, error);
    ASSERT_TRUE(host) << error;
    host->SetRules(Rules());
    reply.lan = {0x7F000001};  // this machine's other addresses are not the host's public one
    ASSERT_TRUE(host->Answer(reply));
    ASSERT_TRUE(PumpUntil(
        {host.get(), guest.get()}, [&] { return guest->phase() == Phase::Playing; }, 5000));
    std::string via;
    ASSERT_TRUE(Reported(*guest, Step::ConnectedVia, &via));
    EXPECT_EQ(via, "punched public 127.0.0.1:" + std::to_string(host->port()));
    EXPECT_EQ(guest->port(), reply.lanPort) << "kept the socket the reply code names";
}

// Punching lasts about ten seconds from the reply code on: punches go out all along (one a
// second at least, so that each of the guest's attempts finds the way open), the last close to
// the end, then the host says that nothing came through, naming its port to forward, and sends
// no more.
TEST(NetReachTest, PunchingLastsTenSecondsThenEndsInWhatToDo) {
    Udp guestSide;
    SteppedClock clock(kStart);
    std::string error;
    auto host = Session::Host(0, kBuild, error);
    ASSERT_TRUE(host) << error;
    Code reply;
    reply.reply = true;
    reply.hasStun = true;
    reply.stun = {0x7F000001, uint16_t(guestSide.port())};
    ASSERT_TRUE(host->Answer(reply));
    std::vector<uint32_t> punches;
    int failedAt = -1;
    for (uint32_t t = 0; t <= 30000; t += 50) {
        clock.Set(kStart + t);
        host->Poll(0);
        std::vector<uint8_t> m;
        sockaddr_in from{};
        while (guestSide.Receive(m, from)) punches.push_back(t);
        if (failedAt < 0 && Reported(*host, Step::PunchFailed)) failedAt = int(t);
    }
    ASSERT_FALSE(punches.empty());
    EXPECT_LE(punches.front(), 100u) << "the first punch goes out at once";
    for (size_t i = 1; i < punches.size(); ++i)
        EXPECT_LE(punches[i] - punches[i - 1], 1000u) << "at " << punches[i] << " ms";
    EXPECT_GE(punches.back(), 9500u) << "stopped early";
    EXPECT_LT(punches.back(), 10000u) << "went on";
    EXPECT_GE(failedAt, 10000);
    EXPECT_LE(failedAt, 10500);
    std::string port;
    ASSERT_TRUE(Reported(*host, Step::PunchFailed, &port));
    EXPECT_EQ(port, std::to_string(host->port()));
}

// A guest by code that finds no path shows its reply code; then, at most 15 s later but not
// before the host's punching could be over had it typed the code at once, it says what the
// players can do (naming the host's port, from the invite) and waits on for the host; and at
// last it gives up, never waiting in silence for good.
TEST(NetReachTest, AGuestWithNoPathIsToldWhatToDoAndWaitsOn) {
    Udp silentHost, silentPublic;  // where the invite points: nothing answers
    SteppedClock clock(kStart);
    Code invite;
    invite.lan = {0x7F000001};
    invite.lanPort = uint16_t(silentHost.port());
    invite.hasStun = true;
    invite.stun = {0x7F000001, uint16_t(silentPublic.port())};
    std::string error;
    auto guest = Session::JoinCode(invite, "", kBuild, error);
    ASSERT_TRUE(guest) << error;
    int replyAt = -1, adviceAt = -1, endAt = -1;
    for (uint32_t t = 0; t <= 120000 && endAt < 0; t += 100) {
        clock.Set(kStart + t);
        guest->Poll(0);
        if (replyAt < 0 && Reported(*guest, Step::NeedReply)) replyAt = int(t);
        if (adviceAt < 0 && Reported(*guest, Step::NoWayYet)) {
            adviceAt = int(t);
            EXPECT_EQ(guest->phase(), Phase::Connecting);
        }
        if (guest->phase() == Phase::Ended) endAt = int(t);
    }
    ASSERT_GE(replyAt, 0);
    ASSERT_GE(adviceAt, 0);
    EXPECT_GE(adviceAt - replyAt, 10000);
    EXPECT_LE(adviceAt - replyAt, 15000);
    std::string port;
    ASSERT_TRUE(Reported(*guest, Step::NoWayYet, &port));
    EXPECT_EQ(port, std::to_string(silentHost.port()));
    EXPECT_GT(endAt, adviceAt + 15000) << "waits on for a slow host";
    EXPECT_EQ(guest->end(), End::Unreachable);
}

}  // namespace
