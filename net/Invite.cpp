#include "Invite.h"

#include <cctype>

namespace Net {

namespace {

constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr size_t kGroup = 5;

// The header byte: bit 7 a reply, bit 6 always clear (so the first character is never X or Z,
// the keys of button 2 and 1: a screen may take button 2 on an empty field as "back"),
// bit 5 a mapped endpoint, bit 4 a STUN endpoint, bit 3 the STUN endpoint's address is the
// mapped one's (only its port follows), bit 2 the sender's router maps each destination apart
// (only with a STUN endpoint), bits 0-1 the count of LAN addresses.
constexpr uint8_t kReply = 0x80, kReserved = 0x40, kMapped = 0x20, kStun = 0x10, kSame = 0x08,
                  kDependent = 0x04, kLanMask = 0x03;

// A relayed endpoint (address, port) follows the rest, when there is one: the header says
// nothing of it, the length does. (Codes made before there was a relay read as they did.)
constexpr size_t kRelaySize = 6;

int ValueOf(char c) {
    c = char(std::toupper(static_cast<unsigned char>(c)));
    if (c == 'O') c = '0';
    if (c == 'I' || c == 'L') c = '1';
    for (int v = 0; v < 32; ++v)
        if (kAlphabet[v] == c) return v;
    return -1;
}

// Characters are taken as elements of the field of 32 elements (polynomials over bits modulo
// x^5 + x^2 + 1, where x has order 31), the code as a polynomial in x with the characters its
// coefficients, the check making it vanish at x. A wrong character changes the value by a
// nonzero multiple of a power of x, never zero; two different neighbours swapped change it by
// x^k (1 + x) times their difference, never zero either. (A weighted sum modulo 32 cannot do
// both: swaps of characters 16 apart got through it.)
int Times2(int v) {
    v <<= 1;
    return (v & 32) ? v ^ 0x25 : v;
}

int CheckOf(const std::vector<int>& values) {
    int h = 0;
    for (int v : values) h = Times2(h) ^ v;
    return Times2(h);
}

void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, uint16_t(v >> 16));
    Put16(b, uint16_t(v));
}

struct Reader {
    const std::vector<uint8_t>& b;
    size_t pos = 0;
    uint16_t Get16() {
        const uint16_t v = uint16_t(b[pos] << 8 | b[pos + 1]);
        pos += 2;
        return v;
    }
    uint32_t Get32() {
        const uint32_t hi = Get16();
        return hi << 16 | Get16();
    }
};

size_t SizeOf(uint8_t header) {
    const size_t lan = header & kLanMask;
    return 1 + ((header & kMapped) ? 6 : 0) + ((header & kStun) ? ((header & kSame) ? 2 : 6) : 0) +
           (lan ? 2 + 4 * lan : 0);
}

}  // namespace

std::string ToString(const Endpoint& e) {
    const uint32_t a = e.address;
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
           std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255) + ":" +
           std::to_string(e.port);
}

bool IsIpv6Literal(const std::string& text) {
    const size_t colon = text.find(':');
    return text.find('[') != std::string::npos ||
           (colon != std::string::npos && text.find(':', colon + 1) != std::string::npos);
}

bool SplitServer(const std::string& text, std::string& host, uint16_t& port) {
    const size_t colon = text.rfind(':');
    if (IsIpv6Literal(text) || colon == std::string::npos || colon == 0) return false;
    const std::string digits = text.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int value = std::atoi(digits.c_str());
    if (value < 1 || value > 65535) return false;
    host = text.substr(0, colon);
    port = uint16_t(value);
    return true;
}

std::string EncodeCode(const Code& code) {
    const bool same = code.hasMapped && code.hasStun && code.mapped.address == code.stun.address;
    const uint8_t header =
        uint8_t((code.reply ? kReply : 0) | (code.hasMapped ? kMapped : 0) |
                (code.hasStun ? kStun : 0) | (same ? kSame : 0) |
                (code.hasStun && code.dependent ? kDependent : 0) | (code.lan.size() & kLanMask));
    std::vector<uint8_t> bytes = {header};
    if (code.hasMapped) {
        Put32(bytes, code.mapped.address);
        Put16(bytes, code.mapped.port);
    }
    if (code.hasStun) {
        if (!same) Put32(bytes, code.stun.address);
        Put16(bytes, code.stun.port);
    }
    if (!code.lan.empty()) {
        Put16(bytes, code.lanPort);
        for (uint32_t a : code.lan) Put32(bytes, a);
    }
    if (code.hasRelay) {
        Put32(bytes, code.relay.address);
        Put16(bytes, code.relay.port);
    }
    // Five bits a character, the first byte's highest bit first; the last character is padded
    // with clear bits.
    std::vector<int> values;
    for (size_t bit = 0; bit < bytes.size() * 8; bit += 5) {
        int v = 0;
        for (size_t k = bit; k < bit + 5; ++k) {
            const int b = k < bytes.size() * 8 ? (bytes[k / 8] >> (7 - k % 8)) & 1 : 0;
            v = v << 1 | b;
        }
        values.push_back(v);
    }
    values.push_back(CheckOf(values));
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0 && i % kGroup == 0) text += '-';
        text += kAlphabet[values[i]];
    }
    return text;
}

CodeError DecodeCode(const std::string& text, Code& out) {
    if (IsIpv6Literal(text)) return CodeError::Ipv6;
    std::vector<int> values;
    for (char c : text) {
        if (c == '-' || std::isspace(static_cast<unsigned char>(c))) continue;
        const int v = ValueOf(c);
        if (v < 0) return CodeError::Character;
        values.push_back(v);
    }
    if (values.empty()) return CodeError::Empty;
    // Far longer than any code: not one, and not worth summing.
    if (values.size() < 3 || values.size() > 64) return CodeError::Length;
    const int check = values.back();
    values.pop_back();
    if (CheckOf(values) != check) return CodeError::Check;
    const size_t bits = values.size() * 5;
    const uint8_t header = uint8_t(values[0] << 3 | values[1] >> 2);
    if (header & kReserved) return CodeError::Character;
    // Exactly the characters the bytes need, no more: those the header says, or with a
    // relayed endpoint after them.
    const auto fits = [&](size_t size) { return bits >= size * 8 && bits - size * 8 < 5; };
    const bool relay = fits(SizeOf(header) + kRelaySize);
    const size_t size = SizeOf(header) + (relay ? kRelaySize : 0);
    if (!fits(size)) return CodeError::Length;
    std::vector<uint8_t> bytes(size, 0);
    for (size_t k = 0; k < bits; ++k) {
        const int b = (values[k / 5] >> (4 - k % 5)) & 1;
        if (k >= size * 8) {
            if (b) return CodeError::Check;
        } else {
            bytes[k / 8] = uint8_t(bytes[k / 8] | b << (7 - k % 8));
        }
    }
    const size_t lanCount = header & kLanMask;
    if (lanCount > kMaxLanAddresses ||
        ((header & kSame) && !((header & kMapped) && (header & kStun))) ||
        ((header & kDependent) && !(header & kStun)))
        return CodeError::Character;
    Reader r{bytes, 1};
    out = Code();
    out.reply = header & kReply;
    if ((out.hasMapped = header & kMapped)) {
        out.mapped.address = r.Get32();
        out.mapped.port = r.Get16();
    }
    if ((out.hasStun = header & kStun)) {
        out.stun.address = (header & kSame) ? out.mapped.address : r.Get32();
        out.stun.port = r.Get16();
        out.dependent = header & kDependent;
    }
    if (lanCount) {
        out.lanPort = r.Get16();
        for (size_t i = 0; i < lanCount; ++i) out.lan.push_back(r.Get32());
    }
    if ((out.hasRelay = relay)) {
        out.relay.address = r.Get32();
        out.relay.port = r.Get16();
    }
    const bool noPort = (out.hasMapped && out.mapped.port == 0) ||
                        (out.hasStun && out.stun.port == 0) || (lanCount && out.lanPort == 0) ||
                        (out.hasRelay && out.relay.port == 0);
    if ((!out.hasMapped && !out.hasStun && out.lan.empty() && !out.hasRelay) || noPort)
        return CodeError::NoEndpoint;
    return CodeError::None;
}

}  // namespace Net
