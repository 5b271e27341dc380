// Net play over a bad network, measured: two sessions in this process play with rollback at
// the game's pace (a frame falls due 16 ms after the last one fell due, as the game's loop
// paces them) through the relay, at round trips of 0, 80, 160 and 240 ms with 2 % of the
// datagrams lost, the guest starting one one-way latency after the host as on a real network.
// Each side guesses, replays and keeps time as the game does (net/Rollback.h's TimeSync); the
// inputs change every kHoldFrames frames, as a player's hands do at their busiest. Then the cost of
// the worst frame of a bout (8 frames replayed unseen and one played, drawn and shown) and of
// its snapshot, in the real loop with the software renderer drawing into memory; each frame's
// cost the least of kRuns runs.
// Then two real game processes (the tests' peer, tests/peer/NetPeer.cpp: the game's own loop,
// net play and a scripted player, free battle) on the real clock through the relay, as the
// players meet what goes wrong: a guest whose frames cost two frame times of processor (it can
// keep half the game's pace), a 100 and a 300 ms hitch of one machine (stopped by a signal), a
// 3-s spike of the round trip to 400 ms, half a second of silence, and a route slower one way
// than the other. For each machine: frames per second, frames waited, the largest gap between
// two frames shown after the first second against the machine's typical gap, how far apart the
// two machines' frame numbers stood at one moment, and which notice of a lagging session its
// player saw, and when.
// Run through ./bench/run, or alone: build/bench/net_bench [SECONDS per round trip]
// [--processes: the two processes only] [--scenario TEXT: those whose name holds it]
// [--outputs DIR: each machine's output written there] [--peer PATH: another build's peer].
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <thread>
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
#include "tests/Process.h"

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
    Clock::time_point start = {};
    Clock::time_point lastDue = {};
    Net::TimeSync sync;
    bool pending = false;
    Clock::time_point dueAt = {};
    double waitedMs = 0;
    long frames = 0;

    void Tick(Clock::time_point now, int salt) {
        Net::Rollback& l = *session->rollback();
        for (uint32_t f = l.replayFrom(), to = l.frame(); f < to; ++f) l.Replay(f);
        if (!pending) {
            // Time synchronisation, as the game keeps it.
            if (Ms(now, lastDue) < sync.FrameMs(l, kFrameIntervalMs)) return;
            lastDue = now;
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
        sync.NoteProgress(l, int64_t(Ms(now, start)));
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
    const auto frame = std::chrono::microseconds(long(kFrameIntervalMs * 1000));
    sides[0].lastDue = start - frame;
    // The guest hears that play begins half a round trip after the host.
    sides[1].lastDue = start + std::chrono::milliseconds(rttMs / 2) - frame;
    for (Side& side : sides) side.start = start;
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

// Two real processes through the relay.

// What happens to the session, from `atMs` after play began (on the host) for `forMs`.
struct Event {
    enum Kind { None, StopHost, StopGuest, Link } kind = None;
    int atMs = 0;
    int forMs = 0;
    Net::Relay::Link link;  ///< Link: both ways, meanwhile
};

struct Scenario {
    std::string name;
    Net::Relay::Link toHost, toGuest;  ///< the route, each way
    double guestFrameCostMs = 0;       ///< processor per frame of the guest; 0: its own
    Event event;
};

// One machine as its output tells it.
struct Played {
    std::map<long long, int> ticks;  ///< session frame reached by each moment, ms
    std::vector<std::pair<long long, long long>> waited;  ///< (moment, ms waited so far)
    uint32_t longest = 0;                                 ///< rollback
    std::vector<std::pair<long long, std::string>> notices;
};

Played Parse(const std::string& out) {
    Played p;
    long long last = 0;
    const std::regex line("(tick|counts|notice) ([a-z0-9]+) ?(\\d*) ?(\\d*)\n");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        if (m[1] == "tick") {
            last = std::stoll(m[3]);
            p.ticks[last] = std::stoi(m[2]);
        } else if (m[1] == "counts") {
            p.waited.push_back({last, std::stoll(m[2])});
            p.longest = uint32_t(std::stoul(m[4]));
        } else {
            p.notices.push_back({std::stoll(m[3]), m[2]});
        }
    }
    return p;
}

int FrameAt(const std::map<long long, int>& ticks, long long ms) {
    auto it = ticks.upper_bound(ms);
    return it == ticks.begin() ? 0 : std::prev(it)->second;
}

struct Machine {
    double fps = 0;
    double waitedPerMinute = 0;
    double largestGapMs = 0;
    double typicalGapMs = 0;       ///< the median
    double longGapsPerMinute = 0;  ///< gaps longer than two usual ones
    uint32_t longest = 0;
    std::string notices;  ///< "peer at 1.2 s, none at 3.4 s"
};
struct Outcome {
    bool ok = false;
    std::string why;
    Machine sides[2];
    int apart = 0;  ///< the most frames between the two at one moment, after the first second
    double fpsDuring[2] = {};  ///< while the event lasts
};

Machine Summarise(const Played& p, long long from, long long to) {
    Machine s;
    std::vector<double> gaps;
    long long previous = -1;
    int frames = 0;
    for (const auto& [ms, frame] : p.ticks) {
        if (ms < from || ms > to) continue;
        ++frames;
        if (previous >= 0) gaps.push_back(double(ms - previous));
        previous = ms;
    }
    s.fps = frames / ((to - from) / 1000.0);
    if (!gaps.empty()) {
        s.largestGapMs = *std::max_element(gaps.begin(), gaps.end());
        std::nth_element(gaps.begin(), gaps.begin() + long(gaps.size() / 2), gaps.end());
        s.typicalGapMs = gaps[gaps.size() / 2];
        s.longGapsPerMinute =
            double(std::count_if(gaps.begin(), gaps.end(),
                                 [&](double g) { return g > 2 * s.typicalGapMs; })) /
            ((to - from) / 60000.0);
    }
    auto waitedBy = [&](long long ms) {
        long long w = 0;
        for (const auto& [at, value] : p.waited)
            if (at <= ms) w = value;
        return w;
    };
    s.waitedPerMinute =
        double(waitedBy(to) - waitedBy(from)) / kFramePeriodMs / ((to - from) / 60000.0);
    s.longest = p.longest;
    return s;
}

// Where each machine's output is kept (--outputs DIR), for a closer look; empty: nowhere.
std::string outputs;
// The peer program (--peer PATH: another build's, to compare).
std::string peerProgram = NET_PEER_PATH;

Outcome Play(const Scenario& sc, double seconds) {
    Outcome o;
    char pattern[] = "/tmp/net-bench-peers-XXXXXX";
    const std::string root = mkdtemp(pattern);
    const std::string dirs[2] = {root + "/host", root + "/guest"};
    for (const std::string& d : dirs) {
        std::filesystem::create_directories(d);
        std::ofstream(d + "/Game.ini") << "[Draw]\nHardware=0\nFpsControl=0\n[Sound]\nBgm=0\nSe=0\n"
                                       << "[Net]\nPortMapping=0\nStun=\n"
                                       << "[Game]\nWin=0\nGallery=1\nRoof=0\n[Debug]\nLog=1\n";
    }
    struct Cleanup {
        std::string root;
        ~Cleanup() { std::filesystem::remove_all(root); }
    } cleanup{root};
    using Harness::Process;
    Process host(peerProgram, {dirs[0], "--host", "--real-time"});
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    std::smatch m;
    std::string out;
    while (!std::regex_search(out = host.output(), m, std::regex("port (\\d+)\n"))) {
        if (Clock::now() > deadline || host.Exit() != -1) {
            o.why = "the host did not start";
            return o;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string error;
    auto relay = Net::Relay::Open(std::stoi(m[1]), 7, error);
    if (!relay) {
        o.why = error;
        return o;
    }
    relay->SetLinks(sc.toHost, sc.toGuest);
    std::vector<std::string> args = {dirs[1], "--join", std::to_string(relay->port()),
                                     "--real-time"};
    if (sc.guestFrameCostMs > 0) {
        args.push_back("--frame-cost");
        args.push_back(std::to_string(sc.guestFrameCostMs));
    }
    Process guest(peerProgram, args);
    auto wallMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   Clock::now().time_since_epoch())
            .count();
    };
    // Until play begins on the host: then the scenario's clock starts.
    long long start = -1;
    while (start < 0) {
        relay->Poll(1);
        const Played p = Parse(host.output());
        if (!p.ticks.empty()) start = p.ticks.begin()->first;
        if (Clock::now() > deadline || host.Exit() != -1 || guest.Exit() != -1) {
            o.why = "no session began";
            return o;
        }
    }
    const long long end = start + static_cast<long long>(seconds * 1000);
    bool begun = false, over = false;
    Process* stopped = sc.event.kind == Event::StopHost    ? &host
                       : sc.event.kind == Event::StopGuest ? &guest
                                                           : nullptr;
    while (wallMs() < end) {
        relay->Poll(1);
        host.Read();
        guest.Read();
        const long long t = wallMs() - start;
        if (!begun && t >= sc.event.atMs) {
            begun = true;
            if (stopped) stopped->Signal(SIGSTOP);
            if (sc.event.kind == Event::Link) relay->SetLink(sc.event.link);
        }
        if (begun && !over && t >= sc.event.atMs + sc.event.forMs) {
            over = true;
            if (stopped) stopped->Signal(SIGCONT);
            if (sc.event.kind == Event::Link) relay->SetLinks(sc.toHost, sc.toGuest);
        }
        if (host.Exit() != -1 || guest.Exit() != -1) {
            o.why = "a machine ended:\n" + host.output() + guest.output();
            return o;
        }
    }
    if (!outputs.empty()) {
        std::string name = sc.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
        std::ofstream(outputs + "/" + name + "-host.txt") << host.output();
        std::ofstream(outputs + "/" + name + "-guest.txt") << guest.output();
    }
    const Played played[2] = {Parse(host.output()), Parse(guest.output())};
    const long long from = start + 1000;
    for (int k = 0; k < 2; ++k) {
        o.sides[k] = Summarise(played[k], from, end);
        if (sc.event.kind != Event::None)
            o.fpsDuring[k] = Summarise(played[k], start + sc.event.atMs,
                                       start + sc.event.atMs + std::max(sc.event.forMs, 1000))
                                 .fps;
        for (const auto& [ms, what] : played[k].notices) {
            if (!o.sides[k].notices.empty()) o.sides[k].notices += ", ";
            char at[64];
            std::snprintf(at, sizeof at, "%s at %.1f s", what.c_str(), (ms - start) / 1000.0);
            o.sides[k].notices += at;
        }
    }
    for (const auto& [ms, frame] : played[0].ticks)
        if (ms >= from && ms <= end)
            o.apart = std::max(o.apart, std::abs(frame - FrameAt(played[1].ticks, ms)));
    o.ok = true;
    return o;
}

std::vector<Scenario> Scenarios() {
    const Net::Relay::Link quiet{40, 5, 0.02}, near{1, 0, 0.0};
    std::vector<Scenario> all;
    all.push_back({"80 ms RTT, 2 % loss", quiet, quiet, 0, {}});
    all.push_back({"guest at half speed, 80 ms RTT", quiet, quiet, 2 * kFramePeriodMs, {}});
    all.push_back({"guest stopped 100 ms at 5 s, 3 ms RTT",
                   near,
                   near,
                   0,
                   {Event::StopGuest, 5000, 100, {}}});
    all.push_back(
        {"host stopped 300 ms at 5 s, 3 ms RTT", near, near, 0, {Event::StopHost, 5000, 300, {}}});
    all.push_back({"RTT 80 -> 400 ms for 3 s at 5 s",
                   quiet,
                   quiet,
                   0,
                   {Event::Link, 5000, 3000, {200, 5, 0.02}}});
    all.push_back({"silence 0.5 s at 5 s, 80 ms RTT",
                   quiet,
                   quiet,
                   0,
                   {Event::Link, 5000, 500, {40, 5, 1.0}}});
    all.push_back({"route 10 ms to host, 150 ms to guest", {10, 2, 0.02}, {150, 5, 0.02}, 0, {}});
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 20.0;
    bool processesOnly = false;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--processes")
            processesOnly = true;
        else if (std::string(argv[i]) == "--scenario" && i + 1 < argc)
            only = argv[++i];
        else if (std::string(argv[i]) == "--outputs" && i + 1 < argc)
            outputs = argv[++i];
        else if (std::string(argv[i]) == "--peer" && i + 1 < argc)
            peerProgram = argv[++i];
        else
            seconds = std::atof(argv[i]);
    }
    struct Row {
        std::string figure, target;
        double measured;
        std::string unit;
        bool counted, met;
    };
    std::vector<Row> rows;
    // Two real processes first: the in-process measures below leave a game running.
    std::printf("%-40s %-5s %5s %6s %6s %5s %5s %6s %5s %4s  %s\n", "two processes", "side", "fps",
                "during", "wait/m", "gap", "usual", "long/m", "apart", "roll", "notices");
    for (const Scenario& sc : Scenarios()) {
        if (sc.name.find(only) == std::string::npos) continue;
        const Outcome o = Play(sc, seconds);
        if (!o.ok) {
            std::printf("%-40s %s\n", sc.name.c_str(), o.why.c_str());
            rows.push_back({"Two processes, " + sc.name, "plays", -1, "", true, false});
            continue;
        }
        const char* side[2] = {"host", "guest"};
        for (int k = 0; k < 2; ++k) {
            const Machine& x = o.sides[k];
            char during[16] = "-";
            if (sc.event.kind != Event::None)
                std::snprintf(during, sizeof during, "%.1f", o.fpsDuring[k]);
            std::printf("%-40s %-5s %5.1f %6s %6.0f %5.0f %5.0f %6.1f %5s %4u  %s\n",
                        k == 0 ? sc.name.c_str() : "", side[k], x.fps, during, x.waitedPerMinute,
                        x.largestGapMs, x.typicalGapMs, x.longGapsPerMinute,
                        k == 0 ? std::to_string(o.apart).c_str() : "", x.longest,
                        x.notices.empty() ? "-" : x.notices.c_str());
        }
        std::fflush(stdout);
        if (sc.guestFrameCostMs > 0) {
            // Evenly paced: no gap longer than two of the machine's usual ones.
            for (int k = 0; k < 2; ++k) {
                const double share = o.sides[k].largestGapMs / o.sides[k].typicalGapMs;
                rows.push_back({std::string("Half-speed guest: largest gap / usual, ") + side[k],
                                "<= 2", share, "", true, share <= 2.0});
            }
            const bool told = o.sides[0].notices.rfind("peer", 0) == 0;
            rows.push_back(
                {"Half-speed guest: the host is told (peer)", "= 1", double(told), "", true, told});
        }
    }
    std::printf(
        "(after the first second: fps, frames shown a second; during: the same while the event\n"
        " lasts, 1 s at least; wait/m: frames held for the other machine's input, a minute; gap:\n"
        " the largest between two frames shown, ms; usual: the median; long/m: gaps over twice\n"
        " the usual, a minute; apart: the most frames between the two machines at one moment;\n"
        " roll: the longest rollback; notices: what each player was told, when)\n");
    for (int rtt : processesOnly ? std::vector<int>{} : std::vector<int>{0, 80, 160, 240}) {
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
    const FrameCost c = processesOnly ? FrameCost() : MeasureFrames();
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
