#pragma once
// A computer opponent for whoever plays alone. It plays through the same input path as a
// person: once per update, before the scene samples input, it sets the bits of the virtual
// joypad that its player reads. It sees what a player sees (the select screen's cursors, the
// bout's bodies, gauges and cushions) and never changes a scene.
//
// Its choices depend only on what it has seen and on its own seeded random numbers (never on
// the game's), so a match against it replays identically from the same inputs.

#include <cstdint>
#include <memory>

#include "Lookahead.h"
#include "framework/Application.h"
#include "scene/GamePlay.h"

namespace Scene {
struct SelectView;
}

namespace Computer {

constexpr int32_t kEasiest = 1;
constexpr int32_t kHardest = 3;

/// The level to play at: the command line's (1..3) when given, else Game.ini's Computer value;
/// 0 (two people play) for anything outside 1..3.
int32_t LevelFor(int32_t commandLineLevel, int32_t settingLevel);

/// The computer player that app's command line and settings (read by now) ask for, seeded from
/// the clock; null when two people play. The entry point hands it to Application::Run().
std::unique_ptr<Framework::Autoplayer> PlayerFor(const Framework::Application& app);

/// A small generator of its own (splitmix64), the same on every machine.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint32_t Next();
    /// 0..n-1 (0 when n < 1).
    int32_t Below(int32_t n);
    /// -1..1
    float Signed();

  private:
    uint64_t state_;
};

class ComputerPlayer final : public Framework::Autoplayer {
  public:
    /// player: 0 plays player 1, 1 plays player 2. level: 1 easy, 2 normal, 3 hard (clamped).
    ComputerPlayer(int32_t player, int32_t level, uint64_t seed);
    /// Releases the virtual joypad bits it set.
    ~ComputerPlayer() override;
    ComputerPlayer(const ComputerPlayer&) = delete;
    ComputerPlayer& operator=(const ComputerPlayer&) = delete;

    /// Decides this update's input for `scene` and sets it on the virtual joypad that its
    /// player reads now. Call once per update, after the scene's OnEnter() and before it samples
    /// input; needs the application's inputs.
    void Play(const Framework::SceneBase& scene) override;
    /// The joypad input bits (Platform::PadButton(1) and (2), Platform::kPadUp and the other
    /// directions) for this update of `scene`, without touching any joypad. Call once per update.
    int32_t Decide(const Framework::SceneBase& scene);

    int32_t player() const { return me_; }
    int32_t level() const { return level_; }
    /// World steps its look-ahead took in the last Decide(): its thinking work, at most
    /// kStepsPerUpdate.
    int32_t lastSteps() const { return lastSteps_; }

    /// World steps it may take in one update.
    static constexpr int32_t kStepsPerUpdate = 112;
    /// Bout views remembered, for reacting late.
    static constexpr int kHistory = 32;

  private:
    static constexpr int kSeenStrikes = 5;  ///< opponent's strikes remembered

    void Enter();
    int32_t OnSelect(const Scene::SelectView& select);
    int32_t OnBout(const Scene::BoutView& view);
    int32_t Press(int32_t now);
    /// Looks at what waiting brings from the view of update `seen`.
    void ExpectIdle(int32_t seen);
    bool IdleStillHolds(int32_t seen) const;
    bool StrikeBeatsWaiting(int32_t seen);
    /// Notes an opponent's strike, seen in the view of update `now`.
    void WatchOpponent(const Scene::BoutView& view, int32_t now);
    int32_t ExpectedOpponentGauge() const;

    int32_t me_;
    int32_t level_;
    Random random_;
    int32_t pad_ = 0;  ///< the joypad it last set, 0 none
    const Framework::SceneBase* scene_ = nullptr;
    int32_t lastFrame_ = -1;
    int32_t previousBits_ = 0;
    int32_t lastSteps_ = 0;

    // The select screen.
    int32_t targetColumn_ = 0, targetRow_ = 0;
    int32_t waitUpdates_ = 0;  ///< before the next step or the confirmation

    // A bout.
    Scene::BoutView history_[kHistory];  ///< the view of update u at u % kHistory
    int32_t updates_ = 0;                ///< views seen in this bout
    int32_t strikeIn_ = -1;              ///< updates until a decided strike lands, -1 none
    int32_t lastPress_ = -1;             ///< update of its last strike
    Lookahead lookahead_;
    Foresight idle_;  ///< what waiting brings, seen from update idleFrom_
    int32_t idleFrom_ = -1;
    int32_t horizon_ = 0;  ///< updates looked ahead, chosen with idle_
    int32_t fancy_ = -1;   ///< the gauge it waits for, -1 none yet
    int32_t idleOpponentStrikesAt_ = 0;
    int32_t confirmIn_ = -1;  ///< updates until button 2 after the verdict
    int32_t lastOpponentGauge_ = -1;
    int32_t opponentStruck_ = -1;  ///< update of the opponent's last strike in this bout
    // Gauges at which the opponent struck, newest last; remembered from bout to bout.
    int32_t seenStrikes_[kSeenStrikes] = {};
    int32_t seenCount_ = 0;
};

}  // namespace Computer
