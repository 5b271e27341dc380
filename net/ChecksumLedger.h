#pragma once
// The state checksums two machines compare, as plain logic shared by lockstep (Lockstep.h) and
// rollback (Rollback.h): this side's recent ones by frame, the peer's latest while this side
// has not got its own of that frame, and the first pair that differed. Each side sends its
// latest checksum along with its inputs for a while after taking it.

#include <array>
#include <cstdint>

#include "Protocol.h"

namespace Net {

/// A state checksum is taken at the start of every frame that is a multiple of this.
constexpr uint32_t kChecksumInterval = 60;
/// A checksum rides along in every datagram for this many frames after it was taken: enough
/// for one to get through the worst loss, without paying for it all the time.
constexpr uint32_t kChecksumRepeatFrames = 15;

class ChecksumLedger {
  public:
    struct Desync {
        bool found = false;
        uint32_t frame = 0;
        uint32_t local = 0;
        uint32_t remote = 0;
    };

    /// This side's checksum of the state at the start of `frame` (a multiple of
    /// kChecksumInterval); compared with the peer's if that came first.
    void Record(uint32_t frame, uint32_t value);
    /// The peer's checksum of `frame`: compared with this side's if it has one, else kept until
    /// this side records it (only the peer's latest is kept).
    void Receive(uint32_t frame, uint32_t value);
    /// Puts this side's latest checksum in `m` while it was taken less than
    /// kChecksumRepeatFrames frames before `now` (this side's next frame).
    void Attach(Inputs& m, uint32_t now) const;
    /// This side's latest checksum: false when none yet.
    bool Latest(uint32_t& frame, uint32_t& value) const {
        frame = latest_.frame;
        value = latest_.value;
        return latest_.known;
    }
    /// The first checksums that differed, if any.
    const Desync& desync() const { return desync_; }

  private:
    struct Checksum {
        bool known = false;
        uint32_t frame = 0;
        uint32_t value = 0;
    };
    void Compare(const Checksum& local, const Checksum& remote);

    static constexpr int kSlots = 8;
    std::array<Checksum, kSlots> local_{};  ///< by frame / kChecksumInterval % kSlots
    Checksum latest_;
    Checksum pendingRemote_;
    Desync desync_;
};

}  // namespace Net
