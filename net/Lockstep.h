#pragma once
// Lockstep with input delay, as plain logic. Each machine's input sampled while it is about to
// play frame f is the input of frame f + D; frame f is played only once both machines' inputs of
// f are known, so both machines play the same frames with the same inputs. Nothing is guessed.
// The first D frames have no input on either side.
//
// Inputs travel in Inputs messages that repeat every input the other side has not acknowledged,
// so a lost datagram costs nothing but the wait for the next one. Everything received is checked
// against what an honest peer could send; anything else is refused whole and counted by the
// caller.

#include <array>
#include <cstdint>

#include "ChecksumLedger.h"
#include "Protocol.h"

namespace Net {

/// Duration of one frame in milliseconds, for choosing the delay.
constexpr double kFrameMs = 16.7;

/// D = ceil(rtt / 2 / kFrameMs) + 1, clamped to kMinDelay .. kMaxDelay. rttMs < 0 counts as 0.
int InputDelayFor(int rttMs);

class Lockstep {
  public:
    /// delay: D, kMinDelay .. kMaxDelay.
    explicit Lockstep(int delay);

    int delay() const { return delay_; }
    /// The next frame to play.
    uint32_t frame() const { return frame_; }

    /// True while the local input of frame() + delay() has not been given yet.
    bool NeedsLocalInput() const { return localNext_ == frame_ + uint32_t(delay_); }
    /// Gives the local input of frame() + delay(). Only when NeedsLocalInput(); bits outside
    /// kInputMask are dropped.
    void SetLocalInput(uint8_t bits);
    /// Both inputs of frame() are known (and the local backlog fits what can still be resent).
    bool Ready() const;
    /// {local, remote} inputs of frame(), then moves on to the next frame. Only when Ready().
    std::array<uint8_t, 2> Advance();

    /// What to send now: every local input not yet acknowledged (the oldest kMaxInputs), this
    /// side's acknowledgement and, for kChecksumRepeatFrames frames, its latest checksum.
    Inputs Outgoing() const;

    enum class Verdict {
        Accepted,  ///< taken (possibly nothing new: a late or repeated datagram)
        Refused,   ///< impossible for an honest peer: nothing of it was used
    };
    /// Takes the peer's inputs, acknowledgement and checksum.
    Verdict Receive(const Inputs& message);

    /// Records this side's checksum of the state at the start of `frame` (a multiple of
    /// kChecksumInterval) and compares it with the peer's, if known.
    void RecordChecksum(uint32_t frame, uint32_t value);

    using Desync = ChecksumLedger::Desync;
    /// The first checksum that differed, if any.
    const Desync& desync() const { return checksums_.desync(); }

    /// Frames held in memory: local inputs until acknowledged, remote ones for the checks.
    static constexpr uint32_t kWindow = 256;

  private:
    int delay_;
    uint32_t frame_ = 0;
    uint32_t localNext_;   ///< first frame without a local input
    uint32_t remoteNext_;  ///< first frame without a remote input
    uint32_t peerAck_;     ///< the peer holds every local input up to here
    std::array<uint8_t, kWindow> local_{};
    std::array<uint8_t, kWindow> remote_{};
    ChecksumLedger checksums_;
};

}  // namespace Net
