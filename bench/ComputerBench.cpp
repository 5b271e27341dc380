// How well the computer player plays and how long it thinks: headless bouts, nothing drawn,
// updates as fast as they run. Each level meets simple strategies a person might use, and the
// other levels, with the default rules and again with Gallery 0 / Roof 3. Run through bench/run.
//
//   computer_bench [--bouts N]   (N bouts per pairing, sides alternating; 200 when not given)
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
#include "scene/GamePlay.h"

namespace {

using Framework::Application;
using Scene::BoutView;

constexpr int kMaxFightUpdates = 60 * 60;  // a minute of fight, then the bout counts undecided
constexpr double kFrameMs = 1000.0 / 60.0;

// A side of a bout: the computer at some level, or a fixed strategy.
class Side {
  public:
    virtual ~Side() = default;
    /// This update's input bits for player `me` of `bout`.
    virtual int32_t Bits(const Scene::GamePlay& bout, int me) = 0;
};

// Presses for one update whenever Want() says so; a press needs the button up before it.
class Strategy : public Side {
  public:
    int32_t Bits(const Scene::GamePlay& bout, int me) override {
        const BoutView v = bout.View();
        const bool pressedLast = pressed_;
        pressed_ = false;
        if (!v.fightStarted || v.boutDecided) return 0;
        const bool want = Want(v, me);
        if (pressedLast || !want) return 0;
        pressed_ = true;
        return Platform::PadButton(1);
    }

  protected:
    virtual bool Want(const BoutView& v, int me) = 0;

  private:
    bool pressed_ = false;
};

// Strikes when its gauge reaches a target drawn around `gauge`, ± 16.
class GaugeStrategy : public Strategy {
  public:
    GaugeStrategy(int gauge, uint32_t seed) : gauge_(gauge), random_(seed) { Draw(); }

  protected:
    bool Want(const BoutView& v, int me) override {
        if (v.gauges[me] < target_) return false;
        Draw();
        return true;
    }

  private:
    void Draw() {
        target_ = std::clamp(gauge_ + std::uniform_int_distribution<int>(-16, 16)(random_), 2, 256);
    }
    int gauge_, target_ = 0;
    std::mt19937 random_;
};

// Mashes: a press with one chance in 12 in each update the button is up.
class MashStrategy : public Strategy {
  public:
    explicit MashStrategy(uint32_t seed) : random_(seed) {}

  protected:
    bool Want(const BoutView&, int) override {
        return std::uniform_int_distribution<int>(0, 11)(random_) == 0;
    }

  private:
    std::mt19937 random_;
};

// Strikes the moment the opponent's wrestler leaves the ring's surface.
class AirborneStrategy : public Strategy {
  protected:
    bool Want(const BoutView& v, int me) override {
        const bool air = Airborne(v, 1 - me);
        const bool rose = air && !wasAirborne_;
        wasAirborne_ = air;
        return rose;
    }

  private:
    // The wrestler's origin in the ring's frame: standing, it is 1.6 units above the top face
    // (3.2 above the ring's origin) and within the top's half-width (16.8) plus its own.
    static bool Airborne(const BoutView& v, int k) {
        const float dx = v.wrestlers[k].x - v.stage.x, dy = v.wrestlers[k].y - v.stage.y;
        const float c = std::cos(v.stage.angle), s = std::sin(v.stage.angle);
        const float x = c * dx + s * dy, y = -s * dx + c * dy;
        return !(std::fabs(x) < 18.4f && y > -5.2f && y < 0.0f);
    }
    bool wasAirborne_ = false;
};

double ThreadCpuMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Thinking time of one level, per update of a fight.
struct Thinking {
    double worstCpuMs = 0, totalCpuMs = 0, worstWallMs = 0;
    std::vector<double> cpuMs;
    int32_t mostSteps = 0;
    long updates = 0;
};

class ComputerSide : public Side {
  public:
    ComputerSide(int me, int level, uint64_t seed, Thinking& thinking)
        : player_(me, level, seed), thinking_(thinking) {}
    int32_t Bits(const Scene::GamePlay& bout, int) override {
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
            ++thinking_.updates;
        }
        return bits;
    }

  private:
    Computer::ComputerPlayer player_;
    Thinking& thinking_;
};

// One bout from the fight's start (the countdown moves nothing). Returns the winner (0, 1),
// -1 for a draw, -2 when nobody was out after a minute.
int PlayBout(Side& first, Side& second) {
    Application& app = Application::GetInstance();
    auto* bout = new Scene::GamePlay(0, 0, 0, 7, 0, 0);
    app.scene = bout;
    bout->OnEnter();
    bout->countdown = 1;
    Side* sides[2] = {&first, &second};
    int result = -2;
    for (int update = 0; update <= kMaxFightUpdates; ++update) {
        for (int k = 0; k < 2; ++k)
            Platform::SetVirtualPad(app.inputs[k].padType & ~Framework::kKeyboardBit,
                                    sides[k]->Bits(*bout, k));
        app.inputs[0].SampleInput();
        app.inputs[1].SampleInput();
        bout->Update();
        ++bout->frameCount;
        if (bout->boutDecided) {
            result = bout->winner;
            break;
        }
    }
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
Tally Series(const MakeSide& a, const MakeSide& b, int bouts, uint32_t seed) {
    // The game's own draws (cushions) from the series' seed too, so that a figure can be
    // reproduced, and two builds compared bout for bout.
    Platform::SeedRandom(seed);
    std::unique_ptr<Side> as[2] = {a(0, seed), a(1, seed + 1)};
    std::unique_ptr<Side> bs[2] = {b(0, seed + 2), b(1, seed + 3)};
    Tally t;
    for (int i = 0; i < bouts; ++i) {
        const int aSide = i % 2;
        const int r = aSide == 0 ? PlayBout(*as[0], *bs[1]) : PlayBout(*bs[0], *as[1]);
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
    MakeSide make;
};

std::vector<Opponent> FixedStrategies() {
    std::vector<Opponent> out;
    for (int g : {32, 64, 128, 192, 256})
        out.push_back({"gauge " + std::to_string(g) + " +-16", [g](int, uint32_t seed) {
                           return std::unique_ptr<Side>(new GaugeStrategy(g, seed));
                       }});
    out.push_back({"mash at random", [](int, uint32_t seed) {
                       return std::unique_ptr<Side>(new MashStrategy(seed));
                   }});
    out.push_back({"strike when airborne",
                   [](int, uint32_t) { return std::unique_ptr<Side>(new AirborneStrategy()); }});
    return out;
}

Thinking thinking[Computer::kHardest + 1];

MakeSide Level(int level) {
    return [level](int me, uint32_t seed) {
        return std::unique_ptr<Side>(new ComputerSide(me, level, seed, thinking[level]));
    };
}

// The dearest update there can be, timed alone: the most world steps the computer may take in
// one update, on a copy as full as it gets (every cushion slot busy, so the most are copied, and
// the roof swinging). Timed many times; the median stands for it, since on a shared machine
// any single time may include a wait for the core.
double HeaviestUpdateMs(int32_t& steps) {
    Scene::GamePlay* bout = new Scene::GamePlay(0, 0, 0, 7, 0, 0);
    for (int k = 0; k < Scene::GamePlay::kCushionSlots; ++k) {
        bout->spawnCushion();
        bout->cushionBodies[k]->SetTransform(b2Vec2(20.0f + 1.6f * k, 36.0f - 2.5f * (k % 3)),
                                             0.0f);
    }
    bout->roofBody->SetAngularVelocity(0.08f);
    const BoutView view = bout->View();
    delete bout;
    Computer::Lookahead lookahead;
    Computer::Scenario s;
    s.me = 1;
    s.opponentStrikesAt = 64;
    std::vector<double> times;
    for (int i = 0; i < 101; ++i) {
        const double t0 = ThreadCpuMs();
        // Its two looks in one update: waiting, then striking now.
        s.strikeAt = -1;
        s.updates = Computer::ComputerPlayer::kStepsPerUpdate / 2;
        steps = lookahead.Play(view, s).steps;
        s.strikeAt = 0;
        s.updates = Computer::ComputerPlayer::kStepsPerUpdate - s.updates;
        steps += lookahead.Play(view, s).steps;
        times.push_back(ThreadCpuMs() - t0);
    }
    std::nth_element(times.begin(), times.begin() + 50, times.end());
    return times[50];
}

struct Goal {
    std::string figure;
    bool met;
};

void RunRules(const char* title, int gallery, int roof, int bouts, std::vector<Goal>& goals) {
    Application& app = Application::GetInstance();
    app.gallery = gallery;
    app.roof = roof;
    std::printf("\nRules: %s. Computer's wins / losses / draws / undecided in %d bouts.\n", title,
                bouts);
    std::printf("%-22s", "opponent");
    for (int level = 1; level <= 3; ++level) std::printf("   level %d        ", level);
    std::printf("\n");

    const std::vector<Opponent> fixed = FixedStrategies();
    std::vector<Opponent> rows = fixed;
    for (int level = 1; level <= 3; ++level)
        rows.push_back({"level " + std::to_string(level), Level(level)});
    // tallies[level][row]
    std::vector<std::vector<Tally>> tallies(4, std::vector<Tally>(rows.size()));
    uint32_t seed = 1000;
    for (size_t r = 0; r < rows.size(); ++r) {
        std::printf("%-22s", rows[r].name.c_str());
        for (int level = 1; level <= 3; ++level) {
            seed += 10;
            const bool self = r >= fixed.size() && int(r - fixed.size()) + 1 == level;
            if (self) {
                std::printf("   %-15s", "-");
                continue;
            }
            const Tally t = Series(Level(level), rows[r].make, bouts, seed);
            tallies[level][r] = t;
            std::printf("   %3d/%3d/%3d/%3d", t.won, t.lost, t.drawn, t.undecided);
            std::fflush(stdout);
        }
        std::printf("\n");
    }

    int hardBeatsFixed = 0, easyLosesToFixed = 0;
    for (size_t r = 0; r < fixed.size(); ++r) {
        hardBeatsFixed += tallies[3][r].won > tallies[3][r].lost;
        easyLosesToFixed += tallies[1][r].lost > tallies[1][r].won;
    }
    const size_t vs1 = fixed.size(), vs2 = fixed.size() + 1;
    const std::string in = std::string(" (") + title + ")";
    goals.push_back({"level 3 wins more than it loses vs all " + std::to_string(fixed.size()) +
                         " fixed strategies" + in,
                     hardBeatsFixed == int(fixed.size())});
    goals.push_back({"level 1 loses more than it wins vs most fixed strategies" + in,
                     2 * easyLosesToFixed > int(fixed.size())});
    goals.push_back({"level 3 beats level 2" + in, tallies[3][vs2].won > tallies[3][vs2].lost});
    goals.push_back({"level 2 beats level 1" + in, tallies[2][vs1].won > tallies[2][vs1].lost});
    goals.push_back({"level 3 beats level 1" + in, tallies[3][vs1].won > tallies[3][vs1].lost});
    std::printf("level 3 ahead of %d of %zu fixed strategies; level 1 behind %d of %zu\n",
                hardBeatsFixed, fixed.size(), easyLosesToFixed, fixed.size());
}

}  // namespace

int main(int argc, char** argv) {
    int bouts = 200;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--bouts") bouts = std::max(2, std::atoi(argv[i + 1]));

    // Only what a bout needs: the rules and two inputs; no window, no sound, no Game.ini.
    Application& app = Application::GetInstance();
    app.useSettingsFile = false;
    app.se = false;
    app.inputs = new Framework::InputControl[2];
    app.inputs[0].padType = Framework::kKeyboardPad1;
    app.inputs[1].padType = Framework::kKeyboardPad2;

    const auto start = std::chrono::steady_clock::now();
    std::vector<Goal> goals;
    RunRules("default (Gallery 1, Roof 0)", 1, 0, bouts, goals);
    RunRules("Gallery 0, Roof 3", 0, 3, bouts, goals);

    std::printf(
        "\nThinking per update of a fight, thread CPU time (wall time on a shared "
        "machine adds waits for a core):\n");
    std::printf("%-6s %10s %10s %10s %10s %14s %10s\n", "level", "mean ms", "99.9% ms", "worst ms",
                "most steps", "worst wall ms", "updates");
    int32_t mostSteps = 0;
    for (int level = 1; level <= 3; ++level) {
        Thinking& t = thinking[level];
        std::sort(t.cpuMs.begin(), t.cpuMs.end());
        const double p999 = t.cpuMs.empty() ? 0 : t.cpuMs[t.cpuMs.size() * 999 / 1000];
        mostSteps = std::max(mostSteps, t.mostSteps);
        std::printf("%-6d %10.3f %10.3f %10.3f %10d %14.3f %10ld\n", level,
                    t.totalCpuMs / std::max(1L, t.updates), p999, t.worstCpuMs, t.mostSteps,
                    t.worstWallMs, t.updates);
    }
    int32_t heaviestSteps = 0;
    const double heaviest = HeaviestUpdateMs(heaviestSteps);
    std::printf("heaviest possible update (%d steps, %d cushions copied): %.3f ms\n", heaviestSteps,
                Computer::kCopiedCushions, heaviest);
    goals.push_back({"no update looked further than " +
                         std::to_string(Computer::ComputerPlayer::kStepsPerUpdate) +
                         " world steps (most: " + std::to_string(mostSteps) + ")",
                     mostSteps <= Computer::ComputerPlayer::kStepsPerUpdate});
    char figure[160];
    std::snprintf(figure, sizeof figure, "heaviest update / 16.67 ms <= 0.06 (%.3f ms, ratio %.3f)",
                  heaviest, heaviest / kFrameMs);
    goals.push_back({figure, heaviest / kFrameMs <= 0.06});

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
