// Lockstep as plain logic: two cores wired together by a hand-made, lossy wire.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <vector>

#include "net/Lockstep.h"

namespace {

using namespace Net;

// The expected delay grows with the round trip and is clamped at both ends: -5 and 0 ms both give
// 1, and 300 and 5000 ms both give 10.
TEST(LockstepTest, DelayFollowsTheRoundTrip) {
    struct Case {
        int rttMs, delay;
    } cases[] = {{-5, 1}, {0, 1},   {1, 2},    {33, 2},   {34, 3},
                 {80, 4}, {160, 6}, {300, 10}, {5000, 10}};
    for (const Case& c : cases) EXPECT_EQ(InputDelayFor(c.rttMs), c.delay) << c.rttMs << " ms";
}

// Player a's and player b's scripted input of a frame.
uint8_t InputA(uint32_t f) {
    // Multiplying by a different factor per player makes consecutive frames differ, so an input
    // played on the wrong frame or for the wrong player shows up as a mismatch. The mask keeps the
    // value within the bits an input may use.
    return uint8_t(f * 7 + 1) & kInputMask;
}
uint8_t InputB(uint32_t f) {
    return uint8_t(f * 13 + 5) & kInputMask;
}

// Two machines. Each tick both give their input when due and play a frame when they can; the
// wire then carries each side's datagram unless `drop` says otherwise.
class LockstepPair : public ::testing::Test {
  protected:
    void Init(int delay) {
        a = std::make_unique<Lockstep>(delay);
        b = std::make_unique<Lockstep>(delay);
    }
    void Play(Lockstep& s, uint8_t (*input)(uint32_t), std::vector<std::array<uint8_t, 2>>& out) {
        // An input given now is played `delay` frames later, so the script is indexed by the frame
        // it will be played on. This is what lets ExpectAgreement compare frame f with InputA(f).
        if (s.NeedsLocalInput()) s.SetLocalInput(input(s.frame() + uint32_t(s.delay())));
        // Advance returns the local player's input first, so playedA[f][0] is a's input and
        // playedB[f][0] is b's.
        if (s.Ready()) out.push_back(s.Advance());
    }
    // Each call of drop gets the running count `sent`, so even counts are a's datagrams to b and
    // odd counts are b's to a. For example, `n % 2 == 1` loses every datagram from b.
    void Tick(const std::function<bool(int)>& drop = [](int) { return false; }) {
        Play(*a, InputA, playedA);
        Play(*b, InputB, playedB);
        if (!drop(sent++)) {
            // Every delivered datagram must be accepted, even after earlier ones were lost.
            EXPECT_EQ(b->Receive(a->Outgoing()), Lockstep::Verdict::Accepted);
        }
        if (!drop(sent++)) {
            EXPECT_EQ(a->Receive(b->Outgoing()), Lockstep::Verdict::Accepted);
        }
    }
    // What each side must have played: no input in the first D frames, then the scripted ones.
    void ExpectAgreement(size_t atLeast) {
        // The lower bounds catch a pair that stalls, while the loop below only compares frames
        // both sides played.
        ASSERT_GE(playedA.size(), atLeast);
        ASSERT_GE(playedB.size(), atLeast);
        const uint32_t d = uint32_t(a->delay());
        // One side may be a frame ahead, so only the common prefix is compared.
        for (uint32_t f = 0; f < std::min(playedA.size(), playedB.size()); ++f) {
            const uint8_t ea = f < d ? 0 : InputA(f), eb = f < d ? 0 : InputB(f);
            ASSERT_EQ(playedA[f][0], ea) << "frame " << f;
            ASSERT_EQ(playedA[f][1], eb) << "frame " << f;
            ASSERT_EQ(playedB[f][0], eb) << "frame " << f;
            ASSERT_EQ(playedB[f][1], ea) << "frame " << f;
        }
    }

    std::unique_ptr<Lockstep> a, b;
    std::vector<std::array<uint8_t, 2>> playedA, playedB;
    // `sent` is not reset by Init, so drop patterns count across the whole test.
    int sent = 0;
};

TEST_F(LockstepPair, BothSidesPlayTheSameInputsOfEveryFrame) {
    for (int delay : {1, 3, kMaxDelay}) {
        SCOPED_TRACE(delay);
        Init(delay);
        // Init replaces both machines but not the recorded frames, which must start empty for each
        // delay.
        playedA.clear();
        playedB.clear();
        for (int i = 0; i < 300; ++i) Tick();
        ExpectAgreement(290);
    }
}

TEST_F(LockstepPair, NothingIsPlayedBeyondTheFramesWhoseInputsAreKnown) {
    Init(3);
    // a never hears from b, so with delay 3 it plays frames 0 to 2 with no inputs and then stalls
    // for want of b's input for frame 3.
    for (int i = 0; i < 50; ++i) Play(*a, InputA, playedA);
    EXPECT_EQ(playedA.size(), 3u) << "only the first D frames need nobody's input";
    EXPECT_FALSE(a->Ready());
    // This is b's input for frame 3, its frame 0 plus delay 3.
    b->SetLocalInput(InputB(3));
    EXPECT_EQ(a->Receive(b->Outgoing()), Lockstep::Verdict::Accepted);
    EXPECT_TRUE(a->Ready());
}

// Every datagram repeats all unacknowledged inputs, so losing most of them only slows play.
TEST_F(LockstepPair, RepetitionCoversLostDatagrams) {
    Init(4);
    // Only datagrams 0, 5, 10 and so on get through, alternating a to b and then b to a, so each
    // side hears from the other about once every five ticks.
    for (int i = 0; i < 600; ++i) Tick([](int n) { return n % 5 != 0; });
    ExpectAgreement(100);
}

TEST_F(LockstepPair, LateAndRepeatedDatagramsChangeNothing) {
    Init(2);
    for (int i = 0; i < 20; ++i) Tick();
    // This is a snapshot taken 20 ticks before it is replayed. Both replays must be accepted, and
    // the agreement check below shows they altered nothing.
    const Inputs old = b->Outgoing();
    for (int i = 0; i < 20; ++i) Tick();
    EXPECT_EQ(a->Receive(old), Lockstep::Verdict::Accepted);
    EXPECT_EQ(a->Receive(old), Lockstep::Verdict::Accepted);
    for (int i = 0; i < 20; ++i) Tick();
    ExpectAgreement(55);
}

TEST_F(LockstepPair, UnacknowledgedInputsAreResentUntilAcknowledged) {
    Init(2);
    // With delay 2, a plays frames 0 and 1 freely and gives inputs for frames 2, 3 and 4. It then
    // waits forever for b's frame 2, so its local input stops too.
    for (int i = 0; i < 10; ++i) Tick([](int n) { return n % 2 == 1; });  // b's never arrive
    const Inputs m = a->Outgoing();
    EXPECT_EQ(m.first, 2u) << "nothing of a's was acknowledged";
    EXPECT_EQ(m.bits.size(), 3u) << "a can only play the frames it has b's inputs for";
    // One lossless tick carries b's datagram, which acknowledges a's inputs, so `first` moves past
    // frame 4.
    Tick();
    EXPECT_GT(a->Outgoing().first, 4u);
}

// A peer that acknowledges nothing cannot make a side overwrite what it may still have to resend.
TEST_F(LockstepPair, AWindowOfUnacknowledgedInputsIsNeverOverrun) {
    Init(2);
    // This is the next frame the fake peer claims to send, starting at the first frame that
    // carries input.
    uint32_t remoteNext = 2;
    for (int i = 0; i < 600; ++i) {
        Play(*a, InputA, playedA);
        Inputs stuck;
        // An ack of 1 admits only the input-free frames 0 and 1, so nothing a sends from frame 2
        // on is ever freed.
        stuck.ack = 1;
        stuck.first = remoteNext;
        stuck.bits = {0};
        // remoteNext advances only on acceptance, so the fake peer never leaves a gap of its own.
        if (a->Receive(stuck) == Lockstep::Verdict::Accepted) ++remoteNext;
    }
    EXPECT_LT(playedA.size(), size_t(Lockstep::kWindow));
    EXPECT_FALSE(a->Ready());
    const Inputs m = a->Outgoing();
    EXPECT_EQ(m.first, 2u);
    // A full datagram starts at the oldest unacknowledged frame, so a's input for frame 2 is
    // resent.
    ASSERT_EQ(m.bits.size(), kMaxInputs);
    EXPECT_EQ(m.bits[0], InputA(2));
    Inputs ack;
    ack.ack = 200;
    ack.first = remoteNext;
    // A generous acknowledgement frees the window, and a can play again.
    EXPECT_EQ(a->Receive(ack), Lockstep::Verdict::Accepted);
    EXPECT_TRUE(a->Ready());
}

// Anything an honest peer cannot send is refused whole, and changes nothing. Each spoiler breaks
// one rule only, so that each rule is seen to hold on its own.
struct Hostile {
    const char* what;
    std::function<void(Inputs&, const Lockstep&)> spoil;
    int ticks = 300;  ///< frames played before
};

// gtest prints the parameter by its description.
void PrintTo(const Hostile& h, std::ostream* os) {
    *os << h.what;
}

// The first frame the receiver has no input of.
uint32_t Missing(const Lockstep& receiver) {
    // The acknowledgement names the last frame held contiguously, so one past it is the first
    // frame missing.
    return receiver.Outgoing().ack + 1;
}

class LockstepHostileTest : public LockstepPair, public ::testing::WithParamInterface<Hostile> {};

TEST_P(LockstepHostileTest, IsRefusedAndChangesNothing) {
    Init(3);
    for (int i = 0; i < GetParam().ticks; ++i) Tick();
    Play(*b, InputB, playedB);
    Inputs m = b->Outgoing();
    GetParam().spoil(m, *a);
    // The encoded outgoing datagram serves as a fingerprint of a's state, compared after the
    // refusal.
    const std::vector<uint8_t> before = Encode(a->Outgoing());
    const bool ready = a->Ready();
    EXPECT_EQ(a->Receive(m), Lockstep::Verdict::Refused) << GetParam().what;
    EXPECT_EQ(Encode(a->Outgoing()), before);
    EXPECT_EQ(a->Ready(), ready);
    // A refused datagram must not be mistaken for a desync either.
    EXPECT_FALSE(a->desync().found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockstepHostileTest,
    ::testing::Values(Hostile{"acknowledges inputs never sent",
                              [](Inputs& m, const Lockstep& a) { m.ack = a.frame() + 50; }},
                      Hostile{"acknowledges far behind its last acknowledgement",
                              [](Inputs& m, const Lockstep&) { m.ack = 2; }},
                      Hostile{"acknowledges below the first frames",
                              [](Inputs& m, const Lockstep&) { m.ack = 1; }, 10},
                      Hostile{"leaves a gap",
                              [](Inputs& m, const Lockstep& a) {
                                  // Starting one frame past the missing one leaves exactly one
                                  // frame unsent.
                                  m.first = Missing(a) + 1;
                                  m.bits = {0};
                              }},
                      Hostile{"leaves a gap with no inputs",
                              [](Inputs& m, const Lockstep& a) {
                                  m.first = Missing(a) + 1000;
                                  m.bits.clear();
                              }},
                      Hostile{"runs far ahead",
                              [](Inputs& m, const Lockstep& a) {
                                  m.first = Missing(a);
                                  m.bits.assign(20, 0);
                              }},
                      Hostile{"starts far in the past",
                              [](Inputs& m, const Lockstep& a) {
                                  // The value the receiver holds in that slot now, so that only the
                                  // age is wrong.
                                  m.first = Missing(a) - Lockstep::kWindow - 1;
                                  m.bits = {InputB(m.first + Lockstep::kWindow)};
                              }},
                      Hostile{"starts before the first frames",
                              [](Inputs& m, const Lockstep&) {
                                  // Frame 0 lies among the first D frames, which carry no input
                                  // from anyone.
                                  m.first = 0;
                                  m.bits = {0};
                              },
                              10},
                      Hostile{"rewrites a known input",
                              [](Inputs& m, const Lockstep& a) {
                                  m.first = Missing(a) - 1;
                                  // Flipping the lowest bit changes a value a already holds for
                                  // frame Missing-1, while keeping the frame itself legitimate.
                                  m.bits = {uint8_t(InputB(m.first) ^ 1)};
                              }},
                      Hostile{"checksum off the interval",
                              [](Inputs& m, const Lockstep&) {
                                  m.hasChecksum = true;
                                  m.checksumFrame = 61;
                              }},
                      Hostile{"checksum of a frame not reached",
                              [](Inputs& m, const Lockstep& a) {
                                  m.hasChecksum = true;
                                  // This is the checksum frame two intervals past the one a is in.
                                  // For example, with an interval of 60 and a at frame 300, it is
                                  // (5 + 2) * 60 = 420.
                                  m.checksumFrame =
                                      (a.frame() / kChecksumInterval + 2) * kChecksumInterval;
                              }}),
    [](const ::testing::TestParamInfo<Hostile>& testInfo) {
        std::string name;
        // Test names allow only letters, digits and underscores, so spaces and other signs become
        // '_'.
        for (const char* c = testInfo.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST_F(LockstepPair, EqualChecksumsPassAndTheFirstDifferenceIsNamed) {
    Init(2);
    // Equal checksums at frame 0 must pass without raising a desync.
    a->RecordChecksum(0, 11);
    b->RecordChecksum(0, 11);
    Tick();
    for (int i = 0; i < 59; ++i) Tick();
    a->RecordChecksum(60, 22);
    Tick();  // b has not reached 60: a's checksum waits for b's
    EXPECT_FALSE(b->desync().found);
    // b already holds a's 22 from the last tick, so recording 23 finds the difference at once.
    b->RecordChecksum(60, 23);
    EXPECT_TRUE(b->desync().found);
    // This tick carries b's 23 to a, so both sides name frame 60 with their own value as local.
    Tick();
    for (const Lockstep* s : {a.get(), b.get()}) {
        ASSERT_TRUE(s->desync().found);
        EXPECT_EQ(s->desync().frame, 60u);
    }
    EXPECT_EQ(a->desync().local, 22u);
    EXPECT_EQ(a->desync().remote, 23u);
    EXPECT_EQ(b->desync().local, 23u);
    EXPECT_EQ(b->desync().remote, 22u);
}

TEST_F(LockstepPair, AChecksumRidesAlongForAWhileOnly) {
    Init(2);
    for (int i = 0; i < 60; ++i) Tick();
    a->RecordChecksum(60, 5);
    // The checksum is repeated in each datagram for kChecksumRepeatFrames ticks and then dropped.
    for (uint32_t i = 0; i < kChecksumRepeatFrames; ++i) {
        ASSERT_TRUE(a->Outgoing().hasChecksum) << i;
        EXPECT_EQ(a->Outgoing().checksumFrame, 60u);
        Tick();
    }
    EXPECT_FALSE(a->Outgoing().hasChecksum);
}

}  // namespace
