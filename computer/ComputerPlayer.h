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
constexpr int32_t kHardest = 5;
/// The level a match starts at when none is given, and where the adaptive ladder starts.
constexpr int32_t kDefaultLevel = 2;
/// Stands for "adaptive" where a level is asked for: Framework::kComputerAuto.
constexpr int32_t kAuto = Framework::kComputerAuto;

/// How a level plays a bout. Every level is held to a person's limits: it strikes no sooner than
/// its reaction time after the view it decided on, and misses the gauge it meant by up to its aim.
/// Within them it decides each strike by a beginner's rule or by looking ahead.
struct Traits {
    int32_t fastest, slowest;  ///< reaction, in updates (60 a second), drawn per decision
    int32_t aim;               ///< gauge points it may miss the gauge it meant by, either way
    /// The share of its decisions it takes by a beginner's rule, without looking at the ring: it
    /// waits for a strike it fancies (`fancied` to `fanciedTop` gauge points). The rest it takes
    /// by looking ahead: it strikes when that shows a strike beats waiting.
    float byRule;
    int32_t fancied, fanciedTop;
    int32_t horizon;     ///< the farthest it looks ahead, in updates, its reaction included
    float misjudgement;  ///< noise on each judgement of a look
    float hesitation;    ///< how much better than waiting a strike must look
    /// Expects the opponent to strike at its usual gauge, and to answer its strikes when it
    /// mostly has, after its usual delay.
    bool readsOpponent;
    /// The share of its looking decisions it mistimes: it strikes when that looks worse than
    /// waiting, as a beginner strikes at the wrong moment.
    float mistimed;
};

/// The traits of `level`, kEasiest..kHardest.
const Traits& TraitsOf(int32_t level);

/// The level to play at: the command line's when given (Framework::kCpuNotGiven when not: 0 off,
/// 1..5, or kAuto), else Game.ini's Computer value (1..5 or kAuto); 0 (two people play) for
/// anything else.
int32_t LevelFor(int32_t commandLineLevel, int32_t settingLevel);

/// The adaptive ladder of `--cpu auto`: it starts at kDefaultLevel and moves one level up after
/// the person wins two matches in a row, one down after they lose two in a row, within
/// kEasiest..kHardest. A draw leaves it as it is.
class Ladder {
  public:
    int32_t level() const { return level_; }
    /// Notes a match that ended; returns the level for the next one.
    int32_t Record(bool personWon);

  private:
    int32_t level_ = kDefaultLevel;
    int32_t streak_ = 0;  ///< > 0: the person's wins in a row, < 0: their losses in a row
};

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
    /// player: 0 plays player 1, 1 plays player 2. level: 1 (easiest) to 5 (hardest), clamped,
    /// or kAuto for the adaptive ladder.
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

    int32_t player() const override { return me_; }
    /// The level it plays at now (for kAuto, the ladder's level).
    int32_t level() const override { return level_; }
    bool adaptive() const { return adaptive_; }

    /// Its last decision to strike in a bout, for checking its limits.
    struct Intent {
        int32_t decidedAt = -1;   ///< the update (counted from the bout's first) it decided in
        int32_t reaction = 0;     ///< updates drawn between the decision and the strike it meant
        int32_t chosenGauge = 0;  ///< its gauge in the update it meant to strike
        int32_t strikeAt = -1;    ///< the update it presses in, its aim's error included
    };
    const Intent& lastIntent() const { return intent_; }

    /// World steps its look-ahead took in the last Decide(): its thinking work, at most
    /// kStepsPerUpdate.
    int32_t lastSteps() const { return lastSteps_; }
    /// Looks ahead it took in the last Decide(), each on a world rebuilt from a view: 0, 1 or 2.
    int32_t lastLooks() const { return lastLooks_; }

    /// Updates its last look at waiting covered past the strike it weighed (its reaction left
    /// out); 0 before its first look.
    int32_t lookPastStrike() const { return lookPast_; }
    /// Holds its look-ahead to at most `updates` updates (its reaction included, past it at least
    /// one), below its level's own. For measuring what the length of a look is worth.
    void LimitLook(int32_t updates) { lookLimit_ = updates; }

    /// World steps it may take in one update.
    static constexpr int32_t kStepsPerUpdate = 112;
    /// Bout views remembered, for reacting late.
    static constexpr int kHistory = 32;

  private:
    static constexpr int kSeenStrikes = 5;  ///< opponent's strikes remembered
    /// Updates after its strike within which the opponent's next strike counts as an answer.
    static constexpr int32_t kAnswerWindow = 30;
    /// The most the delays of those answers differ by when they answer its strikes.
    static constexpr int32_t kAnswerSpread = 16;

    void Enter();
    /// A new match: a seed of its own drawn and logged; the ladder's level taken.
    void StartMatch(const Scene::GamePlay& bout);
    /// After a verdict: the ladder hears how the match ended.
    void EndBout(const Scene::GamePlay& bout);
    /// Reaction and aim of the next decision.
    void DrawLimits();
    /// Commits to a strike meant `reaction_` updates after update `now`, with its aim error.
    void Commit(int32_t now, const Scene::BoutView& view);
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
    bool adaptive_ = false;
    Ladder ladder_;
    Random random_;
    uint64_t matchSeed_ = 0;
    bool boutNoted_ = false;
    bool matchStarted_ = false;
    bool matchPending_ = true;  ///< the next bout starts a match
    bool needLimits_ = true;    ///< the next decision draws its reaction and aim first  ///< this
                                ///< bout's verdict went to the ladder
    Intent intent_;
    int32_t reaction_ = 0;  ///< of the decision being made, in updates
    int32_t aimError_ = 0;  ///< of the decision being made, in gauge points
    bool byRule_ = false;   ///< the decision being made goes by the beginner's rule
    bool mistime_ = false;  ///< the decision being made strikes when that looks worse
    int32_t pad_ = 0;       ///< the joypad it last set, 0 none
    const Framework::SceneBase* scene_ = nullptr;
    int32_t lastFrame_ = -1;
    int32_t previousBits_ = 0;
    int32_t lastSteps_ = 0;
    int32_t lastLooks_ = 0;
    int32_t lookLimit_ = kMaxLook;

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
    int32_t horizon_ = 0;     ///< updates looked ahead, chosen with idle_
    int32_t lookPast_ = 0;    ///< of them, past its reaction
    int32_t fancy_ = -1;      ///< the gauge it waits for, -1 none yet
    int32_t openAfter_ = -1;  ///< the update before which it weighs no strike, -1 not drawn
    int32_t idleOpponentStrikesAt_ = 0;
    int32_t idleOpponentHolds_ = 0, idleOpponentHeld_ = 0;
    int32_t idleOpponentAnswers_ = -1;  ///< ExpectedAnswer() when idle_ was looked at
    int32_t confirmIn_ = -1;            ///< updates until button 2 after the verdict
    int32_t lastOpponentGauge_ = -1;
    int32_t opponentStruck_ = -1;   ///< update of the opponent's last strike in this bout
    int32_t opponentHolding_ = -1;  ///< updates its gauge has stayed empty since, -1 risen again
    // Gauges at which the opponent struck, newest last, and the updates it held its button
    // after each; remembered from bout to bout.
    int32_t seenStrikes_[kSeenStrikes] = {};
    int32_t seenCount_ = 0;
    int32_t seenHolds_[kSeenStrikes] = {};
    int32_t holdCount_ = 0;
    // How the opponent met its own last strikes: the updates until the opponent's next strike,
    // -1 when none came within kAnswerWindow; remembered from bout to bout. The opponent's
    // strikes that answered one of its own are kept out of seenStrikes_.
    int32_t answers_[kSeenStrikes] = {};
    int32_t answerCount_ = 0;
    int32_t awaitingAnswer_ = -1;  ///< update of its strike not yet answered, -1 none
    /// The updates in which the opponent answers its strikes, when it mostly does; -1 otherwise.
    int32_t ExpectedAnswer() const;
    /// The usual of the first `count` of `seen` (the median), 0 for none.
    static int32_t Usual(const int32_t* seen, int32_t count);
    /// Appends `value` to the first `count` of `seen`, dropping the oldest when it is full.
    static void Remember(int32_t* seen, int32_t& count, int32_t value);
};

}  // namespace Computer
