#include "ComputerPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Lookahead.h"
#include "framework/Application.h"
#include "framework/InputControl.h"
#include "platform/Platform.h"
#include "scene/BoutTuning.h"
#include "scene/MatchRules.h"
#include "scene/Select.h"

namespace Computer {

namespace {

using Platform::kPadDown;
using Platform::kPadLeft;
using Platform::kPadRight;
using Platform::kPadUp;
using Platform::PadButton;
using Scene::BoutView;
namespace Bout = Scene::Bout;

constexpr int32_t kColumns = Scene::Select::kColumns, kRows = Scene::Select::kRows;
// Pauses that make its cursor and its confirmations look like a person's, in updates: a fixed
// part and a random part on top.
constexpr int32_t kStepPause = 8, kStepPauseSpread = 10;
constexpr int32_t kChoosePause = 30, kChoosePauseSpread = 30;
constexpr int32_t kVerdictPause = 45, kVerdictPauseSpread = 30;
// It keeps its wrestler on the select screen with one chance in this many.
constexpr int32_t kKeepOneIn = 3;

// Looks reach 64 updates: past the fall a strike usually brings and the verdict's wait after it,
// so that a strike which throws both out is seen as the draw it is. Longer ones win little more
// (the bodies' flight and the opponent's later strikes blur what they show) and cost more; the
// hardest level looks 80, which keeps it ahead of level 4.
constexpr Traits kTraits[kHardest] = {
    // 1: 270..400 ms, every strike mistimed
    {16, 24, 4, 0.0f, 64, 256, 64, 0.0f, 0.0f, false, 1.0f},
    // 2: 270..400 ms, half by the beginner's rule, nearly half of the rest mistimed
    {16, 24, 40, 0.5f, 64, 256, 72, 0.2f, 0.05f, false, 0.45f},
    // 3: 200..330 ms, a mistimed strike in 25
    {12, 20, 12, 0.0f, 64, 256, 64, 0.0f, 0.02f, true, 0.04f},
    // 4: 150..270 ms, always looks
    {9, 16, 8, 0.0f, 64, 256, 64, 0.0f, 0.02f, true, 0.0f},
    // 5: 150..180 ms, always looks, and further
    {9, 11, 4, 0.0f, 64, 256, 80, 0.0f, 0.0f, true, 0.0f},
};

// A bout's first strike by looking ahead is weighed no sooner than a draw of 0 to this many
// updates into the fight.
constexpr int32_t kOpeningSpread = 60;
// Updates for which a look at waiting is reused while the bout goes as it foresaw.
constexpr int32_t kIdleReuse = 8;
constexpr int32_t kShortestLook = 24;  // updates

// A level's look fits in one update's steps, and it always looks past its strike.
constexpr bool FitsItsTime(const Traits& t) {
    return t.horizon + kIdleReuse <= ComputerPlayer::kStepsPerUpdate && t.horizon <= kMaxLook &&
           (t.byRule >= 1.0f || t.slowest + kShortestLook <= t.horizon) &&
           t.fastest * 1000 >= 150 * 60 && t.fastest <= t.slowest;
}
static_assert(FitsItsTime(kTraits[0]) && FitsItsTime(kTraits[1]) && FitsItsTime(kTraits[2]) &&
              FitsItsTime(kTraits[3]) && FitsItsTime(kTraits[4]));

// Judge() scores, from the computer's side.
constexpr float kWin = 2.0f, kDraw = -1.0f, kLoss = -2.0f;
// With nobody out yet, the lower wrestler stands on the side the ring leans to: worth at most
// this much, reached over a few units of height.
constexpr float kLeanWorth = 0.5f;
constexpr float kLeanScale = 4.0f;  // units
// A strike is never taken when it looks worse than this.
constexpr float kWorstStrike = -0.5f;

// How good a look ahead is for `me`, read from `offset` updates into it for `window` updates.
// Falls beyond the window are not counted, so looks of different lengths compare fairly.
float Judge(const Foresight& f, int me, int32_t offset, int32_t window) {
    const int them = 1 - me;
    auto out = [&](int k) {
        const int32_t at = f.outAt[k] - offset;
        return f.outAt[k] < 0 || at >= window ? -1 : std::max(0, at);
    };
    const int32_t mine = out(me), theirs = out(them);
    const int32_t wait = Scene::GamePlay::kDecisionDelay;
    if (theirs >= 0 && (mine < 0 || mine > theirs + wait)) return kWin;
    if (mine >= 0 && (theirs < 0 || theirs > mine + wait)) return kLoss;
    if (mine >= 0) return kDraw;
    const int32_t last = std::clamp(offset + window, 1, f.steps) - 1;
    return kLeanWorth * std::tanh((f.heights[last][them] - f.heights[last][me]) / kLeanScale);
}

// Steps from `from` to `to` on a ring of n cells: positive forwards, negative backwards, the
// shorter way.
int32_t WrapSteps(int32_t from, int32_t to, int32_t n) {
    const int32_t d = ((to - from) % n + n) % n;
    return d <= n / 2 ? d : d - n;
}

}  // namespace

const Traits& TraitsOf(int32_t level) {
    return kTraits[std::clamp(level, kEasiest, kHardest) - 1];
}

int32_t LevelFor(int32_t commandLineLevel, int32_t settingLevel) {
    auto known = [](int32_t v) { return (v >= kEasiest && v <= kHardest) || v == kAuto; };
    // --cpu 0 turns it off for this run, whatever Game.ini says.
    if (commandLineLevel != Framework::kCpuNotGiven)
        return known(commandLineLevel) ? commandLineLevel : 0;
    return known(settingLevel) ? settingLevel : 0;
}

int32_t Ladder::Record(bool personWon) {
    streak_ = personWon ? std::max(streak_, 0) + 1 : std::min(streak_, 0) - 1;
    if (streak_ == 2 || streak_ == -2) {
        level_ = std::clamp(level_ + (streak_ > 0 ? 1 : -1), kEasiest, kHardest);
        streak_ = 0;
    }
    return level_;
}

std::unique_ptr<Framework::Autoplayer> PlayerFor(const Framework::Application& app) {
    // The command line outranks Game.ini for this run only; nothing is written.
    if (const int32_t level = LevelFor(app.launch.cpuLevel, app.computer))
        return std::make_unique<ComputerPlayer>(app.launch.cpuSide == 1 ? 0 : 1, level,
                                                uint64_t(Platform::Millis()));
    return nullptr;
}

uint32_t Random::Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 32);
}

int32_t Random::Below(int32_t n) {
    return n < 1 ? 0 : int32_t(Next() % uint32_t(n));
}

float Random::Signed() {
    return float(Next()) / 2147483648.0f - 1.0f;
}

ComputerPlayer::ComputerPlayer(int32_t player, int32_t level, uint64_t seed)
    : me_(player == 0 ? 0 : 1),
      level_(level == kAuto ? kDefaultLevel : std::clamp(level, kEasiest, kHardest)),
      adaptive_(level == kAuto),
      random_(seed),
      matchSeed_(seed) {}

ComputerPlayer::~ComputerPlayer() {
    if (pad_) Platform::SetVirtualPad(pad_, 0);
}

void ComputerPlayer::Play(const Framework::SceneBase& scene) {
    const Framework::Application& app = Framework::Application::GetInstance();
    const int32_t pad = app.inputs[me_].padType & ~Framework::kKeyboardBit;
    const int32_t bits = Decide(scene);
    // Menus may hand its joypad number to the other player: never leave bits behind there.
    if (pad_ && pad_ != pad) Platform::SetVirtualPad(pad_, 0);
    Platform::SetVirtualPad(pad, bits);
    pad_ = pad;
}

int32_t ComputerPlayer::Decide(const Framework::SceneBase& scene) {
    // A scene's frame count grows by one per update, so a new scene (even one built where the
    // last one was) shows as a different address or a count that did not grow.
    if (&scene != scene_ || scene.frameCount <= lastFrame_) Enter();
    scene_ = &scene;
    lastFrame_ = scene.frameCount;
    lastSteps_ = 0;
    lastLooks_ = 0;
    int32_t bits = 0;
    if (const auto* select = dynamic_cast<const Scene::Select*>(&scene)) {
        // A fresh match passes the select screen with no wins yet; the bouts after a draw and
        // free battle's returns to it with a tally continue the match.
        const Scene::SelectView view = select->View();
        if (view.wins[0] == 0 && view.wins[1] == 0) matchPending_ = true;
        bits = OnSelect(view);
    } else if (const auto* bout = dynamic_cast<const Scene::GamePlay*>(&scene)) {
        if (matchPending_) StartMatch(*bout);
        if (bout->boutDecided) EndBout(*bout);
        bits = OnBout(bout->View());
    }
    previousBits_ = bits;
    return bits;
}

void ComputerPlayer::StartMatch(const Scene::GamePlay&) {
    matchPending_ = false;
    // Each match plays from a seed of its own, so that the log line below is enough to replay
    // it against the same input.
    if (!matchStarted_) {
        matchStarted_ = true;
    } else {
        matchSeed_ = (uint64_t(random_.Next()) << 32) | random_.Next();
    }
    random_ = Random(matchSeed_);
    if (adaptive_) level_ = ladder_.level();
    char line[160];
    std::snprintf(line, sizeof line, "computer: match starts, level %d%s, player %d, seed %llu",
                  int(level_), adaptive_ ? " (auto)" : "", int(me_ + 1),
                  static_cast<unsigned long long>(matchSeed_));
    Platform::Log(line);
}

void ComputerPlayer::EndBout(const Scene::GamePlay& bout) {
    if (boutNoted_) return;
    boutNoted_ = true;
    if (!adaptive_ || bout.winner < 0) return;
    // Free battle has no match end: each bout counts as one.
    const int32_t required = Scene::RequiredWinsFor(Framework::Application::GetInstance().win);
    if (required > 0 && bout.wins[bout.winner] < required) return;
    const int32_t next = ladder_.Record(bout.winner != me_);
    if (next != level_) {
        Platform::Log("computer: level " + std::to_string(level_) + " -> " + std::to_string(next));
        level_ = next;
    }
}

void ComputerPlayer::DrawLimits() {
    const Traits& t = TraitsOf(level_);
    reaction_ = t.fastest + random_.Below(t.slowest - t.fastest + 1);
    byRule_ = t.byRule >= 1.0f || float(random_.Below(1000)) < 1000.0f * t.byRule;
    mistime_ = !byRule_ && float(random_.Below(1000)) < 1000.0f * t.mistimed;
    // Gauges move in steps, so its error is a whole number of them.
    const int32_t steps = t.aim / Bout::kGaugeStep;
    aimError_ = (random_.Below(2 * steps + 1) - steps) * Bout::kGaugeStep;
}

void ComputerPlayer::Commit(int32_t now, const BoutView& view) {
    const Traits& t = TraitsOf(level_);
    // Its gauge over the coming updates while it waits: the gauge it means and the one its aim
    // lands on. The error moves the press in time, never before its reaction and never across
    // the gauge's turn from full to empty, so the gauge struck is within its aim of the one meant.
    int32_t gauge = view.gauges[me_];
    for (int32_t i = 0; i < reaction_; ++i) gauge = Bout::RaiseGauge(gauge);
    const int32_t chosen = gauge;
    int32_t delay = reaction_;
    const int32_t shift = aimError_ / Bout::kGaugeStep;
    for (int32_t i = 0; i < shift && Bout::RaiseGauge(gauge) > gauge; ++i, ++delay)
        gauge = Bout::RaiseGauge(gauge);
    for (int32_t i = 0; i > shift && delay > t.fastest && gauge - Bout::kGaugeStep > 0;
         --i, --delay)
        gauge -= Bout::kGaugeStep;
    intent_ = {now, reaction_, chosen, now + delay};
    strikeIn_ = delay;
}

void ComputerPlayer::Enter() {
    boutNoted_ = false;
    targetColumn_ = targetRow_ = -1;
    waitUpdates_ = 0;
    updates_ = 0;
    strikeIn_ = -1;
    confirmIn_ = -1;
    lastPress_ = -1;
    idleFrom_ = -1;
    fancy_ = -1;
    needLimits_ = true;
    intent_ = Intent();
    opponentStruck_ = -1;
    opponentHolding_ = -1;
    lastOpponentGauge_ = -1;
    awaitingAnswer_ = -1;
    openAfter_ = -1;
}

int32_t ComputerPlayer::OnSelect(const Scene::SelectView& s) {
    const int them = 1 - me_;
    // The first updates ignore directions and button 1 and take button 2 as taking back, so it
    // keeps its hands off them.
    if (s.frameCount < Scene::Select::kPauseFrames) return 0;
    // From then on it holds button 2. Held since before it confirmed, that never takes its
    // choice back, and a person holding button 2 for three seconds still leaves for the title,
    // as with two people who both hold it.
    int32_t bits = PadButton(2);
    if (s.ready[me_] || !s.atRest[me_]) return bits;
    const int32_t column = s.spriteColumns[me_], row = s.spriteRows[me_];
    const bool targetTaken =
        targetColumn_ == s.spriteColumns[them] && targetRow_ == s.spriteRows[them];
    if (targetColumn_ < 0 && random_.Below(kKeepOneIn) == 0) {
        // Often it keeps the wrestler it has, as people do between matches.
        targetColumn_ = column;
        targetRow_ = row;
        waitUpdates_ = kChoosePause + random_.Below(kChoosePauseSpread);
    } else if (targetColumn_ < 0 || targetTaken) {
        // Any cell but the two owned now, so the cursor is seen to move.
        int32_t pick = random_.Below(kColumns * kRows - 2);
        for (int32_t cell = 0; cell < kColumns * kRows; ++cell) {
            const int32_t c = cell % kColumns, r = cell / kColumns;
            if ((c == column && r == row) ||
                (c == s.spriteColumns[them] && r == s.spriteRows[them]))
                continue;
            if (pick-- == 0) {
                targetColumn_ = c;
                targetRow_ = r;
                break;
            }
        }
        waitUpdates_ = kStepPause + random_.Below(kStepPauseSpread);
    }
    if (waitUpdates_ > 0) {
        --waitUpdates_;
        return bits;
    }
    if (column == targetColumn_ && row == targetRow_) {
        if (!(previousBits_ & PadButton(1))) bits |= PadButton(1);
        return bits;
    }
    // One step at a time, rows first; a press needs the direction up in the update before. A
    // step onto the other player's cell jumps over it: when a step along the column would land
    // there while the target lies in another column, it goes along the row first. Otherwise,
    // with the other player between its column and its target's row, it would jump back and
    // forth over them for ever.
    const int32_t rows = WrapSteps(row, targetRow_, kRows);
    const int32_t columns = WrapSteps(column, targetColumn_, kColumns);
    const int32_t nextRow = (row + (rows > 0 ? 1 : -1) + kRows) % kRows;
    const bool rowStepBlocked =
        column == s.spriteColumns[them] && nextRow == s.spriteRows[them] && columns != 0;
    const int32_t direction = rows > 0 && !rowStepBlocked   ? kPadDown
                              : rows < 0 && !rowStepBlocked ? kPadUp
                              : columns > 0                 ? kPadRight
                                                            : kPadLeft;
    if (previousBits_ & direction) return bits;
    const bool arriving = std::abs(rows) + std::abs(columns) == 1;
    waitUpdates_ = arriving ? kChoosePause + random_.Below(kChoosePauseSpread)
                            : kStepPause + random_.Below(kStepPauseSpread);
    return bits | direction;
}

int32_t ComputerPlayer::OnBout(const BoutView& view) {
    history_[updates_ % kHistory] = view;
    const int32_t now = updates_++;
    WatchOpponent(view, now);
    if (view.boutDecided) {
        if (view.readyForNext[me_]) return 0;
        if (confirmIn_ < 0) confirmIn_ = kVerdictPause + random_.Below(kVerdictPauseSpread);
        if (confirmIn_ > 0) {
            --confirmIn_;
            return 0;
        }
        return previousBits_ & PadButton(2) ? 0 : PadButton(2);
    }
    if (!view.fightStarted) return 0;
    const Traits& t = TraitsOf(level_);
    // A bout opens at a moment of its own choosing, so that its first strike is no pattern a
    // person can learn and answer.
    if (openAfter_ < 0) openAfter_ = now + random_.Below(kOpeningSpread + 1);
    if (needLimits_) {
        DrawLimits();
        needLimits_ = false;
    }
    // A press lasts one update: the next strike needs the button up in between. That update
    // has nothing to decide, so it renews what waiting would bring.
    if (previousBits_ & PadButton(1)) {
        if (!byRule_) ExpectIdle(now);
        return 0;
    }
    // Decided: its hand is on the way.
    if (strikeIn_ >= 0) return now >= intent_.strikeAt ? Press(now) : 0;
    if (byRule_) {
        if (fancy_ < 0) {
            const int32_t steps = (t.fanciedTop - t.fancied) / Bout::kGaugeStep;
            fancy_ = t.fancied + Bout::kGaugeStep * random_.Below(steps + 1);
        }
        // It starts to press when its own gauge is a reaction short of the strength it fancies.
        int32_t then = view.gauges[me_];
        for (int32_t i = 0; i < reaction_; ++i) then = Bout::RaiseGauge(then);
        if (then != fancy_) return 0;
        fancy_ = -1;
    } else {
        // What waiting brings, when that is unknown or stale, then what striking after its
        // reaction brings: one look an update, so that no update takes two.
        if (!IdleStillHolds(now)) {
            ExpectIdle(now);
            return 0;
        }
        if (now < openAfter_ || !StrikeBeatsWaiting(now)) return 0;
    }
    Commit(now, view);
    return 0;
}

int32_t ComputerPlayer::Press(int32_t now) {
    strikeIn_ = -1;
    lastPress_ = now;
    if (awaitingAnswer_ >= 0) Remember(answers_, answerCount_, -1);
    awaitingAnswer_ = now;
    // The next decision's limits, drawn now so that the look at waiting covers its reaction.
    DrawLimits();
    needLimits_ = false;
    return PadButton(1);
}

void ComputerPlayer::ExpectIdle(int32_t seen) {
    const Traits& t = TraitsOf(level_);
    const BoutView& v = history_[seen % kHistory];
    Scenario s;
    s.me = me_;
    s.opponentStrikesAt = t.readsOpponent ? ExpectedOpponentGauge() : 0;
    if (s.opponentStrikesAt > 0) {
        s.opponentHolds = Usual(seenHolds_, holdCount_);
        if (opponentHolding_ >= 0) s.opponentHeld = std::max(0, s.opponentHolds - opponentHolding_);
    }
    const int32_t farthest = lookLimit_ < t.horizon
                                 ? std::max(lookLimit_, reaction_ + 1)
                                 : std::max(t.horizon, reaction_ + kShortestLook);
    idleOpponentAnswers_ = t.readsOpponent ? ExpectedAnswer() : -1;
    // Far enough to see the opponent's next strike land, when it is known.
    horizon_ = s.opponentStrikesAt > 0 && idleOpponentAnswers_ < 0
                   ? std::clamp(reaction_ + s.opponentStrikesAt / Bout::kGaugeStep +
                                    Scene::GamePlay::kDecisionDelay,
                                std::min(reaction_ + kShortestLook, farthest), farthest)
                   : farthest;
    lookPast_ = horizon_ - reaction_;
    s.updates = horizon_ + kIdleReuse;
    idle_ = lookahead_.Play(v, s);
    lastSteps_ += idle_.steps;
    ++lastLooks_;
    idleFrom_ = seen;
    idleOpponentStrikesAt_ = s.opponentStrikesAt;
    idleOpponentHolds_ = s.opponentHolds;
    idleOpponentHeld_ = s.opponentHeld;
}

bool ComputerPlayer::IdleStillHolds(int32_t seen) const {
    const int32_t age = seen - idleFrom_;
    if (idleFrom_ < 0 || age < 0 || age > kIdleReuse || lastPress_ >= idleFrom_) return false;
    // A strike of the opponent's or a cushion thrown since makes a different future.
    if (opponentStruck_ >= idleFrom_ && opponentStruck_ < seen) return false;
    const BoutView& then = history_[idleFrom_ % kHistory];
    const BoutView& v = history_[seen % kHistory];
    for (int k = 0; k < BoutView::kCushionSlots; ++k)
        if (v.cushionThere[k] && !then.cushionThere[k]) return false;
    return true;
}

bool ComputerPlayer::StrikeBeatsWaiting(int32_t seen) {
    const Traits& t = TraitsOf(level_);
    Scenario s;
    s.me = me_;
    s.updates = horizon_;
    s.strikeAt = reaction_;
    s.opponentStrikesAt = idleOpponentStrikesAt_;
    s.opponentHolds = idleOpponentHolds_;
    s.opponentHeld = std::max(0, idleOpponentHeld_ - (seen - idleFrom_));
    s.opponentAnswersIn = idleOpponentAnswers_;
    const Foresight f = lookahead_.Play(history_[seen % kHistory], s);
    lastSteps_ += f.steps;
    ++lastLooks_;
    const float strike = Judge(f, me_, 0, horizon_) + t.misjudgement * random_.Signed();
    const float wait =
        Judge(idle_, me_, seen - idleFrom_, horizon_) + t.misjudgement * random_.Signed();
    if (mistime_) return strike < wait - t.hesitation;
    return strike > wait + t.hesitation && strike >= kWorstStrike;
}

void ComputerPlayer::WatchOpponent(const BoutView& view, int32_t now) {
    const int32_t gauge = view.gauges[1 - me_];
    // Its gauge stays empty for as long as it holds the button after a strike.
    if (opponentHolding_ >= 0 && gauge == 0) ++opponentHolding_;
    if (opponentHolding_ >= 0 && gauge > 0) {
        Remember(seenHolds_, holdCount_, opponentHolding_);
        opponentHolding_ = -1;
    }
    if (view.fightStarted && lastOpponentGauge_ > 0 && gauge == 0) {
        opponentHolding_ = 0;
        opponentStruck_ = now - 1;
        // The first strike soon after one of its own answers it; the others are its own choice.
        if (awaitingAnswer_ >= 0) {
            Remember(answers_, answerCount_, opponentStruck_ - awaitingAnswer_);
            awaitingAnswer_ = -1;
        } else {
            Remember(seenStrikes_, seenCount_, lastOpponentGauge_);
        }
    }
    if (awaitingAnswer_ >= 0 && now - awaitingAnswer_ > kAnswerWindow) {
        Remember(answers_, answerCount_, -1);
        awaitingAnswer_ = -1;
    }
    lastOpponentGauge_ = gauge;
}

void ComputerPlayer::Remember(int32_t* seen, int32_t& count, int32_t value) {
    if (count == kSeenStrikes) {
        std::copy(seen + 1, seen + kSeenStrikes, seen);
        --count;
    }
    seen[count++] = value;
}

int32_t ComputerPlayer::ExpectedAnswer() const {
    int32_t delays[kSeenStrikes], n = 0;
    for (int32_t i = 0; i < answerCount_; ++i)
        if (answers_[i] >= 0) delays[n++] = answers_[i];
    if (n < 2 || 2 * n <= answerCount_) return -1;
    // Answered most of its strikes, each after about the same delay: a reaction to them. An
    // opponent that strikes by its own rhythm follows them too, but after any delay.
    const auto [fewest, most] = std::minmax_element(delays, delays + n);
    return *most - *fewest <= kAnswerSpread ? Usual(delays, n) : -1;
}

int32_t ComputerPlayer::Usual(const int32_t* seen, int32_t count) {
    if (count == 0) return 0;
    int32_t sorted[kSeenStrikes];
    std::copy(seen, seen + count, sorted);
    std::nth_element(sorted, sorted + count / 2, sorted + count);
    return sorted[count / 2];
}

int32_t ComputerPlayer::ExpectedOpponentGauge() const {
    if (seenCount_ == 0) return 0;
    return std::max(Bout::kGaugeStep, Usual(seenStrikes_, seenCount_));
}

}  // namespace Computer
