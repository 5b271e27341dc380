// Anything a TURN server, or someone pretending to be one, may send: datagrams (a length byte
// each) to a client that has asked for a relay and bound a channel. Each answer is made to name
// the transaction the client sent last, so that the checks behind that one are reached (the
// realm and nonce of a 401, a 438's new nonce, a 437, a signature that does not hold). A
// datagram handed on as a peer's always lies within the bytes given, and the client never sends
// an empty message.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/Turn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Net::TurnClient client("sumo", "hakkeyoi", 1);
    uint32_t now = 1000;
    client.Permit(0xC0000282, now);
    client.Bind({0xC0000282, 47100}, now);
    client.Start(now);
    std::vector<uint8_t> last;
    for (size_t pos = 0; pos < size;) {
        for (const auto& m : client.TakeOutgoing()) {
            if (m.size() < 4) std::abort();
            last = m;
        }
        const size_t length = std::min<size_t>(data[pos], size - pos - 1);
        std::vector<uint8_t> datagram(data + pos + 1, data + pos + 1 + length);
        pos += 1 + length;
        if (datagram.size() >= 20 && last.size() >= 20)
            std::memcpy(datagram.data() + 8, last.data() + 8, 12);
        Net::TurnClient::Relayed r;
        if (client.Receive(datagram.data(), datagram.size(), now, r) ==
            Net::TurnClient::Input::Data) {
            const uint8_t* begin = datagram.data();
            if (r.payload < begin || r.payload + r.size > begin + datagram.size()) std::abort();
        }
        now += 250;
        client.Poll(now);
        const uint8_t payload[] = {1, 2, 3};
        client.Wrap({0xC0000282, 47100}, payload, sizeof payload);
    }
    client.Release(now);
    return 0;
}
