#include "Lockstep.h"

#include <algorithm>
#include <cmath>

namespace Net {

int InputDelayFor(int rttMs) {
    const int d = int(std::ceil(std::max(rttMs, 0) / 2.0 / kFrameMs)) + 1;
    return std::clamp(d, kMinDelay, kMaxDelay);
}

Lockstep::Lockstep(int delay)
    : delay_(std::clamp(delay, kMinDelay, kMaxDelay)),
      localNext_(uint32_t(delay_)),
      remoteNext_(uint32_t(delay_)),
      peerAck_(uint32_t(delay_ - 1)) {}

void Lockstep::SetLocalInput(uint8_t bits) {
    local_[localNext_ % kWindow] = bits & kInputMask;
    ++localNext_;
}

bool Lockstep::Ready() const {
    // The next local input will take the slot of frame localNext_ - kWindow: it must have been
    // acknowledged, or it could no longer be resent.
    return remoteNext_ > frame_ && localNext_ == frame_ + uint32_t(delay_) + 1 &&
           localNext_ <= peerAck_ + kWindow;
}

std::array<uint8_t, 2> Lockstep::Advance() {
    const std::array<uint8_t, 2> both = {local_[frame_ % kWindow], remote_[frame_ % kWindow]};
    ++frame_;
    return both;
}

Inputs Lockstep::Outgoing() const {
    Inputs m;
    m.ack = remoteNext_ - 1;
    m.first = peerAck_ + 1;
    const uint32_t n = std::min<uint32_t>(localNext_ - m.first, uint32_t(kMaxInputs));
    for (uint32_t f = m.first; f < m.first + n; ++f) m.bits.push_back(local_[f % kWindow]);
    checksums_.Attach(m, frame_);
    return m;
}

Lockstep::Verdict Lockstep::Receive(const Inputs& m) {
    const uint32_t d = uint32_t(delay_);
    // The peer acknowledges what it has received of ours: never more than exists, never below
    // the frames that need no input, never far behind what it acknowledged before.
    if (m.ack >= localNext_ || m.ack + 1 < d || uint64_t(m.ack) + kWindow < peerAck_)
        return Verdict::Refused;
    // Its inputs start where it believes our acknowledgement stands, which is never beyond ours
    // and never far behind (also when it has no input to send). It cannot run more than D + 1
    // frames past the last input we gave it, so it cannot know its own input beyond
    // frame_ + 2D + 1.
    const uint64_t first = m.first, last = first + m.bits.size();  // last is exclusive
    if (first > remoteNext_ || first < d || first + kWindow < remoteNext_) return Verdict::Refused;
    if (!m.bits.empty() && last - 1 > uint64_t(frame_) + 2 * d + 1) return Verdict::Refused;
    for (uint64_t f = first; f < std::min<uint64_t>(last, remoteNext_); ++f)
        if (remote_[f % kWindow] != m.bits[f - first]) return Verdict::Refused;
    // A checksum is taken at the start of a frame the peer has reached; it cannot have reached
    // a frame past our latest input.
    if (m.hasChecksum && (m.checksumFrame % kChecksumInterval != 0 || m.checksumFrame > localNext_))
        return Verdict::Refused;

    for (uint64_t f = remoteNext_; f < last; ++f) remote_[f % kWindow] = m.bits[f - first];
    remoteNext_ = uint32_t(std::max<uint64_t>(remoteNext_, last));
    peerAck_ = std::max(peerAck_, m.ack);
    if (m.hasChecksum) checksums_.Receive(m.checksumFrame, m.checksum);
    return Verdict::Accepted;
}

void Lockstep::RecordChecksum(uint32_t frame, uint32_t value) {
    checksums_.Record(frame, value);
}

}  // namespace Net
