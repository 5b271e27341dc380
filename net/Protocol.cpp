#include "Protocol.h"

#include <algorithm>
#include <type_traits>

namespace Net {

bool IsPlainIdentity(const std::string& identity) {
    return identity.size() <= kMaxIdentity &&
           std::all_of(identity.begin(), identity.end(),
                       [](char c) { return c >= 0x20 && c <= 0x7E; });
}

namespace {

class Writer {
  public:
    void U8(uint8_t v) { bytes.push_back(v); }
    void operator()(const uint8_t& v) { U8(v); }
    void operator()(const uint16_t& v) { U16(v); }
    void operator()(const uint32_t& v) { U32(v); }
    void operator()(const int32_t& v) { U32(uint32_t(v)); }
    void operator()(const int8_t& v) { U8(uint8_t(v)); }
    void operator()(const bool& v) { U8(v); }
    template <typename E, typename = std::enable_if_t<std::is_enum_v<E>>>
    void operator()(const E& v) {
        U8(uint8_t(v));
    }
    // The number of runs, then each run's value and length.
    void Bits(const std::vector<uint8_t>& v) {
        const size_t countAt = bytes.size();
        U8(0);
        for (size_t i = 0; i < v.size();) {
            size_t n = 1;
            while (i + n < v.size() && v[i + n] == v[i]) ++n;
            U8(v[i]);
            U8(uint8_t(n));
            ++bytes[countAt];
            i += n;
        }
    }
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
        if (!IsPlainIdentity(s)) Fail();
        return s;
    }
    void operator()(uint8_t& v) { v = U8(); }
    void operator()(uint16_t& v) { v = U16(); }
    void operator()(uint32_t& v) { v = U32(); }
    void operator()(int32_t& v) { v = int32_t(U32()); }
    void operator()(int8_t& v) { v = int8_t(U8()); }
    void operator()(bool& v) { v = Bool(); }
    // The range of an enum is checked with the rest of the message, in Valid().
    template <typename E, typename = std::enable_if_t<std::is_enum_v<E>>>
    void operator()(E& v) {
        v = E(U8());
    }
    void Text(std::string& s) { s = Text(); }
    // Runs of at least one input each, kMaxInputs at most in all.
    void Bits(std::vector<uint8_t>& v) {
        const size_t runs = U8();
        for (size_t r = 0; r < runs && ok_; ++r) {
            const uint8_t value = U8();
            const size_t n = U8();
            if (n == 0 || v.size() + n > kMaxInputs) return void(Fail());
            v.insert(v.end(), n, value);
        }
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

// Each message's fields in wire order, one function for writing and reading alike (Io is
// Writer or Reader), so the two can never disagree. A message type without one does not
// compile.
template <typename Io>
void Fields(Io& io, Hello& m) {
    io(m.magic);
    io(m.protocol);
    io.Text(m.identity);
}
template <typename Io>
void Fields(Io& io, Refuse& m) {
    io(m.reason);
    io.Text(m.identity);
}
template <typename Io>
void Fields(Io& io, Ping& m) {
    io(m.id);
    io(m.timeMs);
}
template <typename Io>
void Fields(Io& io, Pong& m) {
    io(m.id);
    io(m.timeMs);
}
template <typename Io>
void Fields(Io& io, Rules& m) {
    io(m.win);
    io(m.gallery);
    io(m.roof);
    io(m.halfDraw);
    io(m.seed);
    io(m.delay);
}
template <typename Io>
void Fields(Io& io, Inputs& m) {
    io(m.ack);
    io(m.first);
    io(m.advantage);
    io.Bits(m.bits);
    io(m.hasChecksum);
    if (m.hasChecksum) {
        io(m.checksumFrame);
        io(m.checksum);
    }
}
template <typename Io>
void Fields(Io& io, Bye& m) {
    io(m.reason);
    io(m.frame);
}

// What the layout alone cannot refuse: values out of range.
bool Valid(const Hello&) {
    return true;
}
bool Valid(const Refuse& m) {
    return m.reason == RefuseReason::VersionMismatch || m.reason == RefuseReason::Busy;
}
bool Valid(const Ping&) {
    return true;
}
bool Valid(const Pong&) {
    return true;
}
bool Valid(const Rules& m) {
    return m.delay >= kMinDelay && m.delay <= kMaxDelay;
}
bool Valid(const Inputs& m) {
    for (uint8_t b : m.bits)
        if (b & ~kInputMask) return false;
    return true;
}
bool Valid(const Bye& m) {
    return m.reason >= ByeReason::Quit && m.reason <= ByeReason::Desync;
}

// A message of the alternative `index`, default-constructed; false past the last one.
template <size_t I = 0>
bool Blank(size_t index, Message& out) {
    if constexpr (I < std::variant_size_v<Message>) {
        if (index != I) return Blank<I + 1>(index, out);
        out.emplace<I>();
        return true;
    } else {
        return false;
    }
}

}  // namespace

std::vector<uint8_t> Encode(const Message& message) {
    Writer w;
    w.U8(uint8_t(message.index() + 1));
    // Fields() takes the message by reference, for reading; writing takes a copy.
    std::visit([&](auto m) { Fields(w, m); }, message);
    return w.bytes;
}

bool Decode(const uint8_t* data, size_t size, Message& out) {
    Reader r(data, size);
    const uint8_t type = r.U8();
    if (type == 0 || !Blank(size_t(type - 1), out)) return false;
    return std::visit(
        [&](auto& m) {
            Fields(r, m);
            return r.Done() && Valid(m);
        },
        out);
}

Channel ChannelOf(const Message& message) {
    struct Of {
        Channel operator()(const Hello&) const { return Channel::Reliable; }
        Channel operator()(const Refuse&) const { return Channel::Reliable; }
        Channel operator()(const Ping&) const { return Channel::Unreliable; }
        Channel operator()(const Pong&) const { return Channel::Unreliable; }
        Channel operator()(const Rules&) const { return Channel::Reliable; }
        Channel operator()(const Inputs&) const { return Channel::Unreliable; }
        Channel operator()(const Bye&) const { return Channel::Reliable; }
    };
    return std::visit(Of{}, message);
}

}  // namespace Net
