// Whatever may arrive from the network: a delay byte, then datagrams, each one length byte and
// its bytes. The decoder refuses or reads each; a message read has exactly one layout; inputs
// go to a lockstep core that plays along, and a datagram it refuses changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/Lockstep.h"
#include "net/Protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Net::Lockstep core(1 + data[0] % Net::kMaxDelay);
    for (size_t pos = 1; pos < size;) {
        const size_t n = std::min<size_t>(data[pos], size - pos - 1);
        const uint8_t* datagram = data + pos + 1;
        pos += 1 + n;
        Net::Message m;
        if (Net::Decode(datagram, n, m)) {
            if (Net::Encode(m) != std::vector<uint8_t>(datagram, datagram + n)) std::abort();
            if (auto* inputs = std::get_if<Net::Inputs>(&m)) {
                const std::vector<uint8_t> before = Net::Encode(core.Outgoing());
                const bool ready = core.Ready();
                if (core.Receive(*inputs) == Net::Lockstep::Verdict::Refused &&
                    (Net::Encode(core.Outgoing()) != before || core.Ready() != ready))
                    std::abort();
            }
        }
        if (core.NeedsLocalInput()) core.SetLocalInput(uint8_t(pos));
        if (core.Ready()) core.Advance();
        const std::vector<uint8_t> out = Net::Encode(core.Outgoing());
        if (!Net::Decode(out.data(), out.size(), m)) std::abort();
    }
    return 0;
}
