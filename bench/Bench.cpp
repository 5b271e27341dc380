// Speed and memory of the game, measured side by side in one run and reported as ratios, since
// the machine is shared and noisy. Run from the repository root through ./bench.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "framework/Application.h"
#include "framework/InputControl.h"
#include "framework/rc/RcLoader.h"
#include "scene/GamePlay.h"
#include "scene/Select.h"
#include "scene/Title.h"

extern char** environ;

namespace {

using Framework::Application;

int64_t fakeNow = 1000;
std::string benchDir;

// A fresh application with the software renderer, past its loading screen.
void Boot() {
    Application& app = Application::GetInstance();
    Platform::Close();
    app.Reset();
    Framework::Rc::RcLoader::GetInstance().Reset();
    Platform::GetHooks().clock = [] { return fakeNow; };
    Platform::GetHooks().sleep = [](int ms) { fakeNow += ms; };
    Platform::GetHooks().executableDir = benchDir;
    app.PreInitLibrary();
    if (app.InitLibrary() != 0) std::abort();
    for (int frames = 0; frames < 26;) {
        const int before = app.frameCount;
        if (!app.RunPass()) std::abort();
        frames += app.frameCount != before;
    }
}

void Switch(Framework::SceneBase* s) {
    Application& app = Application::GetInstance();
    delete app.scene;
    app.scene = s;
    s->OnEnter();
}

// One paced frame of the real loop: clear, update, draw, present.
void Frame() {
    Application& app = Application::GetInstance();
    const int before = app.frameCount;
    while (app.frameCount == before) app.RunPass();
}

// A bout at its busiest: 16 cushions in the ring, the roof swinging, the HUD up.
Scene::GamePlay* BusyBout() {
    auto* g = new Scene::GamePlay(0, 0, 3, 7, 0, 2);
    g->countdown = 1;
    for (int k = 0; k < 16; ++k) {
        g->spawnCushion();
        g->cushionBodies[k]->SetTransform(b2Vec2(20.0f + 1.6f * k, 36.0f - 2.5f * (k % 3)), 0.0f);
    }
    g->roofBody->SetAngularVelocity(0.08f);
    return g;
}

void KeepBusy(Scene::GamePlay* g) {
    for (int k = 0; k < 16; ++k) {
        if (!g->cushionBodies[k]) g->spawnCushion();
        g->cushionAges[k] = 0;
    }
}

void BM_EmptyFrame(benchmark::State& state) {
    Boot();
    Switch(new Framework::SceneBase());
    for (auto _ : state) Frame();
}

// Runs `step` once per iteration on a busy bout, building a fresh one (untimed) every four
// seconds of play so that the bout never settles or ends.
template <typename Step>
void OnBusyBouts(benchmark::State& state, Step step) {
    Boot();
    auto* g = BusyBout();
    Switch(g);
    int n = 0;
    for (auto _ : state) {
        step(g);
        if (++n % 240 == 0) {
            state.PauseTiming();
            g = BusyBout();
            Switch(g);
            state.ResumeTiming();
        }
        KeepBusy(g);
    }
}

void BM_BoutFrame(benchmark::State& state) {
    OnBusyBouts(state, [](Scene::GamePlay*) { Frame(); });
}

void BM_TitleFrame(benchmark::State& state) {
    Boot();
    Switch(new Scene::Title());
    for (int i = 0; i < 300; ++i) Frame();  // a sky full of falling wrestlers
    for (auto _ : state) Frame();
}

void BM_SelectFrame(benchmark::State& state) {
    Boot();
    Switch(new Scene::Select(0, 0, 3, 7, 0, 5));
    for (auto _ : state) Frame();
}

void BM_BoutUpdate(benchmark::State& state) {
    OnBusyBouts(state, [](Scene::GamePlay* g) {
        Application& app = Application::GetInstance();
        app.inputs[0].SampleInput();
        app.inputs[1].SampleInput();
        benchmark::DoNotOptimize(g->Update());
    });
}

// The floor: Box2D stepping the same bodies, nothing of ours around it.
void BM_BareWorldStep(benchmark::State& state) {
    OnBusyBouts(state, [](Scene::GamePlay* g) { g->world->Step(1.0f / 60.0f, 10, 10); });
}

BENCHMARK(BM_EmptyFrame)->MinTime(1.0);
BENCHMARK(BM_BoutFrame)->MinTime(1.0);
BENCHMARK(BM_TitleFrame)->MinTime(1.0);
BENCHMARK(BM_SelectFrame)->MinTime(1.0);
BENCHMARK(BM_BoutUpdate)->MinTime(1.0);
BENCHMARK(BM_BareWorldStep)->MinTime(1.0);

class Collector : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) ms[r.benchmark_name()] = r.GetAdjustedRealTime() / 1e6;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ms;
};

// In a child process: start the game for real and leave at its first title frame.
int StartupChild() {
    struct FirstTitle : Platform::Observer {
        void OnPresent() override {
            if (dynamic_cast<Scene::Title*>(Application::GetInstance().scene)) std::_Exit(0);
        }
    } watcher;
    Platform::GetHooks().observer = &watcher;
    Platform::GetHooks().executableDir = benchDir;
    Application::GetInstance().Run();
    return 1;
}

double StartupSeconds(const char* self) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        pid_t pid;
        char* argv[] = {const_cast<char*>(self), const_cast<char*>("--startup"), nullptr};
        if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

double ResidentMegabytesInABout() {
    Boot();
    Switch(BusyBout());
    for (int i = 0; i < 600; ++i) Frame();
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/game-bench-XXXXXX";
    benchDir = std::string(mkdtemp(pattern)) + "/";
    // The software renderer, and no music: the synthesiser's thread would only add noise.
    std::ofstream(benchDir + "Game.ini") << "[Draw]\nHardware=0\nFpsControl=0\n[Sound]\nBgm=0\n";
    if (argc > 1 && std::string(argv[1]) == "--startup") return StartupChild();

    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    auto& ms = collector.ms;
    const double budget = 1000.0 / 60.0;
    const double startup = StartupSeconds("/proc/self/exe");
    const double rss = ResidentMegabytesInABout();
    Platform::Close();

    struct Row {
        std::string figure, target;
        double measured, ratio, limit;
        std::string unit;
    };
    std::vector<Row> rows;
    for (const char* scene : {"Bout", "Title", "Select"}) {
        const double t = ms[std::string("BM_") + scene + "Frame/min_time:1.000"];
        rows.push_back({std::string(scene) + " frame / 16.67 ms budget", "<= 0.06", t, t / budget,
                        0.06, "ms"});
        rows.push_back({std::string(scene) + " frame / empty frame", "<= 20", t,
                        t / ms["BM_EmptyFrame/min_time:1.000"], 20, "ms"});
    }
    const double update = ms["BM_BoutUpdate/min_time:1.000"],
                 step = ms["BM_BareWorldStep/min_time:1.000"];
    rows.push_back({"Bout update / bare world step", "<= 1.2", update, update / step, 1.2, "ms"});
    rows.push_back(
        {"Start-up to first title frame / 0.6 s", "<= 1.0", startup, startup / 0.6, 1.0, "s"});
    rows.push_back({"Resident memory in a bout / 64 MB", "<= 1.0", rss, rss / 64.0, 1.0, "MB"});

    std::printf("\n%-42s %-8s %12s %8s\n", "figure", "target", "measured", "ratio");
    int met = 0;
    for (const Row& r : rows) {
        const bool ok = r.measured >= 0 && r.ratio <= r.limit;
        met += ok;
        std::printf("%-42s %-8s %9.3f %-2s %8.3f %s\n", r.figure.c_str(), r.target.c_str(),
                    r.measured, r.unit.c_str(), r.ratio, ok ? "" : "MISSED");
    }
    std::printf("targets met: %d of %d\n", met, int(rows.size()));
    return 0;
}
