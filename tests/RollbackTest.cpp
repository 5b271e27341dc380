// Rollback as plain logic: two cores, each with a toy game whose state is a hash of every input
// played, wired together by a hand-made wire with latency and loss. Whatever the wire does,
// once replays are done both machines must hold the state of the true inputs.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "net/Rollback.h"

namespace {

using namespace Net;

TEST(RollbackTest, LocalDelayIsLockstepsLessTheHiddenFrames) {
    struct Case {
        int rttMs, delay;
    } cases[] = {{-5, 0}, {0, 0}, {60, 0}, {67, 1}, {100, 1}, {120, 2}, {160, 3}, {240, 3}};
    for (const Case& c : cases) EXPECT_EQ(LocalDelayFor(c.rttMs), c.delay) << c.rttMs << " ms";
}

// A machine: its core and a game whose state after frame f is a hash of every input of frames
// 0..f in players' order, with the state at the start of each recent frame kept to go back to.
struct Machine {
    Machine(int delay, bool first) : core(delay), playerOne(first) {}
    uint32_t Step(uint32_t before, std::array<uint8_t, 2> both) const {
        if (!playerOne) std::swap(both[0], both[1]);
        return (before * 16777619u) ^ (uint32_t(both[0]) << 8 | both[1]);
    }
    // One tick: replays what a correction asks for, gives the local input, plays a frame when
    // it may.
    void Tick(uint8_t (*input)(uint32_t)) {
        for (uint32_t f = core.replayFrom(); f < core.frame(); ++f) {
            if (f == core.replayFrom()) state = starts[f % 16];
            longest = std::max(longest, core.frame() - f);
            starts[f % 16] = state;
            state = Step(state, core.Replay(f));
        }
        if (core.NeedsLocalInput())
            core.SetLocalInput(input(core.frame() + uint32_t(core.delay())));
        if (!core.CanAdvance()) {
            ++waited;
            return;
        }
        starts[core.frame() % 16] = state;
        state = Step(state, core.Advance());
    }
    Rollback core;
    bool playerOne;
    uint32_t state = 0;
    uint32_t starts[16] = {};
    uint32_t longest = 0;
    int waited = 0;
};

uint8_t InputA(uint32_t f) {
    return uint8_t((f / 5) * 7 + 1) & kInputMask;  // held for 5 frames, as a hand does
}
uint8_t InputB(uint32_t f) {
    return uint8_t((f / 3) * 13 + 5) & kInputMask;
}

// The state both must reach: every input true, from frame 0 to `frames` - 1.
uint32_t TrueState(int delay, uint32_t frames) {
    Machine m(delay, true);
    uint32_t s = 0;
    for (uint32_t f = 0; f < frames; ++f)
        s = m.Step(s, {uint8_t(f < uint32_t(delay) ? 0 : InputA(f)),
                       uint8_t(f < uint32_t(delay) ? 0 : InputB(f))});
    return s;
}

// Each tick is a frame's time. A datagram sent at tick t arrives at t + latency (plus jitter),
// unless lost.
struct Wire {
    struct InFlight {
        int due;
        Inputs m;
    };
    std::deque<InFlight> toA, toB;
};

struct Case {
    const char* name;
    int delay, latency, jitter, lossPercent;
    int maxWaited;  ///< frames either side may wait in 600 ticks
};

class RollbackPair : public ::testing::TestWithParam<Case> {};

TEST_P(RollbackPair, BothMachinesEndInTheStateOfTheTrueInputs) {
    const Case& c = GetParam();
    Machine a(c.delay, true), b(c.delay, false);
    Wire w;
    std::mt19937 rng(7);
    auto lost = [&] { return int(rng() % 100) < c.lossPercent; };
    auto due = [&](int t) { return t + c.latency + (c.jitter ? int(rng() % (c.jitter + 1)) : 0); };
    for (int t = 0; t < 600; ++t) {
        a.Tick(InputA);
        b.Tick(InputB);
        if (!lost()) w.toB.push_back({due(t), a.core.Outgoing()});
        if (!lost()) w.toA.push_back({due(t), b.core.Outgoing()});
        for (auto* q : {&w.toA, &w.toB}) {
            Machine& to = q == &w.toA ? a : b;
            // Out of order too: whatever is due arrives, in the order it falls due.
            std::stable_sort(
                q->begin(), q->end(),
                [](const Wire::InFlight& x, const Wire::InFlight& y) { return x.due < y.due; });
            while (!q->empty() && q->front().due <= t) {
                EXPECT_EQ(to.core.Receive(q->front().m), Rollback::Verdict::Accepted);
                q->pop_front();
            }
        }
    }
    // The wire falls silent once everything has arrived; the last corrections are replayed.
    for (auto* q : {&w.toA, &w.toB})
        for (const Wire::InFlight& f : *q) (q == &w.toA ? a : b).core.Receive(f.m);
    a.core.Receive(b.core.Outgoing());
    b.core.Receive(a.core.Outgoing());
    for (Machine* m : {&a, &b})
        for (uint32_t f = m->core.replayFrom(); f < m->core.frame(); ++f) {
            if (f == m->core.replayFrom()) m->state = m->starts[f % 16];
            m->state = m->Step(m->state, m->core.Replay(f));
        }
    const uint32_t frames = std::min(a.core.frame(), b.core.frame());
    ASSERT_GT(frames, 500u);
    // Compare at the same frame: the one ahead is taken back to the other's frame.
    for (Machine* m : {&a, &b})
        if (m->core.frame() > frames) m->state = m->starts[frames % 16];
    EXPECT_EQ(a.state, TrueState(c.delay, frames));
    EXPECT_EQ(b.state, TrueState(c.delay, frames));
    EXPECT_LE(a.waited, c.maxWaited);
    EXPECT_LE(b.waited, c.maxWaited);
    EXPECT_LE(a.longest, uint32_t(kMaxRollback));
    EXPECT_LE(b.longest, uint32_t(kMaxRollback));
    EXPECT_FALSE(a.core.desync().found);
}

// Latency in frames each way: guessing hides up to 8 frames, so up to 4 + delay each way
// nothing waits (a round trip of 8 frames is 133 ms); beyond it waits are allowed.
const Case kCases[] = {
    {"SameMachine", 0, 0, 0, 0, 0},           {"Lan", 0, 1, 0, 0, 0},
    {"RoundTrip80ms", 1, 2, 1, 2, 0},         {"RoundTrip160ms", 3, 5, 1, 2, 0},
    {"RoundTrip240msWaits", 3, 7, 2, 2, 600}, {"ThirtyPercentLoss", 1, 2, 0, 30, 600},
};
INSTANTIATE_TEST_SUITE_P(Wires, RollbackPair, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

TEST(RollbackTest, GuessesNoFurtherThanEightFramesThenWaits) {
    Rollback r(0);
    int played = 0;
    for (int t = 0; t < 20; ++t) {
        if (r.NeedsLocalInput()) r.SetLocalInput(1);
        if (r.CanAdvance()) {
            r.Advance();
            ++played;
        }
    }
    EXPECT_EQ(played, kMaxRollback);
}

TEST(RollbackTest, AWrongGuessIsReplayedFromItsFrameWithTheTrueInput) {
    Rollback r(0);
    for (int f = 0; f < 5; ++f) {
        r.SetLocalInput(0);
        EXPECT_EQ(r.Advance()[1], 0);  // nothing heard: no input guessed
    }
    Inputs m;
    m.ack = 4;
    m.first = 0;
    m.bits = {0, 0, 2, 2};  // frame 2 differs from the guess
    ASSERT_EQ(r.Receive(m), Rollback::Verdict::Accepted);
    EXPECT_EQ(r.replayFrom(), 2u);
    EXPECT_EQ(r.Replay(2)[1], 2);
    EXPECT_EQ(r.Replay(3)[1], 2);
    EXPECT_EQ(r.Replay(4)[1], 2);  // the latest known input, held
    EXPECT_EQ(r.replayFrom(), 5u);
    EXPECT_EQ(r.counts().rollbacks, 1u);
    EXPECT_EQ(r.counts().longest, 3u);
    // A right guess needs no replay.
    m.ack = 4;
    m.bits = {0, 0, 2, 2, 2};
    ASSERT_EQ(r.Receive(m), Rollback::Verdict::Accepted);
    EXPECT_EQ(r.replayFrom(), 5u);
}

TEST(RollbackTest, AChecksumCountsOnlyOnceItsFrameIsConfirmed) {
    Rollback a(0), b(0);
    for (int f = 0; f < 63; ++f) {
        for (Rollback* r : {&a, &b}) {
            r->SetLocalInput(0);
            ASSERT_TRUE(r->CanAdvance()) << f;
            r->Advance();
        }
        // Heard up to frame 55 only.
        if (f <= 55) b.Receive(a.Outgoing()), a.Receive(b.Outgoing());
    }
    // a played frame 60 on guesses: its checksum of it is not sent yet.
    a.NoteChecksum(60, 111);
    EXPECT_FALSE(a.Outgoing().hasChecksum);
    b.Receive(a.Outgoing());
    a.Receive(b.Outgoing());  // every input before 60 now known: the checksum counts
    EXPECT_TRUE(a.Outgoing().hasChecksum);
    EXPECT_EQ(a.Outgoing().checksumFrame, 60u);
    b.NoteChecksum(60, 222);
    b.Receive(a.Outgoing());
    ASSERT_TRUE(b.desync().found);
    EXPECT_EQ(b.desync().frame, 60u);
}

// Time synchronisation's measure: b starts 4 frames after a, both then playing a frame a tick,
// with a message each way every tick, `latency` ticks on the wire. Each tells the other its
// advantage, so each knows how far ahead it runs whatever the latency: a 4 frames, b -4.
TEST(RollbackTest, EachSideKnowsHowFarAheadItRunsWhateverTheLatency) {
    constexpr int kLead = 4;
    for (int latency : {0, 2, 5}) {
        Rollback a(3), b(3);
        std::deque<std::pair<int, Inputs>> toA, toB;
        for (int t = 0; t < 120; ++t) {
            for (auto [queue, core] : {std::pair(&toA, &a), std::pair(&toB, &b)}) {
                for (; !queue->empty() && queue->front().first <= t; queue->pop_front())
                    ASSERT_EQ(core->Receive(queue->front().second), Rollback::Verdict::Accepted);
            }
            for (auto [core, to, start] : {std::tuple(&a, &toB, 0), std::tuple(&b, &toA, kLead)}) {
                if (t < start) continue;
                for (uint32_t f = core->replayFrom(); f < core->frame(); ++f) core->Replay(f);
                if (core->NeedsLocalInput()) core->SetLocalInput(uint8_t(t / 7 % 2));
                to->push_back({t + latency, core->Outgoing()});
                ASSERT_TRUE(core->CanAdvance()) << "latency " << latency << ", tick " << t;
                core->Advance();
            }
        }
        EXPECT_NEAR(a.FramesAhead(), kLead, 0.5) << "latency " << latency;
        EXPECT_NEAR(b.FramesAhead(), -kLead, 0.5) << "latency " << latency;
    }
}

TEST(RollbackTest, WhatNoHonestPeerSendsIsRefusedWhole) {
    struct Bad {
        const char* what;
        std::function<void(Inputs&)> spoil;
    } cases[] = {
        {"acknowledges an input never given", [](Inputs& m) { m.ack = 40; }},
        {"starts past what it was acknowledged", [](Inputs& m) { m.first = 12; }},
        {"runs further ahead than guessing allows", [](Inputs& m) { m.bits.resize(40, 0); }},
        {"rewrites an input already sent",
         [](Inputs& m) {
             m.first = 0;
             m.bits = {4, 4, 4};
         }},
        {"a checksum off the interval",
         [](Inputs& m) { m.hasChecksum = true, m.checksumFrame = 7; }},
    };
    for (const Bad& c : cases) {
        Rollback r(1);
        for (int f = 0; f < 5; ++f) {
            r.SetLocalInput(1);
            r.Advance();
        }
        Inputs honest;
        honest.ack = 3;
        honest.first = 1;
        honest.bits = {0, 0, 0};
        ASSERT_EQ(r.Receive(honest), Rollback::Verdict::Accepted) << c.what;
        Inputs m = honest;
        m.first = 4;
        m.bits = {0};
        c.spoil(m);
        EXPECT_EQ(r.Receive(m), Rollback::Verdict::Refused) << c.what;
        EXPECT_EQ(r.confirmed(), 4u) << c.what;
    }
}

}  // namespace
