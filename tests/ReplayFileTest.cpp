// The replay file's reader: a whole file reads back as written; every kind of damage is refused
// with one line and never read as some other match.
#include <gtest/gtest.h>

#include <string>

#include "framework/Digest.h"
#include "scene/ReplayFile.h"

namespace {

using Scene::Replay;

Replay Sample() {
    Replay r;
    r.build = "Game 0.2.0 / Box2D 2.4.1 / gcc 12.2 x86_64 / 89ABCDEF";
    r.date = "20261214-060000";
    r.win = 3;
    r.gallery = -2;  // a value Game.ini may hold that the rules screen does not offer
    r.roof = 1;
    r.halfDraw = true;
    r.seed = 0xDEADBEEF;
    r.firstFrame = 777;
    r.columns[0] = 2;
    r.rows[0] = 3;
    r.columns[1] = 7;
    r.rows[1] = 0;
    r.rawBits[0] = 0x10;
    r.buttons[0][Framework::Button1] = {true, Framework::Held, 12, 0};
    r.buttons[1][Framework::Button2] = {false, Framework::Released, 0, 1};
    r.buttons[1][Framework::Up] = {false, Framework::Idle, 0, 5000};
    for (int f = 0; f < 300; ++f)
        r.inputs.push_back({uint32_t(f / 50 % 2 ? 0x10 : 0), uint32_t(f % 7 == 3 ? 0x2005 : 0)});
    return r;
}

// The file's checksum made right again, so the checks behind it must catch the damage.
std::string Resealed(std::string bytes) {
    Framework::Digest d;
    d.AddBytes(bytes.data(), bytes.size() - 4);
    for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = char(d.value() >> (8 * i));
    return bytes;
}

void ExpectRefused(const std::string& bytes, const std::string& why, const std::string& what) {
    Replay out;
    std::string error;
    EXPECT_FALSE(Scene::DecodeReplay(bytes, out, error)) << what;
    EXPECT_NE(error.find(why), std::string::npos) << what << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << what << ": " << error;
}

TEST(ReplayFile, ReadsBackWhatWasWritten) {
    const Replay r = Sample();
    Replay out;
    std::string error;
    ASSERT_TRUE(Scene::DecodeReplay(Scene::EncodeReplay(r), out, error)) << error;
    EXPECT_EQ(out.build, r.build);
    EXPECT_EQ(out.date, r.date);
    EXPECT_EQ(out.win, 3);
    EXPECT_EQ(out.gallery, -2);
    EXPECT_EQ(out.roof, 1);
    EXPECT_TRUE(out.halfDraw);
    EXPECT_EQ(out.seed, 0xDEADBEEFu);
    EXPECT_EQ(out.firstFrame, 777);
    EXPECT_EQ(out.columns[0], 2);
    EXPECT_EQ(out.rows[0], 3);
    EXPECT_EQ(out.columns[1], 7);
    EXPECT_EQ(out.rawBits[0], 0x10);
    EXPECT_EQ(out.buttons[0][Framework::Button1].heldFrames, 12);
    EXPECT_EQ(out.buttons[0][Framework::Button1].state, Framework::Held);
    EXPECT_EQ(out.buttons[1][Framework::Up].releasedFrames, 5000);
    EXPECT_EQ(out.inputs, r.inputs);
}

TEST(ReplayFile, EveryCutAndEveryFlippedBitIsRefused) {
    const std::string bytes = Scene::EncodeReplay(Sample());
    for (size_t n = 0; n < bytes.size(); ++n) {
        Replay out;
        std::string error;
        EXPECT_FALSE(Scene::DecodeReplay(bytes.substr(0, n), out, error)) << "cut at " << n;
        EXPECT_FALSE(error.empty());
    }
    for (size_t bit = 0; bit < bytes.size() * 8; ++bit) {
        std::string damaged = bytes;
        damaged[bit / 8] = char(damaged[bit / 8] ^ (1 << bit % 8));
        Replay out;
        std::string error;
        EXPECT_FALSE(Scene::DecodeReplay(damaged, out, error)) << "bit " << bit;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

// Damage that keeps a right checksum: what a writer with a fault, or a hand, could make.
TEST(ReplayFile, WrongSizesAreRefusedByName) {
    Replay empty = Sample();
    empty.inputs.clear();
    // The frame count is the last byte before the runs in a file of no frames.
    std::string emptyBytes = Scene::EncodeReplay(empty);
    ASSERT_LT(emptyBytes.size(), 255u);
    const size_t countAt = emptyBytes.size() - 5;
    Replay r = Sample();
    r.inputs.resize(100);  // one byte of frame count
    const std::string bytes = Scene::EncodeReplay(r);
    ASSERT_EQ(uint8_t(bytes[countAt]), 100);
    const size_t buildAt = 10;  // magic, version
    const size_t seedAt = buildAt + 1 + r.build.size() + 1 + r.date.size() + 3 + 1;

    struct Case {
        const char* what;
        std::string bytes;
        const char* why;
    };
    auto with = [&](size_t at, std::string put, bool reseal = true) {
        std::string b = bytes;
        b.replace(at, put.size(), put);
        return reseal ? Resealed(b) : b;
    };
    // A match that starts so late that the game's frame counter would wrap during it.
    Replay late = r;
    late.firstFrame = INT32_MAX - 50;
    std::string longer = bytes;
    longer.insert(bytes.size() - 4, "\x01\x00", 2);
    const Case cases[] = {
        {"not a replay", "GIF89a" + bytes.substr(6), "does not start"},
        {"a newer format", with(8, std::string("\x02\x00", 2), false), "format 2"},
        {"a bit flipped", with(seedAt, "\x01", false), "damaged"},
        {"a text longer than the file", Resealed(emptyBytes.replace(buildAt, 1, "\xFF")),
         "ends too early"},
        {"more frames than the runs hold", with(countAt, "\x65"), "do not add up"},
        {"fewer frames than the runs hold", with(countAt, "\x63"), "do not add up"},
        {"a run of no frames", with(countAt + 1, std::string("\x00", 1)), "do not add up"},
        {"frames beyond any match", with(countAt, "\xFF\xFF\xFF\x7F"), "more frames"},
        {"a number of more than 32 bits", with(countAt, "\xFF\xFF\xFF\xFF\x7F"), "too large"},
        {"bytes after the last frame", Resealed(longer), "bytes follow"},
        {"HalfDraw neither on nor off", with(seedAt - 1, "\x02"), "HalfDraw"},
        {"a wrestler off the grid", with(seedAt + 6, "\x10"), "wrestler"},
        {"only the checksum", bytes.substr(bytes.size() - 16), "does not start"},
        {"a first frame the frame counter cannot play on from", Scene::EncodeReplay(late),
         "first frame"},
    };
    for (const Case& c : cases) ExpectRefused(c.bytes, c.why, c.what);
}

}  // namespace
