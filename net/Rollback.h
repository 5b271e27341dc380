#pragma once
// Rollback with prediction, as plain logic (beside Lockstep.h, which waits for every input).
// The local input sampled while about to play frame f is the input of frame f + delay (delay 0
// to kMaxLocalDelay; the first `delay` frames have no input on either side). The other
// machine's input of a frame not yet heard is guessed: its latest known input, held. A frame
// may be played on guesses as long as the oldest guessed frame is at most kMaxRollback frames
// back; further ahead, the caller waits. When the real input arrives and differs from the
// guess played, replayFrom() names the first wrong frame: the caller restores its state at that
// frame and plays every frame from there to the present again with Replay(), in the same pass.
//
// Inputs travel in the same Inputs messages as in lockstep (Protocol.h): each repeats every
// input the other side has not acknowledged and tells how far ahead the sender runs (for time
// synchronisation, see FramesAhead), and anything an honest peer could not have sent is
// refused whole. A state checksum is compared only once every input before its frame is
// known (a checksum of a guessed state means nothing to the other machine).

#include <array>
#include <cstdint>

#include "Lockstep.h"
#include "Protocol.h"

namespace Net {

/// Frames of the other machine's input that may be guessed at once.
constexpr int kMaxRollback = 8;
/// The largest local delay, in frames.
constexpr int kMaxLocalDelay = 3;
/// Frames that guessing hides by default: the local delay is lockstep's minus these.
constexpr int kHiddenFrames = 3;

/// Time synchronisation: while a machine runs this many frames or more ahead of the other
/// (FramesAhead), each of its frames lasts kSyncSlowdown of a frame longer.
constexpr double kSyncAhead = 1.0;
constexpr double kSyncSlowdown = 0.125;

/// The default local delay for a round trip of rttMs: InputDelayFor(rttMs) - kHiddenFrames,
/// clamped to 0 .. kMaxLocalDelay (0 or 1 up to 100 ms).
int LocalDelayFor(int rttMs);

class Rollback {
  public:
    /// delay: 0 .. kMaxLocalDelay (clamped); both machines use the same (the host's rules).
    explicit Rollback(int delay);

    int delay() const { return delay_; }
    /// The next frame to play: every frame before it has been played.
    uint32_t frame() const { return frame_; }
    /// Every input of the other machine before this frame is known.
    uint32_t confirmed() const { return remoteNext_; }

    /// True while the local input of frame() + delay() has not been given yet.
    bool NeedsLocalInput() const { return localNext_ == frame_ + uint32_t(delay_); }
    /// Gives the local input of frame() + delay(). Only when NeedsLocalInput(); bits outside
    /// kInputMask are dropped.
    void SetLocalInput(uint8_t bits);
    /// frame() may be played now: its local input is known, at most kMaxRollback frames would
    /// be guessed, and the local inputs not yet acknowledged can all still be resent.
    bool CanAdvance() const;
    /// {local, remote} inputs of frame(), the remote one guessed when unknown; moves on. Only
    /// when CanAdvance() and no replay is due.
    std::array<uint8_t, 2> Advance();

    /// The first frame played with a guess that proved wrong; frame() when none.
    uint32_t replayFrom() const;
    /// {local, remote} inputs of frame f for playing it again, guessed anew where still
    /// unknown. Called for every f from replayFrom() up to frame() - 1, in order; after the
    /// last, replayFrom() is frame() again.
    std::array<uint8_t, 2> Replay(uint32_t f);

    /// Frames this machine runs ahead of the other: positive when this one should slow down.
    /// Each side measures its advantage, its frame less the other's when that sent its newest
    /// input, and tells it in every Inputs message; each advantage counts the one-way latency,
    /// so half their difference is what one runs ahead of the other. 0 until both are known.
    double FramesAhead() const;

    /// What to send now: every local input not yet acknowledged (the oldest kMaxInputs), this
    /// side's acknowledgement and, for kChecksumRepeatFrames frames, its latest checksum.
    Inputs Outgoing() const;
    using Verdict = Lockstep::Verdict;
    /// Takes the peer's inputs, acknowledgement and checksum; notes the first wrong guess.
    Verdict Receive(const Inputs& message);

    /// This side's checksum of the state at the start of `frame` (a multiple of
    /// kChecksumInterval) as just played or replayed. It counts, and is compared with the
    /// peer's, once every input before `frame` is known and no replay before it is due.
    void NoteChecksum(uint32_t frame, uint32_t value);
    /// The latest confirmed checksum of this side: false when none yet.
    bool LatestChecksum(uint32_t& frame, uint32_t& value) const {
        return checksums_.Latest(frame, value);
    }
    /// The first confirmed checksum that differed, if any.
    const Lockstep::Desync& desync() const { return checksums_.desync(); }

    /// What the session did, for its closing log line.
    struct Counts {
        uint32_t rollbacks = 0;  ///< replays done
        uint32_t longest = 0;    ///< frames replayed at once, at most
    };
    const Counts& counts() const { return counts_; }

    /// Frames held in memory.
    static constexpr uint32_t kWindow = 256;

  private:
    struct Checksum {
        bool known = false;
        uint32_t frame = 0;
        uint32_t value = 0;
    };
    uint8_t Guess(uint32_t f) const;
    void ConfirmChecksum();

    int delay_;
    uint32_t frame_ = 0;
    // This side's advantage (smoothed over its latest samples) and the peer's as told, in frames.
    double advantage_ = 0;
    bool advantageKnown_ = false;
    double peerAdvantage_ = 0;
    bool peerAdvantageKnown_ = false;
    uint32_t localNext_;    ///< first frame without a local input
    uint32_t remoteNext_;   ///< first frame without a remote input
    uint32_t peerAckNext_;  ///< the peer holds every local input before this
    uint32_t wrongFrom_;    ///< first frame played on a wrong guess; kNone when none
    static constexpr uint32_t kNone = 0xFFFFFFFF;
    std::array<uint8_t, kWindow> local_{};
    std::array<uint8_t, kWindow> remote_{};
    std::array<uint8_t, kWindow> played_{};  ///< the remote input each frame was played with
    Checksum tentative_;                     ///< noted, not yet confirmed
    ChecksumLedger checksums_;
    Counts counts_;
};

}  // namespace Net
