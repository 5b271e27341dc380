// Anything typed or pasted as an invite or reply code: it is refused or read, and a code read
// is written back as a text that reads as the same code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/Invite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Net::Code code;
    if (Net::DecodeCode(text, code) != Net::CodeError::None) return 0;
    if (code.lan.size() > Net::kMaxLanAddresses) std::abort();
    Net::Code again;
    if (Net::DecodeCode(Net::EncodeCode(code), again) != Net::CodeError::None) std::abort();
    if (!(again == code)) std::abort();
    return 0;
}
