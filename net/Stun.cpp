#include "Stun.h"

#include <algorithm>

namespace Net {

namespace {

constexpr uint32_t kCookie = 0x2112A442;
constexpr uint16_t kBindingRequest = 0x0001, kBindingSuccess = 0x0101;
constexpr uint16_t kMappedAddress = 0x0001, kXorMappedAddress = 0x0020, kOtherAddress = 0x802C;
constexpr size_t kHeader = 20;

uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}
uint32_t Get32(const uint8_t* p) {
    return uint32_t(Get16(p)) << 16 | Get16(p + 2);
}

}  // namespace

std::vector<uint8_t> StunBindingRequest(const StunTransaction& transaction) {
    // Type, a length of no attributes, the magic cookie, then the transaction.
    std::vector<uint8_t> m(8 + transaction.size());
    m[0] = uint8_t(kBindingRequest >> 8);
    m[1] = uint8_t(kBindingRequest);
    m[4] = uint8_t(kCookie >> 24);
    m[5] = uint8_t(kCookie >> 16);
    m[6] = uint8_t(kCookie >> 8);
    m[7] = uint8_t(kCookie);
    std::copy(transaction.begin(), transaction.end(), m.begin() + 8);
    return m;
}

bool IsStun(const uint8_t* data, size_t size) {
    return size >= kHeader && (data[0] & 0xC0) == 0 && Get32(data + 4) == kCookie &&
           Get16(data + 2) % 4 == 0;
}

namespace {

bool ReadMapped(const uint8_t* data, size_t size, const StunTransaction& transaction,
                Endpoint& mapped, Endpoint& other) {
    if (!IsStun(data, size) || Get16(data) != kBindingSuccess) return false;
    if (size_t(Get16(data + 2)) != size - kHeader) return false;
    for (size_t i = 0; i < transaction.size(); ++i)
        if (data[8 + i] != transaction[i]) return false;
    bool found = false, xored = false;
    for (size_t pos = kHeader; pos + 4 <= size;) {
        const uint16_t type = Get16(data + pos), length = Get16(data + pos + 2);
        const uint8_t* value = data + pos + 4;
        if (pos + 4 + length > size) return false;
        if (type == kOtherAddress && length == 8 && value[1] == 1)
            other = {Get32(value + 4), Get16(value + 2)};
        // An IPv4 address: a reserved byte, family 1, the port, the address.
        if ((type == kXorMappedAddress || (type == kMappedAddress && !xored)) && length == 8 &&
            value[1] == 1) {
            const bool x = type == kXorMappedAddress;
            mapped.port = uint16_t(Get16(value + 2) ^ (x ? kCookie >> 16 : 0));
            mapped.address = Get32(value + 4) ^ (x ? kCookie : 0);
            found = true;
            xored = xored || x;
        }
        pos += 4 + (length + 3u) / 4 * 4;
    }
    return found;
}

}  // namespace

bool ParseStunBindingResponse(const uint8_t* data, size_t size, const StunTransaction& transaction,
                              Endpoint& mapped, Endpoint* other) {
    // Port 0 or address 0.0.0.0 is no place anyone can send to: a code carrying it would be
    // refused by the very player it was made for, so such an answer counts as none.
    Endpoint seen, alternate;
    if (!ReadMapped(data, size, transaction, seen, alternate) || seen.port == 0 ||
        seen.address == 0)
        return false;
    mapped = seen;
    if (other) *other = alternate.address != 0 ? alternate : Endpoint();
    return true;
}

}  // namespace Net
