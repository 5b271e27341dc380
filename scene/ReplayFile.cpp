/*
 * Turns a Replay into the file's bytes and back. EncodeReplay drives a Writer through the layout
 * in field order, using the same WriteRules and WriteInputHistory templates as the state checksum,
 * then appends a digest of everything written. DecodeReplay checks the magic, the version and the
 * digest first, then reads the same fields in the same order through a Reader, which bounds every
 * read by the body's end and keeps only its first error. Range checks record errors without
 * stopping, so one check before the inputs are sized and one at the end decide the result.
 */
#include "ReplayFile.h"

#include <cstring>

#include "framework/Digest.h"

namespace Scene {

namespace {

constexpr char kMagic[8] = {'T', 'S', 'R', 'E', 'P', 'L', 'A', 'Y'};
// The longest build or date text kept, the most a one-byte length can state; longer text is cut
// short, not refused.
constexpr size_t kMaxText = 255;

class Writer {
  public:
    void Byte(uint8_t b) { bytes += char(b); }
    void U16(uint16_t v) {
        Byte(uint8_t(v));
        Byte(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) Byte(uint8_t(v >> (8 * i)));
    }
    // Seven bits per byte, low bits first, high bit set while more follow: 300 gives 0xAC then
    // 0x02. Values below 128 take one byte, and any 32-bit value takes at most five.
    void Varint(uint32_t v) {
        for (; v >= 0x80; v >>= 7) Byte(uint8_t(v | 0x80));
        Byte(uint8_t(v));
    }
    // Zigzag keeps small negatives short: 0 gives 0, -1 gives 1, 1 gives 2, -2 gives 3, each then
    // written as a varint.
    void Signed(int32_t v) { Varint((uint32_t(v) << 1) ^ uint32_t(v >> 31)); }
    void Count(int32_t v) { Varint(uint32_t(v)); }
    void Small(int32_t v) { Byte(uint8_t(v)); }
    void Flag(bool v) { Byte(v); }
    // One length byte, then at most kMaxText bytes of t, so the stored length always matches the
    // bytes that follow.
    void Text(const std::string& t) {
        const size_t n = t.size() < kMaxText ? t.size() : kMaxText;
        Byte(uint8_t(n));
        bytes.append(t, 0, n);
    }
    std::string bytes;
};

// Every read checks what is left; the first failure sticks and names itself.
class Reader {
  public:
    explicit Reader(const std::string& b) : bytes_(b) {}
    // Records why only if nothing failed before, so the message names the earliest problem.
    bool Fail(const std::string& why) {
        if (error.empty()) error = why;
        return false;
    }
    // Past end_ it reports the file as too short and yields 0; every later read does the same, so
    // the decoder can read on and check error once.
    uint8_t Byte() {
        if (at_ >= end_) {
            Fail("the file ends too early");
            return 0;
        }
        return uint8_t(bytes_[at_++]);
    }
    uint16_t U16() {
        uint16_t lo = Byte();
        // The low byte is read in its own statement because the order of two Byte() calls inside
        // one expression would not be fixed.
        return uint16_t(lo | Byte() << 8);
    }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
        return v;
    }
    // Up to five bytes. The fifth, at shift 28, has room for only four bits, so anything above
    // 0x0F there does not fit in 32 bits; a fifth byte still marked as continuing ends the loop
    // with the same error.
    uint32_t Varint() {
        uint32_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const uint8_t b = Byte();
            if (shift == 28 && b > 0x0F) Fail("a number is too large");
            v |= uint32_t(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        Fail("a number is too large");
        return 0;
    }
    int32_t Signed() {
        const uint32_t v = Varint();
        // Undoes the zigzag: 3 gives 1 ^ -1, which is -2; 2 gives 1 ^ 0, which is 1.
        return int32_t(v >> 1) ^ -int32_t(v & 1);
    }
    std::string Text() {
        const size_t n = Byte();
        // n is at most 255 and must fit before end_, so a text never reaches into the digest.
        if (n > end_ - at_) {
            Fail("the file ends too early");
            return "";
        }
        std::string t = bytes_.substr(at_, n);
        at_ += n;
        return t;
    }
    /// Only the digest's 4 bytes are left outside the reading.
    void Limit(size_t end) { end_ = end; }
    bool AtEnd() const { return at_ == end_; }
    std::string error;

  private:
    const std::string& bytes_;
    size_t at_ = 0;
    // Initialized from bytes_, which works only because bytes_ is declared above it.
    size_t end_ = bytes_.size();
};

// Digests the first size bytes only, so the stored digest at the end can be left out.
uint32_t DigestOf(const std::string& bytes, size_t size) {
    Framework::Digest d;
    d.AddBytes(bytes.data(), size);
    return d.value();
}

bool InRange(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}

}  // namespace

std::string EncodeReplay(const Replay& r) {
    Writer w;
    w.bytes.assign(kMagic, sizeof kMagic);
    w.U16(kReplayVersion);
    w.Text(r.build);
    w.Text(r.date);
    // halfDraw goes out as one byte through Flag().
    WriteRules(w, r.win, r.gallery, r.roof, r.halfDraw);
    w.U32(r.seed);
    w.Varint(uint32_t(r.firstFrame));
    for (int k = 0; k < 2; ++k) {
        w.Signed(r.columns[k]);
        w.Signed(r.rows[k]);
    }
    for (int k = 0; k < 2; ++k) WriteInputHistory(w, r.rawBits[k], r.buttons[k]);
    w.Varint(uint32_t(r.inputs.size()));
    for (int k = 0; k < 2; ++k) {
        // All of player 1's runs, then all of player 2's. Each run is a length and the repeated
        // bits: inputs 5, 5, 5, 0 give (3, 5) then (1, 0). Empty inputs write no runs.
        for (size_t i = 0; i < r.inputs.size();) {
            size_t j = i + 1;
            while (j < r.inputs.size() && r.inputs[j][k] == r.inputs[i][k]) ++j;
            w.Varint(uint32_t(j - i));
            w.Varint(r.inputs[i][k]);
            i = j;
        }
    }
    w.U32(DigestOf(w.bytes, w.bytes.size()));
    return w.bytes;
}

bool DecodeReplay(const std::string& bytes, Replay& r, std::string& error) {
    // Starts from defaults so no field of an earlier replay survives.
    r = Replay();
    Reader in(bytes);
    auto fail = [&](const std::string& why) {
        error = "not a replay this game can play: " + why;
        return false;
    };
    // Eight magic bytes, two of version and four of digest are the least a file can hold.
    if (bytes.size() < sizeof kMagic + 6 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return fail("it does not start as one");
    // The last four bytes are the digest; reads are limited to what comes before them.
    const size_t body = bytes.size() - 4;
    uint32_t stored = 0;
    std::memcpy(&stored, bytes.data() + body, 4);  // little-endian hosts only, as the game
    in.Limit(body);
    for (size_t i = 0; i < sizeof kMagic; ++i) in.Byte();
    // The version is checked before the digest, so a file of another format is named as such
    // rather than as damaged.
    const uint16_t version = in.U16();
    if (version != kReplayVersion)
        return fail("format " + std::to_string(version) + ", this game reads format " +
                    std::to_string(kReplayVersion));
    // Covers every byte before the digest, magic and version included, as EncodeReplay digested
    // them.
    if (stored != DigestOf(bytes, body)) return fail("it is damaged (its checksum differs)");
    r.build = in.Text();
    r.date = in.Text();
    r.win = in.Signed();
    r.gallery = in.Signed();
    r.roof = in.Signed();
    // Flag() wrote one byte, so only 0 and 1 are accepted.
    const uint8_t halfDraw = in.Byte();
    if (halfDraw > 1) in.Fail("HalfDraw is neither on nor off");
    r.halfDraw = halfDraw == 1;
    r.seed = in.U32();
    r.firstFrame = int32_t(in.Varint());
    // The game's frame counter must hold the longest match from there: past its top it would
    // wrap, and the replay would never come to its end.
    if (r.firstFrame < 0 || r.firstFrame > kLastFirstFrame)
        in.Fail("the first frame is out of range");
    for (int k = 0; k < 2; ++k) {
        r.columns[k] = in.Signed();
        r.rows[k] = in.Signed();
        // Columns -1 to 7 and rows -1 to 3: the select screen's 8 by 4 grid, or -1 when no bout
        // began.
        if (!InRange(r.columns[k], -1, 7) || !InRange(r.rows[k], -1, 3))
            in.Fail("a wrestler is out of range");
    }
    for (int k = 0; k < 2; ++k) {
        r.rawBits[k] = int32_t(in.Varint());
        for (Framework::ButtonState& b : r.buttons[k]) {
            const uint8_t down = in.Byte(), state = in.Byte();
            b.heldFrames = int32_t(in.Varint());
            b.releasedFrames = int32_t(in.Varint());
            if (down > 1 || state > Framework::Released || b.heldFrames < 0 || b.releasedFrames < 0)
                in.Fail("a button's state is out of range");
            b.down = down == 1;
            b.state = state;
        }
    }
    const uint32_t frames = in.Varint();
    if (frames > kMaxReplayFrames) in.Fail("it holds more frames than a match can have");
    // Every error so far is returned here, before inputs is sized, so a damaged count never
    // allocates more than kMaxReplayFrames entries.
    if (!in.error.empty()) return fail(in.error);
    r.inputs.resize(frames);
    for (int k = 0; k < 2; ++k) {
        // Each run must be at least one long and must not reach past frames: with frames 4 and i
        // 3, a run of 2 exceeds 4 - 3 and fails.
        for (uint32_t i = 0; i < frames && in.error.empty();) {
            const uint32_t length = in.Varint();
            const uint32_t bits = in.Varint();
            if (length == 0 || length > frames - i) {
                in.Fail("its runs of inputs do not add up to its frames");
                break;
            }
            for (uint32_t j = 0; j < length; ++j) r.inputs[i + j][k] = bits;
            i += length;
        }
    }
    // A file with any bytes left between its last run and its digest is refused here.
    if (in.error.empty() && !in.AtEnd()) in.Fail("bytes follow its last frame");
    if (!in.error.empty()) return fail(in.error);
    return true;
}

}  // namespace Scene
