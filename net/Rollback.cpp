#include "Rollback.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Net {

namespace {
// The largest advantage told, either way.
constexpr long kAdvantageLimit = 127;
// Samples of this side's advantage that the average follows (a frame boundary falls anywhere
// between two machines: each sample is off by up to a frame).
constexpr double kAdvantageSmoothing = 4;
}  // namespace

int LocalDelayFor(int rttMs) {
    return std::clamp(InputDelayFor(rttMs) - kHiddenFrames, 0, kMaxLocalDelay);
}

Rollback::Rollback(int delay)
    : delay_(std::clamp(delay, 0, kMaxLocalDelay)),
      localNext_(uint32_t(delay_)),
      remoteNext_(uint32_t(delay_)),
      peerAckNext_(uint32_t(delay_)),
      wrongFrom_(kNone) {}

void Rollback::SetLocalInput(uint8_t bits) {
    local_[localNext_ % kWindow] = bits & kInputMask;
    ++localNext_;
}

bool Rollback::CanAdvance() const {
    // The next local input takes the slot of frame localNext_ - kWindow: it must have been
    // acknowledged. Guessed frames stay within what a replay may go back over.
    return localNext_ == frame_ + uint32_t(delay_) + 1 && localNext_ <= peerAckNext_ + kWindow &&
           frame_ < remoteNext_ + uint32_t(kMaxRollback);
}

uint8_t Rollback::Guess(uint32_t f) const {
    if (f < remoteNext_) return remote_[f % kWindow];
    return remoteNext_ > 0 ? remote_[(remoteNext_ - 1) % kWindow] : 0;
}

std::array<uint8_t, 2> Rollback::Advance() {
    const uint8_t remote = Guess(frame_);
    played_[frame_ % kWindow] = remote;
    const std::array<uint8_t, 2> both = {local_[frame_ % kWindow], remote};
    ++frame_;
    return both;
}

uint32_t Rollback::replayFrom() const {
    return wrongFrom_ == kNone ? frame_ : wrongFrom_;
}

std::array<uint8_t, 2> Rollback::Replay(uint32_t f) {
    if (f == wrongFrom_) {
        ++counts_.rollbacks;
        counts_.longest = std::max(counts_.longest, frame_ - f);
    }
    const uint8_t remote = Guess(f);
    played_[f % kWindow] = remote;
    if (f + 1 >= frame_) {
        wrongFrom_ = kNone;
        ConfirmChecksum();
    }
    return {local_[f % kWindow], remote};
}

double Rollback::FramesAhead() const {
    if (!advantageKnown_ || !peerAdvantageKnown_) return 0;
    return (advantage_ - peerAdvantage_) / 2;
}

Inputs Rollback::Outgoing() const {
    Inputs m;
    m.ack = remoteNext_ - 1;  // wraps to all ones when nothing was heard (delay 0)
    m.first = peerAckNext_;
    const uint32_t n = std::min<uint32_t>(localNext_ - m.first, uint32_t(kMaxInputs));
    for (uint32_t f = m.first; f < m.first + n; ++f) m.bits.push_back(local_[f % kWindow]);
    m.advantage = advantageKnown_
                      ? int8_t(std::clamp<long>(std::lround(advantage_ * kAdvantageSteps),
                                                -kAdvantageLimit, kAdvantageLimit))
                      : kAdvantageUnknown;
    checksums_.Attach(m, frame_);
    return m;
}

Rollback::Verdict Rollback::Receive(const Inputs& m) {
    const uint32_t d = uint32_t(delay_);
    // What the peer holds of ours: never more than exists, never below the frames that need no
    // input, never far behind what it held before.
    const uint64_t ackNext = uint32_t(m.ack + 1);
    if (ackNext > localNext_ || ackNext < d || ackNext + kWindow < peerAckNext_)
        return Verdict::Refused;
    // Its inputs start where it believes our acknowledgement stands. It plays at most
    // kMaxRollback frames past our last input it holds, so it cannot know its own input beyond
    // that plus its delay.
    const uint64_t first = m.first, last = first + m.bits.size();  // last is exclusive
    if (first > remoteNext_ || first < d || first + kWindow < remoteNext_) return Verdict::Refused;
    if (!m.bits.empty() && last - 1 > uint64_t(localNext_) + kMaxRollback + d)
        return Verdict::Refused;
    for (uint64_t f = first; f < std::min<uint64_t>(last, remoteNext_); ++f)
        if (remote_[f % kWindow] != m.bits[f - first]) return Verdict::Refused;
    // A checksum counts only once every input before its frame is known, ours included.
    if (m.hasChecksum && (m.checksumFrame % kChecksumInterval != 0 || m.checksumFrame > localNext_))
        return Verdict::Refused;

    // The peer sent its newest input as it was about to play frame last - 1 - delay. Measured
    // only on what is new: a repeated input says nothing of where the peer is now.
    if (last > remoteNext_) {
        const double sample = double(int64_t(frame_) - int64_t(last - 1 - d));
        advantage_ =
            advantageKnown_ ? advantage_ + (sample - advantage_) / kAdvantageSmoothing : sample;
        advantageKnown_ = true;
    }
    if (m.advantage != kAdvantageUnknown) {
        peerAdvantage_ = double(m.advantage) / kAdvantageSteps;
        peerAdvantageKnown_ = true;
    }
    for (uint64_t f = remoteNext_; f < last; ++f) {
        const uint8_t bits = m.bits[f - first];
        remote_[f % kWindow] = bits;
        if (f < frame_ && played_[f % kWindow] != bits && wrongFrom_ == kNone) wrongFrom_ = f;
    }
    // Frames played on a guess that was right keep their guess; a wrong one among the later
    // frames is found again when they are replayed.
    remoteNext_ = uint32_t(std::max<uint64_t>(remoteNext_, last));
    peerAckNext_ = std::max(peerAckNext_, uint32_t(ackNext));
    ConfirmChecksum();
    // Compared once this side confirms its own.
    if (m.hasChecksum) checksums_.Receive(m.checksumFrame, m.checksum);
    return Verdict::Accepted;
}

void Rollback::NoteChecksum(uint32_t frame, uint32_t value) {
    tentative_ = {true, frame, value};
    ConfirmChecksum();
}

void Rollback::ConfirmChecksum() {
    if (!tentative_.known || remoteNext_ < tentative_.frame || replayFrom() < tentative_.frame)
        return;
    tentative_.known = false;
    checksums_.Record(tentative_.frame, tentative_.value);
}

void TimeSync::NoteProgress(const Rollback& core, int64_t nowMs) {
    progress_[samples_++ % progress_.size()] = {nowMs, core.confirmed()};
}

double TimeSync::PeerFrameMs() const {
    if (samples_ < 2) return 0;
    const size_t kept = std::min(samples_, progress_.size());
    const auto at = [&](size_t back) -> const Progress& {
        return progress_[(samples_ - 1 - back) % progress_.size()];
    };
    // From the oldest sample kept within the window (one a frame of this machine's), which the
    // measure needs half of at least; the longest the other machine went unheard is left out, so
    // that one stop (a hitch, a burst of loss) is not taken for a slow machine.
    size_t oldest = 0;
    while (oldest + 1 < kept && at(0).ms - at(oldest + 1).ms <= kPaceWindowMs) ++oldest;
    const int64_t span = at(0).ms - at(oldest).ms;
    if (span < kPaceWindowMs / 2) return 0;
    int64_t silence = 0, heard = at(oldest).ms;
    for (size_t back = oldest; back-- > 0;)
        if (at(back).confirmed != at(back + 1).confirmed) {
            silence = std::max(silence, at(back).ms - heard);
            heard = at(back).ms;
        }
    const uint32_t frames = at(0).confirmed - at(oldest).confirmed;
    return frames > 0 ? double(span - silence) / frames : std::numeric_limits<double>::infinity();
}

double TimeSync::FrameMs(const Rollback& core, double paceMs, Lag* why) {
    const double ahead = core.FramesAhead();
    // Following a machine that cannot keep the game's pace, from a frame ahead of it on, half a
    // frame ahead of it, until half a frame behind (two machines that would follow each other
    // cannot both be ahead) or until it keeps nearly the pace again.
    const double peer = PeerFrameMs();
    if (ahead >= 1 && peer > paceMs * kFollowFrom)
        following_ = true;
    else if (ahead < -kFollowLead || peer < paceMs * kFollowUntil)
        following_ = false;
    // The frame the two would play at, longer by kAheadSlowdown of it for each frame ahead
    // (beyond kEven, as the measure wavers by that much when the two are even; following, ahead
    // of the lead, and shorter for each frame behind it), kMostSlowdown at most: a frame twice
    // as long as the others would look like a stall. Never faster than the game's pace.
    const double frame = following_ ? std::min(peer, paceMs * kSlowestFollowed) : paceMs;
    const double lead = following_ ? ahead - kFollowLead : std::max(0.0, ahead - kEven);
    const double synced = frame * (1 + std::min(lead * kAheadSlowdown, kMostSlowdown));
    // Guessing deep: the other machine's inputs are late.
    const int guessed = int(core.frame() + 1 - std::min(core.confirmed(), core.frame() + 1));
    const double ms = std::max(
        {paceMs, synced, paceMs * (1 + std::max(0, guessed - kEasyGuesses) * kGuessSlowdown)});
    // Held back with the other machine's inputs late: the link, unless the other machine is
    // behind; otherwise for the other machine.
    if (why) *why = ms <= paceMs ? Lag::None : guessed > kEasyGuesses ? Blame(core) : Lag::Peer;
    return ms;
}

Lag TimeSync::Blame(const Rollback& core) {
    return core.FramesAhead() >= 1 ? Lag::Peer : Lag::Link;
}

void TimeSync::NoteHeld(Lag why, int64_t nowMs) {
    const double share =
        heldNoted_ ? std::min(1.0, double(nowMs - heldNotedMs_) / kLagSmoothingMs) : 0;
    heldNoted_ = true;
    heldNotedMs_ = nowMs;
    peerShare_ += ((why == Lag::Peer ? 1 : 0) - peerShare_) * share;
    linkShare_ += ((why == Lag::Link ? 1 : 0) - linkShare_) * share;
    const double held = peerShare_ + linkShare_;
    if (!lagging_ && held >= kLagShare) {
        lagging_ = true;
        laggingSince_ = nowMs;
    } else if (held < kLagShare / 2) {
        lagging_ = false;
    }
    // Told once held back for long enough and still so; from then on until it is over (and not
    // as it wanes: a short stall would flash it).
    const bool tell = lagging_ && (notice_ != Lag::None ||
                                   (nowMs - laggingSince_ >= kLagNoticeMs && held >= kLagShare));
    notice_ = !tell ? Lag::None : peerShare_ >= linkShare_ ? Lag::Peer : Lag::Link;
}

}  // namespace Net
