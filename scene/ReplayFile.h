#pragma once
// A replay file: everything a match needs to be played again bit for bit. The game is
// deterministic, so a match is its rules, its seed, where both players' buttons stood when it
// began, and each frame's input of both players.
//
// Layout (integers little-endian; "varint" is 7 bits a byte, low first, high bit = more):
//   "TSREPLAY" | u16 version | build and date (u8 length + bytes each) | win, gallery, roof
//   (zigzag varints) | u8 HalfDraw | u32 seed | varint first frame | 4 zigzag varints: the
//   wrestlers' column and row of player 1, then of player 2 (-1: no bout began) | per player:
//   varint raw bits, then per button u8 down, u8 phase, varint held, varint released |
//   varint frames | per player: runs (varint length >= 1, varint bits) adding up to the frames |
//   u32 digest (Framework::Digest) of every byte before it.
// Inputs change a few times a second, so run lengths keep a minute of play near 1 kB.

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/InputControl.h"

namespace Scene {

/// The format written now; a file of any other version is refused.
constexpr uint16_t kReplayVersion = 1;
/// The longest match a file may hold, in frames (ten hours at 60 per second).
constexpr uint32_t kMaxReplayFrames = 10u * 3600u * 60u;
/// The latest frame a match may start on: the game's frame counter (32 bits, signed) holds the
/// longest match from there.
constexpr int32_t kLastFirstFrame = INT32_MAX - int32_t(kMaxReplayFrames);
/// The largest replay file read, in bytes.
constexpr size_t kMaxReplayBytes = 4u << 20;

struct Replay {
    std::string build;                       ///< BuildIdentity() of the game that played the match
    std::string date;                        ///< UTC when it was saved, Platform::UtcStamp()
    int32_t win = 0, gallery = 0, roof = 0;  ///< the rules, as the settings hold them
    bool halfDraw = false;
    uint32_t seed = 0;              ///< Platform::SeedRandom() at the match's start
    int32_t firstFrame = 0;         ///< the application's frameCount on the match's first frame
    int32_t columns[2] = {-1, -1};  ///< wrestlers of the first bout; -1 when none began
    int32_t rows[2] = {-1, -1};
    /// Both players' inputs just before the first frame (their history counts).
    int32_t rawBits[2] = {0, 0};
    Framework::ButtonState buttons[2][Framework::ButtonCount];
    /// Each frame's raw input bits of player 1 and player 2, from the first frame on.
    std::vector<std::array<uint32_t, 2>> inputs;
};

/// The rules, in the one order the replay file writes them and the state checksum
/// (scene/StateDigest.h) adds them. `out` takes each value as what it is: Signed() a number that
/// may be negative, Count() one that is not, Small() a small code (a byte), Flag() a flag.
template <typename Out>
void WriteRules(Out& out, int32_t win, int32_t gallery, int32_t roof, bool halfDraw) {
    out.Signed(win);
    out.Signed(gallery);
    out.Signed(roof);
    out.Flag(halfDraw);
}

/// One player's input and its history (raw bits, then each button), as WriteRules() writes.
template <typename Out>
void WriteInputHistory(Out& out, int32_t rawBits,
                       const Framework::ButtonState (&buttons)[Framework::ButtonCount]) {
    out.Count(rawBits);
    for (const Framework::ButtonState& b : buttons) {
        out.Flag(b.down);
        out.Small(b.state);
        out.Count(b.heldFrames);
        out.Count(b.releasedFrames);
    }
}

/// The file's bytes.
std::string EncodeReplay(const Replay& replay);
/// Reads a file's bytes. false, with a one-line `error` naming what is wrong, for anything but
/// a whole, undamaged file of this version; `out` is then unspecified.
bool DecodeReplay(const std::string& bytes, Replay& out, std::string& error);

}  // namespace Scene
