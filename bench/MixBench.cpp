// The sound mix, measured as a player hears it: what SDL's disk driver writes (the very samples a
// sound card would get) while a recorded match against the computer plays on the real clock,
// with the tune and without it; and what a spectator joining mid-match hears while it catches
// up. For each: peak and RMS level (dBFS) and the samples at full scale (those a sound card
// clips), with the seconds they fall in. The recordings stay in the folder printed at the end,
// for sox: `sox -t raw -r 44100 -c 2 -e signed -b 16 FILE -n stats` (or `-e float -b 32`, as
// the table says). Run through ./bench/run, or alone from the repository root:
// build/bench/mix_bench [SECONDS of the match [REPLAY to play instead of a new match]].
#include <SDL2/SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchGame.h"
#include "framework/Application.h"
#include "net/Watch.h"
#include "scene/Journal.h"
#include "scene/NetPlay.h"
#include "scene/ReplayFile.h"
#include "scene/Watchers.h"

namespace {

using Framework::Application;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;  // the game's mixer: 44.1 kHz stereo
constexpr int kChannels = 2;

std::string benchDir;

// Counts the effects the game starts (after the hearing filter of its loop driver).
struct EffectCounter : Platform::Observer {
    void OnPlaySound(int, bool) override { ++started; }
    long started = 0;
};

// Game.ini: the game's pace (frame wait by the timer) and `ini`.
void Fresh(const std::string& ini) {
    BenchGame::Fresh(benchDir, "FpsControl=0\n" + ini);
}

// A person (player 1) against the computer at level 3 for `seconds` of the match, played on
// the fake clock without sound; returns the replay saved. The person strikes every 0.7 to
// 2.5 s, whatever the ring does, and confirms each verdict 0.5 to 1.5 s late.
std::string Record(int seconds) {
    Fresh("[Sound]\nBgm=0\nSe=0\n[Input]\nDevice=0\n[Game]\nComputer=3\nWin=7\nGallery=1\n");
    std::mt19937 person(7);
    const int b1 = Platform::PadButton(1), b2 = Platform::PadButton(2);
    int nextStrike = 60, nextConfirm = 0;
    return BenchGame::RecordMatch(benchDir, seconds, [&](int f) {
        int pad = f == 12 || f == 40 ? b1 : 0;  // the rules, then a wrestler
        if (f >= nextStrike) {
            pad |= b1;
            nextStrike = f + 42 + int(person() % 108);
        }
        if (f >= nextConfirm) {
            pad |= b2;
            nextConfirm = f + 30 + int(person() % 60);
        }
        return pad;
    });
}

// Sends SDL's sound to `file` (the disk driver, paced like a sound card) from the next
// Platform::Open() on.
void RecordSoundTo(const std::string& file) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
}

// The format the mixer opened the device in (AUDIO_S16SYS or AUDIO_F32SYS).
uint16_t DeviceFormat() {
    int rate = 0, channels = 0;
    uint16_t format = 0;
    if (!Mix_QuerySpec(&rate, &format, &channels) || rate != kRate || channels != kChannels) {
        std::fprintf(stderr, "the mixer is not open at %d Hz, %d channels\n", kRate, kChannels);
        std::abort();
    }
    return format;
}

struct Levels {
    double peakDb = -200, rmsDb = -200;
    long clipped = 0;               // samples at full scale
    int secondsClipped = 0;         // seconds with at least one
    int seconds = 0;                // seconds measured
    double loudestSecondDb = -200;  // the RMS of the loudest second
};

double Db(double v) {
    return v > 0 ? 20 * std::log10(v) : -200;
}

// Levels of the samples in `file` (in `format`), in the seconds [from, to) of it.
Levels Measure(const std::string& file, uint16_t format, double from, double to) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool isFloat = format == AUDIO_F32SYS;
    const size_t width = isFloat ? 4 : 2;
    const size_t count = bytes.size() / width;
    auto sample = [&](size_t i) {
        if (isFloat) {
            float v;
            std::memcpy(&v, &bytes[i * 4], 4);
            return double(v);
        }
        int16_t v;
        std::memcpy(&v, &bytes[i * 2], 2);
        return v / 32768.0;
    };
    const size_t perSecond = size_t(kRate) * kChannels;
    const size_t first = std::min(count, size_t(from * kRate) * kChannels);
    const size_t last = std::min(count, size_t(to * kRate) * kChannels);
    Levels l;
    double sum = 0, peak = 0;
    for (size_t s = first; s < last; s += perSecond) {
        long clippedHere = 0;
        double sumHere = 0;
        const size_t end = std::min(last, s + perSecond);
        for (size_t i = s; i < end; ++i) {
            const double v = std::fabs(sample(i));
            peak = std::max(peak, v);
            sumHere += v * v;
            // Full scale: what a 16-bit sound card holds at its largest.
            clippedHere += v >= 32767.0 / 32768.0;
        }
        sum += sumHere;
        l.clipped += clippedHere;
        l.secondsClipped += clippedHere > 0;
        ++l.seconds;
        // A last part-second is no second: a quiet tail would look loud on its own.
        if (end - s == perSecond)
            l.loudestSecondDb =
                std::max(l.loudestSecondDb, 10 * std::log10(sumHere / double(end - s) + 1e-30));
    }
    l.peakDb = Db(peak);
    l.rmsDb = last > first ? 10 * std::log10(sum / double(last - first) + 1e-30) : -200;
    return l;
}

struct Take {
    std::string name, file;
    uint16_t format = 0;
    Levels levels;
    long effects = 0;
};

// Plays `replay` on the real clock, sound recorded to `file`; the levels of the match.
Take PlayMatch(const std::string& name, const std::string& replay, bool music) {
    Take t;
    t.name = name;
    t.file = benchDir + name + ".raw";
    RecordSoundTo(t.file);
    Fresh(std::string("[Sound]\nSe=1\nBgm=") + (music ? "1" : "0") + "\n");
    Application& app = Application::GetInstance();
    std::string error;
    std::unique_ptr<Scene::ReplayPlayer> player = Scene::ReplayPlayer::Open(replay, error);
    if (!player) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    app.netPlay = player.release();
    EffectCounter effects;
    Platform::GetHooks().observer = &effects;
    BenchGame::Start();
    t.format = DeviceFormat();
    while (app.RunPass()) {
    }
    Platform::Close();
    Platform::GetHooks().observer = nullptr;
    t.effects = effects.started;
    t.levels = Measure(t.file, t.format, 0, 1e9);
    return t;
}

// A spectator joins a match `joinAfter` seconds in (all of them waiting for it at once) and
// watches `watchSeconds` more; its sound is recorded. Its levels in the second after the match
// came to it (the catch-up) are returned as `burst`, the rest as the take's.
Take Watch(const std::string& replay, int joinAfter, int watchSeconds, Take& burst) {
    Scene::Replay match;
    std::string error;
    std::string bytes;
    {
        std::ifstream in(replay, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (!Scene::DecodeReplay(bytes, match, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    std::unique_ptr<Net::SpectatorFeed> feed =
        Net::SpectatorFeed::Open(0, Scene::BuildIdentity(), error);
    if (!feed) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    Scene::Replay header = match;
    header.inputs.clear();
    const std::string head = Scene::EncodeReplay(header);
    feed->Begin(std::vector<uint8_t>(head.begin(), head.end()));
    size_t added = 0;
    auto add = [&](size_t upTo) {
        for (; added < std::min(upTo, match.inputs.size()); ++added)
            feed->Add({uint8_t(match.inputs[added][0]), uint8_t(match.inputs[added][1])});
    };
    add(size_t(joinAfter) * 60);

    Take t;
    t.file = benchDir + "watcher.raw";
    RecordSoundTo(t.file);
    Fresh("[Sound]\nSe=1\nBgm=1\n");
    Application& app = Application::GetInstance();
    Framework::LaunchOptions options;
    options.watch = true;
    options.joinHost = "127.0.0.1";
    options.port = feed->port() - Net::kSpectatePortOffset;
    std::unique_ptr<Scene::Watcher> owned = Scene::Watcher::Start(options, error);
    if (!owned) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    Scene::Watcher* watcher = owned.get();
    app.netPlay = owned.release();
    EffectCounter effects;
    Platform::GetHooks().observer = &effects;
    // The host goes on at 60 frames a second while the watcher connects and catches up.
    const Clock::time_point opened = Clock::now();
    Platform::GetHooks().sleep = [&](int ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        const double s = std::chrono::duration<double>(Clock::now() - opened).count();
        add(size_t(joinAfter * 60 + s * 60));
        feed->Poll();
    };
    BenchGame::Start();
    t.format = DeviceFormat();
    double came = -1;
    long effectsBefore = 0;
    while (app.RunPass()) {
        const double s = std::chrono::duration<double>(Clock::now() - opened).count();
        if (came < 0 && watcher->player() && watcher->player()->started()) {
            came = s;
            effectsBefore = effects.started;
        }
        if (came >= 0 && s > came + 1 && burst.effects == 0)
            burst.effects = effects.started - effectsBefore;
        if (came >= 0 && s > came + watchSeconds) break;
    }
    Platform::Close();
    Platform::GetHooks().observer = nullptr;
    t.effects = effects.started - effectsBefore - burst.effects;
    burst.name = "watcher: the second after joining";
    burst.file = t.file;
    burst.format = t.format;
    burst.levels = Measure(t.file, t.format, came, came + 1);
    t.name = "watcher: the " + std::to_string(watchSeconds - 1) + " s after";
    t.levels = Measure(t.file, t.format, came + 1, came + watchSeconds);
    return t;
}

void Print(const Take& t) {
    const Levels& l = t.levels;
    std::printf("%-38s %-5s %7.2f %7.2f %7.2f %8ld %5d of %-4d %7ld\n", t.name.c_str(),
                t.format == AUDIO_F32SYS ? "f32" : "s16", l.peakDb, l.rmsDb, l.loudestSecondDb,
                l.clipped, l.secondsClipped, l.seconds, t.effects);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    char pattern[] = "/tmp/mix-bench-XXXXXX";
    benchDir = std::string(mkdtemp(pattern)) + "/";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A replay given is played instead of a new one (the same match measured again).
    const std::string replay = argc > 2 ? argv[2] : Record(seconds);
    const Take withMusic = PlayMatch("match", replay, true);
    const Take effectsOnly = PlayMatch("match-without-music", replay, false);
    Take burst;
    const Take watcher = Watch(replay, seconds / 2, 6, burst);
    Application::GetInstance().Reset();
    std::printf("\n%-38s %-5s %7s %7s %7s %8s %-10s %7s\n", "recording", "fmt", "peak", "RMS",
                "loudest", "clipped", "seconds", "effects");
    std::printf("%-38s %-5s %7s %7s %7s %8s %-10s %7s\n", "", "", "dBFS", "dBFS", "1 s", "samples",
                "clipped", "started");
    long clipped = 0;
    for (const Take* t : {&withMusic, &effectsOnly, const_cast<const Take*>(&burst), &watcher}) {
        Print(*t);
        clipped += t->levels.clipped;
    }
    std::printf("%-38s %-10s %12ld\n", "samples at full scale, all recordings", "0", clipped);
    std::printf("\nthe match: %s\nrecordings (44.1 kHz stereo, raw) in %s\n", replay.c_str(),
                benchDir.c_str());
    return 0;
}
