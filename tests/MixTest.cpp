// The sound mix as the sound card gets it: both players striking in one frame (or mashing their
// buttons), over the tune or alone, never reach full scale, and the strikes keep the loudness they
// had before the mix had headroom (within 3 dB of the same sounds added and clipped). Read from the
// mixer's own thread as it sends each mix (Platform::Hooks::mixed), while a real bout plays.
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "Harness.h"
#include "scene/GamePlay.h"

namespace {

namespace Key = Platform::Key;

// A 16-bit sound card holds nothing larger: a sample this large is clipped.
constexpr double kFullScale = 32767.0 / 32768.0;
constexpr int kRate = 44100, kChannels = 2;  // the mixer's
constexpr int kCountdown = 210;              // updates before the fight

// The mixes, as the mixer's thread hands them over.
class MixTap {
  public:
    /// From the next Platform::Open() on.
    void Install() {
        Platform::GetHooks().mixed = [this](const float* s, size_t n) { Take(s, n); };
    }
    /// What was mixed from now until at least `samples` more have come (10 s at most).
    struct Stretch {
        size_t samples = 0;
        double peak = 0, energy = 0;
    };
    Stretch Next(size_t samples) {
        Start();
        return Until(samples);
    }
    /// Starts a stretch now.
    void Start() {
        std::lock_guard<std::mutex> hold(lock_);
        stretch_ = Stretch();
    }
    /// Samples mixed since Start().
    size_t Count() {
        std::lock_guard<std::mutex> hold(lock_);
        return stretch_.samples;
    }
    /// The stretch since Start() once at least `samples` have come in it (10 s at most).
    Stretch Until(size_t samples) {
        std::unique_lock<std::mutex> hold(lock_);
        arrived_.wait_for(hold, std::chrono::seconds(10),
                          [&] { return stretch_.samples >= samples; });
        return stretch_;
    }
    double peak() {
        std::lock_guard<std::mutex> hold(lock_);
        return peak_;
    }

  private:
    void Take(const float* s, size_t n) {
        std::lock_guard<std::mutex> hold(lock_);
        for (size_t i = 0; i < n; ++i) {
            const double v = std::fabs(double(s[i]));
            peak_ = std::max(peak_, v);
            stretch_.peak = std::max(stretch_.peak, v);
            stretch_.energy += v * v;
        }
        stretch_.samples += n;
        arrived_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable arrived_;
    Stretch stretch_;
    double peak_ = 0;
};

// A resource's samples, -1..1 (the game's effects are 16-bit mono at 22.05 kHz).
std::vector<double> Samples(const std::string& file) {
    SDL_AudioSpec spec;
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(file.c_str(), &spec, &data, &length)) Harness::Stop(file + " unreadable");
    if (spec.format != AUDIO_S16LSB || spec.channels != 1 || spec.freq != 22050)
        Harness::Stop(file + ": not the 16-bit mono 22.05 kHz sound this test reads");
    std::vector<double> v(length / 2);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = reinterpret_cast<const int16_t*>(data)[i] / 32768.0;
    SDL_FreeWAV(data);
    return v;
}

struct StrikeCase {
    const char* name;
    bool music;
    bool strikes[2];  // player 1's (hit16), player 2's (hit30)
    int times;        // strikes of each, every other frame
};

void PrintTo(const StrikeCase& c, std::ostream* os) {
    *os << c.name;
}

class MixTest : public Harness::GameTest, public ::testing::WithParamInterface<StrikeCase> {
  protected:
    // The fixture's, not the test body's: the mixer's thread hands it mixes until TearDown
    // closes the device, after the body has returned.
    MixTap tap;
};

TEST_P(MixTest, StrikesTogetherNeverReachFullScaleAndKeepTheirLoudness) {
    const StrikeCase& c = GetParam();
    tap.Install();
    // Two keyboards (Z strikes for player 1, M for player 2), no cushions.
    WriteIni(std::string("[Input]\nDevice=3\n[Game]\nGallery=0\n[Sound]\nSe=1\nBgm=") +
             (c.music ? "1" : "0") + "\n");
    StartScene<Scene::GamePlay>(0, 0, 0, 7, 0, 0);
    ASSERT_TRUE(Frames(kCountdown + 5));
    // A quarter of a second of the bout before the strikes: the tune, or silence.
    const MixTap::Stretch before = tap.Next(kRate / 4 * kChannels);
    ASSERT_GE(before.samples, size_t(kRate / 4 * kChannels)) << "the mixer is not mixing";
    if (c.music)
        EXPECT_GT(before.peak, 0.05) << "the tune plays under the strikes";
    else
        EXPECT_EQ(before.peak, 0.0);

    // The sounds as the mix used to add them, clipped: the loudness to keep.
    std::vector<double> today;
    for (int k = 0; k < 2; ++k) {
        if (!c.strikes[k]) continue;
        const std::vector<double> s =
            Samples(k == 0 ? "Resource/sound/hit16.wav" : "Resource/sound/hit30.wav");
        today.resize(std::max(today.size(), s.size()));
        for (size_t i = 0; i < s.size(); ++i) today[i] += s[i];
    }
    for (double& v : today) v = std::clamp(v, -kFullScale, kFullScale);
    // The strikes, and what the mix makes of them: from before the first, however long the
    // mixer's thread (which runs on the real clock) took meanwhile.
    tap.Start();
    for (int i = 0; i < c.times; ++i) {
        if (c.strikes[0]) Hold(Key::Z);
        if (c.strikes[1]) Hold(Key::M);
        ASSERT_TRUE(Frame());
        Release(Key::Z);
        Release(Key::M);
        ASSERT_TRUE(Frame());
    }
    // At 44.1 kHz stereo, each sample of the 22.05 kHz mono sound is four; and a mix more, for
    // the one that may have begun before the strikes.
    const size_t length = today.size() * 4;
    const MixTap::Stretch after = tap.Until(tap.Count() + length + 2048 * kChannels);
    ASSERT_GE(after.samples, length) << "the mixer stopped";

    EXPECT_LT(tap.peak(), kFullScale) << "a sample at full scale";
    EXPECT_GT(after.peak, 0.5) << "the strikes are heard, near the top of the scale";
    if (!c.music && c.times == 1) {
        double energy = 0;
        for (double v : today) energy += v * v;
        const double todayDb = 10 * std::log10(energy / double(today.size()));
        const double nowDb = 10 * std::log10(after.energy / double(length));
        EXPECT_NEAR(nowDb, todayDb, 3.0) << "the strikes' RMS level, dBFS";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bout, MixTest,
    ::testing::Values(StrikeCase{"BothOverTheTune", true, {true, true}, 1},
                      StrikeCase{"BothWithoutMusic", false, {true, true}, 1},
                      StrikeCase{"OneWithoutMusic", false, {true, false}, 1},
                      // Both mashing their buttons: every buffer of both sounds at once (the
                      // test's frames take no time).
                      StrikeCase{"BothThreeTimesOverTheTune", true, {true, true}, 3}),
    [](const ::testing::TestParamInfo<StrikeCase>& i) { return i.param.name; });

}  // namespace
