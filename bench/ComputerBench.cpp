// How well the computer player plays and how long it thinks: headless bouts, nothing drawn,
// updates as fast as they run. Each level of the ladder meets a panel of people (reaction times,
// aims that miss, presses that last) and the level below it, with the default rules; the table
// gives the person's share of the decided bouts. Run through bench/run.
//
//   computer_bench [--bouts N] [--level L] [--person P] [--no-ladder] [--look U] [--long V]
//                  [--look-only] [--trace]
//     N bouts a cell, sides alternating, 200 when not given; L: that level's column alone, for
//     tuning; P: only the people whose name holds P (none: no one); --no-ladder: without the
//     levels against each other and level 5 against itself; U: the shorter look level 5 meets
//     itself with, 16 updates when not given (its reaction included); V: level 5's own look held to
//     that, for measuring what lengths pay;
//     --look-only: that case alone; --trace: each bout's winner, updates and final state
//     digest on a line of its own, so that two builds can be compared bout for bout.
#include <box2d/box2d.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "computer/ComputerPlayer.h"
#include "computer/Lookahead.h"
#include "framework/Application.h"
#include "framework/InputControl.h"
#include "platform/Platform.h"
#include "scene/BoutTuning.h"
#include "scene/GamePlay.h"
#include "scene/StateDigest.h"

namespace {

using Framework::Application;
using Scene::BoutView;

constexpr int kMaxFightUpdates = 60 * 60;  // a minute of fight, then the bout counts undecided
constexpr double kFrameMs = 1000.0 / 60.0;
// Level 5's share of decided bouts against itself held to a shorter look ahead, at least, %.
constexpr double kLongLookGoal = 55.0;
// Every one of the panel wins at least this share against level 1, %.
constexpr double kEasiestGoal = 60.0;
// No one of the panel at a person's reaction wins more than this share against levels 4 and 5, %.
constexpr double kHardRuleGoal = 25.0;
// No more than this share of a level's first strikes in a bout come within kOpeningWindow
// updates of each other, %.
constexpr double kOpeningGoal = 33.0;
constexpr int kOpeningWindow = 5;

// A side of a bout: the computer at some level, or a fixed strategy.
class Side {
  public:
    virtual ~Side() = default;
    /// This update's input bits for player `me` of `bout`.
    virtual int32_t Bits(const Scene::GamePlay& bout, int me) = 0;
};

// A person at the controls. Each decision starts when something on screen prompts it; the hand
// follows after a reaction time drawn for that decision (150..400 ms); then it presses when its
// gauge reaches the strength it aims at (a person follows a rising bar well, but never exactly:
// its aim misses by up to 16 points either way) and holds the button for a few updates. A person
// who counters presses once the reaction after the opponent's strike (its gauge empties and the
// ring tips) has passed, whatever its own gauge, even when it was waiting for another strength.
struct Style {
    std::string name;
    std::string source;  ///< where this kind of player comes from
    /// What prompts a decision: 0 always, 1 a calm ring, 2 the opponent leaving the ring, 3
    /// nothing (it only counters).
    int prompt;
    int lowest, highest;  ///< the gauge it aims at is drawn from these (0, 0: it does not aim)
    int fastest = 9, slowest = 24;  ///< reaction, in updates
    bool counters = false;          ///< the opponent's strike prompts a press at once
};

class Human : public Side {
  public:
    Human(const Style& style, uint32_t seed) : style_(style), random_(seed) {}
    int32_t Bits(const Scene::GamePlay& bout, int me) override {
        const BoutView v = bout.View();
        const bool air = Airborne(v, 1 - me);
        const bool rose = air && !wasAirborne_;
        wasAirborne_ = air;
        const bool struck = lastOpponentGauge_ > 0 && v.gauges[1 - me] == 0;
        lastOpponentGauge_ = v.gauges[1 - me];
        if (!v.fightStarted || v.boutDecided) {
            state_ = kWatching;
            return 0;
        }
        ++now_;
        const int gauge = v.gauges[me];
        const int last = lastGauge_;
        lastGauge_ = gauge;
        if (state_ == kHolding) {
            if (now_ < holdUntil_) return Platform::PadButton(1);
            state_ = kWatching;
            return 0;
        }
        if (style_.counters && struck) {
            // The ring tips: press as soon as the hand gets there, whatever the gauge.
            state_ = kReacting;
            handAt_ = now_ + Draw(style_.fastest, style_.slowest);
            aiming_ = false;
        }
        if (state_ == kWatching) {
            const bool calm = std::fabs(v.stage.spin) < 0.4f && std::fabs(v.stage.vy) < 2.0f;
            const bool prompted =
                style_.prompt == 0 || (style_.prompt == 1 && calm) || (style_.prompt == 2 && rose);
            if (!prompted) return 0;
            state_ = kReacting;
            handAt_ = now_ + Draw(style_.fastest, style_.slowest);
            aiming_ = style_.highest > 0;
            if (aiming_)
                target_ = std::clamp(Draw(style_.lowest, style_.highest) + Draw(-16, 16), 2,
                                     Scene::Bout::kGaugeFull);
            return 0;
        }
        if (now_ < handAt_) return 0;
        // Aiming: the press comes when the gauge reaches the mark (or has just passed it); a
        // gauge already beyond it comes round again.
        if (aiming_ && !(last < target_ && gauge >= target_) && gauge != target_) return 0;
        state_ = kHolding;
        holdUntil_ = now_ + Draw(4, 8);
        return Platform::PadButton(1);
    }

  private:
    enum State { kWatching, kReacting, kHolding };
    int Draw(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
    // The wrestler's origin in the ring's frame: standing, it is 1.6 units above the top face
    // (3.2 above the ring's origin) and within the top's half-width (16.8) plus its own.
    static bool Airborne(const BoutView& v, int k) {
        const float dx = v.wrestlers[k].x - v.stage.x, dy = v.wrestlers[k].y - v.stage.y;
        const float c = std::cos(v.stage.angle), s = std::sin(v.stage.angle);
        const float x = c * dx + s * dy, y = -s * dx + c * dy;
        return !(std::fabs(x) < 18.4f && y > -5.2f && y < 0.0f);
    }
    Style style_;
    std::mt19937 random_;
    State state_ = kWatching;
    bool aiming_ = false;
    int now_ = 0, handAt_ = 0, holdUntil_ = 0, target_ = 0, lastGauge_ = 0;
    int lastOpponentGauge_ = 0;
    bool wasAirborne_ = false;
};

double ThreadCpuMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Thinking of one level, per update of a fight: its work (looks ahead and world steps) and the
// thread CPU time it took.
struct Thinking {
    double worstCpuMs = 0, totalCpuMs = 0, worstWallMs = 0;
    std::vector<double> cpuMs;
    int32_t mostSteps = 0;
    /// The most world steps in one update that took 0, 1 or 2 looks (each on a rebuilt world).
    int32_t mostStepsWithLooks[3] = {};
    std::vector<double> plainCpuMs;  ///< of the updates that took no look
    long updates = 0;
    int32_t longestLook = 0;  ///< updates past the strike it weighs
};

// Positions met in fights, for pricing a look ahead and a world step.
std::vector<BoutView> sampledViews;
constexpr size_t kSampledViews = 48;
long viewsSeen = 0;

// Each level's first strike in each bout: the update of the fight it came in and its gauge.
struct Opening {
    int update, gauge;
};
std::vector<Opening> openings[Computer::kHardest + 1];

class ComputerSide : public Side {
  public:
    ComputerSide(int me, int level, int32_t lookLimit, uint64_t seed, Thinking& thinking)
        : player_(me, level, seed), thinking_(thinking), level_(level) {
        player_.LimitLook(lookLimit);
    }
    int32_t Bits(const Scene::GamePlay& bout, int me) override {
        if (bout.frameCount == 0) fightUpdates_ = 0, opened_ = false;
        if (bout.fightStarted && !bout.boutDecided) {
            // A gauge emptied since the last update: the strike came in the update before.
            if (!opened_ && lastGauge_ > 0 && bout.gauges[me] == 0) {
                openings[level_].push_back({fightUpdates_ - 1, lastGauge_});
                opened_ = true;
            }
            ++fightUpdates_;
        }
        lastGauge_ = bout.gauges[me];
        const auto wall = std::chrono::steady_clock::now();
        const double cpu = ThreadCpuMs();
        const int32_t bits = player_.Decide(bout);
        const double cpuMs = ThreadCpuMs() - cpu;
        const double wallMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall)
                .count();
        if (bout.fightStarted && !bout.boutDecided) {
            thinking_.worstCpuMs = std::max(thinking_.worstCpuMs, cpuMs);
            thinking_.worstWallMs = std::max(thinking_.worstWallMs, wallMs);
            thinking_.totalCpuMs += cpuMs;
            thinking_.cpuMs.push_back(cpuMs);
            thinking_.mostSteps = std::max(thinking_.mostSteps, player_.lastSteps());
            int32_t& most = thinking_.mostStepsWithLooks[std::clamp(player_.lastLooks(), 0, 2)];
            most = std::max(most, player_.lastSteps());
            if (player_.lastLooks() == 0) thinking_.plainCpuMs.push_back(cpuMs);
            if (player_.lastLooks() > 0)
                thinking_.longestLook = std::max(thinking_.longestLook, player_.lookPastStrike());
            ++thinking_.updates;
            // Every so often a position for the pricing, spread over the whole bench.
            if (++viewsSeen % 211 == 0) {
                if (sampledViews.size() < kSampledViews)
                    sampledViews.push_back(bout.View());
                else
                    sampledViews[size_t(viewsSeen / 211) % kSampledViews] = bout.View();
            }
        }
        return bits;
    }

  private:
    Computer::ComputerPlayer player_;
    Thinking& thinking_;
    int level_;
    int fightUpdates_ = 0, lastGauge_ = 0;
    bool opened_ = false;
};

// Updates from the last strike before a bout's first fall to that fall, over the bouts level 5
// played: how far ahead it must look to see what a strike brings.
std::vector<int> strikeToFall;
bool trace = false;
int boutsPlayed = 0;

// One bout from the fight's start (the countdown moves nothing). Returns the winner (0, 1),
// -1 for a draw, -2 when nobody was out after a minute. Adds the updates from the last strike to
// the first fall to `falls`, when given.
int PlayBout(Side& first, Side& second, std::vector<int>* falls) {
    Application& app = Application::GetInstance();
    auto* bout = new Scene::GamePlay(0, 0, 0, 7, 0, 0);
    app.scene = bout;
    bout->OnEnter();
    bout->countdown = 1;
    Side* sides[2] = {&first, &second};
    int result = -2;
    int lastStrike = -1;
    bool fell = false;
    int update = 0;
    for (; update <= kMaxFightUpdates; ++update) {
        const int32_t gauges[2] = {bout->gauges[0], bout->gauges[1]};
        for (int k = 0; k < 2; ++k)
            Platform::SetVirtualPad(app.inputs[k].padType & ~Framework::kKeyboardBit,
                                    sides[k]->Bits(*bout, k));
        app.inputs[0].SampleInput();
        app.inputs[1].SampleInput();
        bout->Update();
        ++bout->frameCount;
        for (int k = 0; k < 2; ++k)
            if (gauges[k] > 0 && bout->gauges[k] == 0) lastStrike = update;
        if (!fell && (bout->fallen[0] || bout->fallen[1])) {
            fell = true;
            if (lastStrike >= 0 && falls) falls->push_back(update - lastStrike);
        }
        if (bout->boutDecided) {
            result = bout->winner;
            break;
        }
    }
    if (trace) {
        Framework::Digest d;
        Scene::AddStateDigest(bout, d);
        std::printf("bout %d: winner %d after %d updates, state %08X\n", boutsPlayed, result,
                    update, unsigned(d.value()));
    }
    ++boutsPlayed;
    Platform::ReleaseAllInput();
    app.scene = nullptr;
    delete bout;
    return result;
}

struct Tally {
    int won = 0, lost = 0, drawn = 0, undecided = 0;
};

using MakeSide = std::function<std::unique_ptr<Side>(int me, uint32_t seed)>;

// `bouts` bouts of a against b, a taking player 1 in even bouts and player 2 in odd ones. Each
// side is made once per player slot and lives through the series, as in a long session.
Tally Series(const MakeSide& a, const MakeSide& b, int bouts, uint32_t seed,
             std::vector<int>* falls = nullptr) {
    // The game's own draws (cushions) from the series' seed too, so that a figure can be
    // reproduced, and two builds compared bout for bout.
    Platform::SeedRandom(seed);
    std::unique_ptr<Side> as[2] = {a(0, seed), a(1, seed + 1)};
    std::unique_ptr<Side> bs[2] = {b(0, seed + 2), b(1, seed + 3)};
    Tally t;
    for (int i = 0; i < bouts; ++i) {
        const int aSide = i % 2;
        const int r =
            aSide == 0 ? PlayBout(*as[0], *bs[1], falls) : PlayBout(*bs[0], *as[1], falls);
        if (r == -2)
            ++t.undecided;
        else if (r == -1)
            ++t.drawn;
        else if (r == aSide)
            ++t.won;
        else
            ++t.lost;
    }
    return t;
}

struct Opponent {
    std::string name;
    std::string source;
    bool human;  ///< keeps to a person's reaction (150 ms at the fastest)
    MakeSide make;
};

// The panel of people the ladder is measured against: the kinds the ladder was first tuned on
// and those an outside panel of players met it with, each a person's reaction and aim.
std::vector<Opponent> Panel() {
    const char* ours = "our first panel";
    const char* outside = "outside panel";
    const std::vector<Style> styles = {
        {"novice: calm ring, 64..224", ours, 1, 64, 224},
        {"light tapper: 24..72", ours, 0, 24, 72},
        {"heavy hitter: calm, 192..256", ours, 1, 192, 256},
        {"masher", ours, 0, 0, 0, 3, 8},
        {"fixed rule: gauge 160", ours, 0, 160, 160},
        {"fixed rule: gauge 96", ours, 0, 96, 96},
        // Does what README's advice said: a strong strike on a calm ring, a counter when the
        // ring tips (the computer's strike).
        {"careful: README's advice", outside, 1, 192, 256, 9, 24, true},
        {"medium striker: 141..192", outside, 0, 141, 192},
        {"counter-presser, 200..300 ms", outside, 3, 0, 0, 12, 18, true},
        {"counter-presser, instant", outside, 3, 0, 0, 0, 0, true},
    };
    std::vector<Opponent> out;
    for (const Style& st : styles)
        // Only a counter sooner than a person's reaction is out of a person's reach; a masher
        // reacts to nothing.
        out.push_back(
            {st.name, st.source, !(st.counters && st.fastest * 1000 < 150 * 60),
             [st](int, uint32_t seed) { return std::unique_ptr<Side>(new Human(st, seed)); }});
    return out;
}

Thinking thinking[Computer::kHardest + 1];

/// The computer at `level`, looking no further ahead than lookLimit updates.
MakeSide Level(int level, int32_t lookLimit = Computer::kMaxLook) {
    return [level, lookLimit](int me, uint32_t seed) {
        return std::unique_ptr<Side>(new ComputerSide(me, level, lookLimit, seed, thinking[level]));
    };
}

// The thread CPU time of one look ahead from `view`: the least of several runs, so that a wait
// for a core, a preemption or a cold cache in one of them does not count.
double LookCpuMs(Computer::Lookahead& look, const BoutView& view, const Computer::Scenario& s,
                 int32_t& steps) {
    double least = 1e9;
    for (int run = 0; run < 9; ++run) {
        const double before = ThreadCpuMs();
        steps = look.Play(view, s).steps;
        least = std::min(least, ThreadCpuMs() - before);
    }
    return least;
}

// What a look ahead costs: rebuilding the world from a view (with its first step) and each
// further world step, the dearest over the positions sampled in fights.
struct Price {
    double lookMs = 0, stepMs = 0;
};
Price PriceOfWork() {
    Computer::Lookahead look;
    Price p;
    for (const BoutView& v : sampledViews) {
        for (int me = 0; me < 2; ++me) {
            Computer::Scenario s;
            s.me = me;
            s.updates = 1;
            int32_t one = 0, many = 0;
            const double first = LookCpuMs(look, v, s, one);
            // A strike at once stirs the ring most: the dearest steps.
            s.updates = Computer::ComputerPlayer::kStepsPerUpdate;
            s.strikeAt = 0;
            s.opponentStrikesAt = 1;
            const double all = LookCpuMs(look, v, s, many);
            if (many < 2) continue;
            const double step = std::max(0.0, (all - first) / (many - 1));
            p.stepMs = std::max(p.stepMs, step);
            p.lookMs = std::max(p.lookMs, first);
        }
    }
    return p;
}

// The share a of the decided bouts a + b, and its 95 % Wilson interval, in percent.
struct Share {
    double p, lo, hi;
    int n;
};
Share ShareOf(int a, int b) {
    const int n = a + b;
    if (n == 0) return {0, 0, 100, 0};
    const double z = 1.96, p = double(a) / n, z2n = z * z / n;
    const double centre = (p + z2n / 2) / (1 + z2n);
    const double half = z * std::sqrt(p * (1 - p) / n + z2n / (4.0 * n)) / (1 + z2n);
    return {100 * p, 100 * std::max(0.0, centre - half), 100 * std::min(1.0, centre + half), n};
}

struct Goal {
    std::string figure;
    bool met;
};

}  // namespace

int main(int argc, char** argv) {
    int bouts = 200;
    int onlyLevel = 0;
    int32_t shorter = 16;
    int32_t longer = Computer::kMaxLook;
    bool lookOnly = false;
    std::string onlyPerson;
    bool ladder = true;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--bouts") bouts = std::max(2, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--level") onlyLevel = std::atoi(argv[i + 1]);
        if (std::string(argv[i]) == "--look") shorter = std::atoi(argv[i + 1]);
        if (std::string(argv[i]) == "--long") longer = std::atoi(argv[i + 1]);
        if (std::string(argv[i]) == "--person") onlyPerson = argv[i + 1];
    }
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--look-only") lookOnly = true;
        if (std::string(argv[i]) == "--trace") trace = true;
        if (std::string(argv[i]) == "--no-ladder") ladder = false;
    }

    // Only what a bout needs: the rules and two inputs; no window, no sound, no Game.ini.
    Application& app = Application::GetInstance();
    app.useSettingsFile = false;
    app.se = false;
    app.gallery = 1;
    app.roof = 0;
    app.inputs = new Framework::InputControl[2];
    app.inputs[0].padType = Framework::kKeyboardPad1;
    app.inputs[1].padType = Framework::kKeyboardPad2;

    if (trace) std::printf("physics run: %08X\n", unsigned(Scene::SimulationChecksum()));
    const auto start = std::chrono::steady_clock::now();
    std::vector<Goal> goals;
    const std::vector<Opponent> panel = Panel();
    const int first = lookOnly    ? Computer::kHardest + 1
                      : onlyLevel ? onlyLevel
                                  : Computer::kEasiest;
    const int last = onlyLevel ? onlyLevel : Computer::kHardest;
    std::printf(
        "The person's share of decided bouts against each level, %%, with its 95%% interval and "
        "the decided bouts; %d bouts a cell, sides alternating; default rules (Gallery 1, Roof "
        "0). * reacts faster than a person can.\n",
        bouts);
    std::printf("%-31s", "person");
    for (int level = first; level <= last; ++level) std::printf("  level %d          ", level);
    std::printf("\n");
    // won[level], lost[level]: the person's, pooled over the panel.
    int won[Computer::kHardest + 1] = {}, lost[Computer::kHardest + 1] = {};
    // Per level: the least any person won, the most any person at a person's reaction won.
    double weakest[Computer::kHardest + 1], strongest[Computer::kHardest + 1] = {};
    std::string weakestName[Computer::kHardest + 1], strongestName[Computer::kHardest + 1];
    std::fill(std::begin(weakest), std::end(weakest), 100.0);
    // Each cell's seed depends on its person and level alone, so that a column or a row run
    // alone (--level, --person) plays the same bouts as in the whole table.
    uint32_t seed = 1000;
    for (const Opponent& person : panel) {
        seed += 100;
        if (person.name.find(onlyPerson) == std::string::npos) continue;
        std::printf("%-30s%s", person.name.c_str(), person.human ? " " : "*");
        for (int level = first; level <= last; ++level) {
            const Tally t = Series(person.make, Level(level), bouts, seed + 10 * level,
                                   level == Computer::kHardest ? &strikeToFall : nullptr);
            won[level] += t.won;
            lost[level] += t.lost;
            const Share sh = ShareOf(t.won, t.lost);
            if (sh.p < weakest[level]) {
                weakest[level] = sh.p;
                weakestName[level] = person.name;
            }
            if (person.human && sh.p > strongest[level]) {
                strongest[level] = sh.p;
                strongestName[level] = person.name;
            }
            std::printf("  %3.0f [%3.0f-%3.0f] %3d", sh.p, sh.lo, sh.hi, sh.n);
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    std::printf("%-31s", "the panel, pooled");
    for (int level = first; level <= last; ++level) {
        const Share sh = ShareOf(won[level], lost[level]);
        std::printf("  %3.0f [%3.0f-%3.0f] %3d", sh.p, sh.lo, sh.hi, sh.n);
    }
    std::printf("\nWhere each kind of player comes from:\n");
    for (const Opponent& person : panel)
        std::printf("  %-30s %s\n", person.name.c_str(), person.source.c_str());
    struct Band {
        double lo, hi;
    };
    // Levels 3 to 5 also hold every one of the panel below a share of their own (below), which
    // keeps their pooled shares lower than a ladder of pooled shares alone would.
    const Band bands[Computer::kHardest + 1] = {{},       {70, 100}, {45, 60},
                                                {15, 40}, {5, 20},   {0, 10}};
    for (int level = first; level <= last; ++level) {
        const Share sh = ShareOf(won[level], lost[level]);
        char figure[200];
        std::snprintf(figure, sizeof figure, "level %d: the panel wins %.0f %% (goal %.0f..%.0f)",
                      level, sh.p, bands[level].lo, bands[level].hi);
        goals.push_back({figure, sh.p >= bands[level].lo && sh.p <= bands[level].hi});
        if (level == Computer::kEasiest) {
            // Every kind of beginner beats the easiest level, not only the panel as a whole.
            std::snprintf(
                figure, sizeof figure,
                "level 1: every one of the panel wins at least %.0f %% (least %.0f %%, %s)",
                kEasiestGoal, weakest[level], weakestName[level].c_str());
            goals.push_back({figure, weakest[level] >= kEasiestGoal});
        }
        if (level >= 3) {
            // No rule a person can follow (a masher, a fixed gauge, a counter at a person's
            // reaction) beats the upper levels often.
            const double most = level >= 4 ? kHardRuleGoal : 50.0;
            std::snprintf(figure, sizeof figure,
                          "level %d: no one of the panel at a person's reaction wins more than "
                          "%.0f %% (most %.0f %%, %s)",
                          level, most, strongest[level], strongestName[level].c_str());
            goals.push_back({figure, strongest[level] <= most});
        }
    }

    seed = 50000;
    if (ladder) {
        std::printf("\nEach level against the one below: its wins / losses / draws / undecided.\n");
        for (int level = std::max(first, Computer::kEasiest + 1); level <= last; ++level) {
            const Tally t = Series(Level(level), Level(level - 1), bouts, seed + 10 * level,
                                   level == Computer::kHardest ? &strikeToFall : nullptr);
            std::printf("level %d vs level %d   %3d/%3d/%3d/%3d\n", level, level - 1, t.won, t.lost,
                        t.drawn, t.undecided);
            goals.push_back(
                {"level " + std::to_string(level) + " beats level " + std::to_string(level - 1),
                 t.won > t.lost});
        }
    }

    if (ladder && last == Computer::kHardest) {
        // Level 5 against itself held to a shorter look: what its look ahead is worth.
        seed += 100;
        const Tally t = Series(Level(Computer::kHardest, longer),
                               Level(Computer::kHardest, shorter), bouts, seed, &strikeToFall);
        const Share sh = ShareOf(t.won, t.lost);
        std::printf("level 5 vs level 5 looking %d updates ahead   %3d/%3d/%3d/%3d\n", shorter,
                    t.won, t.lost, t.drawn, t.undecided);
        char figure[160];
        std::snprintf(
            figure, sizeof figure,
            "level 5 wins %.0f %% [%.0f-%.0f] against itself looking %d ahead (goal >= %.0f)", sh.p,
            sh.lo, sh.hi, shorter, kLongLookGoal);
        goals.push_back({figure, sh.p >= kLongLookGoal});

        // A look pays while it reaches the fall a strike brings: past that, the bodies' flight
        // and the opponent's later strikes blur what it shows, and longer looks win no more.
        // So the look must reach as far as half the strikes in level 5's bouts take to bring
        // their fall; a shorter one shows here, where win rates alone cannot tell it apart.
        std::sort(strikeToFall.begin(), strikeToFall.end());
        auto fallAt = [](int percent) {
            return strikeToFall.empty() ? 0 : strikeToFall[strikeToFall.size() * percent / 100];
        };
        std::printf(
            "updates from a strike to the fall it brings, over %zu bouts: %d (half), %d "
            "(3 in 4), %d (9 in 10)\n",
            strikeToFall.size(), fallAt(50), fallAt(75), fallAt(90));
        const int32_t look = thinking[Computer::kHardest].longestLook;
        std::snprintf(figure, sizeof figure,
                      "level 5 looks %d updates past its strike, as far as half the strikes take "
                      "to bring a fall (%d)",
                      look, fallAt(50));
        goals.push_back({figure, look >= fallAt(50)});
    }

    // A person learns an opening that comes alike in most bouts and answers it: each level's
    // first strikes spread over the fight's first updates and over strengths.
    std::printf(
        "\nEach level's first strike in a bout: the most in any %d updates running, and "
        "the updates and gauges they span (a tenth, half, nine tenths).\n",
        kOpeningWindow);
    for (int level = first; level <= last; ++level) {
        std::vector<Opening>& o = openings[level];
        if (o.empty()) continue;
        std::vector<int> at, gauge;
        for (const Opening& x : o) at.push_back(x.update), gauge.push_back(x.gauge);
        std::sort(at.begin(), at.end());
        std::sort(gauge.begin(), gauge.end());
        size_t most = 0;
        for (size_t i = 0, j = 0; i < at.size(); ++i) {
            while (at[i] - at[j] >= kOpeningWindow) ++j;
            most = std::max(most, i - j + 1);
        }
        auto tenth = [](const std::vector<int>& v, int k) { return v[v.size() * k / 10]; };
        const double share = 100.0 * double(most) / double(at.size());
        std::printf("level %d: %zu of %zu bouts (%.0f %%); updates %d, %d, %d; gauges %d, %d, %d\n",
                    level, most, at.size(), share, tenth(at, 1), tenth(at, 5), tenth(at, 9),
                    tenth(gauge, 1), tenth(gauge, 5), tenth(gauge, 9));
        if (level >= 2) {
            char figure[160];
            std::snprintf(
                figure, sizeof figure,
                "level %d: at most %.0f %% of its first strikes in any %d updates (%.0f %%)", level,
                kOpeningGoal, kOpeningWindow, share);
            goals.push_back({figure, share <= kOpeningGoal});
        }
    }

    // The time a level thinks is measured by the work it does, not by a clock around it: on a
    // shared machine a clock, even the thread's CPU clock, also catches preemption, waits for a
    // core and cold caches. Each update counts its looks ahead (each rebuilds a world from a
    // view) and its world steps; these are priced at the dearest of the positions sampled in
    // fights, each timed as the least of several runs of the thread's CPU clock.
    const Price price = PriceOfWork();
    std::vector<double> plain;  // updates without a look: what deciding costs besides looking
    for (int level = first; level <= last; ++level)
        plain.insert(plain.end(), thinking[level].plainCpuMs.begin(),
                     thinking[level].plainCpuMs.end());
    std::sort(plain.begin(), plain.end());
    const double baseMs = plain.empty() ? 0 : plain[plain.size() / 2];
    std::printf(
        "\nThinking per update of a fight, priced by its work: %.4f ms a look (rebuilding the "
        "world), %.4f ms a world step, %.4f ms the rest (over %zu sampled positions); the thread's "
        "CPU clock beside it, which on a shared machine also counts preemption and cold caches.\n",
        price.lookMs, price.stepMs, baseMs, sampledViews.size());
    std::printf("%-6s %10s %10s %16s %12s %12s %14s %10s %12s\n", "level", "most steps", "worst ms",
                "worst / frame", "cpu mean ms", "cpu 99.9% ms", "cpu worst ms", "updates",
                "look past");
    int32_t mostSteps = 0;
    double worstMs = 0;
    for (int level = first; level <= last; ++level) {
        Thinking& t = thinking[level];
        std::sort(t.cpuMs.begin(), t.cpuMs.end());
        const double p999 = t.cpuMs.empty() ? 0 : t.cpuMs[t.cpuMs.size() * 999 / 1000];
        double worst = 0;
        for (int looks = 0; looks <= 2; ++looks)
            worst = std::max(worst,
                             baseMs + looks * price.lookMs +
                                 std::max(0, t.mostStepsWithLooks[looks] - looks) * price.stepMs);
        mostSteps = std::max(mostSteps, t.mostSteps);
        worstMs = std::max(worstMs, worst);
        std::printf("%-6d %10d %10.3f %16.3f %12.3f %12.3f %14.3f %10ld %12d\n", level, t.mostSteps,
                    worst, worst / kFrameMs, t.totalCpuMs / std::max(1L, t.updates), p999,
                    t.worstCpuMs, t.updates, t.longestLook);
    }
    goals.push_back({"no update looked further than " +
                         std::to_string(Computer::ComputerPlayer::kStepsPerUpdate) +
                         " world steps (most: " + std::to_string(mostSteps) + ")",
                     mostSteps <= Computer::ComputerPlayer::kStepsPerUpdate});
    char figure[160];
    std::snprintf(figure, sizeof figure,
                  "worst update's work, priced / 16.67 ms <= 0.06 (%.3f ms, ratio %.3f)", worstMs,
                  worstMs / kFrameMs);
    goals.push_back({figure, worstMs / kFrameMs <= 0.06});

    std::printf("\n");
    int met = 0;
    for (const Goal& g : goals) {
        met += g.met;
        std::printf("%-100s %s\n", g.figure.c_str(), g.met ? "met" : "MISSED");
    }
    std::printf("computer targets met: %d of %zu (%.0f s)\n", met, goals.size(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    app.Reset();
    return 0;
}
