#pragma once
// Net play as the game lives it. With --host or --join the application hands every pass of its
// loop to this object. Before and after a session the passes are the game's own; in between
// comes the waiting screen, and during a session each frame is played with this machine's input
// and the other's as known or guessed (net/Rollback.h): a wrong guess takes the game back to
// the frame's snapshot (scene/Snapshot.h) and plays it again to the present, unseen and
// unheard, in the same pass. More than kMaxRollback frames are never guessed: beyond that the
// game waits. Frames fall due at a pace both machines can keep (net/Rollback.h's TimeSync), and
// once play has been held back from the game's pace for a second a note says why. The host is
// player 1, the guest player 2, each machine's own player reads its keyboard and first joypad.
//
// A session plays the match: the rules screen (the host's rules, driven by player 1), wrestler
// select, bouts, verdicts and back to the rules screen; leaving the rules screen ends it on both
// machines. While it runs the guest plays by the host's rules and HalfDraw and never writes its
// own Game.ini; every random number comes from the host's seed. When it ends, for whatever
// reason, each machine has its own settings back and a message says why. The guest is then at
// its title; so is the host when the rules screen was left, but when the guest went away the
// host waits for the next guest on the same port.
//
// Friends on two home networks meet by codes (net/Invite.h): the host's waiting screen shows its
// invite code (also put on the clipboard and logged as "invite CODE"); the guest gives it to
// --join or types it on the join screen (--join alone); when no direct path opens, the guest's
// screen shows a reply code (logged as "reply CODE") that the host types on its waiting
// screen. Every step the session reports is a line on the waiting screen and in the log.
//
// The phases of net play and what moves them on:
//
//   phase    | what the player sees        | event                          | next
//   ---------+-----------------------------+--------------------------------+----------------
//   Lobby    | loading, then the join      | a code entered (join screen)   | Lobby (waiting)
//            |   screen (--join alone) or  | button 2 on the join screen    | Over (title)
//            |   waiting screen            | the session starts play        | Playing
//            |   screen (NetLobby)         | refused, no host, busy (guest) | Over (title)
//            |                             | a guest refused (host)         | Lobby (waits on)
//            |                             | button 2 on the waiting screen | Over (title,
//            |                             |                                |   port closed)
//   Playing  | rules, select, bouts        | rules screen left (either)     | Over (title,
//            |   (frames in lockstep)      |                                |   port closed)
//            |                             | other side quit, silent or     | host: Lobby
//            |                             |   states differ                | guest: Over
//            |                             | Escape / window closed         | program ends
//   Over     | local play, message shown   | (none: the session is done)    |

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Watchers.h"
#include "framework/Application.h"
#include "framework/CommandLine.h"
#include "net/Rollback.h"
#include "scene/Snapshot.h"

namespace Net {
class Session;
}

namespace Scene {

class NetPlay final : public Framework::LoopDriver {
  public:
    /// Listens on the port (--host) or starts connecting (--join HOST or CODE), before any
    /// window opens; --join alone waits for the code on the join screen. Reads the settings
    /// first (the port and STUN server of Game.ini). Null, with a one-line `error`, when the
    /// port cannot be opened, the host not found, or the code is mistyped (then nothing is
    /// sent anywhere).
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
    /// During a session: an effect of a frame played again is heard only when the first play
    /// of that frame did not sound it (a correction can bring new events).
    bool HearSoundEffect(int handle) override;
    /// During a session, music changes wait until the frame that asked for them is settled: a
    /// guess that leads back to the title must not restart its tune when it proves wrong.
    bool DeferMusic(const Framework::Rc::Sound* track) override;

    /// For the waiting screen: what it says (port, addresses, progress).
    std::vector<std::string> LobbyLines() const;
    /// The host's waiting screen takes a reply code (Listening only).
    bool TakesReply() const;
    /// A code typed on the join screen (guest) or the waiting screen (host's reply field).
    /// true when it was taken: the guest's session starts, the host punches towards the guest;
    /// otherwise `why` says, in the run's language, what is wrong with it.
    bool EnterCode(const std::string& text, std::string& why);
    /// A session exists (none on the join screen before a code).
    bool hasSession() const { return session_ != nullptr; }
    /// The waiting screen was left: no session any more (the host's port is closed).
    void Cancel();

    /// A session is being played.
    bool Playing() const { return phase_ == Phase::Playing; }
    /// Why the last session ended, as the players read it; empty when nothing needs saying.
    const std::string& message() const { return message_; }
    /// The network's side of things (tests and measurements).
    Net::Session& session() { return *session_; }

    /// This session's time spent holding a frame for the other machine's input, in ms (its
    /// closing line counts it in frames).
    int64_t waitedMs() const { return waitedMs_; }
    /// What the player is told of a session held back from the game's pace (net/Rollback.h's
    /// TimeSync): Lag::None when nothing.
    Net::Lag lag() const { return phase_ == Phase::Playing ? sync_.notice() : Net::Lag::None; }

    /// The host's spectators.
    SpectatorHost& spectators() { return spectators_; }

    /// Waits shorter than this show no mark, in ms.
    static constexpr int64_t kWaitMarkMs = 500;
    /// How long a message stays on screen, in frames.
    static constexpr int kMessageFrames = 360;

  private:
    enum class Phase {
        Lobby,    ///< loading, then the waiting screen
        Playing,  ///< a session runs
        Over,     ///< local play again
    };
    explicit NetPlay(std::unique_ptr<Net::Session> session);
    /// Logs the session's new reports and codes; the codes also go to the clipboard.
    void Tell();
    bool PlayPass(Framework::Application& app);
    bool Wait(Framework::Application& app);
    /// The notice of a session held back (lag()), if any, in the top-left corner.
    void DrawLag() const;
    /// Plays frame f (replay: again, unseen and unheard) with the inputs the core gives, after
    /// keeping its snapshot and noting its checksum. false when the loop is to be left now.
    bool PlayFrame(Framework::Application& app, uint32_t f, bool replay);
    /// Back to the first frame played on a wrong guess and forward again to the present.
    void Replay(Framework::Application& app);
    void AfterLocalFrame(Framework::Application& app);
    void StartSession(Framework::Application& app);
    void EndSession(Framework::Application& app);
    /// Logs what the session saw: messages refused and, once play began, its closing line
    /// "net: frames F waited W rollbacks R longest L".
    void LogCounts();
    /// Logs this side's latest confirmed checksum once.
    void LogChecksum();
    void Say(const std::string& shown, const std::string& logged);
    void OpenLobby(Framework::Application& app);
    /// The application's settings a session changes, from its start to its end: see NetPlay.cpp.
    class Borrowed;

    std::unique_ptr<Net::Session> session_;
    Phase phase_ = Phase::Lobby;
    bool lobbyShown_ = false;
    std::string joinTarget_;              ///< "host:port" when joining
    std::unique_ptr<Borrowed> borrowed_;  ///< while Playing
    bool framePending_ = false;           ///< a due frame waits for the other machine's input
    /// The state at the start of each of the last frames, by frame % size.
    std::array<Snapshot, Net::kMaxRollback + 1> snapshots_;
    int64_t startedMs_ = 0;  ///< when play began, the game's clock
    int64_t lastDueMs_ = 0;  ///< when the last frame fell due, the game's clock
    Net::TimeSync sync_;
    int64_t waitedMs_ = 0;                  ///< this session's, for its closing line
    uint32_t loggedChecksum_ = 0xFFFFFFFF;  ///< frame of the checksum logged last
    /// The first frame played on the title, as the frames played so far lead there (a replay
    /// works it out anew); kNotOnTitle while elsewhere.
    uint32_t titleFrom_ = kNotOnTitle;
    static constexpr uint32_t kNotOnTitle = 0xFFFFFFFF;
    /// The sound effects of the frames a replay may still go back over.
    struct Heard {
        uint32_t frame;
        int handle;
        bool again;  ///< sounded again by the replay under way (or played, outside one)
    };
    std::vector<Heard> heard_;
    /// Music changes asked for by frames not yet settled, in the order asked (null: stop).
    struct MusicChange {
        uint32_t frame;
        const Framework::Rc::Sound* track;
    };
    std::vector<MusicChange> music_;
    bool changingMusic_ = false;  ///< making a change of music_ now
    /// Makes the changes asked for by frames before `settled`, and forgets them.
    void SettleMusic(uint32_t settled);
    uint32_t soundFrame_ = 0;  ///< the frame being played
    bool replaying_ = false;
    int64_t waitSince_ = 0;  ///< the game's clock
    int64_t lastWaitPresent_ = 0;
    std::string message_;
    int messageFrames_ = 0;
    size_t told_ = 0;  ///< the session's reports logged so far
    bool inviteTold_ = false, replyTold_ = false;
    SpectatorHost spectators_;
};

/// Builds the identity two machines compare before playing, at most Net::kMaxIdentity long:
/// this program's version, the physics library's (as linked), the compiler, the processor
/// architecture, and the checksum of a fixed physics run (SimulationChecksum(), run once).
std::string BuildIdentity();
/// The same with the given checksum of the physics run in place of this machine's.
std::string BuildIdentity(uint32_t simulation);

}  // namespace Scene
