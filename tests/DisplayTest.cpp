// The window as the player sees it: no invisible game without a display, the picture filling
// any window size with pixels of one size, and the text font as a start-up requirement.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
                                           PlacementCase{0, 0, 0, 0, 640, 480, 1, false}));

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

}  // namespace
