// The tune: a broken MIDI file is refused before the synthesiser sees it, with an audio device
// or without one, while a well-formed tune without a soundfont to play it just stays silent.
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <fluidsynth.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "Harness.h"
#include "platform/Internal.h"
#include "scene/Title.h"

namespace {

namespace fs = std::filesystem;

const char* const kTune = "Resource/sound/amepato.mid";

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// Sets an environment variable (null: unsets it) for as long as it lives.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

  private:
    std::string name_, old_;
    bool had_ = false;
};

/// Where the sound goes: SDL's audio driver, and the soundfont list (null: the usual places).
struct AudioSetup {
    const char* name;
    const char* driver;
    const char* soundFonts;
};

const AudioSetup kSetups[] = {
    {"Device", "dummy", nullptr},
    {"DeviceWithoutSoundfont", "dummy", "/nonexistent/none.sf2"},
    {"NoDevice", "no-such-driver", nullptr},
};

void PrintTo(const AudioSetup& s, std::ostream* os) {
    *os << s.name;
}

std::string SetupName(const ::testing::TestParamInfo<AudioSetup>& p) {
    return p.param.name;
}

/// MIDI files of every kind of damage, each made from the real tune (which the table below
/// reads as: a header "MThd", 6, format, 1 track, 480 ticks a quarter; one track "MTrk").
std::vector<std::pair<std::string, std::string>> BrokenTunes() {
    const std::string real = Slurp(kTune);
    EXPECT_EQ(real.substr(0, 4), "MThd");
    EXPECT_EQ(real.substr(14, 4), "MTrk");
    std::mt19937 rng(7);
    std::string random(4000, '\0');
    for (char& c : random) c = char(rng());
    std::string smpte = real;
    smpte[12] = char(0xE7);  // -25 frames a second,
    smpte[13] = 40;          // 40 ticks a frame
    std::string zeroTracks = real.substr(0, 14);
    zeroTracks[11] = 0;
    std::string trackPastTheEnd = real;
    trackPastTheEnd[20] = char(trackPastTheEnd[20] + 1);  // 256 bytes more than there are
    std::string tooManyTracks = real;
    tooManyTracks[11] = 2;
    const std::string header = real.substr(0, 14);
    auto withTrack = [&](const std::string& events) {
        const std::string length = {0, 0, 0, char(events.size())};
        return header + "MTrk" + length + events;
    };
    std::string longHeader = real.substr(0, 14) + std::string(2, '\0') + real.substr(14);
    longHeader[7] = 8;  // a standard file may have it, but the synthesiser takes only 6
    const std::string note("\x00\x90\x40\x40\x60\x80\x40\x00", 8);  // 96 ticks long
    const std::string end("\x00\xFF\x2F\x00", 4);
    return {
        {"empty", ""},
        {"random bytes", random},
        {"first half", real.substr(0, real.size() / 2)},
        {"zero tracks", zeroTracks},
        {"SMPTE timing", smpte},
        {"track longer than the file", trackPastTheEnd},
        {"fewer tracks than the header says", tooManyTracks},
        {"header of 8 bytes", longHeader},
        {"chunk of another kind before the track",
         header + std::string("XTRA\x00\x00\x00\x02\x01\x02", 10) + real.substr(14)},
        {"no end of track", withTrack(note)},
        {"data byte where a status belongs", withTrack(note.substr(0, 1) + note.substr(2) + end)},
        {"tempo of 2 bytes", withTrack(std::string("\x00\xFF\x51\x02\x07\xA1", 6) + note + end)},
        {"end of track with a byte", withTrack(note + std::string("\x00\xFF\x2F\x01\x00", 5))},
        {"0xF7 escape", withTrack(std::string("\x00\xF7\x01\x01", 4) + note + end)},
        {"lasting no time", withTrack(std::string("\x00\x90\x40\x40\x00\x80\x40\x00", 8) + end)},
    };
}

/// The platform opened with an audio setup, on its own; a folder for the files made.
class TuneLoadTest : public ::testing::TestWithParam<AudioSetup> {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tune-test-XXXXXX";
        dir = std::string(mkdtemp(pattern)) + "/";
        Platform::DisplayConfig c;
        c.hardware = false;
        ASSERT_EQ(Platform::Open(c), 0);
        const bool device = std::string(GetParam().driver) != "no-such-driver";
        ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO) != 0, device) << "the setup this test is about";
    }
    void TearDown() override {
        Platform::Close();
        fs::remove_all(dir);
    }
    int Load(const std::string& bytes) {
        const std::string path = dir + "amepato.mid";
        std::ofstream(path, std::ios::binary) << bytes;
        return Platform::LoadMusic(path.c_str());
    }

    ScopedEnv driver{"SDL_AUDIODRIVER", GetParam().driver};
    ScopedEnv soundFonts{"SDL_SOUNDFONTS", GetParam().soundFonts};
    std::string dir;
};

TEST_P(TuneLoadTest, BrokenTunesAreRefusedAndWellFormedOnesTaken) {
    for (const auto& [name, bytes] : BrokenTunes()) EXPECT_EQ(Load(bytes), -1) << name;
    EXPECT_GT(Load(Slurp(kTune)), 0) << "the game's own tune";
    // Format 0, one track with a system exclusive message, a program change (one data byte)
    // and a note whose end is in running status.
    const std::string events(
        "\x00\xF0\x02\x7E\xF7"
        "\x00\xC0\x05"
        "\x00\x90\x40\x40"
        "\x83\x60\x40\x00"
        "\x00\xFF\x2F\x00",
        20);
    const std::string track = "MTrk" + std::string("\x00\x00\x00", 3) + char(events.size());
    EXPECT_GT(
        Load(std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0", 14) + track + events), 0)
        << "a tune with the less common parts of the format";
}

// A tune well formed in every byte that asks for more notes at once than the synthesiser has
// voices for: it warns for every note it cannot play, gigabytes of it.
std::string Chord(int notes, int repeats) {
    std::string events;
    for (int r = 0; r < repeats; ++r) {
        for (int i = 0; i < notes; ++i)
            events += std::string{0, char(0x90 | (i / 128)), char(i % 128), 0x40};
        for (int i = 0; i < notes; ++i)  // 96 ticks later for the first, at once for the rest
            events += std::string{char(i ? 0 : 0x60), char(0x80 | (i / 128)), char(i % 128), 0};
    }
    events += std::string("\x00\xFF\x2F\x00", 4);
    const uint32_t n = uint32_t(events.size());
    return std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0", 14) + "MTrk" +
           std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + events;
}

TEST_P(TuneLoadTest, TunesAskingTooManyNotesAtOnceAreRefused) {
    EXPECT_GT(Load(Chord(64, 1)), 0) << "64 notes at once";
    EXPECT_GT(Load(Chord(8, 500)), 0) << "8 notes at once, 500 times over";
    EXPECT_EQ(Load(Chord(65, 1)), -1) << "65 notes at once";
    EXPECT_EQ(Load(Chord(1000, 1)), -1) << "a chord of 1000 notes";
    EXPECT_EQ(Load(Chord(50, 1001)), -1) << "more than 100,000 note events";
}

INSTANTIATE_TEST_SUITE_P(Audio, TuneLoadTest, ::testing::ValuesIn(kSetups), SetupName);

/// The whole game in a folder of its own, with a copy of the resources, under an audio setup.
class TuneGameTest : public Harness::CopiedResourcesTest,
                     public ::testing::WithParamInterface<AudioSetup> {
  protected:
    ScopedEnv driver{"SDL_AUDIODRIVER", GetParam().driver};
    ScopedEnv soundFonts{"SDL_SOUNDFONTS", GetParam().soundFonts};
};

TEST_P(TuneGameTest, TheTitlePlaysTheTune) {
    WriteIni("[Debug]\nLog=1\n");
    StartAt(nullptr);
    ASSERT_NE(SceneAs<Scene::Title>(), nullptr);
    EXPECT_TRUE(errors.empty());
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Framework::currentBgmKind, 2) << "the tune is the music playing";
    ASSERT_TRUE(Frames(10)) << "and the game goes on";
    const std::string log = Slurp(dir + "Log.txt");
    EXPECT_EQ(log.find("soundfont") != std::string::npos, GetParam().soundFonts != nullptr)
        << "the log says why the tune is silent, and only then:\n"
        << log;
}

TEST_P(TuneGameTest, BrokenTuneIsReportedAndEndsTheGame) {
    std::string half = Slurp(kTune);
    half.resize(half.size() / 2);
    std::ofstream(kTune, std::ios::binary) << half;
    ASSERT_EQ(Start(), 0);
    EXPECT_TRUE(Frame()) << "the frame that finds it completes";
    EXPECT_FALSE(app().running);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, "Error");
    EXPECT_EQ(errors[0].second, "以下のファイルを開けませんでした。\r\n-> amepato.mid");
    EXPECT_FALSE(Frame());
}

INSTANTIATE_TEST_SUITE_P(Audio, TuneGameTest, ::testing::ValuesIn(kSetups), SetupName);

}  // namespace

namespace {

// The game's volumes (0..255) as the mixer holds them (0..128), read back from the mixer itself,
// for the music and for a sound effect alike.
TEST(VolumeTest, TheGamesScaleLandsOnTheMixersOwn) {
    ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
    Platform::DisplayConfig c;
    c.hardware = false;
    ASSERT_EQ(Platform::Open(c), 0);
    ASSERT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the setup this test is about";
    const int sound = Platform::LoadSound("Resource/sound/hit16.wav", 1);
    ASSERT_GT(sound, 0);
    const struct { int game, mixer; } kCases[] = {{0, 0}, {64, 32}, {128, 64}, {255, 128}};
    for (const auto& v : kCases) {
        Platform::SetMusicVolume(v.game);
        EXPECT_EQ(Mix_VolumeMusic(-1), v.mixer) << "music at " << v.game;
        Platform::SetSoundVolume(sound, v.game);
        EXPECT_EQ(Platform::Internal::MixerSoundVolume(sound), v.mixer) << "effect at " << v.game;
    }
    Platform::SetMusicVolume(255);
    Platform::Close();
}

// The platform opened with its log in a folder of the test's own, and what the log holds once
// it is closed again.
class LibraryLogTest : public testing::Test {
  protected:
    void OpenWithLog() {
        char pattern[] = "/tmp/library-log-XXXXXX";
        dir_ = std::string(mkdtemp(pattern)) + "/";
        Platform::GetHooks().executableDir = dir_;
        Platform::DisplayConfig c;
        c.hardware = false;
        c.log = true;
        ASSERT_EQ(Platform::Open(c), 0);
    }
    std::string CloseAndReadLog() {
        Platform::Close();
        Platform::Internal::SetLog(false);
        Platform::ResetHooks();
        const std::string log = Slurp(dir_ + "Log.txt");
        fs::remove_all(dir_);
        return log;
    }

  private:
    std::string dir_;
};

// The synthesiser's own log, flooded as a hostile tune would: the terminal gets nothing, and our
// log a few lines and a count.
TEST_F(LibraryLogTest, SynthesiserFloodIsCutToAFewLinesAndACount) {
    ASSERT_NO_FATAL_FAILURE(OpenWithLog());
    testing::internal::CaptureStderr();
    for (int i = 0; i < 10000; ++i) fluid_log(FLUID_WARN, "no voice for note %d", i);
    Platform::PumpEvents();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string log = CloseAndReadLog();
    EXPECT_EQ(err, "") << "nothing on the terminal";
    int lines = 0;
    for (size_t at = log.find("no voice for note"); at != std::string::npos;
         at = log.find("no voice for note", at + 1))
        ++lines;
    EXPECT_GE(lines, 1) << log;
    EXPECT_LE(lines, 6) << "a few a second at most:\n" << log;
    EXPECT_NE(log.find("more lines left out"), std::string::npos) << log;
}

// A flood that lasts for many frames: its count of lines left out is written once the second
// it belongs to is over (or the sound closes), not at every frame.
TEST_F(LibraryLogTest, LongFloodCountsLeftOutLinesOnceASecond) {
    ASSERT_NO_FATAL_FAILURE(OpenWithLog());
    const uint64_t start = SDL_GetTicks64();
    constexpr int kFrames = 30;
    for (int frame = 0; frame < kFrames; ++frame) {
        for (int i = 0; i < 100; ++i) fluid_log(FLUID_WARN, "no voice for note %d", i);
        Platform::PumpEvents();
    }
    const uint64_t seconds = (SDL_GetTicks64() - start) / 1000;
    const std::string log = CloseAndReadLog();
    int counts = 0;
    long counted = 0;
    for (size_t at = log.find("sound libraries: "); at != std::string::npos;
         at = log.find("sound libraries: ", at + 1)) {
        ++counts;
        counted += std::atol(log.c_str() + at + 17);
    }
    // One count for each second begun, the last one written when the sound closes.
    EXPECT_GE(counts, 1) << log;
    EXPECT_LE(counts, int(seconds) + 1) << "a count line a frame floods the log again:\n" << log;
    int kept = 0;
    for (size_t at = log.find("no voice for note"); at != std::string::npos;
         at = log.find("no voice for note", at + 1))
        ++kept;
    EXPECT_EQ(kept + counted, kFrames * 100) << "every line kept or counted:\n" << log;
}

// No sound card at all (ALSA finds none): one line says the game plays silently, instead of
// the ALSA library's own eight.
TEST_F(LibraryLogTest, NoSoundCardIsOneLine) {
    ScopedEnv driver{"SDL_AUDIODRIVER", "alsa"};
    Platform::DisplayConfig c;
    c.hardware = false;
    testing::internal::CaptureStderr();
    ASSERT_EQ(Platform::Open(c), 0);
    const bool device = SDL_WasInit(SDL_INIT_AUDIO) != 0;
    Platform::Close();
    const std::string err = testing::internal::GetCapturedStderr();
    if (device) GTEST_SKIP() << "this machine has a sound card";
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("plays silently"), std::string::npos) << err;
}

}  // namespace
