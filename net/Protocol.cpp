#include "Protocol.h"

namespace Net {

namespace {

enum Type : uint8_t {
    kHello = 1,
    kRefuse = 2,
    kPing = 3,
    kPong = 4,
    kSettings = 5,
    kInputs = 6,
    kBye = 7,
};

class Writer {
  public:
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) {
        for (int i = 0; i < 2; ++i) U8(uint8_t(v >> (8 * i)));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) U8(uint8_t(v >> (8 * i)));
    }
    void Text(const std::string& s) {
        U8(uint8_t(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    std::vector<uint8_t> bytes;
};

// Every read checks the length first; a failed read leaves `ok` false for good, so a decoder
// reads all its fields and asks once at the end.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t U8() {
        if (pos_ + 1 > size_) return Fail();
        return data_[pos_++];
    }
    uint16_t U16() {
        uint16_t v = U8();
        return uint16_t(v | (U8() << 8));
    }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(U8()) << (8 * i);
        return v;
    }
    bool Bool() {
        const uint8_t v = U8();
        if (v > 1) Fail();
        return v == 1;
    }
    // Printable ASCII only: the text ends up on screen and in the log.
    std::string Text() {
        const size_t n = U8();
        if (n > kMaxIdentity || pos_ + n > size_) return Fail(), std::string();
        std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        for (char c : s)
            if (c < 0x20 || c > 0x7E) Fail();
        return s;
    }
    uint8_t Fail() {
        ok_ = false;
        pos_ = size_;
        return 0;
    }
    /// Everything read, nothing left over.
    bool Done() const { return ok_ && pos_ == size_; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

bool ValidDelay(int d) {
    return d >= kMinDelay && d <= kMaxDelay;
}

}  // namespace

std::vector<uint8_t> Encode(const Message& message) {
    Writer w;
    if (auto* m = std::get_if<Hello>(&message)) {
        w.U8(kHello);
        w.U32(m->magic);
        w.U16(m->protocol);
        w.Text(m->identity);
    } else if (auto* m = std::get_if<Refuse>(&message)) {
        w.U8(kRefuse);
        w.U8(uint8_t(m->reason));
        w.Text(m->identity);
    } else if (auto* m = std::get_if<Ping>(&message)) {
        w.U8(kPing);
        w.U8(m->id);
        w.U32(m->timeMs);
    } else if (auto* m = std::get_if<Pong>(&message)) {
        w.U8(kPong);
        w.U8(m->id);
        w.U32(m->timeMs);
    } else if (auto* m = std::get_if<Settings>(&message)) {
        w.U8(kSettings);
        w.U32(uint32_t(m->win));
        w.U32(uint32_t(m->gallery));
        w.U32(uint32_t(m->roof));
        w.U8(m->halfDraw);
        w.U32(m->seed);
        w.U8(m->delay);
    } else if (auto* m = std::get_if<Inputs>(&message)) {
        w.U8(kInputs);
        w.U32(m->ack);
        w.U32(m->first);
        w.U8(uint8_t(m->bits.size()));
        w.bytes.insert(w.bytes.end(), m->bits.begin(), m->bits.end());
        w.U8(m->hasChecksum);
        if (m->hasChecksum) {
            w.U32(m->checksumFrame);
            w.U32(m->checksum);
        }
    } else if (auto* m = std::get_if<Bye>(&message)) {
        w.U8(kBye);
        w.U8(uint8_t(m->reason));
        w.U32(m->frame);
    }
    return w.bytes;
}

bool Decode(const uint8_t* data, size_t size, Message& out) {
    Reader r(data, size);
    switch (r.U8()) {
        case kHello: {
            Hello m;
            m.magic = r.U32();
            m.protocol = r.U16();
            m.identity = r.Text();
            out = m;
            break;
        }
        case kRefuse: {
            Refuse m;
            const uint8_t reason = r.U8();
            if (reason != uint8_t(RefuseReason::VersionMismatch) &&
                reason != uint8_t(RefuseReason::Busy))
                r.Fail();
            m.reason = RefuseReason(reason);
            m.identity = r.Text();
            out = m;
            break;
        }
        case kPing: {
            Ping m;
            m.id = r.U8();
            m.timeMs = r.U32();
            out = m;
            break;
        }
        case kPong: {
            Pong m;
            m.id = r.U8();
            m.timeMs = r.U32();
            out = m;
            break;
        }
        case kSettings: {
            Settings m;
            m.win = int32_t(r.U32());
            m.gallery = int32_t(r.U32());
            m.roof = int32_t(r.U32());
            m.halfDraw = r.Bool();
            m.seed = r.U32();
            m.delay = r.U8();
            if (!ValidDelay(m.delay)) r.Fail();
            out = m;
            break;
        }
        case kInputs: {
            Inputs m;
            m.ack = r.U32();
            m.first = r.U32();
            const size_t n = r.U8();
            if (n > kMaxInputs) r.Fail();
            for (size_t i = 0; i < n; ++i) {
                const uint8_t b = r.U8();
                if (b & ~kInputMask) r.Fail();
                m.bits.push_back(b);
            }
            m.hasChecksum = r.Bool();
            if (m.hasChecksum) {
                m.checksumFrame = r.U32();
                m.checksum = r.U32();
            }
            out = m;
            break;
        }
        case kBye: {
            Bye m;
            const uint8_t reason = r.U8();
            if (reason < uint8_t(ByeReason::Quit) || reason > uint8_t(ByeReason::Desync)) r.Fail();
            m.reason = ByeReason(reason);
            m.frame = r.U32();
            out = m;
            break;
        }
        default:
            return false;
    }
    return r.Done();
}

Channel ChannelOf(const Message& message) {
    return std::holds_alternative<Ping>(message) || std::holds_alternative<Pong>(message) ||
                   std::holds_alternative<Inputs>(message)
               ? Channel::Unreliable
               : Channel::Reliable;
}

}  // namespace Net
