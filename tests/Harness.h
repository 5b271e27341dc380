#pragma once
// Drives the real Application loop frame by frame, headless, with an injected clock, scripted
// keys, seeded randomness and an observer that records what each frame drew and played.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/Application.h"
#include "framework/SceneBase.h"
#include "platform/Platform.h"

namespace Harness {

/// A name for a table's case as ctest lists it: its number, then `text` with everything but
/// letters and digits made '_' (test names take nothing else).
inline std::string CaseName(size_t index, const std::string& text) {
    std::string name = "Case" + std::to_string(index);
    if (!text.empty()) name += '_';
    for (const char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

struct TextDraw {
    int x, y;
    Platform::Color color;
    std::string text;
    Platform::DrawState state;
};
struct ImageDraw {
    int handle, cx, cy;
    double scale, angle;
    bool transparent, mirror;
    Platform::DrawState state;
};
struct BoxDraw {
    int x1, y1, x2, y2;
    Platform::Color color;
    bool filled;
    Platform::DrawState state;
};

/// What the game did since the last Clear().
class Recorder : public Platform::Observer {
  public:
    void OnText(int x, int y, Platform::Color c, const std::string& t,
                const Platform::DrawState& s) override {
        texts.push_back({x, y, c, t, s});
    }
    void OnImage(int h, int cx, int cy, double scale, double angle, bool tr, bool mirror,
                 const Platform::DrawState& s) override {
        images.push_back({h, cx, cy, scale, angle, tr, mirror, s});
    }
    void OnBox(int x1, int y1, int x2, int y2, Platform::Color c, bool f,
               const Platform::DrawState& s) override {
        boxes.push_back({x1, y1, x2, y2, c, f, s});
    }
    void OnPlaySound(int h, bool loop) override { sounds.push_back(loop ? -h : h); }
    void OnStopSound(int h) override { stoppedSounds.push_back(h); }
    void OnPlayMusic(int h) override { musicPlayed.push_back(h); }
    void OnStopMusic(int h) override { musicStopped.push_back(h); }
    void OnPresent() override { ++presents; }
    void OnOpen(const Platform::DisplayConfig& c) override { opened.push_back(c); }
    void OnClose() override { ++closes; }
    void OnWindowIcon(int size, const std::vector<uint8_t>& rgba) override {
        icons.push_back({size, rgba});
    }
    void Clear() { *this = Recorder(); }

    /// The first text drawn equal to t, or null.
    const TextDraw* FindText(const std::string& t) const {
        for (const TextDraw& d : texts)
            if (d.text == t) return &d;
        return nullptr;
    }
    int CountSound(int handle) const {
        int n = 0;
        for (int h : sounds) n += h == handle;
        return n;
    }

    std::vector<TextDraw> texts;
    std::vector<ImageDraw> images;
    std::vector<BoxDraw> boxes;
    std::vector<int> sounds;  ///< handles; negative when looping
    std::vector<int> stoppedSounds, musicPlayed, musicStopped;
    int presents = 0;
    int closes = 0;                                           ///< Platform::Close() calls
    std::vector<Platform::DisplayConfig> opened;              ///< what Platform::Open was asked for
    std::vector<std::pair<int, std::vector<uint8_t>>> icons;  ///< size, then R, G, B, A bytes
};

/// Sets an environment variable (or unsets it, with no value) for the life of this object,
/// then puts back what was there before.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        Put(value);
    }
    ~ScopedEnv() { Put(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void Put(const std::optional<std::string>& v) {
        if (v)
            setenv(name_.c_str(), v->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    std::string name_;
    std::optional<std::string> old_;
};

/// Thrown by a helper whose precondition failed (the game did not start, a bout switched scene
/// early). GoogleTest reports the message and ends the test there: a failed ASSERT inside a
/// helper would only leave the helper, and the test would run on into a half-started game.
struct Stopped : std::runtime_error {
    using std::runtime_error::runtime_error;
};
[[noreturn]] inline void Stop(const std::string& why) {
    throw Stopped(why);
}

/// sRGB 0xRRGGBB to relative luminance, 0 (black) to 1 (white), as WCAG reckons it.
inline double Luminance(uint32_t c) {
    auto channel = [](uint32_t v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c >> 16 & 255) + 0.7152 * channel(c >> 8 & 255) +
           0.0722 * channel(c & 255);
}
/// WCAG's contrast ratio of two colours: 1 (the same) to 21 (black and white).
inline double Contrast(uint32_t a, uint32_t b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

inline const Platform::Color kWhite = Platform::MakeColor(255, 255, 255);
inline const Platform::Color kBlack = Platform::MakeColor(0, 0, 0);
inline const Platform::Color kRed = Platform::MakeColor(255, 0, 0);
inline const Platform::Color kGreen = Platform::MakeColor(0, 255, 0);
inline const Platform::Color kYellow = Platform::MakeColor(255, 255, 0);

/// An open window with the software path, and nothing of the game: for the platform's tests.
class PlatformTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Platform::DisplayConfig c;
        c.hardware = false;
        ASSERT_EQ(Platform::Open(c), 0);
    }
    void TearDown() override { Platform::Close(); }
};

/// A fresh game per test: temporary folder for Game.ini, fake clock, seeded randomness.
class GameTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    /// Writes Game.ini before Start().
    void WriteIni(const std::string& text);
    std::string ReadIni() const;
    /// InitLibrary() with what the entry point hands it: the loading scene, and the computer
    /// player the settings and app().launch ask for.
    int InitLibrary();
    /// PreInitLibrary and InitLibrary(), as the entry point does. Returns InitLibrary's result.
    int Start();
    /// The whole program: Application::Run() with what the entry point hands it.
    int Run();
    /// Start(); stops the test when the game did not start.
    void MustStart();
    /// MustStart(), then the loading screen's 26 frames, then `scene` replaces the title
    /// (OnEnter called). With null, the title stays. Stops the test when the title is not
    /// reached without an error box.
    void StartAt(Framework::SceneBase* scene);
    /// Start() and the loading screen, then a new T(args...) made with the settings read
    /// replaces the title (OnEnter called).
    template <typename T, typename... Args>
    T* StartScene(Args... args) {
        StartAt(nullptr);
        T* s = new T(args...);
        delete app().scene;
        app().scene = s;
        s->OnEnter();
        return s;
    }
    /// Runs loop passes until one more frame has been stepped (or the loop ended). Clears the
    /// recorder first, so it holds what that frame did. false when the loop has ended. Stops
    /// the test when the game was never started.
    bool Frame();
    /// n frames; false as soon as the loop ends.
    bool Frames(int n);
    /// Holds keys down for one frame, then releases them (released before the next frame).
    bool Tap(std::initializer_list<int> keys);
    void Hold(int key) { Platform::SetKey(key, true); }
    void Release(int key) { Platform::SetKey(key, false); }

    /// Sets an environment variable, or unsets it for null, until the test ends.
    void SetEnv(const char* name, const char* value);

    Framework::Application& app() { return Framework::Application::GetInstance(); }
    Framework::SceneBase* scene() { return app().scene; }
    template <typename T>
    T* SceneAs() {
        return dynamic_cast<T*>(app().scene);
    }

    Recorder rec;
    int64_t now = 1000;  ///< the fake millisecond clock
    bool ended = false;
    std::mt19937 rng{12345};
    std::vector<std::pair<std::string, std::string>> errors;  ///< message boxes shown
    std::string dir;  ///< temporary folder standing for the executable's
    /// Variables changed by SetEnv() and their values before (nullopt: unset).
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv;
};

/// A game test run in its own folder holding a copy of the resources, free to spoil them.
class CopiedResourcesTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        home = std::filesystem::current_path();
        std::filesystem::copy(home / "Resource", dir + "Resource",
                              std::filesystem::copy_options::recursive);
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        std::filesystem::current_path(home);
        GameTest::TearDown();
    }
    std::filesystem::path home;  ///< the folder the test started in
};

}  // namespace Harness
