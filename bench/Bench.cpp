// Speed and memory of the game, measured side by side in one run and reported as ratios, since
// the machine is shared and noisy. Run from the repository root through ./bench.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "computer/ComputerPlayer.h"
#include "framework/Application.h"
#include "framework/InputControl.h"
#include "framework/rc/RcLoader.h"
#include "scene/GamePlay.h"
#include "scene/LoadResource.h"
#include "scene/Select.h"
#include "scene/Title.h"

extern char** environ;

namespace {

using Framework::Application;

int64_t fakeNow = 1000;
std::string benchDir;

// InitLibrary() with what the entry point hands it.
int32_t InitGame(Application& app) {
    return app.InitLibrary(std::make_unique<Scene::LoadResource>(), Computer::PlayerFor);
}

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
    if (InitGame(app) != 0) std::abort();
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
            if (!dynamic_cast<Scene::Title*>(Application::GetInstance().scene)) return;
            std::filesystem::remove_all(benchDir);
            std::_Exit(0);
        }
    } watcher;
    Platform::GetHooks().observer = &watcher;
    Platform::GetHooks().executableDir = benchDir;
    Application::GetInstance().Run(std::make_unique<Scene::LoadResource>(), Computer::PlayerFor);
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

// ---------------------------------------------------------------------------------------------
// The game as a player runs it under X (Xvfb): real clock, real pacing, music on. Where the
// processor time goes: the main thread split into our frame (update and drawing into the back
// buffer), presenting (handing the frame to the renderer and the X server, events) and the
// pacing loop (sleeping and asking the clock between frames); the audio thread, which
// synthesises the tune; and every other thread (the GL driver's, when it renders in software).

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// Processor seconds of every thread of this process so far, by thread name (digits dropped,
/// so a pool of workers adds up under one name). The main thread is "main".
std::map<std::string, double> CpuByThread() {
    std::map<std::string, double> cpu;
    namespace fs = std::filesystem;
    const std::string self = std::to_string(getpid());
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm"), sched(task.path() / "schedstat");
        std::string name;
        double ns = 0;
        std::getline(comm, name);
        if (!(sched >> ns)) continue;
        std::string stem;
        for (char c : name)
            if (c < '0' || c > '9') stem += c;
        if (task.path().filename() == self) stem = "main";
        cpu[stem] += ns / 1e9;
    }
    return cpu;
}

double ResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

/// Resident megabytes by what is mapped: the heap and anonymous memory, and each library or
/// file by its name.
std::map<std::string, double> ResidentByMapping() {
    std::map<std::string, double> mb;
    std::ifstream smaps("/proc/self/smaps");
    std::string line, name;
    while (std::getline(smaps, line)) {
        if (line.rfind("Rss:", 0) == 0) {
            mb[name] += std::stod(line.substr(4)) / 1024.0;
        } else if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
                   line.find('-') < line.find(' ')) {
            // "start-end perms offset dev inode [path]"
            std::istringstream fields(line);
            std::string skip, path;
            for (int i = 0; i < 5; ++i) fields >> skip;
            std::getline(fields >> std::ws, path);
            name = path.empty() ? "[anonymous]" : path.substr(path.rfind('/') + 1);
        }
    }
    return mb;
}

/// The main thread's time, cut at the pacing sleep and at Present().
struct MainThreadSplit : Platform::Observer {
    double frame = 0, present = 0, pacing = 0;  // processor seconds
    double presentWall = 0;                     // wall seconds from Present() to the next sleep
    int frames = 0;
    double wokeCpu = 0, presentCpu = -1, presentWallStart = 0;

    void OnPresent() override {
        presentCpu = ThreadCpuSeconds();
        presentWallStart = WallSeconds();
        frame += presentCpu - wokeCpu;
        ++frames;
    }
    void Sleep(int ms) {
        const double now = ThreadCpuSeconds();
        if (presentCpu >= 0) {
            present += now - presentCpu;
            presentWall += WallSeconds() - presentWallStart;
        } else {
            pacing += now - wokeCpu;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        wokeCpu = ThreadCpuSeconds();
        pacing += wokeCpu - now;
        presentCpu = -1;
    }
    void Reset() {
        frame = present = pacing = presentWall = 0;
        frames = 0;
        wokeCpu = ThreadCpuSeconds();
        presentCpu = -1;
    }
};

/// The settings a measurement under X runs with, by name.
const std::map<std::string, std::string> kUnderX = {
    {"defaults", ""},
    {"software", "[Draw]\nHardware=0\n"},
};

/// In a child process under Xvfb: start the game with `ini` as its settings, wait on the
/// title for a warm-up, then measure `seconds` of it. Prints "key value" lines.
int UnderXChild(const std::string& ini, double seconds) {
    std::ofstream(benchDir + "Game.ini") << ini;
    MainThreadSplit split;
    Platform::Hooks& hooks = Platform::GetHooks();
    hooks.executableDir = benchDir;
    hooks.observer = &split;
    hooks.sleep = [&split](int ms) { split.Sleep(ms); };
    Application& app = Application::GetInstance();
    const double rssBefore = ResidentMegabytes();
    if (app.PreInitLibrary() != 0 || InitGame(app) != 0) return 1;
    auto runFor = [&app](double s) {
        const double end = WallSeconds() + s;
        while (WallSeconds() < end)
            if (!app.RunPass()) std::exit(1);
    };
    while (!dynamic_cast<Scene::Title*>(app.scene))
        if (!app.RunPass()) return 1;
    runFor(2.0);  // the crowd and the falling wrestlers in full swing
    const auto cpu0 = CpuByThread();
    const double wall0 = WallSeconds();
    split.Reset();
    runFor(seconds);
    const double wall = WallSeconds() - wall0;
    const auto cpu1 = CpuByThread();
    double others = 0, audio = 0;
    for (const auto& [name, t] : cpu1) {
        const auto before = cpu0.find(name);
        const double used = t - (before == cpu0.end() ? 0.0 : before->second);
        if (name == "main") continue;
        if (name.rfind("SDLAudio", 0) == 0)
            audio += used;
        else
            others += used;
        std::printf("thread %s %.4f\n", name.c_str(), used / wall);
    }
    std::printf("fps %.2f\n", split.frames / wall);
    std::printf("frame %.4f\npresent %.4f\npacing %.4f\naudio %.4f\nothers %.4f\n",
                split.frame / wall, split.present / wall, split.pacing / wall, audio / wall,
                others / wall);
    std::printf("main %.4f\n", (cpu1.at("main") - cpu0.at("main")) / wall);
    std::printf("presentWall %.4f\n", split.presentWall / wall);
    std::printf("rssBefore %.2f\nrss %.2f\n", rssBefore, ResidentMegabytes());
    for (const auto& [name, mb] : ResidentByMapping())
        if (mb >= 1.0) std::printf("mapped %s %.2f\n", name.c_str(), mb);
    std::fflush(stdout);
    std::filesystem::remove_all(benchDir);
    std::_Exit(0);  // as the game's process would end; no teardown to measure
}

/// Runs UnderXChild in a fresh process under a virtual X server (no window manager; the
/// window is 640 x 480) and returns its figures; empty when it could not run.
std::map<std::string, double> UnderX(const std::string& setup, double seconds) {
    std::map<std::string, double> figures;
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) return figures;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // Music on the dummy audio device: SDL still runs its thread and the synthesiser in real
    // time, with or without a sound card.
    const std::string command =
        "xvfb-run -a -s '-screen 0 1280x1024x24' env -u SDL_VIDEODRIVER "
        "-u SDL_FRAMEBUFFER_ACCELERATION SDL_AUDIODRIVER=dummy '" +
        self + "' --under-x " + setup + " " + std::to_string(seconds) + " 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return figures;
    char line[512];
    while (std::fgets(line, sizeof line, out)) {
        std::string text(line);
        const size_t space = text.rfind(' ');
        if (space != std::string::npos)
            figures[text.substr(0, space)] = std::atof(&text[space + 1]);
    }
    if (pclose(out) != 0) figures.clear();
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/game-bench-XXXXXX";
    benchDir = std::string(mkdtemp(pattern)) + "/";
    // The software renderer, and no music: the synthesiser's thread would only add noise.
    std::ofstream(benchDir + "Game.ini") << "[Draw]\nHardware=0\nFpsControl=0\n[Sound]\nBgm=0\n";
    if (argc > 1 && std::string(argv[1]) == "--startup") return StartupChild();
    if (argc > 3 && std::string(argv[1]) == "--under-x") {
        const auto setup = kUnderX.find(argv[2]);
        return setup == kUnderX.end() ? 2 : UnderXChild(setup->second, std::atof(argv[3]));
    }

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

    // Under X, on the title with its music: where one core's time goes, and the memory.
    constexpr double kUnderXSeconds = 5.0;
    auto x = UnderX("defaults", kUnderXSeconds);
    auto xSoftware = UnderX("software", kUnderXSeconds);
    auto share = [](std::map<std::string, double>& f, const char* key) {
        return f.empty() ? -1.0 : f[key];
    };
    auto cpu = [&share](std::map<std::string, double>& f) {
        return f.empty() ? -1.0 : share(f, "main") + share(f, "audio") + share(f, "others");
    };
    const struct {
        const char* figure;
        const char* key;
        double limit;
    } parts[] = {{"X title: our frame / 1 core", "frame", 0.06},
                 {"X title: presenting / 1 core", "present", 0.04},
                 {"X title: pacing loop / 1 core", "pacing", 0.03},
                 {"X title: music synthesis / 1 core", "audio", 0.03},
                 {"X title: other threads / 1 core", "others", 0.01}};
    char target[16];
    for (const auto& part : parts) {
        std::snprintf(target, sizeof target, "<= %.2f", part.limit);
        const double v = share(x, part.key);
        rows.push_back({part.figure, target, v * 100, v, part.limit, "%"});
    }
    rows.push_back({"X title: whole process / 1 core", "<= 0.12", cpu(x) * 100, cpu(x), 0.12, "%"});
    rows.push_back({"X title, Hardware=0: process / 1 core", "<= 0.12", cpu(xSoftware) * 100,
                    cpu(xSoftware), 0.12, "%"});
    const double xRss = share(x, "rss"), xSoftwareRss = share(xSoftware, "rss");
    rows.push_back({"X title: resident memory / 48 MB", "<= 1.0", xRss, xRss / 48.0, 1.0, "MB"});
    rows.push_back({"X title, Hardware=0: memory / 64 MB", "<= 1.0", xSoftwareRss,
                    xSoftwareRss / 64.0, 1.0, "MB"});

    std::printf("\n%-42s %-8s %12s %8s\n", "figure", "target", "measured", "ratio");
    int met = 0;
    for (const Row& r : rows) {
        const bool ok = r.measured >= 0 && r.ratio <= r.limit;
        met += ok;
        std::printf("%-42s %-8s %9.3f %-2s %8.3f %s\n", r.figure.c_str(), r.target.c_str(),
                    r.measured, r.unit.c_str(), r.ratio, ok ? "" : "MISSED");
    }
    if (!x.empty())
        std::printf(
            "under X: %.1f frames/s; the main thread waits in Present() %.0f%% of the "
            "time; %.1f MB resident before the window opened\n",
            x["fps"], x["presentWall"] * 100, x["rssBefore"]);
    std::printf("targets met: %d of %d\n", met, int(rows.size()));
    std::filesystem::remove_all(benchDir);
    return 0;
}
