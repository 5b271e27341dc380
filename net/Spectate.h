#pragma once
// Spectators of a net match. The host keeps a second ENet socket, on the match's port plus
// kSpectatePortOffset, where up to kMaxSpectators watchers connect. The host sends each of them,
// reliably and in order, the match's header (opaque bytes: the scene's replay header) and then
// the match's confirmed frames, both players' inputs of each, in batches; a watcher joining
// mid-match gets every frame from the match's start. A watcher sends nothing but how many
// frames of the match it holds. The host never waits for a watcher: one that falls more than
// kDropMs behind is told so and dropped.
//
// Single-threaded and non-blocking like Session: everything happens inside Poll(). Times are
// ENet's millisecond clock.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Invite.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace Net {

/// Watchers connect to the match's port plus this.
constexpr int kSpectatePortOffset = 1;
/// Most watchers of one host.
constexpr int kMaxSpectators = 4;
/// A watcher this far behind (ms of the match's frames, or of silence while it catches up) is
/// dropped.
constexpr uint32_t kDropMs = 5000;
/// The host sends a watcher new frames once this many are waiting (or kBatchMs has passed).
constexpr size_t kBatchFrames = 6;
constexpr uint32_t kBatchMs = 100;
/// Most frames one packet carries (a watcher catching up gets many of them at once).
constexpr size_t kMaxFramesPerPacket = 600;
/// Bytes of the IP and UDP headers of one IPv4 datagram, counted in the feed's traffic.
constexpr uint32_t kIpUdpHeaderBytes = 28;

/// Both players' inputs of one frame: player 1, player 2.
using FrameInputs = std::array<uint8_t, 2>;

/// The host's side: the match as it is confirmed, and the watchers it goes to.
class SpectatorFeed {
  public:
    /// Listens on UDP `port` (0: any free port, see port()). Null, with a one-line `error`, when
    /// it cannot be opened.
    static std::unique_ptr<SpectatorFeed> Open(int port, const std::string& identity,
                                               std::string& error);
    ~SpectatorFeed();
    int port() const;

    /// A new match starts: `header` goes to every watcher, then the match's frames.
    void Begin(const std::vector<uint8_t>& header);
    /// The match's next confirmed frame. Ignored before Begin().
    void Add(const FrameInputs& inputs);
    /// The match is over: watchers are told once they have all its frames.
    void Finish();
    /// Accepts and refuses watchers, sends what is due, drops laggards. Never waits.
    void Poll();

    /// Watchers connected now.
    int count() const { return int(watchers_.size()); }
    /// One line per watcher that came, was refused or went since last asked (for the log).
    std::vector<std::string> TakeNews();
    /// Everything sent to watchers so far, with IP and UDP headers.
    uint64_t bytesSent() const;

  private:
    SpectatorFeed() = default;
    struct Watcher {
        ENetPeer* peer;
        bool hello = false;     ///< said who it is and was taken
        size_t sent = 0;        ///< frames of the match sent
        uint32_t match = 0;     ///< the match its header and frames are of (0: none sent)
        size_t played = 0;      ///< frames of the match it has played, as it says
        bool caughtUp = false;  ///< was once within kDropMs of the match
        uint32_t since = 0;     ///< when it came, or last acknowledged something new
        uint32_t lastSend = 0;
        bool finishSent = false;
    };
    void Send(ENetPeer* peer, const std::vector<uint8_t>& bytes);
    void SendDue(Watcher& w, uint32_t now);
    void Drop(size_t index, uint8_t reason, const std::string& news);
    Watcher* Find(ENetPeer* peer);

    ENetHost* host_ = nullptr;
    std::string identity_;
    uint32_t match_ = 0;  ///< matches begun
    bool finished_ = false;
    std::vector<uint8_t> header_;
    std::vector<FrameInputs> frames_;
    std::vector<uint32_t> addedAt_;  ///< when each frame was confirmed
    std::vector<Watcher> watchers_;
    std::vector<std::string> news_;
};

/// The watcher's side.
class SpectatorLink {
  public:
    enum class State { Connecting, Watching, Ended };
    enum class End {
        None,
        NoAnswer,         ///< no host answered within kDropMs
        Full,             ///< the host has kMaxSpectators already
        VersionMismatch,  ///< peerIdentity() names the host's build
        Dropped,          ///< this side fell more than kDropMs behind
        Lost,             ///< the host went away (the session ended)
    };
    /// Connects to `host` (a name or IPv4 address) on `port` (the spectators' port). Null, with
    /// a one-line `error`, when the name cannot be resolved.
    static std::unique_ptr<SpectatorLink> Connect(const std::string& host, int port,
                                                  const std::string& identity, std::string& error);
    /// Tries every endpoint of a host's invite code at once (each port plus
    /// kSpectatePortOffset); the first to answer is kept.
    static std::unique_ptr<SpectatorLink> Connect(const Code& invite, const std::string& identity,
                                                  std::string& error);
    ~SpectatorLink();

    /// Receives what arrived. Waits up to waitMs for something.
    void Poll(uint32_t waitMs = 0);
    /// Tells the host how many frames of the current match this side has played (sent only
    /// when it changed).
    void Acknowledge(size_t played);

    State state() const { return state_; }
    End end() const { return end_; }
    const std::string& peerIdentity() const { return peerIdentity_; }
    /// Counts the matches begun since connecting (0: none yet); header() and frames() are the
    /// latest one's.
    uint32_t match() const { return match_; }
    const std::vector<uint8_t>& header() const { return header_; }
    const std::vector<FrameInputs>& frames() const { return frames_; }
    /// The host said the current match has no more frames.
    bool finished() const { return finished_; }

  private:
    SpectatorLink() = default;
    void Handle(const uint8_t* data, size_t size);
    void Close(End why);

    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;  ///< the host once it answered
    std::vector<ENetPeer*> candidates_;
    std::string identity_;
    State state_ = State::Connecting;
    End end_ = End::None;
    std::string peerIdentity_;
    uint32_t started_ = 0;
    uint32_t match_ = 0;
    std::vector<uint8_t> header_;
    std::vector<FrameInputs> frames_;
    bool finished_ = false;
    size_t acked_ = 0;
};

}  // namespace Net
