#pragma once
// Spectators of a net match (net/Watch.h carries it). On the host, net play hands each
// confirmed frame to a SpectatorHost, which sends the match the replay of it records: its
// header when it begins, then both players' inputs of every frame. A watcher (--watch) plays
// what comes with a live ReplayPlayer (scene/Journal.h): the same match, a few frames behind.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/Application.h"
#include "framework/CommandLine.h"

namespace Net {
class SpectatorFeed;
class SpectatorLink;
}  // namespace Net

namespace Scene {

class ReplayPlayer;

/// The host's side, owned by net play.
class SpectatorHost {
  public:
    SpectatorHost();
    ~SpectatorHost();
    /// After each frame net play steps: every frame before `settled` was played with both
    /// players' real inputs and will not be played again. Sends the match's frames up to there,
    /// as the replay being recorded holds them. Opens the spectators' port (the session's
    /// `port` plus Net::kSpectatePortOffset) the first time; a port that cannot be opened costs
    /// a log line and the spectators, nothing else. Never waits.
    void Confirmed(const Framework::Application& app, int port, uint32_t settled);
    /// While no session runs (loading, the waiting screen): Confirmed() with nothing newly
    /// settled. Watchers who come before the guest wait for the match; a match the session's
    /// end cut short is finished for them. Never waits.
    void Idle(const Framework::Application& app, int port) { Confirmed(app, port, 0); }
    /// The host is going: spectators get what they lack of the match, for up to kLingerMs.
    void Quit();
    /// Spectators watching now.
    int count() const;
    static constexpr uint32_t kLingerMs = 1500;
    /// The spectators' side of things (tests and measurements); null before the first frame.
    Net::SpectatorFeed* feed() { return feed_.get(); }

  private:
    /// Opens the feed the first time; false when there is none.
    bool Open(int port);
    std::unique_ptr<Net::SpectatorFeed> feed_;
    bool failed_ = false;
    int32_t match_ = -1;  ///< the first frame of the match being sent; -1 none
    size_t sent_ = 0;     ///< frames of it handed to the feed
};

/// `--watch CODE|HOST[:PORT]`: runs every pass of the loop. After loading, a waiting screen of its
/// own says where it connects and that it waits for the host's match, until that comes; button 2
/// (or Escape) leaves, with exit code 0. Each match is then played as it comes, with "Watching"
/// in a corner; the effects of frames played at full speed to catch up are not heard. When the
/// host goes, refuses, or drops this side, the message is logged and shown and the program ends:
/// with exit code 0 when the host went after its match ended (a watch done), 1 when the host
/// left before the match was over (or before any), or this side was turned away or dropped.
class Watcher final : public Framework::LoopDriver {
  public:
    /// Starts connecting, before any window. Null, with a one-line `error`, when the code is
    /// mistyped or the host cannot be found.
    static std::unique_ptr<Watcher> Start(const Framework::LaunchOptions& options,
                                          std::string& error);
    ~Watcher() override;
    bool Pass() override;
    void DrawOverlay() override;
    void Quit() override {}
    /// Silent while the match is played at full speed to catch up: a spectator who joins
    /// mid-match would otherwise hear every effect of it at once.
    bool HearSoundEffect(int handle) override;

    /// The waiting screen's lines: where it connects and what it waits for, or how the watch
    /// ended.
    std::vector<std::string> WaitingLines() const;

    Net::SpectatorLink& link() { return *link_; }
    /// The match being watched; null before the first.
    ReplayPlayer* player() { return player_.get(); }
    /// How long the message of the end stays before the program ends, in ms.
    static constexpr int64_t kEndMs = 3000;

  private:
    Watcher() = default;
    /// A pass before the first match: loading, then the waiting screen, without the watcher's
    /// keys but button 2.
    bool Wait(Framework::Application& app);
    /// A pass once the watch has ended with a match on screen: the match stops there, and the
    /// message shows over it until the program ends.
    bool ShowEnd(Framework::Application& app);
    std::unique_ptr<Net::SpectatorLink> link_;
    std::string target_;  ///< the code or address it connects to, as given
    std::unique_ptr<ReplayPlayer> player_;
    uint32_t match_ = 0;
    size_t given_ = 0;       ///< frames of the match handed to player_
    bool toldDone_ = false;  ///< the log says the match was watched to its end
    int64_t endedAt_ = -1;   ///< the game's clock when the link ended; -1 before
    int lastPad_ = 0;        ///< player 1's joypad bits at the last waiting frame
    std::string message_;
};

}  // namespace Scene
