// The net-play messages: their bytes, and the decoder refusing anything malformed.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "net/Protocol.h"

namespace {

using namespace Net;
using Bytes = std::vector<uint8_t>;

// Each multi-byte field gets distinct bytes, so a swapped byte order shows in the expected bytes;
// an advantage of -6 travels as the single byte 0xFA, and the four frames become three runs: 0x00
// once, 0x3F twice, 0x11 once.
Inputs SomeInputs() {
    Inputs m;
    m.ack = 0x01020304;
    m.first = 0x0A0B0C0D;
    m.advantage = -6;
    m.bits = {0x00, 0x3F, 0x3F, 0x11};
    m.hasChecksum = true;
    m.checksumFrame = 120;
    m.checksum = 0xDEADBEEF;
    return m;
}

// One message of every kind, with the Refuse and Inputs kinds twice so that empty text and an
// Inputs with no frames or checksum are covered too.
std::vector<Message> EveryKind() {
    Rules s;
    s.win = 3;
    s.gallery = -2;  // a hand-edited Game.ini travels as it is
    s.roof = 7;
    s.halfDraw = true;
    s.seed = 0x89ABCDEF;
    s.delay = 10;
    Inputs empty;  // an acknowledgement alone
    empty.ack = 5;
    empty.first = 6;
    return {Hello{kMagic, kProtocolVersion, "Game 0.2.0 / Box2D 2.4.1"},
            Refuse{RefuseReason::Busy, "x"},
            Refuse{RefuseReason::VersionMismatch, ""},
            Ping{7, 123456},
            Pong{255, 0xFFFFFFFF},
            s,
            SomeInputs(),
            empty,
            Bye{ByeReason::Desync, 600}};
}

bool Same(const Message& a, const Message& b) {
    // Equality is judged by re-encoding, and the variant index makes sure the decoder rebuilt the
    // same kind and not merely the same bytes.
    return Encode(a) == Encode(b) && a.index() == b.index();
}

TEST(NetProtocolTest, EveryMessageSurvivesTheRoundTrip) {
    for (const Message& m : EveryKind()) {
        const Bytes bytes = Encode(m);
        Message back;
        ASSERT_TRUE(Decode(bytes.data(), bytes.size(), back)) << "kind " << m.index();
        EXPECT_TRUE(Same(m, back)) << "kind " << m.index();
    }
}

// Two builds of the game must agree on every byte, whatever machine they run on. The inputs go
// as runs: how many, then each one's value and length.
TEST(NetProtocolTest, InputsAreLittleEndianFixedWidth) {
    // Offsets traced: 0 type, 1–4 ack, 5–8 first, 9 advantage, 10 run count, 11–16 value and
    // length pairs, 17 checksum flag, 18–21 frame, 22–25 checksum; the malformed cases below patch
    // bytes 10, 12, 13 and 17 of this layout.
    const Bytes expected = {6,    0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A,
                            0xFA, 3,    0x00, 1,    0x3F, 2,    0x11, 1,    1,
                            120,  0,    0,    0,    0xEF, 0xBE, 0xAD, 0xDE};
    EXPECT_EQ(Encode(SomeInputs()), expected);
    // Hello is the type byte, the four magic bytes, the version as two little-endian bytes, then
    // one length byte before the identity's characters.
    EXPECT_EQ(Encode(Hello{kMagic, 1, "ab"}), (Bytes{1, 'S', 'U', 'M', 'O', 1, 0, 2, 'a', 'b'}));
}

TEST(NetProtocolTest, ControlTravelsReliablyAndInputsDoNot) {
    EXPECT_EQ(ChannelOf(Hello{}), Channel::Reliable);
    EXPECT_EQ(ChannelOf(Rules{}), Channel::Reliable);
    EXPECT_EQ(ChannelOf(Bye{}), Channel::Reliable);
    EXPECT_EQ(ChannelOf(Refuse{}), Channel::Reliable);
    EXPECT_EQ(ChannelOf(Inputs{}), Channel::Unreliable);
    EXPECT_EQ(ChannelOf(Ping{}), Channel::Unreliable);
}

TEST(NetProtocolTest, EveryCutShortMessageIsRefused) {
    for (const Message& m : EveryKind()) {
        const Bytes bytes = Encode(m);
        // Every proper prefix, from zero bytes up to one short, must fail, so no field may be read
        // past the given size.
        for (size_t n = 0; n < bytes.size(); ++n) {
            Message out;
            EXPECT_FALSE(Decode(bytes.data(), n, out)) << "kind " << m.index() << " cut at " << n;
        }
        // One extra trailing byte must fail too: a message is accepted only when it uses the
        // buffer exactly.
        Bytes longer = bytes;
        longer.push_back(0);
        Message out;
        EXPECT_FALSE(Decode(longer.data(), longer.size(), out)) << "kind " << m.index();
    }
}

struct Malformed {
    const char* what;
    Bytes bytes;
};

// Lets gtest print a case by its description instead of dumping the byte vector.
void PrintTo(const Malformed& m, std::ostream* os) {
    *os << m.what;
}

class NetMalformedTest : public ::testing::TestWithParam<Malformed> {};

TEST_P(NetMalformedTest, IsRefused) {
    Message out;
    EXPECT_FALSE(Decode(GetParam().bytes.data(), GetParam().bytes.size(), out));
}

// Takes the bytes by value, so the shared encoded constants stay untouched for the other cases.
Bytes With(Bytes b, size_t at, uint8_t value) {
    b[at] = value;
    return b;
}

// Byte 13 is halfDraw and byte 18 delay, the offsets patched in the cases below.
const Bytes kSettings = Encode(Rules{});  // type, 3 x 4 rules, halfDraw, 4 seed, delay
const Bytes kInputs = Encode(SomeInputs());

Bytes TooManyInputs() {
    // Two runs, kMaxInputs and one more, then no checksum.
    return {6, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, uint8_t(kMaxInputs), 0, 1, 0};
}

// A Hello with version 1 whose identity is `length` copies of `c`, built by hand so the encoder's
// own checks cannot reject it first.
Bytes IdentityOf(size_t length, char c) {
    Bytes b = {1, 'S', 'U', 'M', 'O', 1, 0, uint8_t(length)};
    b.resize(b.size() + length, uint8_t(c));
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetMalformedTest,
    ::testing::Values(Malformed{"empty", {}}, Malformed{"unknown type", {0}},
                      Malformed{"type past the last", {8, 0, 0, 0, 0, 0}},
                      Malformed{"identity too long", IdentityOf(kMaxIdentity + 1, 'a')},
                      Malformed{"control character", IdentityOf(3, '\n')},
                      Malformed{"byte above ASCII", IdentityOf(3, char(0xC3))},
                      Malformed{"refuse reason 0", {2, 0, 0}},
                      Malformed{"refuse reason 3", {2, 3, 0}},
                      Malformed{"half draw 2", With(kSettings, 13, 2)},
                      Malformed{"delay 0", With(kSettings, 18, 0)},
                      Malformed{"delay 11", With(kSettings, 18, kMaxDelay + 1)},
                      Malformed{"input bit 0x40", With(kInputs, 13, 0x40)},
                      Malformed{"run of no input", With(kInputs, 12, 0)},
                      Malformed{"checksum flag 2", With(kInputs, 17, 2)},
                      Malformed{"more inputs than allowed", TooManyInputs()},
                      Malformed{"count beyond the data", With(kInputs, 10, 10)},
                      Malformed{"bye reason 0", {7, 0, 0, 0, 0, 0}},
                      Malformed{"bye reason 4", {7, 4, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<Malformed>& testInfo) {
        // gtest names allow only letters, digits and underscores, so "delay 11" becomes
        // "delay_11".
        std::string name;
        for (const char* c = testInfo.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// The accepted edges next to the refused ones: an identity of exactly kMaxIdentity printable
// characters, and kMaxInputs frames with every allowed bit set.
TEST(NetProtocolTest, TheLongestIdentityAndFullestInputsPass) {
    const Bytes hello = IdentityOf(kMaxIdentity, '~');
    Message out;
    EXPECT_TRUE(Decode(hello.data(), hello.size(), out));
    Inputs full;
    full.first = 1;
    full.bits.assign(kMaxInputs, kInputMask);
    const Bytes bytes = Encode(full);
    EXPECT_TRUE(Decode(bytes.data(), bytes.size(), out));
}

}  // namespace
