// The window as the player sees it: no invisible game without a display, the picture filling
// any window size with pixels of one size, and the text font as a start-up requirement.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "Harness.h"
#include "framework/rc/RcLoader.h"
#include "platform/Internal.h"

namespace {

namespace fs = std::filesystem;

/// Sets (or with null, removes) an environment variable for one scope, then puts back what
/// was there.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

  private:
    std::string name_;
    std::optional<std::string> old_;
};

/// Makes SDL pick `driver` the way its fallback does when no display answers: by its own
/// choice, without SDL_VIDEODRIVER in the environment asking for it.
class ScopedFallback {
  public:
    explicit ScopedFallback(const char* driver) : env_("SDL_VIDEODRIVER", nullptr) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    }
    ~ScopedFallback() { SDL_ResetHint(SDL_HINT_VIDEODRIVER); }

  private:
    ScopedEnv env_;
};

Platform::DisplayConfig Software() {
    Platform::DisplayConfig c;
    c.hardware = false;
    return c;
}

TEST(VideoDriver, ADriverThatShowsNothingOnlyWhenTheEnvironmentAsksForIt) {
    const struct {
        const char* fallback;  // SDL's own choice, with SDL_VIDEODRIVER unset
        const char* asked;     // SDL_VIDEODRIVER
        int expected;
    } cases[] = {
        {"offscreen", nullptr, -1},
        {"dummy", nullptr, -1},
        {nullptr, "offscreen", 0},
        {nullptr, "dummy", 0},
        {nullptr, "no-such-driver,OFFSCREEN", 0},
    };
    for (const auto& c : cases) {
        std::optional<ScopedFallback> fallback;
        std::optional<ScopedEnv> asked;
        if (c.fallback) fallback.emplace(c.fallback);
        if (c.asked) asked.emplace("SDL_VIDEODRIVER", c.asked);
        EXPECT_EQ(Platform::Open(Software()), c.expected)
            << (c.fallback ? c.fallback : "") << (c.asked ? c.asked : "");
        Platform::Close();
    }
}

class NoDisplayTest : public Harness::GameTest {};

TEST_F(NoDisplayTest, WholeProgramReportsInitErrorAndExitsMinusOne) {
    ScopedFallback fallback("offscreen");
    EXPECT_EQ(Run(), -1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, "Init Error");
    EXPECT_EQ(errors[0].second, "DirectXの初期化に失敗しました");
    EXPECT_EQ(rec.presents, 0);
}

// Whether this process has OpenGL (or Mesa's rasteriser behind it) loaded.
bool OpenGlLoaded() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        for (const char* library : {"libGL", "libEGL", "swrast_dri", "libgallium", "libLLVM"})
            if (line.find(library) != std::string::npos) return true;
    return false;
}

// With no graphics device at all, the accelerated setting does not even load OpenGL: its
// software rasteriser would stay in memory for the whole run, unused.
TEST(SoftwarePath, WithoutAGraphicsDeviceOpenGlIsNeverLoaded) {
    if (fs::exists("/dev/dri") || fs::exists("/dev/nvidia0"))
        GTEST_SKIP() << "this machine has a graphics device";
    if (OpenGlLoaded()) GTEST_SKIP() << "an earlier test of this process loaded OpenGL";
    const pid_t child = fork();  // a process of its own, whatever it loads
    ASSERT_GE(child, 0);
    if (child == 0) {
        Platform::DisplayConfig c;
        c.hardware = true;
        if (Platform::Open(c) != 0) _exit(2);
        _exit(OpenGlLoaded() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 2) << "the window opened";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "OpenGL was loaded";
}

// The name OpenGL gives its rasteriser, for the renderer's current context.
std::string GlRendererName() {
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const auto* name = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

// Mesa's software OpenGL costs more processor time and memory than the whole game: neither
// the software renderer's finished frame nor the accelerated setting may end up in it.
TEST(SoftwarePath, NeverGoesThroughASoftwareOpenGl) {
    ScopedEnv automatic("SDL_FRAMEBUFFER_ACCELERATION", nullptr);  // SDL's own choice
    for (bool hardware : {false, true}) {
        Platform::DisplayConfig c;
        c.hardware = hardware;
        ASSERT_EQ(Platform::Open(c), 0);
        SDL_RendererInfo info;
        ASSERT_EQ(SDL_GetRendererInfo(Platform::Internal::Renderer(), &info), 0);
        const std::string renderer = info.name;
        if (renderer == "software") {
            // SDL keeps this record on a window whose surface it shows through OpenGL.
            EXPECT_EQ(SDL_GetWindowData(Platform::Internal::Window(), "_SDL_WindowTextureData"),
                      nullptr)
                << "hardware " << hardware;
            // OpenGL stays loaded, rasteriser threads and all, while a window made for it lives.
            EXPECT_EQ(SDL_GetWindowFlags(Platform::Internal::Window()) & SDL_WINDOW_OPENGL, 0u)
                << "hardware " << hardware;
        } else {
            EXPECT_TRUE(hardware);
            const std::string gl = GlRendererName();
            EXPECT_EQ(gl.find("llvmpipe"), std::string::npos) << gl;
            EXPECT_EQ(gl.find("softpipe"), std::string::npos) << gl;
        }
        Platform::Close();
    }
}

// Where the picture lands, by window size; expected values worked out by hand.
struct PlacementCase {
    int outW, outH;
    int x, y, w, h, multiple;
    bool filtered;
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, LargestWholeMultipleThenTheFractionFiltered) {
    const PlacementCase& c = GetParam();
    const Platform::Internal::Placement p =
        Platform::Internal::PlacePicture(c.outW, c.outH, 640, 480);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
    EXPECT_EQ(p.w, c.w);
    EXPECT_EQ(p.h, c.h);
    EXPECT_EQ(p.multiple, c.multiple);
    EXPECT_EQ(p.filtered, c.filtered);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, PlacementTest,
                         ::testing::Values(PlacementCase{640, 480, 0, 0, 640, 480, 1, false},
                                           PlacementCase{1280, 960, 0, 0, 1280, 960, 2, false},
                                           PlacementCase{1000, 700, 33, 0, 933, 700, 1, true},
                                           PlacementCase{1920, 1080, 240, 0, 1440, 1080, 2, true},
                                           PlacementCase{1280, 1024, 0, 32, 1280, 960, 2, false},
                                           PlacementCase{2560, 1440, 320, 0, 1920, 1440, 3, false},
                                           PlacementCase{3840, 2160, 480, 0, 2880, 2160, 4, true},
                                           PlacementCase{1366, 768, 171, 0, 1024, 768, 1, true},
                                           PlacementCase{320, 240, 0, 0, 320, 240, 1, true},
                                           PlacementCase{641, 481, 0, 0, 641, 480, 1, true},
                                           PlacementCase{0, 0, 0, 0, 640, 480, 1, false}),
                         [](const ::testing::TestParamInfo<PlacementCase>& testInfo) {
                             return "Window" + std::to_string(testInfo.param.outW) + "x" +
                                    std::to_string(testInfo.param.outH);
                         });

/// The window's finished contents at a given size, read back from the software renderer.
class PresentTest : public Harness::PlatformTest {
  protected:
    std::vector<uint32_t> Shown(int w, int h) {
        SDL_SetWindowSize(Platform::Internal::Window(), w, h);
        Platform::PumpEvents();
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(Platform::Internal::Renderer(), &ow, &oh);
        EXPECT_EQ(ow, w);
        EXPECT_EQ(oh, h);
        Platform::Internal::ComposeFrame();
        std::vector<uint32_t> px(size_t(w) * size_t(h));
        EXPECT_EQ(SDL_RenderReadPixels(Platform::Internal::Renderer(), nullptr,
                                       SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4),
                  0);
        for (uint32_t& p : px) p &= 0xFFFFFF;
        return px;
    }
    void Dot(int x, int y, Platform::Color c) { Platform::DrawBox(x, y, x + 1, y + 1, c, true); }
};

TEST_F(PresentTest, AnExactMultipleIsPixelExact) {
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            Dot(x, y, Platform::MakeColor(x * 7, y * 13, (x ^ y) & 1 ? 255 : 0));
    const std::vector<uint32_t> shown = Shown(1280, 960);
    int wrong = 0;
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 1280; ++x)
            wrong += shown[size_t(y) * 1280 + size_t(x)] != Platform::ReadPixel(x / 2, y / 2);
    EXPECT_EQ(wrong, 0);
}

TEST_F(PresentTest, EveryPixelLooksTheSameSizeBetweenMultiples) {
    // 1920 x 1080 shows the picture 2.25 times as large, from x = 240. A white column every
    // third one: each then falls on another phase of the 2.25-pixel grid.
    for (int x = 0; x < 640; x += 3) Platform::DrawBox(x, 0, x + 1, 480, 0xFFFFFF, true);
    const std::vector<uint32_t> shown = Shown(1920, 1080);
    const size_t row = size_t(540) * 1920;
    EXPECT_EQ(shown[row + 239], 0u) << "letterbox";
    EXPECT_EQ(shown[row + 1680], 0u) << "letterbox";
    const double scale = 2.25, ideal = scale * 255;
    for (int column = 3; column < 636; column += 3) {
        const double left = 240 + column * scale, right = left + scale;
        double ink = 0;
        uint32_t peak = 0;
        for (int x = int(left) - 2; x <= int(right) + 2; ++x) {
            const uint32_t green = (shown[row + size_t(x)] >> 8) & 255;
            ink += green;
            if (x + 0.5 > left && x + 0.5 < right) peak = std::max(peak, green);
        }
        EXPECT_NEAR(ink, ideal, ideal * 0.06) << "column " << column << " is wider or narrower";
        EXPECT_GE(peak, 250u) << "column " << column << " is blurred, not only its edges";
    }
}

// The text font is as necessary as any picture: without it the loading screen names it and
// the game ends after that frame, with exit code 1, before loading anything.
enum class FontFault { Absent, NotAFont, Folder };

class MissingFontTest : public Harness::GameTest,
                        public ::testing::WithParamInterface<FontFault> {};

TEST_P(MissingFontTest, NamedInTheErrorBoxAndTheGameEnds) {
    const std::string path = dir + "unifont.otf";
    if (GetParam() == FontFault::NotAFont) std::ofstream(path) << "this is no font";
    if (GetParam() == FontFault::Folder) fs::create_directories(path);
    Platform::GetHooks().fontPath = path;
    ASSERT_EQ(Start(), 0);
    EXPECT_TRUE(Frame()) << "the frame in progress completes";
    EXPECT_FALSE(app().running);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, "Error");
    EXPECT_EQ(errors[0].second, "以下のファイルを開けませんでした。\r\n-> " + path);
    EXPECT_EQ(app().exitCode, 1);
    EXPECT_EQ(Framework::Rc::RcLoader::GetInstance().nextImage, 0) << "nothing loaded first";
    EXPECT_FALSE(Frame()) << "and nothing after it";
}

std::string FaultName(const ::testing::TestParamInfo<FontFault>& info) {
    return info.param == FontFault::Absent     ? "Absent"
           : info.param == FontFault::NotAFont ? "NotAFont"
                                               : "Folder";
}

INSTANTIATE_TEST_SUITE_P(Faults, MissingFontTest,
                         ::testing::Values(FontFault::Absent, FontFault::NotAFont,
                                           FontFault::Folder),
                         FaultName);

// ---------------------------------------------------------------------------------------------
// Alt+Enter on a real X server of the test's own (Xvfb, 1024 x 768), alone as a bare server may
// be, and with a light window manager.

bool Installed(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

/// Xvfb on a display number it picks itself; a window manager on it when asked for.
class XServer {
  public:
    XServer() {
        int ready[2];
        if (pipe(ready) != 0) return;
        server_ = fork();
        if (server_ == 0) {
            close(ready[0]);
            Quiet();
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // Xvfb writes its display number once it takes connections (or dies, closing the pipe).
        char number[16] = {};
        size_t got = 0;
        for (ssize_t n; got < sizeof number - 1 &&
                        (n = read(ready[0], number + got, sizeof number - 1 - got)) > 0;)
            got += size_t(n);
        close(ready[0]);
        if (server_ < 0 || got == 0) return;
        display_ = ":" + std::to_string(std::atoi(number));
    }
    void StartWindowManager(const char* program) {
        manager_ = fork();
        if (manager_ == 0) {
            Quiet();
            setenv("DISPLAY", display_.c_str(), 1);
            execlp(program, program, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~XServer() {
        for (pid_t pid : {manager_, server_})
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
    }
    /// ":N", or empty when the server did not start.
    const std::string& Display() const { return display_; }

  private:
    static void Quiet() {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
    }
    pid_t server_ = -1, manager_ = -1;
    std::string display_;
};

/// Pumps the game's events, waiting on the X connection between rounds, until done() or ten
/// seconds have passed. Returns done().
bool WaitFor(const std::function<bool()>& done) {
    const uint64_t end = SDL_GetTicks64() + 10000;
    while (!done()) {
        if (SDL_GetTicks64() > end) return false;
        SDL_WaitEventTimeout(nullptr, 20);
        Platform::PumpEvents();
    }
    return true;
}

/// Presses Alt+Enter as the keyboard would, and lets the game's event pump see it.
void PressAltEnter() {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_SCANCODE_RETURN;
    e.key.keysym.sym = SDLK_RETURN;
    e.key.keysym.mod = KMOD_LALT;
    e.key.windowID = SDL_GetWindowID(Platform::Internal::Window());
    SDL_PushEvent(&e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
    Platform::PumpEvents();
}

/// When a window manager (openbox) runs: never, from the start, or from a given press on.
struct ManagerCase {
    const char* name;
    int fromPress;  ///< -1: never; 0: from the start; n: started just before press n
};

void PrintTo(const ManagerCase& c, std::ostream* os) {
    *os << c.name;
}

class FullScreenToggleTest : public ::testing::TestWithParam<ManagerCase> {};

TEST_P(FullScreenToggleTest, AltEnterTogglesCleanlyAnyNumberOfTimes) {
    const int managerFrom = GetParam().fromPress;
    if (!Installed("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    if (managerFrom >= 0 && !Installed("openbox")) GTEST_SKIP() << "openbox is not installed";
    XServer x;
    ASSERT_FALSE(x.Display().empty()) << "Xvfb did not start";
    ScopedEnv display("DISPLAY", x.Display().c_str());
    ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    Platform::DisplayConfig c;
    c.hardware = false;
    ASSERT_EQ(Platform::Open(c), 0);
    auto startManager = [&] {
        x.StartWindowManager("openbox");
        return WaitFor(Platform::Internal::WindowManaged);
    };
    if (managerFrom == 0) {
        ASSERT_TRUE(startManager()) << "the window manager runs";
    }
    // What the server shows and what the game draws for, after each press.
    int serverW = 0, serverH = 0, drawnW = 0, drawnH = 0;
    auto sizesAre = [&](int w, int h) {
        Platform::Present();
        if (!Platform::Internal::ServerWindowSize(serverW, serverH)) return false;
        SDL_GetRendererOutputSize(Platform::Internal::Renderer(), &drawnW, &drawnH);
        return serverW == w && serverH == h && drawnW == w && drawnH == h;
    };
    EXPECT_TRUE(WaitFor([&] { return sizesAre(640, 480); }));
    for (int press = 1; press <= 4; ++press) {
        if (press == managerFrom) {
            ASSERT_TRUE(startManager()) << "the window manager runs";
        }
        PressAltEnter();
        const bool full = press % 2 == 1;
        const int w = full ? 1024 : 640, h = full ? 768 : 480;
        EXPECT_TRUE(WaitFor([&] { return sizesAre(w, h); }))
            << "press " << press << ": the server shows " << serverW << "x" << serverH
            << ", the game draws for " << drawnW << "x" << drawnH << ", not " << w << "x" << h;
    }
    Platform::Close();
}

INSTANTIATE_TEST_SUITE_P(XServers, FullScreenToggleTest,
                         ::testing::Values(ManagerCase{"NoWindowManager", -1},
                                           ManagerCase{"Openbox", 0},
                                           ManagerCase{"OpenboxStartedWhileFullScreen", 2}),
                         [](const ::testing::TestParamInfo<ManagerCase>& testInfo) {
                             return std::string(testInfo.param.name);
                         });

}  // namespace
