// Replays, measured: what a minute of a match costs on disk, and how fast a replay plays back
// headless, at 4x speed (paced by the game's loop) and unthrottled (no frame wait); and what a
// spectator costs the host. Run through ./bench/run, or alone from the repository root:
// build/bench/replay_bench [SECONDS of play].
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchGame.h"
#include "framework/Application.h"
#include "net/Watch.h"
#include "scene/Journal.h"

namespace {

namespace fs = std::filesystem;
using Framework::Application;
using Clock = std::chrono::steady_clock;

std::string benchDir;

// A person (player 1, scripted) against the computer, for `seconds` of the match, on the fake
// clock; returns the replay saved.
std::string Record(int seconds) {
    BenchGame::Fresh(benchDir,
                     "FpsControl=0\n[Sound]\nBgm=0\nSe=0\n[Input]\nDevice=0\n"
                     "[Game]\nComputer=3\nWin=7\nGallery=3\n");
    // Confirm the rules, pick, then strike and confirm verdicts on a rhythm of its own.
    const int b1 = Platform::PadButton(1), b2 = Platform::PadButton(2);
    return BenchGame::RecordMatch(benchDir, seconds, [&](int f) {
        return f == 12 || f == 40 || f % 97 == 0 ? b1 : f % 61 == 0 ? b2 : 0;
    });
}

struct Playback {
    double framesPerSecond = 0;
    long frames = 0;
};

// Plays `file` to its end on the real clock.
Playback Play(const std::string& file, bool fast) {
    BenchGame::Fresh(benchDir, std::string(fast ? "FpsControl=0\n" : "FpsControl=2\n") +
                                   "[Sound]\nBgm=0\nSe=0\n");
    Application& app = Application::GetInstance();
    std::string error;
    std::unique_ptr<Scene::ReplayPlayer> player = Scene::ReplayPlayer::Open(file, error);
    if (!player) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    Scene::ReplayPlayer* replay = player.get();
    app.netPlay = player.release();
    BenchGame::Start();
    while (!replay->started()) app.RunPass();
    const int first = app.frameCount;
    const Clock::time_point t0 = Clock::now();
    if (fast) Platform::SetVirtualPad(1, Platform::PadButton(1));
    for (int pass = 0; app.RunPass(); ++pass)
        if (pass == 50) Platform::SetVirtualPad(1, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    Playback p;
    p.frames = app.frameCount - first;
    p.framesPerSecond = p.frames / seconds;
    return p;
}

// What one watcher costs the host: bytes per second sent to it, IP and UDP headers included,
// while a match is confirmed at 60 frames a second for `seconds` (real time, over loopback).
double SpectatorBytesPerSecond(int seconds) {
    std::string error;
    std::unique_ptr<Net::SpectatorFeed> feed = Net::SpectatorFeed::Open(0, "bench", error);
    std::unique_ptr<Net::SpectatorLink> link =
        feed ? Net::SpectatorLink::Connect("127.0.0.1", feed->port(), "bench", error) : nullptr;
    if (!link) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    feed->Begin(std::vector<uint8_t>(80, 1));
    while (feed->count() < 1 || link->match() < 1) {
        feed->Poll();
        link->Poll(1);
    }
    const uint64_t before = feed->bytesSent();
    const Clock::time_point t0 = Clock::now();
    Clock::time_point next = t0;
    for (int frame = 0; frame < seconds * 60; ++frame) {
        next += std::chrono::microseconds(16667);
        // Inputs change now and then, as a player's do.
        feed->Add({uint8_t(frame / 23 % 4), uint8_t(frame / 31 % 4)});
        feed->Poll();
        while (Clock::now() < next) {
            link->Poll(1);
            link->Acknowledge(link->frames().size());
        }
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    return double(feed->bytesSent() - before) / elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    char pattern[] = "/tmp/replay-bench-XXXXXX";
    benchDir = std::string(mkdtemp(pattern)) + "/";
    const std::string file = Record(seconds);
    std::string error;
    const double frames = double(Scene::ReplayPlayer::Open(file, error)->replay().inputs.size());
    const double bytesPerMinute = double(fs::file_size(file)) * 3600.0 / frames;
    const Playback fast = Play(file, true);
    const Playback free = Play(file, false);
    Platform::Close();
    // The bout's world goes before the physics' memory does at exit.
    Application::GetInstance().Reset();
    const double perSpectator = SpectatorBytesPerSecond(10);
    std::printf("\n%-50s %-10s %12s\n", "figure", "target", "measured");
    std::printf("%-50s %-10s %12.0f\n", "replay bytes per minute (person vs computer)", "<= 2048",
                bytesPerMinute);
    std::printf("%-50s %-10s %12.0f\n", "playback at 4x, frames/s (real time: 60)", "~240",
                fast.framesPerSecond);
    std::printf("%-50s %-10s %12.0f (%.0fx real time)\n", "playback unthrottled, frames/s",
                ">= 1200", free.framesPerSecond, free.framesPerSecond / 60.0);
    std::printf("%-50s %-10s %12.0f\n", "host bandwidth per spectator, bytes/s (IP+UDP)", "small",
                perSpectator);
    fs::remove_all(benchDir);
    return 0;
}
