#pragma once
// Net play as the game lives it. With --host or --join the application hands every pass of its
// loop to this object. Before and after a session the passes are the game's own; in between
// comes the waiting screen, and during a session each frame is played only once both machines'
// inputs of it are known (net/Lockstep.h): the host is player 1, the guest player 2, each
// machine's own player reads its keyboard and first joypad.
//
// A session plays the match: the rules screen (the host's rules, driven by player 1), wrestler
// select, bouts, verdicts and back to the rules screen; leaving the rules screen ends it on both
// machines. While it runs the guest plays by the host's rules and HalfDraw and never writes its
// own Game.ini; every random number comes from the host's seed. When it ends, for whatever
// reason, each machine is back at its own title with its own settings, and a message says why.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/Application.h"
#include "framework/CommandLine.h"

namespace Net {
class Session;
}

namespace Scene {

class NetPlay final : public Framework::LoopDriver {
  public:
    /// Listens on the port (--host) or starts connecting (--join), before any window opens.
    /// Null, with a one-line `error`, when the port cannot be opened or the host not found.
    static std::unique_ptr<NetPlay> Start(const Framework::LaunchOptions& options,
                                          std::string& error);
    ~NetPlay() override;

    /// One pass of the application's loop (after its 1 ms sleep). false when the loop is to
    /// be left now.
    bool Pass() override;
    /// The program is ending: tells the other machine, waiting a moment for it to hear.
    void Quit() override;
    /// Drawn over each presented frame: the message of the session that ended, for a while.
    void DrawOverlay() override;

    /// For the waiting screen: what it says (port, addresses, progress).
    std::vector<std::string> LobbyLines() const;
    /// The waiting screen was left: no session any more.
    void Cancel();

    /// A session is being played.
    bool Playing() const { return phase_ == Phase::Playing; }
    /// Why the last session ended, as the players read it; empty when nothing needs saying.
    const std::string& message() const { return message_; }
    /// The network's side of things (tests and measurements).
    Net::Session& session() { return *session_; }

    /// Waits shorter than this show no mark, in ms.
    static constexpr int64_t kWaitMarkMs = 500;
    /// How long a message stays on screen, in frames.
    static constexpr int kMessageFrames = 360;
    /// The text of the waiting mark.
    static constexpr const char* kWaitMark = "通信待ち";

  private:
    enum class Phase {
        Lobby,    ///< loading, then the waiting screen
        Playing,  ///< a session runs
        Over,     ///< local play again
    };
    explicit NetPlay(std::unique_ptr<Net::Session> session);
    bool PlayPass(Framework::Application& app);
    bool Wait(Framework::Application& app);
    void AfterLocalFrame(Framework::Application& app);
    void StartSession(Framework::Application& app);
    void EndSession(Framework::Application& app);
    uint32_t Checksum(Framework::Application& app, uint32_t frame) const;
    void Say(const std::string& shown, const std::string& logged);

    std::unique_ptr<Net::Session> session_;
    Phase phase_ = Phase::Lobby;
    bool lobbyShown_ = false;
    std::string joinTarget_;  ///< "host:port" when joining
    // The settings a session borrows, given back when it ends.
    struct Own {
        int32_t win, gallery, roof, inputDevice;
        bool halfDraw, useSettingsFile;
    } own_{};
    bool framePending_ = false;  ///< a due frame waits for the other machine's input
    int64_t waitSince_ = 0;      ///< the game's clock
    int64_t lastWaitPresent_ = 0;
    std::string message_;
    int messageFrames_ = 0;
};

/// Builds the identity two machines compare before playing: this program's and the physics'
/// versions.
std::string BuildIdentity();

}  // namespace Scene
