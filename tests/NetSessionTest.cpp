// Sessions over real UDP on 127.0.0.1, both ends in this process, directly or through the relay
// that delays, reorders and drops. These wait on sockets in real time, bounded by deadlines.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "net/Relay.h"
#include "net/Session.h"

namespace {

using namespace Net;
using Clock = std::chrono::steady_clock;

const std::string kBuild = "Game 9.9.9 / Box2D 2.4.1";

Rules SomeRules() {
    Rules r;
    r.win = 3;
    r.gallery = 2;
    r.roof = 1;
    r.halfDraw = true;
    r.seed = 0xC0FFEE;
    return r;
}

class NetSessionTest : public ::testing::Test {
  protected:
    std::unique_ptr<Session> MakeHost(const std::string& identity = kBuild) {
        std::string error;
        auto s = Session::Host(0, identity, error);
        EXPECT_TRUE(s) << error;
        return s;
    }
    std::unique_ptr<Session> MakeGuest(int port, const std::string& identity = kBuild) {
        std::string error;
        auto s = Session::Join("127.0.0.1", port, identity, error);
        EXPECT_TRUE(s) << error;
        if (s) s->SetReady();
        return s;
    }
    // Polls everything until `done` or the deadline; true when done. Waits on the sockets, a
    // millisecond at a time, never on a timer of its own.
    bool PumpUntil(const std::function<bool()>& done, int deadlineMs = 3000) {
        const auto end = Clock::now() + std::chrono::milliseconds(deadlineMs);
        while (!done()) {
            if (Clock::now() > end) return false;
            for (Session* s : sessions) s->Poll(relay ? 0 : 1);
            if (relay) relay->Poll(1);
            if (step) step();
        }
        return true;
    }
    // Host and guest, connected (through the relay when there is one) and playing.
    void Connect(const Rules& rules = SomeRules()) {
        host = MakeHost();
        host->SetRules(rules);
        int port = host->port();
        if (relay || withRelay) {
            std::string error;
            relay = Relay::Open(port, 42, error);
            ASSERT_TRUE(relay) << error;
            port = relay->port();
        }
        guest = MakeGuest(port);
        sessions = {host.get(), guest.get()};
        ASSERT_TRUE(PumpUntil(
            [&] { return host->phase() == Phase::Playing && guest->phase() == Phase::Playing; }));
    }
    // One side of rollback play: corrections replayed (their inputs replace those played),
    // inputs when due, a frame when the core allows.
    static void Play(Session& s, int salt, std::vector<std::array<uint8_t, 2>>& played,
                     size_t frames) {
        Rollback& l = *s.rollback();
        for (uint32_t f = l.replayFrom(), to = l.frame(); f < to; ++f) played[f] = l.Replay(f);
        if (played.size() >= frames) return;
        if (l.NeedsLocalInput()) {
            l.SetLocalInput(uint8_t((l.frame() + l.delay()) * 7 + salt) & kInputMask);
            s.SendInputs();
        }
        if (l.CanAdvance()) played.push_back(l.Advance());
    }
    // Plays `frames` frames on both sides and checks they played the same inputs.
    void PlayAndCompare(size_t frames, int deadlineMs) {
        std::vector<std::array<uint8_t, 2>> a, b;
        step = [&] {
            Play(*host, 1, a, frames);
            Play(*guest, 5, b, frames);
        };
        // Played, and every guess confirmed or corrected.
        auto settled = [&](Session& s, size_t n) {
            Rollback& l = *s.rollback();
            return n >= frames && l.confirmed() >= frames && l.replayFrom() == l.frame();
        };
        ASSERT_TRUE(PumpUntil([&] { return settled(*host, a.size()) && settled(*guest, b.size()); },
                              deadlineMs))
            << a.size() << " and " << b.size() << " frames played";
        step = nullptr;
        for (size_t f = 0; f < frames; ++f) {
            ASSERT_EQ(a[f][0], b[f][1]) << "frame " << f;
            ASSERT_EQ(a[f][1], b[f][0]) << "frame " << f;
        }
        EXPECT_EQ(host->stats().refused + host->stats().malformed, 0u);
        EXPECT_EQ(guest->stats().refused + guest->stats().malformed, 0u);
    }

    std::unique_ptr<Session> host, guest;
    std::unique_ptr<Relay> relay;
    bool withRelay = false;
    std::vector<Session*> sessions;
    std::function<void()> step;
};

// The host's chosen local delay is both sides', whatever the round trip.
TEST_F(NetSessionTest, BothSidesPlayWithTheHostsLocalDelay) {
    for (int delay : {0, 2, 3}) {
        SCOPED_TRACE(delay);
        host = MakeHost();
        host->SetLocalDelay(delay);
        host->SetRules(SomeRules());
        guest = MakeGuest(host->port());
        sessions = {host.get(), guest.get()};
        ASSERT_TRUE(PumpUntil(
            [&] { return host->phase() == Phase::Playing && guest->phase() == Phase::Playing; }));
        EXPECT_EQ(host->rollback()->delay(), delay);
        EXPECT_EQ(guest->rollback()->delay(), delay);
        guest.reset();
        host.reset();
    }
}

TEST_F(NetSessionTest, TheGuestPlaysByTheHostsRulesAndSeed) {
    Connect();
    const Rules& g = guest->rules();
    EXPECT_EQ(g.win, 3);
    EXPECT_EQ(g.gallery, 2);
    EXPECT_EQ(g.roof, 1);
    EXPECT_TRUE(g.halfDraw);
    EXPECT_EQ(g.seed, 0xC0FFEEu);
    EXPECT_TRUE(host->isHost());
    EXPECT_FALSE(guest->isHost());
    // On the loopback the round trip is well under two frames: one frame of delay, or two when
    // it takes a millisecond or more.
    EXPECT_GE(host->roundTripMs(), 0);
    EXPECT_LE(g.delay, 2);
    EXPECT_EQ(host->rules().delay, g.delay);
    PlayAndCompare(200, 5000);
}

// Each side may still be loading when they connect: play begins once the host has its rules
// and the guest says it is ready, whichever comes last.
TEST_F(NetSessionTest, PlayBeginsOnceBothSidesAreReady) {
    host = MakeHost();
    std::string error;
    guest = Session::Join("127.0.0.1", host->port(), kBuild, error);
    ASSERT_TRUE(guest) << error;
    sessions = {host.get(), guest.get()};
    host->SetRules(SomeRules());
    EXPECT_FALSE(PumpUntil([&] { return host->phase() == Phase::Playing; }, 300));
    EXPECT_EQ(guest->phase(), Phase::Handshaking);
    guest->SetReady();
    ASSERT_TRUE(PumpUntil([&] { return guest->phase() == Phase::Playing; }));

    host = MakeHost();
    guest = MakeGuest(host->port());
    sessions = {host.get(), guest.get()};
    EXPECT_FALSE(PumpUntil([&] { return guest->phase() == Phase::Playing; }, 300));
    EXPECT_EQ(guest->phase(), Phase::Handshaking);
    host->SetRules(SomeRules());
    EXPECT_TRUE(PumpUntil([&] { return guest->phase() == Phase::Playing; }));
}

// 40 ms each way, ± 15 ms, some datagrams overtaking others, 5 % lost: the delay follows the
// measured round trip and both sides still play exactly the same inputs.
TEST_F(NetSessionTest, ABadNetworkSlowsPlayButNeverChangesIt) {
    withRelay = true;
    std::string error;
    host = MakeHost();
    host->SetRules(SomeRules());
    relay = Relay::Open(host->port(), 7, error);
    ASSERT_TRUE(relay) << error;
    relay->SetLink({40, 15, 0.05});
    guest = MakeGuest(relay->port());
    sessions = {host.get(), guest.get()};
    ASSERT_TRUE(PumpUntil([&] { return guest->phase() == Phase::Playing; }));
    EXPECT_GE(host->roundTripMs(), 55);
    EXPECT_LE(host->roundTripMs(), 110);
    EXPECT_GE(guest->rules().delay, 3);
    EXPECT_LE(guest->rules().delay, 5);
    PlayAndCompare(300, 15000);
    EXPECT_GT(relay->counts().dropped, 0u);
    EXPECT_GT(relay->counts().overtaken, 0u);
}

TEST_F(NetSessionTest, DifferentBuildsAreRefusedOnBothSides) {
    host = MakeHost("Game 0.2.0 / Box2D 2.4.1");
    host->SetRules(SomeRules());
    guest = MakeGuest(host->port(), "Game 0.3.0 / Box2D 2.4.1");
    sessions = {host.get(), guest.get()};
    ASSERT_TRUE(
        PumpUntil([&] { return host->phase() == Phase::Ended && guest->phase() == Phase::Ended; }));
    EXPECT_EQ(host->end(), End::VersionMismatch);
    EXPECT_EQ(guest->end(), End::VersionMismatch);
    EXPECT_EQ(host->peerIdentity(), "Game 0.3.0 / Box2D 2.4.1");
    EXPECT_EQ(guest->peerIdentity(), "Game 0.2.0 / Box2D 2.4.1");
}

TEST_F(NetSessionTest, AThirdMachineIsToldTheHostIsBusy) {
    Connect();
    auto third = MakeGuest(host->port());
    sessions.push_back(third.get());
    ASSERT_TRUE(PumpUntil([&] { return third->phase() == Phase::Ended; }));
    EXPECT_EQ(third->end(), End::Busy);
    EXPECT_EQ(host->phase(), Phase::Playing);
    PlayAndCompare(60, 3000);
}

TEST_F(NetSessionTest, AGoodbyeEndsTheOtherSide) {
    struct Case {
        ByeReason reason;
        End leaver, other;
    } cases[] = {{ByeReason::Quit, End::Quit, End::PeerQuit},
                 {ByeReason::Finished, End::Finished, End::Finished}};
    for (const Case& c : cases) {
        Connect();
        PlayAndCompare(30, 3000);
        guest->Leave(c.reason);
        EXPECT_EQ(guest->end(), c.leaver);
        ASSERT_TRUE(PumpUntil([&] { return host->phase() == Phase::Ended; }));
        EXPECT_EQ(host->end(), c.other);
    }
}

TEST_F(NetSessionTest, LeavingBeforePlayIsACancelThatTheOtherSideHears) {
    host = MakeHost();
    guest = MakeGuest(host->port());
    sessions = {host.get(), guest.get()};
    ASSERT_TRUE(PumpUntil([&] { return host->phase() == Phase::Handshaking; }));
    guest->Leave(ByeReason::Quit);
    EXPECT_EQ(guest->end(), End::Cancelled);
    ASSERT_TRUE(PumpUntil([&] { return host->phase() == Phase::Ended; }));
    EXPECT_EQ(host->end(), End::PeerQuit);
    auto alone = MakeHost();
    alone->Leave(ByeReason::Quit);
    EXPECT_EQ(alone->end(), End::Cancelled);
}

// A guest that gives up before any host answered has nobody to say goodbye to: a program
// ending then (Escape on the connecting screen) closes at once, and so does its port.
TEST_F(NetSessionTest, GivingUpBeforeAnyAnswerWaitsForNobody) {
    auto silent = MakeHost();  // never polled: its machine does not answer
    for (bool close : {false, true}) {
        guest = MakeGuest(silent->port());
        sessions = {guest.get()};
        EXPECT_FALSE(PumpUntil([&] { return guest->phase() != Phase::Connecting; }, 200));
        const auto t0 = Clock::now();
        if (close) {
            guest->Close();
            EXPECT_TRUE(guest->closed());
        } else {
            guest->Leave(ByeReason::Quit);
            guest->Linger(kTimeoutMs);
        }
        EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(500)) << "close " << close;
        EXPECT_EQ(guest->end(), End::Cancelled);
    }
}

TEST_F(NetSessionTest, AnUnknownHostOrABusyPortFailsAtOnce) {
    std::string error;
    const auto t0 = Clock::now();
    EXPECT_FALSE(Session::Join("no-such-host.invalid", 47100, kBuild, error));
    EXPECT_NE(error.find("no-such-host.invalid"), std::string::npos) << error;
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
    host = MakeHost();
    EXPECT_FALSE(Session::Host(host->port(), kBuild, error));
    EXPECT_NE(error.find(std::to_string(host->port())), std::string::npos) << error;
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
    // ENet speaks IPv4 only: an IPv6 address says so rather than "cannot find".
    for (const char* v6 : {"::1", "fe80::1%lo", "2001:db8::7"}) {
        EXPECT_FALSE(Session::Join(v6, 47100, kBuild, error));
        EXPECT_NE(error.find("only IPv4 is supported"), std::string::npos) << error;
        EXPECT_NE(error.find(v6), std::string::npos) << error;
    }
}

// After its guest left, a host takes the next one on the same port; once closed, it answers
// nobody and the port is free again.
TEST_F(NetSessionTest, AHostServesOneGuestAfterAnotherUntilClosed) {
    Connect();
    const int port = host->port();
    guest->Leave(ByeReason::Quit);
    ASSERT_TRUE(PumpUntil([&] { return host->phase() == Phase::Ended; }));
    EXPECT_EQ(host->end(), End::PeerQuit);
    host->Listen();
    EXPECT_EQ(host->phase(), Phase::Listening);
    EXPECT_EQ(host->end(), End::None);
    Rules second = SomeRules();
    second.seed = 99;
    host->SetRules(second);
    auto next = MakeGuest(port);
    sessions = {host.get(), guest.get(), next.get()};
    ASSERT_TRUE(PumpUntil([&] { return next->phase() == Phase::Playing; }));
    EXPECT_EQ(next->rules().seed, 99u);
    guest = std::move(next);
    sessions = {host.get(), guest.get()};
    PlayAndCompare(30, 3000);

    host->Close();
    ASSERT_TRUE(PumpUntil([&] { return guest->phase() == Phase::Ended && host->closed(); }));
    EXPECT_EQ(guest->end(), End::PeerQuit);
    std::string error;
    auto again = Session::Host(port, kBuild, error);
    EXPECT_TRUE(again) << error;
}

// One side stopped for longer than the timeout (a debugger, a suspended laptop): the side that
// gave up says so into the silence, and the stopped one, resumed, hears it at once instead of
// waiting out a silence of its own.
TEST_F(NetSessionTest, TheSurvivorOfASilenceTellsTheOtherSide) {
    Connect();
    PlayAndCompare(30, 3000);
    sessions = {host.get()};  // the guest is stopped
    ASSERT_TRUE(PumpUntil([&] { return host->phase() == Phase::Ended; }, 8000));
    EXPECT_EQ(host->end(), End::Lost);
    sessions = {guest.get()};
    const auto t0 = Clock::now();
    ASSERT_TRUE(PumpUntil([&] { return guest->phase() == Phase::Ended; }, 8000));
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(1));
    EXPECT_EQ(guest->end(), End::Lost);
}

// A goodbye said while the network drops everything is said again until it gets through:
// the other side hears that the player quit, not that the connection was lost.
TEST_F(NetSessionTest, AGoodbyeIntoASilenceIsResentUntilHeard) {
    withRelay = true;
    Connect();
    PlayAndCompare(30, 3000);
    relay->SetLink({0, 0, 1.0});
    guest->Leave(ByeReason::Quit);
    EXPECT_FALSE(PumpUntil([&] { return host->phase() == Phase::Ended; }, 1500));
    relay->SetLink({0, 0, 0.0});
    ASSERT_TRUE(PumpUntil([&] { return host->phase() == Phase::Ended; }, 5000));
    EXPECT_EQ(host->end(), End::PeerQuit);
}

// Nobody answers, or the other side falls silent in the middle of play: over within ENet's
// timeout, well inside six seconds.
TEST_F(NetSessionTest, SilenceEndsTheSessionWithinSixSeconds) {
    withRelay = true;
    Connect();
    PlayAndCompare(30, 3000);
    relay->SetLink({0, 0, 1.0});
    const auto t0 = Clock::now();
    ASSERT_TRUE(PumpUntil(
        [&] { return host->phase() == Phase::Ended && guest->phase() == Phase::Ended; }, 8000));
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(6));
    EXPECT_EQ(host->end(), End::Lost);
    EXPECT_EQ(guest->end(), End::Lost);
}

TEST_F(NetSessionTest, NoAnswerMeansNoConnectionWithinSixSeconds) {
    std::string error;
    relay = Relay::Open(1, 3, error);  // forwards into a port nobody listens on
    ASSERT_TRUE(relay) << error;
    relay->SetLink({0, 0, 1.0});
    guest = MakeGuest(relay->port());
    sessions = {guest.get()};
    const auto t0 = Clock::now();
    ASSERT_TRUE(PumpUntil([&] { return guest->phase() == Phase::Ended; }, 8000));
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(6));
    EXPECT_EQ(guest->end(), End::ConnectFailed);
}

}  // namespace
