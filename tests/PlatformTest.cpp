// The drawing layer, checked on the pixels it leaves in the back buffer.
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Harness.h"
#include "platform/Internal.h"
#include "platform/Platform.h"

namespace {

// Each test draws into the back buffer and reads single pixels back with ReadPixel; cells are
// built in memory by Cell so every picture is exactly the letters given.
class DrawingTest : public Harness::PlatformTest {
  protected:
    /// A cell from pixels given as rows of letters: r red, b blue, w white, m magenta.
    int Cell(const std::vector<std::string>& rows) {
        // Width comes from the first row, and every row is read up to that width, so all rows must
        // be the same length and there must be at least one.
        const int w = int(rows[0].size()), h = int(rows.size());
        // A BGR24 surface stores each pixel as three bytes, blue first, which is why the low byte
        // of the 0xRRGGBB colour is written to p[0]. Any letter other than r, b or w becomes
        // magenta, the key colour.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_BGR24);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t c = rows[size_t(y)][size_t(x)] == 'r'   ? 0xFF0000
                             : rows[size_t(y)][size_t(x)] == 'b' ? 0x0000FF
                             : rows[size_t(y)][size_t(x)] == 'w' ? 0xFFFFFF
                                                                 : 0xFF00FF;
                // Rows are stepped by pitch rather than w * 3 because SDL may pad each row.
                auto* p = static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 3;
                p[0] = c & 255;
                p[1] = (c >> 8) & 255;
                p[2] = c >> 16;
            }
        // Four bytes a pixel is never less than a 24-bit row padded to four bytes (w = 1 gives 4,
        // w = 2 gives 8), and the 200 spare bytes hold the BMP headers.
        std::vector<char> bytes(size_t(w * h * 4 + 200));
        SDL_RWops* rw = SDL_RWFromMem(bytes.data(), int(bytes.size()));
        SDL_SaveBMP_RW(s, rw, 0);
        // After the save the stream position is the number of bytes written, so only the real file
        // is passed on, not the spare tail of the buffer.
        const size_t size = size_t(SDL_RWtell(rw));
        SDL_RWclose(rw);
        SDL_FreeSurface(s);
        int handle = 0;
        // A return of 0 is success, and the handle is returned either way, still 0 if the load
        // failed.
        EXPECT_EQ(Platform::LoadImageCells(bytes.data(), size, 1, 1, w, h, &handle), 0);
        return handle;
    }
};

// The cases tell the two orders apart: mirrored and turned by pi/2, red goes top-left to top-right
// to bottom-right (1, 1); turning first would give top-right, then top-left. Unmirrored pi/2
// moving red to the top-right shows a positive angle turns clockwise on screen.
TEST_F(DrawingTest, MirrorComesBeforeTheTurn) {
    // Red in the top-left quarter, blue elsewhere.
    const int cell = Cell({"rrbb", "rrbb", "bbbb", "bbbb"});
    const struct {
        bool mirror;
        double angle;
        int redX, redY;  // the quarter that shows red, around the centre (100, 100)
    } cases[] = {{false, 0.0, -1, -1},   {true, 0.0, 1, -1},  {false, M_PI / 2, 1, -1},
                 {true, M_PI / 2, 1, 1}, {false, M_PI, 1, 1}, {true, -M_PI / 2, -1, -1}};
    for (const auto& c : cases) {
        Platform::ClearScreen();
        // At scale 10 the 4-pixel cell is 40 pixels wide around (100, 100), so each quarter is 20
        // by 20 and a sample 10 pixels off the centre lands in its middle.
        Platform::DrawImage(100, 100, 10.0, c.angle, cell, true, c.mirror);
        for (int qx : {-1, 1})
            for (int qy : {-1, 1}) {
                const Platform::Color p = Platform::ReadPixel(100 + 10 * qx, 100 + 10 * qy);
                EXPECT_EQ(p, qx == c.redX && qy == c.redY ? 0xFF0000u : 0x0000FFu)
                    << "mirror " << c.mirror << " angle " << c.angle << " quarter " << qx << ","
                    << qy;
            }
    }
}

// Magenta both around the edge and in the middle, drawn transparent at several scales and angles
// and mirrored when the angle is above 1.5.
TEST_F(DrawingTest, MagentaNeverShowsAtAnyAngleOrScale) {
    const int cell = Cell({"mmmmmmmm", "mwwwwwwm", "mwrrrrwm", "mwrmmrwm", "mwrmmrwm", "mwrrrrwm",
                           "mwwwwwwm", "mmmmmmmm"});
    for (double scale : {1.0, 2.0, 3.0, 4.5, 8.0})
        for (double angle : {0.0, 0.3, 1.0, 2.2, 4.0}) {
            Platform::ClearScreen();
            Platform::DrawImage(320, 240, scale, angle, cell, true, angle > 1.5);
            int pink = 0, drawn = 0;
            for (int y = 240 - 40; y < 240 + 40; ++y)
                for (int x = 320 - 40; x < 320 + 40; ++x) {
                    const Platform::Color p = Platform::ReadPixel(x, y);
                    drawn += p != 0;
                    // Counts anything mostly red and blue with little green, so a blended pink
                    // edge left by filtering fails as well as exact magenta.
                    pink += (p >> 16) > 128 && (p & 255) > 128 && ((p >> 8) & 255) < 128;
                }
            EXPECT_EQ(pink, 0) << "scale " << scale << " angle " << angle;
            // Something must be drawn, so a pink count of 0 is not passed by drawing nothing.
            EXPECT_GT(drawn, 0);
        }
    // Without the transparent flag the key colour is drawn as it is.
    Platform::ClearScreen();
    Platform::DrawImage(320, 240, 1.0, 0.0, cell, false, false);
    // At scale 1 the 8-pixel cell spans 316 to 323 across and 236 to 243 down, so this is its
    // top-left pixel, which is magenta.
    EXPECT_EQ(Platform::ReadPixel(316, 236), 0xFF00FFu);
}

TEST_F(DrawingTest, ScaledCopiesCrossingTheEdgeLandWhereTheyShould) {
    // A 4x4 cell at scale 100 centred off the top-left corner: only its bottom-right shows.
    const int cell = Cell({"rrrr", "rrrr", "rrbb", "rrbb"});
    // At scale 100 the cell is 400 pixels wide and spans -200 to 199 on both axes, so the screen
    // shows only its blue bottom-right quarter; x = 200 is past its right edge.
    Platform::DrawImage(0, 0, 100.0, 0.0, cell, false, false);
    EXPECT_EQ(Platform::ReadPixel(0, 0), 0x0000FFu);
    EXPECT_EQ(Platform::ReadPixel(199, 199), 0x0000FFu);
    EXPECT_EQ(Platform::ReadPixel(200, 0), 0u);
    Platform::ClearScreen();
    // Centred on (640, 480) it spans 440 to 839 across; mirrored, the red columns stay on the left
    // of its top half, which is all that falls on the 640 by 480 screen.
    Platform::DrawImage(640, 480, 100.0, 0.0, cell, false,
                        true);  // only its red top-left quarter shows
    EXPECT_EQ(Platform::ReadPixel(639, 479), 0xFF0000u);
    EXPECT_EQ(Platform::ReadPixel(639, 439), 0xFF0000u);
    EXPECT_EQ(Platform::ReadPixel(440, 479), 0xFF0000u);
    EXPECT_EQ(Platform::ReadPixel(439, 479), 0u) << "left of the picture";
}

// DrawBox takes two corners, the first drawn and the second not: 10 to 20 fills 10 to 19.
// Unfilled, only the border is drawn, so 35 inside stays black.
TEST_F(DrawingTest, RectanglesBlendModesAndBrightness) {
    const Platform::Color white = Platform::MakeColor(255, 255, 255);
    Platform::DrawBox(10, 10, 20, 20, white, true);
    EXPECT_EQ(Platform::ReadPixel(10, 10), 0xFFFFFFu);
    EXPECT_EQ(Platform::ReadPixel(19, 19), 0xFFFFFFu);
    EXPECT_EQ(Platform::ReadPixel(20, 20), 0u) << "the second corner is not drawn";
    Platform::DrawBox(30, 10, 40, 20, white, false);
    EXPECT_EQ(Platform::ReadPixel(30, 15), 0xFFFFFFu);
    EXPECT_EQ(Platform::ReadPixel(39, 15), 0xFFFFFFu);
    EXPECT_EQ(Platform::ReadPixel(35, 15), 0u);
    Platform::DrawBox(50, 10, 50, 20, white, true);
    EXPECT_EQ(Platform::ReadPixel(50, 15), 0u) << "no width, nothing drawn";

    using Platform::Blend;
    // Over black, alpha 128 gives about 0x80; 256 and -5 give full and none, and Opaque draws at
    // full whatever its parameter. The tolerance of 1 allows rounding.
    const struct {
        Blend mode;
        int param;
        uint32_t expected;
    } blends[] = {{Blend::Alpha, 128, 0x80},
                  {Blend::Alpha, 256, 0xFF},
                  {Blend::Alpha, -5, 0x00},
                  {Blend::Opaque, 3, 0xFF}};
    for (const auto& b : blends) {
        Platform::ClearScreen();
        Platform::SetBlendMode(b.mode, b.param);
        Platform::DrawBox(0, 0, 4, 4, white, true);
        EXPECT_NEAR(double(Platform::ReadPixel(1, 1) & 255), double(b.expected), 1.0)
            << int(b.mode) << "/" << b.param;
    }
    Platform::ClearScreen();
    // Additive: two boxes of red 100 sum to 200, 0xC8.
    Platform::SetBlendMode(Blend::Add, 255);
    Platform::DrawBox(0, 0, 4, 4, Platform::MakeColor(100, 0, 0), true);
    Platform::DrawBox(0, 0, 4, 4, Platform::MakeColor(100, 0, 0), true);
    EXPECT_EQ(Platform::ReadPixel(1, 1), 0xC80000u) << "additive";
    Platform::ClearScreen();
    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
    // Brightness scales each channel: white at 128, 255, 0 becomes 0x80FF00. It is restored to
    // full before the test ends.
    Platform::SetBrightness(128, 255, 0);
    Platform::DrawBox(0, 0, 4, 4, white, true);
    EXPECT_EQ(Platform::ReadPixel(1, 1), 0x80FF00u);
    Platform::SetBrightness(255, 255, 255);
}

// Single-byte and half-width characters take 8 pixels, full-width ones 16: "弱い    " is 2 x 16 + 4
// x 8 = 64, and "ｱｲｳ" is 3 x 8 = 24 though each takes three bytes in UTF-8.
TEST_F(DrawingTest, TextTakesEightOrSixteenPixelsACharacter) {
    const struct {
        const char* text;
        int width;
    } cases[] = {{"両プレイヤーともボタン２を押してください", 320},
                 {"F I G H T !", 88},
                 {"超★強い", 64},
                 {"弱い    ", 64},
                 {"フリーバトル", 96},
                 {"CONFIGURATION", 104},
                 {"ｱｲｳ", 24},
                 {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(Platform::TextWidth(c.text, int(std::strlen(c.text))), c.width) << c.text;
    EXPECT_EQ(Platform::TextWidth("ab", 1), 8) << "only the bytes asked for";
}

// Every lit pixel of the star must be pure white, and lit columns must stay within 4 to 11.
TEST_F(DrawingTest, TextIsCrispAndCentredInItsCell) {
    Platform::DrawText(0, 0, Platform::MakeColor(255, 255, 255), "%s", "★");
    int minX = 99, maxX = -1;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            const Platform::Color p = Platform::ReadPixel(x, y);
            if (p == 0) continue;
            EXPECT_EQ(p, 0xFFFFFFu) << "no anti-aliased edge at " << x << "," << y;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
        }
    EXPECT_GE(minX, 4) << "an 8-px glyph in a 16-px cell starts 4 px in";
    EXPECT_LE(maxX, 11);
    Platform::ClearScreen();
    // Printf-style formatting, "07:A" here; some red must appear in the 40 by 16 box after its
    // start, and none 5 pixels to its left.
    Platform::DrawText(10, 20, Platform::MakeColor(255, 0, 0), "%02d:%s", 7, "A");
    bool red = false;
    for (int x = 10; x < 50; ++x)
        for (int y = 20; y < 36; ++y) red = red || Platform::ReadPixel(x, y) == 0xFF0000u;
    EXPECT_TRUE(red);
    EXPECT_EQ(Platform::ReadPixel(5, 25), 0u);
}

// Every bad load returns -1 and leaves the handle untouched, still 0 at the end; "/tmp" is a
// folder, not a file.
TEST_F(DrawingTest, BrokenImageDataFails) {
    int handle = 0;
    const char junk[] = "BM this is no picture at all";
    EXPECT_EQ(Platform::LoadImageCells(junk, sizeof junk, 1, 1, 4, 4, &handle), -1);
    EXPECT_EQ(Platform::LoadImageCells(nullptr, 0, 1, 1, 4, 4, &handle), -1);
    EXPECT_EQ(Platform::LoadImageCellsFromFile("/nonexistent.bmp", 1, 1, 4, 4, &handle), -1);
    EXPECT_EQ(Platform::LoadImageCellsFromFile("/tmp", 1, 1, 4, 4, &handle), -1);
    EXPECT_EQ(Platform::LoadSound("/tmp", 3), -1);
    EXPECT_EQ(Platform::LoadMusic("/nonexistent.mid"), -1);
    // A header claiming 64 x 2^31 pixels must be refused before anything is allocated for it.
    unsigned char huge[64] = {'B', 'M', 64, 0,  0, 0, 0, 0,    0,    0,    54,   0, 0, 0,  40,
                              0,   0,   0,  64, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 24, 0};
    EXPECT_EQ(Platform::LoadImageCells(huge, sizeof huge, 1, 1, 4, 4, &handle), -1);
    huge[25] = 0x80;  // and as many rows top-down
    EXPECT_EQ(Platform::LoadImageCells(huge, sizeof huge, 1, 1, 4, 4, &handle), -1);
    EXPECT_EQ(handle, 0);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

/// The log switched on, in a folder of its own (a copy of the game beside its executable).
class LogFileTest : public ::testing::Test {
  protected:
    // mkdtemp gives a fresh folder per test; pointing executableDir at it makes the log land
    // there.
    void SetUp() override {
        char pattern[] = "/tmp/log-test-XXXXXX";
        dir = std::string(mkdtemp(pattern)) + "/";
        Platform::GetHooks().executableDir = dir;
        Platform::Internal::SetLog(true);
    }
    // The log is switched off before the hooks are reset and the folder removed.
    void TearDown() override {
        Platform::Internal::SetLog(false);
        Platform::ResetHooks();
        fs::remove_all(dir);
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(dir + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    /// Opens the read end of a FIFO without waiting; a writer then never blocks on it, and
    /// whatever it wrote can be read back.
    int Reader(const std::string& name) const {
        return open((dir + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    // One non-blocking read of at most 4096 bytes; nothing written gives an empty string.
    std::string Drain(int fd) const {
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, size_t(n)) : "";
    }
    std::string dir;
};

// Two lines logged into a FIFO give exactly one line on stderr, naming the path: the refusal is
// said once, not for each line. The log is switched on again before the link case.
TEST_F(LogFileTest, OnlyARegularFileIsWrittenNeverThroughALink) {
    ASSERT_EQ(mkfifo((dir + "Log.txt").c_str(), 0644), 0);
    const int fifo = Reader("Log.txt");
    ASSERT_GE(fifo, 0);
    testing::internal::CaptureStderr();
    Platform::Log("one");
    Platform::Log("two");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Drain(fifo), "") << "nothing goes into a FIFO";
    close(fifo);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "said once:\n" << err;
    EXPECT_NE(err.find(dir + "Log.txt"), std::string::npos) << err;

    fs::remove(dir + "Log.txt");
    std::ofstream(dir + "elsewhere") << "";
    fs::create_symlink(dir + "elsewhere", dir + "Log.txt");
    Platform::Internal::SetLog(true);
    testing::internal::CaptureStderr();
    Platform::Log("three");
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Read("elsewhere"), "") << "a link is not followed";
    EXPECT_NE(err.find(dir + "Log.txt"), std::string::npos) << err;
}

// The descriptor opened for the first line still points at the renamed file, so the second line
// goes to Log.old and the new FIFO gets nothing.
TEST_F(LogFileTest, TheFileIsOpenedOnceForTheWholeRun) {
    Platform::Log("one");
    // The name changes hands after the first line: a FIFO now stands where the log was.
    fs::rename(dir + "Log.txt", dir + "Log.old");
    ASSERT_EQ(mkfifo((dir + "Log.txt").c_str(), 0644), 0);
    const int fifo = Reader("Log.txt");
    ASSERT_GE(fifo, 0);
    Platform::Log("two");
    EXPECT_EQ(Drain(fifo), "");
    close(fifo);
    const std::string log = Read("Log.old");
    EXPECT_NE(log.find(": one\n"), std::string::npos) << log;
    EXPECT_NE(log.find(": two\n"), std::string::npos) << log;
}

}  // namespace
