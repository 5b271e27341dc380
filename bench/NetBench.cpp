// Net play over a bad network, measured: two sessions in this process play with rollback at
// the game's pace (a frame falls due 16 ms after the last one fell due, as the game's loop
// paces them) through the relay, at round trips of 0, 80, 160 and 240 ms with 2 % of the
// datagrams lost, the guest starting one one-way latency after the host as on a real network.
// Each side guesses, replays and keeps time as the game does (scene/NetPlay.cpp); the inputs
// change every kHoldFrames frames, as a player's hands do at their busiest. Then the cost of
// the worst frame of a bout (8 frames replayed unseen and one played, drawn and shown) and of
// its snapshot, in the real loop with the software renderer drawing into memory; each frame's
// cost the least of kRuns runs.
// Run through ./bench/run, or alone: build/bench/net_bench [SECONDS per round trip].
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "computer/ComputerPlayer.h"
#include "framework/Application.h"
#include "framework/InputControl.h"
#include "net/Relay.h"
#include "net/Session.h"
#include "platform/Platform.h"
#include "scene/GamePlay.h"
#include "scene/LoadResource.h"
#include "scene/Snapshot.h"
#include "scene/Title.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point t, Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(t - since).count();
}

constexpr double kFrameIntervalMs = 16.0;  // the game's pacing
constexpr uint32_t kHoldFrames = 12;       // inputs change five times a second
constexpr int kIpUdpHeaderBytes = 28;      // IPv4 and UDP, on every datagram
constexpr double kFramePeriodMs = 1000.0 / 60.0;

// One machine: its frames fall due on the game's schedule, and wait for the other's inputs.
struct Side {
    Net::Session* session = nullptr;
    Clock::time_point nextDue = {};
    bool pending = false;
    Clock::time_point dueAt = {};
    double waitedMs = 0;
    long frames = 0;

    void Tick(Clock::time_point now, int salt) {
        Net::Rollback& l = *session->rollback();
        for (uint32_t f = l.replayFrom(), to = l.frame(); f < to; ++f) l.Replay(f);
        if (!pending) {
            // Ahead of the other side, a frame falls due a fraction of a frame later.
            const double hold = l.FramesAhead() >= Net::kSyncAhead ? Net::kSyncSlowdown : 0;
            if (now < nextDue + std::chrono::microseconds(long(hold * kFrameIntervalMs * 1000)))
                return;
            nextDue = now + std::chrono::microseconds(long(kFrameIntervalMs * 1000));
            pending = true;
            dueAt = now;
            if (l.NeedsLocalInput()) {
                const uint32_t f = l.frame() + uint32_t(l.delay());
                l.SetLocalInput(uint8_t(((f / kHoldFrames) * 7 + salt) & Net::kInputMask));
                session->SendInputs();
            }
        }
        if (!l.CanAdvance()) return;
        waitedMs += Ms(now, dueAt);
        l.Advance();
        ++frames;
        pending = false;
    }
};

struct Result {
    int rttMs = 0;
    int measuredRttMs = 0;
    int delay = 0;
    double waitedPerMinute[2] = {};  ///< frames, host then guest
    double rollbacksPerMinute[2] = {};
    uint32_t longest[2] = {};
    long frameGap = 0;              ///< frame numbers apart at the end
    double bytesPerSecond[2] = {};  ///< sent, with IP and UDP headers
    bool ok = false;
};

Result Measure(int rttMs, double seconds) {
    Result r;
    r.rttMs = rttMs;
    std::string error;
    const std::string build = "bench";
    auto host = Net::Session::Host(0, build, error);
    if (!host) return r;
    Net::Rules rules;
    host->SetRules(rules);
    auto relay = Net::Relay::Open(host->port(), uint32_t(rttMs + 1), error);
    if (!relay) return r;
    relay->SetLink({rttMs / 2, 0, 0.02});
    auto guest = Net::Session::Join("127.0.0.1", relay->port(), build, error);
    if (!guest) return r;
    guest->SetReady();

    const auto handshake = Clock::now();
    while (host->phase() != Net::Phase::Playing || guest->phase() != Net::Phase::Playing) {
        host->Poll();
        guest->Poll();
        relay->Poll(1);
        if (Ms(Clock::now(), handshake) > 5000) return r;
    }
    r.measuredRttMs = host->roundTripMs();
    r.delay = host->rollback()->delay();

    const Net::Stats before[2] = {host->stats(), guest->stats()};
    const auto start = Clock::now();
    Side sides[2];
    sides[0].session = host.get();
    sides[1].session = guest.get();
    sides[0].nextDue = start;
    // The guest hears that play begins half a round trip after the host.
    sides[1].nextDue = start + std::chrono::milliseconds(rttMs / 2);
    while (Ms(Clock::now(), start) < seconds * 1000) {
        host->Poll();
        guest->Poll();
        const auto now = Clock::now();
        sides[0].Tick(now, 1);
        sides[1].Tick(now, 5);
        relay->Poll(1);
        if (host->phase() != Net::Phase::Playing || guest->phase() != Net::Phase::Playing) return r;
    }
    const double minutes = Ms(Clock::now(), start) / 60000.0;
    for (int k = 0; k < 2; ++k) {
        const Net::Session& s = *sides[k].session;
        const Net::Rollback& l = *sides[k].session->rollback();
        r.waitedPerMinute[k] = sides[k].waitedMs / kFramePeriodMs / minutes;
        r.rollbacksPerMinute[k] = l.counts().rollbacks / minutes;
        r.longest[k] = l.counts().longest;
        const double bytes =
            double(s.stats().bytesSent - before[k].bytesSent) +
            kIpUdpHeaderBytes * double(s.stats().datagramsSent - before[k].datagramsSent);
        r.bytesPerSecond[k] = bytes / (minutes * 60.0);
    }
    r.frameGap = std::labs(long(host->rollback()->frame()) - long(guest->rollback()->frame()));
    r.ok = true;
    return r;
}

struct FrameCost {
    /// Restore, 8 frames replayed unseen and one played, drawn and shown, each with its
    /// snapshot: what net play does in the worst frame.
    double worstMs = 0;
    double p99Ms = 0;           ///< the same, the 99th percentile
    double drawnMs = 0;         ///< of the worst frame: the played frame, drawn and shown
    double replaysDrawnMs = 0;  ///< the worst frame were the replayed frames drawn too
    double snapshotUs = 0;      ///< taking one, on average
    double restoreUs = 0;       ///< restoring one, on average
    size_t snapshotBytes = 0;   ///< the largest
};

// Runs of the same bout: each frame's cost is the least of its runs, what the game costs and
// not what other processes took from the processor meanwhile.
constexpr int kRuns = 7;

// A bout in the real game loop with its pictures (the software renderer into memory), both
// players striking at random, the gallery throwing, the roof coming down. Every frame from the
// fight's start on is the worst case: it goes back 8 frames and replays them before playing
// its own. With `drawReplays`, the replayed frames are drawn as well (nobody sees them). Adds
// each frame's cost to `costs` (by frame), and the drawn frame's to `drawn`, and the
// snapshots' to `c`.
void MeasureFrames(std::vector<double>& costs, std::vector<double>& drawn, FrameCost& c,
                   bool drawReplays) {
    using Framework::Application;
    Application& app = Application::GetInstance();
    Platform::SeedRandom(99);
    // A bout that follows a bout is built before the last one goes, as in a match: the arena
    // then holds room for two worlds, and every snapshot copies it.
    auto* bout = new Scene::GamePlay(0, 0, 0, 7, 0, 0);
    delete app.scene;
    app.scene = bout;
    app.frameCount = 0;
    bout->countdown = 1;
    constexpr int kSlots = Net::kMaxRollback + 1;
    Scene::Snapshot snapshots[kSlots];
    uint8_t bits[2][4096] = {};
    std::mt19937 rng(5);
    auto take = [&](int f) {
        const auto t0 = Clock::now();
        snapshots[f % kSlots].Take(app);
        c.snapshotUs += Ms(Clock::now(), t0) * 1000.0;
        c.snapshotBytes = std::max(c.snapshotBytes, snapshots[f % kSlots].bytes());
    };
    auto inputs = [&](int f) {
        for (int k = 0; k < 2; ++k) app.inputs[k].rawBits = bits[k][f];
    };
    for (int f = 0; f < 3600 && dynamic_cast<Scene::GamePlay*>(app.scene); ++f) {
        for (int k = 0; k < 2; ++k)
            bits[k][f] = rng() % 40 == 0 ? uint8_t(Platform::PadButton(1)) : 0;
        const auto t0 = Clock::now();
        if (f >= Net::kMaxRollback) {
            snapshots[(f - Net::kMaxRollback) % kSlots].Restore(app);
            c.restoreUs += Ms(Clock::now(), t0) * 1000.0;
            for (int g = f - Net::kMaxRollback; g < f; ++g) {
                take(g);
                inputs(g);
                if (drawReplays) {
                    // As the game once did: drawn into the back buffer, cleared before the
                    // frame that is shown.
                    Framework::SceneBase* next = app.scene->Execute();
                    if (next && next != app.scene) app.SwitchScene(next);
                    ++app.frameCount;
                } else {
                    app.SimulateFrame();
                }
            }
        }
        take(f);
        inputs(f);
        const auto t1 = Clock::now();
        app.StepFrame();
        if (f < Net::kMaxRollback) continue;
        const size_t i = size_t(f - Net::kMaxRollback);
        const double ms = Ms(Clock::now(), t0), drawnMs = Ms(Clock::now(), t1);
        if (i < costs.size()) {
            costs[i] = std::min(costs[i], ms);
            drawn[i] = std::min(drawn[i], drawnMs);
        } else {
            costs.push_back(ms);
            drawn.push_back(drawnMs);
        }
    }
}

// The game started headless as a player's would be, loaded, its clock the bench's own.
void StartGame() {
    Framework::Application& app = Framework::Application::GetInstance();
    char pattern[] = "/tmp/net-bench-XXXXXX";
    const std::string dir = std::string(mkdtemp(pattern)) + "/";
    Platform::GetHooks().executableDir = dir;
    std::ofstream(dir + "Game.ini") << "[Draw]\nHardware=0\nFpsControl=0\n[Sound]\nBgm=0\nSe=0\n"
                                    << "[Game]\nGallery=1\nRoof=0\n[Debug]\nLog=0\n";
    static int64_t fakeNow = 1000;
    Platform::GetHooks().clock = [] { return fakeNow; };
    Platform::GetHooks().sleep = [](int ms) { fakeNow += ms; };
    app.PreInitLibrary();
    if (app.InitLibrary(std::make_unique<Scene::LoadResource>(), Computer::PlayerFor) != 0)
        std::abort();
    while (!dynamic_cast<Scene::Title*>(app.scene)) app.RunPass();
    for (int k = 0; k < 2; ++k) app.inputs[k].external = true;
    std::filesystem::remove_all(dir);
}

FrameCost MeasureFrames() {
    StartGame();
    FrameCost c;
    std::vector<double> costs, drawn;
    for (int run = 0; run < kRuns; ++run) MeasureFrames(costs, drawn, c, false);
    const double frames = double(costs.size() + Net::kMaxRollback) * kRuns;
    c.snapshotUs /= frames + double(costs.size()) * Net::kMaxRollback * kRuns;
    c.restoreUs /= double(costs.size()) * kRuns;
    if (!costs.empty()) {
        const size_t worst = size_t(std::max_element(costs.begin(), costs.end()) - costs.begin());
        c.worstMs = costs[worst];
        c.drawnMs = drawn[worst];
        std::sort(costs.begin(), costs.end());
        c.p99Ms = costs[costs.size() * 99 / 100];
    }
    std::vector<double> replaysDrawn, unused;
    FrameCost ignored;
    for (int run = 0; run < kRuns; ++run) MeasureFrames(replaysDrawn, unused, ignored, true);
    if (!replaysDrawn.empty())
        c.replaysDrawnMs = *std::max_element(replaysDrawn.begin(), replaysDrawn.end());
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    struct Row {
        std::string figure, target;
        double measured;
        std::string unit;
        bool counted, met;
    };
    std::vector<Row> rows;
    for (int rtt : {0, 80, 160, 240}) {
        const Result r = Measure(rtt, seconds);
        const std::string at = "RTT " + std::to_string(rtt) + " ms, 2 % loss";
        if (!r.ok) {
            rows.push_back({"Net session at " + at, "plays", -1, "", true, false});
            continue;
        }
        const bool goal = rtt <= 160;
        const char* side[2] = {"host", "guest"};
        for (int k = 0; k < 2; ++k)
            rows.push_back({std::string("Frames waited / min, ") + side[k] + ", " + at,
                            goal ? "= 0" : "-", std::round(r.waitedPerMinute[k]), "", goal,
                            r.waitedPerMinute[k] < 0.5});
        for (int k = 0; k < 2; ++k) {
            rows.push_back({std::string("Rollbacks / min, ") + side[k] + ", " + at, "-",
                            r.rollbacksPerMinute[k], "", false, true});
            rows.push_back({std::string("Longest rollback, ") + side[k] + ", " + at, "<= 8",
                            double(r.longest[k]), "frm", true, r.longest[k] <= 8});
        }
        rows.push_back({"Local input delay, " + at, "-", double(r.delay), "frm", false, true});
        rows.push_back(
            {"Frame numbers apart at the end, " + at, "-", double(r.frameGap), "frm", false, true});
        for (int k = 0; k < 2; ++k)
            rows.push_back({std::string("Bandwidth ") + side[k] + " sends, IP+UDP, " + at,
                            "<= 4000", r.bytesPerSecond[k], "B/s", true,
                            r.bytesPerSecond[k] <= 4000});
    }
    const FrameCost c = MeasureFrames();
    const double share = c.worstMs / kFramePeriodMs;
    rows.push_back({"Worst frame (8 replayed unseen + 1 drawn) / 16.7 ms", "<= 0.25", share, "",
                    true, share <= 0.25});
    rows.push_back({"  of which the played frame, drawn and shown / 16.7 ms", "-",
                    c.drawnMs / kFramePeriodMs, "", false, true});
    rows.push_back({"  the same were the 8 replayed frames drawn too / 16.7 ms", "-",
                    c.replaysDrawnMs / kFramePeriodMs, "", false, true});
    rows.push_back(
        {"The same, 99th percentile / 16.7 ms", "-", c.p99Ms / kFramePeriodMs, "", false, true});
    rows.push_back({"Snapshot size, largest", "-", double(c.snapshotBytes), "B", false, true});
    rows.push_back({"Snapshot time, average", "-", c.snapshotUs, "us", false, true});
    rows.push_back({"Restore time, average", "-", c.restoreUs, "us", false, true});
    std::printf("\n%-58s %-8s %12s\n", "figure", "target", "measured");
    int met = 0, counted = 0;
    for (const Row& r : rows) {
        counted += r.counted;
        met += r.counted && r.met;
        std::printf("%-58s %-8s %9.2f %-3s %s\n", r.figure.c_str(), r.target.c_str(), r.measured,
                    r.unit.c_str(), r.counted && !r.met ? "MISSED" : "");
    }
    std::printf("targets met: %d of %d\n", met, counted);
    return 0;
}
