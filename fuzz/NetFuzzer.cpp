// Whatever may arrive from the network: a delay byte, then datagrams, each one length byte and
// its bytes. The decoder refuses or reads each; a message read has exactly one layout; inputs
// go to the cores that play along, the rollback core net play runs on and the lockstep core
// beside it, and a datagram a core refuses changes nothing. Whatever the rollback core takes,
// a correction never reaches further back than the snapshots net play keeps, and its measure
// of how far ahead it runs stays within the frames it holds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/Lockstep.h"
#include "net/Protocol.h"
#include "net/Rollback.h"

namespace {

// What a refused datagram must leave as it was.
struct Seen {
    std::vector<uint8_t> outgoing;
    uint32_t replayFrom, confirmed;
    bool canAdvance;
    double ahead;
    bool operator==(const Seen& o) const {
        return outgoing == o.outgoing && replayFrom == o.replayFrom && confirmed == o.confirmed &&
               canAdvance == o.canAdvance && ahead == o.ahead;
    }
};
Seen SeenOf(const Net::Rollback& r) {
    return {Net::Encode(r.Outgoing()), r.replayFrom(), r.confirmed(), r.CanAdvance(),
            r.FramesAhead()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Net::Lockstep core(1 + data[0] % Net::kMaxDelay);
    Net::Rollback rollback(data[0] % (Net::kMaxLocalDelay + 1));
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
                const Seen seen = SeenOf(rollback);
                if (rollback.Receive(*inputs) == Net::Rollback::Verdict::Refused &&
                    !(SeenOf(rollback) == seen))
                    std::abort();
            }
        }
        if (core.NeedsLocalInput()) core.SetLocalInput(uint8_t(pos));
        if (core.Ready()) core.Advance();
        const std::vector<uint8_t> out = Net::Encode(core.Outgoing());
        if (!Net::Decode(out.data(), out.size(), m)) std::abort();

        // The rollback core as net play drives it: the correction first, then this frame.
        if (rollback.frame() - rollback.replayFrom() > uint32_t(Net::kMaxRollback)) std::abort();
        for (uint32_t f = rollback.replayFrom(), to = rollback.frame(); f < to; ++f)
            rollback.Replay(f);
        if (rollback.replayFrom() != rollback.frame()) std::abort();
        if (rollback.NeedsLocalInput()) rollback.SetLocalInput(uint8_t(pos >> 1));
        if (rollback.CanAdvance()) rollback.Advance();
        const double ahead = rollback.FramesAhead();
        if (!std::isfinite(ahead) || std::fabs(ahead) > Net::Rollback::kWindow) std::abort();
        const std::vector<uint8_t> sent = Net::Encode(rollback.Outgoing());
        if (!Net::Decode(sent.data(), sent.size(), m)) std::abort();
    }
    return 0;
}
