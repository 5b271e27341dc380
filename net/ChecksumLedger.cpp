/*
 * Matches this side's checksums with the peer's by frame: Record and Receive each compare as soon
 * as the other side's value for that frame is held, and Compare keeps only the first mismatch.
 */
#include "ChecksumLedger.h"

namespace Net {

void ChecksumLedger::Record(uint32_t frame, uint32_t value) {
    const Checksum local{true, frame, value};
    // Eight slots, one per 60-frame step: frame 540 goes to slot 9 % 8 = 1, overwriting frame 60.
    local_[(frame / kChecksumInterval) % kSlots] = local;
    latest_ = local;
    if (pendingRemote_.known && pendingRemote_.frame == frame) {
        Compare(local, pendingRemote_);
        pendingRemote_.known = false;
    }
}

void ChecksumLedger::Receive(uint32_t frame, uint32_t value) {
    const Checksum remote{true, frame, value};
    const Checksum& local = local_[(frame / kChecksumInterval) % kSlots];
    if (local.known && local.frame == frame)
        Compare(local, remote);
    else if (!latest_.known || frame > latest_.frame)
        pendingRemote_ = remote;
}

void ChecksumLedger::Attach(Inputs& m, uint32_t now) const {
    m.hasChecksum = latest_.known && now - latest_.frame < kChecksumRepeatFrames;
    m.checksumFrame = latest_.frame;
    m.checksum = latest_.value;
}

void ChecksumLedger::Compare(const Checksum& local, const Checksum& remote) {
    if (local.value == remote.value || desync_.found) return;
    desync_ = {true, local.frame, local.value, remote.value};
}

}  // namespace Net
