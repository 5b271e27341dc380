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
#include <cstddef>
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

/// Why a session plays slower than the game's pace, as its player is told.
enum class Lag {
    None,
    Peer,  ///< the other machine runs behind: it cannot keep the pace, or it stopped a while
    Link,  ///< the other machine's inputs come late: the network
};

/// Time synchronisation, and what its player is told of it, as plain logic on the caller's clock
/// (milliseconds of a session, from any start).
///
/// Each machine plays at the game's pace but the one ahead of the other (Rollback::FramesAhead):
/// its frames last kAheadSlowdown of a frame longer for every frame it runs ahead (kMostSlowdown
/// at most), until the two are even (within kEven). When the other machine cannot keep the
/// game's pace (its inputs come at least kFollowFrom times slower, measured over half a second,
/// its longest silence in that time left out), the machine a frame or more ahead plays at the
/// other's pace instead, kFollowLead of a frame ahead of it with the same correction (of that
/// pace) either way, so that the two play evenly spaced frames at the pace the slower can keep
/// instead of the faster one running to the limit of guessed frames and stalling there. It
/// follows until it falls behind (of two machines slowed alike by the link only the one ahead
/// follows, and not for long) or the other keeps within kFollowUntil of the game's pace again.
/// Either machine also stretches its frames by kGuessSlowdown of a frame for every frame beyond
/// kEasyGuesses it would be guessing, so that a link that stalls slows play evenly before the
/// kMaxRollback limit stops it. Nothing ever plays faster than the game's pace.
///
/// The notice: while a machine is held back from the game's pace for the other (slowed as above,
/// or waiting for its inputs), the share of time held, over the last quarter of a second or so,
/// rises. Once it has stood above kLagShare for kLagNoticeMs the player is told why, until it
/// falls below half that: the link when the other machine's inputs come late (this machine
/// guesses more than kEasyGuesses frames) and it is not a frame or more behind, else the other
/// machine.
class TimeSync {
  public:
    /// Frames of the other machine's input guessed at the game's pace; each one more stretches a
    /// frame by kGuessSlowdown of a frame.
    static constexpr int kEasyGuesses = 5;
    static constexpr double kGuessSlowdown = 0.25;
    /// Of a frame, for every frame ahead of the other machine beyond kEven, kMostSlowdown at most.
    static constexpr double kAheadSlowdown = 1.0 / 8;
    static constexpr double kEven = 0.5;
    static constexpr double kMostSlowdown = 0.75;
    /// The other machine's pace is measured over this long, followed from kFollowFrom times the
    /// game's frame on, until kFollowUntil, and at most kSlowestFollowed times (the limit of
    /// guessed frames holds a slower one).
    static constexpr int64_t kPaceWindowMs = 500;
    static constexpr double kFollowFrom = 1.25;
    static constexpr double kFollowUntil = 1.125;
    /// Frames a machine that follows keeps ahead of the other.
    static constexpr double kFollowLead = 0.5;
    static constexpr double kSlowestFollowed = 4;
    /// Held back this share of the time for this long: the player is told.
    static constexpr double kLagShare = 0.2;
    static constexpr int64_t kLagNoticeMs = 1000;
    static constexpr double kLagSmoothingMs = 250;

    /// The other machine's progress: `core`'s confirmed() at nowMs. Once a frame played.
    void NoteProgress(const Rollback& core, int64_t nowMs);
    /// How long, in ms, from one frame falling due to the next for a game paced at paceMs; `why`
    /// (when given) says what makes it longer than paceMs, if anything. Every pass of the loop
    /// that waits for a frame to fall due.
    double FrameMs(const Rollback& core, double paceMs, Lag* why = nullptr);
    /// From the last call to nowMs this machine was held back from the game's pace, for `why`
    /// (Lag::None: it was not). Every pass of the loop.
    void NoteHeld(Lag why, int64_t nowMs);
    /// What the player is told now.
    Lag notice() const { return notice_; }
    /// Why this machine waits for the other's inputs: the other machine when this one runs a
    /// frame or more ahead of it, else the link.
    static Lag Blame(const Rollback& core);

  private:
    /// The other machine's pace as measured, in ms a frame; 0 before it is known.
    double PeerFrameMs() const;
    struct Progress {
        int64_t ms;
        uint32_t confirmed;
    };
    /// The latest samples, by count % size: more than the window at the game's pace.
    std::array<Progress, 64> progress_{};
    size_t samples_ = 0;
    bool following_ = false;
    // The share of time held back for each reason, smoothed.
    double peerShare_ = 0, linkShare_ = 0;
    int64_t heldNotedMs_ = 0;
    bool heldNoted_ = false;
    bool lagging_ = false;  ///< held back more than kLagShare of the time, since laggingSince_
    int64_t laggingSince_ = 0;
    Lag notice_ = Lag::None;
};

}  // namespace Net
