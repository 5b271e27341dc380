#pragma once
// Replays. Every match (from the select screen that the rules screen leads to, until the game
// leaves the select screen and the bouts) is recorded as it is played, locally, against the
// computer or over the network, and saved as a replay file when it ends or is left. A replay is
// played back by the same loop, from the select screen to the end, with the recorded inputs in
// place of the players'.
//
// Replays live in ReplayDir(), at most kMaxReplays files, the oldest removed first. A folder
// that cannot be written costs a warning line and nothing else.

#include <cstdint>
#include <memory>
#include <string>

#include "ReplayFile.h"
#include "framework/Application.h"

namespace Scene {

/// How many replays are kept.
constexpr int kMaxReplays = 100;
/// Replays' file names end so.
constexpr const char* kReplaySuffix = ".replay";
/// The folder replays are saved in: "replays/" in Platform::LogDir() (beside Game.ini for a
/// copy in a folder of its own, the XDG state folder for an installed one).
std::string ReplayDir();

/// The rules screen leads to the select screen: a match starts at the next frame. Draws the
/// match's seed from the randomness and restarts the randomness from it (net play's two machines
/// draw alike), and starts recording (the application's journal is made the first time).
void BeginMatch();
/// Net play found the two machines' games apart: the match's replay is saved now, named with the
/// seed, the frame and which machine this is ("host" or "guest"), so both machines' files of one
/// desync sit side by side.
void KeepDesyncReplay(uint32_t frame, const char* machine);
/// Net play, after every frame it steps: every frame before `settled` (the application's frame
/// counter) was played with both players' real inputs and will not be played again. From then
/// on the match's replay holds only such frames: a guess that leaves the match is undone when
/// the frame is played again, so the match counts as left only once the frame that left it is
/// settled, and a match saved before its end (a quit, a desync) keeps only its settled frames.
/// Both machines of a match so save the same frames.
void SettleMatch(uint32_t settled);
/// Net play's session ended: nothing more will be settled. A match under way, or left on a
/// guess, is saved now with its settled frames.
void EndNetMatch();

/// The application's journal while the game is played: records the match under way.
class MatchRecorder final : public Framework::InputJournal {
  public:
    /// Logs the state line of every kChecksumInterval-th frame of a local match (net play logs
    /// its own); saves the match once the game has left it.
    void BeforeInputs(Framework::Application& app) override;
    /// Records both inputs at this frame's place in the match: a frame played again overwrites
    /// its slot and drops those after it.
    void AfterInputs(Framework::Application& app) override;
    void Quit(Framework::Application& app) override;

    /// A match starts at the next frame (a match of net play's left, but not yet settled, is
    /// saved first). Net play settles frames from the match's first frame on (SettleMatch()).
    void Begin(Framework::Application& app, uint32_t seed);
    /// See SettleMatch(): saves the match once the frame that left it is settled; a match that
    /// began only on a guess is dropped.
    void Settle(uint32_t settled);
    /// Saves the match under way as "<date>-<seed><tag>.replay" and stops recording. The path
    /// written, or empty when none was (no match, or the folder could not be written).
    std::string Save(const std::string& tag);
    bool recording() const { return recording_; }
    /// The match recorded so far.
    const Replay& replay() const { return replay_; }

  private:
    bool recording_ = false;
    Replay replay_;
    /// Net play's settled frame (SettleMatch()); -1 in a match played on one machine.
    int64_t settled_ = -1;
    /// Net play: the match's frames from this one on were played outside the match (and may
    /// be played again inside it); -1 while in it.
    int64_t left_ = -1;
};

/// `--replay FILE`: runs every pass of the loop. The loading screen leads to the title as
/// usual; the match then starts at its select screen with the recorded rules, seed and inputs.
/// Button 1 (of player 1's keys or first joypad) toggles 4x speed; button 2, Escape or the
/// match's end ends the program. Without frame wait it plays as fast as the machine can.
class ReplayPlayer final : public Framework::LoopDriver {
  public:
    /// Reads and checks the file. Null, with a one-line `error`, when it cannot be read, is
    /// damaged, or was recorded by another build (both builds named).
    static std::unique_ptr<ReplayPlayer> Open(const std::string& path, std::string& error);
    bool Pass() override;
    /// The word "Replay" (with the speed) in a corner.
    void DrawOverlay() override;
    void Quit() override {}

    /// A match watched as it is played (a spectator, scene/Watchers.h): `header` is its
    /// replay without inputs, which come by Append() as the host confirms them. It starts at
    /// once (or when loading is over), plays kLiveLag frames behind the last input it has, at
    /// full speed while farther behind than kCatchUpFrames, and waits when it has played them
    /// all; once Finish() was called and all are played, done() and the program goes on.
    static std::unique_ptr<ReplayPlayer> Live(Replay header);
    void Append(uint32_t player1, uint32_t player2) {
        replay_.inputs.push_back({player1, player2});
    }
    void Finish() { finished_ = true; }
    /// A live match was played to its end.
    bool done() const { return done_; }
    /// Frames of the match played so far.
    int64_t played() const;
    /// A live match that is more than kCatchUpFrames behind its last input: this pass plays
    /// its frames at full speed (a spectator who joined mid-match, or fell behind).
    bool catchingUp() const { return catchingUp_; }
    static constexpr size_t kLiveLag = 6;
    static constexpr size_t kCatchUpFrames = 60;

    /// Frames stepped per due frame at 4x speed.
    static constexpr int kFastFrames = 4;
    /// Frames stepped per pass of the loop without frame wait (FpsControl 2 or 3); only the
    /// last of them is shown, the others are played unseen (SceneBase::DrawUnseen()).
    static constexpr int kUnthrottledFrames = 16;
    bool fast() const { return fast_; }
    /// The match has started (its select screen is on).
    bool started() const { return started_; }
    const Replay& replay() const { return replay_; }

  private:
    explicit ReplayPlayer(Replay replay) : replay_(std::move(replay)) {}
    void Start(Framework::Application& app);
    bool Over(const Framework::Application& app) const;

    Replay replay_;
    bool started_ = false;
    bool fast_ = false;
    int lastPad_ = 0;
    bool live_ = false;
    bool finished_ = false;
    bool done_ = false;
    bool catchingUp_ = false;
    /// Steps `frames` frames, showing only the last `shown` of them; false when the loop is to
    /// be left.
    bool Step(Framework::Application& app, int frames, int shown);
};

}  // namespace Scene
