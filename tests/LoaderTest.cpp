// Loading pictures and sounds, the .img form, broken files, and the loading screen.
#include <SDL2/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "Harness.h"
#include "NonRegularFiles.h"
#include "framework/rc/RcLoader.h"
#include "scene/LoadResource.h"
#include "scene/Title.h"

namespace {

namespace fs = std::filesystem;
using Framework::Rc::Graphic;
using Framework::Rc::RcLoader;
using Harness::GameTest;

// A BMP of w x h where the pixel at (x, y) is colour(x, y), as bytes.
std::string MakeBmp(int w, int h, const std::function<uint32_t(int, int)>& colour) {
    // Fills a 24-bit BGR surface from colour, saves it as a BMP into a memory buffer, then trims
    // the buffer to the bytes actually written.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_BGR24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t c = colour(x, y);
            // Each row starts at y * pitch, not y * w * 3, because SDL may pad rows beyond three
            // bytes a pixel.
            auto* p = static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 3;
            // A colour 0xRRGGBB goes in blue, green, red order to match BGR24, so 0x112233 is
            // stored as 0x33, 0x22, 0x11.
            p[0] = c & 255;
            p[1] = (c >> 8) & 255;
            p[2] = (c >> 16) & 255;
        }
    // The buffer is sized for headers plus four bytes a pixel and four a row. For 128 x 64 that is
    // 64 + 32768 + 256 = 33088 bytes, more than the 24-bit data needs.
    std::string bytes(size_t(64 + w * h * 4 + h * 4), '\0');
    SDL_RWops* rw = SDL_RWFromMem(bytes.data(), int(bytes.size()));
    SDL_SaveBMP_RW(s, rw, 0);
    // SDL_RWtell reports how far SDL_SaveBMP_RW wrote; resizing drops the unused zero tail, so the
    // string is exactly the BMP.
    bytes.resize(size_t(SDL_RWtell(rw)));
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    return bytes;
}

// Builds the .img form the tests store: every byte complemented (255 - c), then the first two
// bytes replaced by the given pair.
std::string Inverted(std::string b, char first, char second) {
    for (char& c : b) c = char(255 - static_cast<unsigned char>(c));
    b[0] = first;
    b[1] = second;
    return b;
}

// Creates missing parent folders, then writes the bytes in binary, replacing any existing file.
void Put(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

/// Runs in a folder of its own, holding a copy of the game's resources to spoil.
class LoaderTest : public Harness::CopiedResourcesTest {
  protected:
    // The colour drawn at the centre of a cell drawn 1:1 at (100, 100) with its centre there.
    uint32_t CentreOf(const Graphic& g, int dx = 0, int dy = 0) {
        // Opaque blending makes the read pixel the picture's own colour, with nothing of the
        // cleared screen mixed in. With dx and dy the read moves off the centre: (-60, -30) on a
        // 128 x 64 cell reads the picture's pixel (4, 2).
        Platform::ClearScreen();
        Platform::SetBlendMode(Platform::Blend::Opaque, 0);
        Platform::DrawImage(100, 100, 1.0, 0.0, g.handle, false, false);
        return Platform::ReadPixel(100 + dx, 100 + dy);
    }
};

// Both forms of back2 exist in different colours; the centre shows 0x112233, so the .bmp is the
// one loaded.
TEST_F(LoaderTest, BmpWinsOverImg) {
    ASSERT_EQ(Start(), 0);
    Put("Resource/image/back2.bmp", MakeBmp(128, 64, [](int, int) { return 0x112233u; }));
    Put("Resource/image/back2.img",
        Inverted(MakeBmp(128, 64, [](int, int) { return 0x445566u; }), 'x', 'y'));
    Graphic g[1];
    // The arguments are 1 column and 1 row of 128 x 64 cells, into g.
    ASSERT_TRUE(RcLoader::LoadDividedImage(g, "back2", 1, 1, 128, 64));
    EXPECT_EQ(CentreOf(g[0]), 0x112233u);
}

// With back2.bmp removed, only the .img can supply the picture. Both heads load the same picture,
// so the loader does not depend on the first two bytes.
TEST_F(LoaderTest, InvertedImgLoadsTheSamePicture) {
    ASSERT_EQ(Start(), 0);
    // A gradient rather than one colour exposes a picture that loads shifted, mirrored or upside
    // down.
    auto colour = [](int x, int y) { return uint32_t((x * 2) << 16 | (y * 4) << 8 | 0x40); };
    fs::remove("Resource/image/back2.bmp");
    for (const char* head : {"BM", "\x01\x02"}) {
        Put("Resource/image/back2.img", Inverted(MakeBmp(128, 64, colour), head[0], head[1]));
        Graphic g[1];
        ASSERT_TRUE(RcLoader::LoadDividedImage(g, "back2", 1, 1, 128, 64));
        // colour(64, 32) is 128 << 16 | 128 << 8 | 0x40. The offset read gives colour(4, 2), which
        // is 8 << 16 | 8 << 8 | 0x40.
        EXPECT_EQ(CentreOf(g[0]), colour(64, 32));
        EXPECT_EQ(CentreOf(g[0], -60, -30), colour(4, 2));
    }
}

// Each cell's colour carries its column from bit 20 and its row from bit 12. Cells are numbered
// row * 8 + column, so cells[9] is row 1, column 1 and cells[31] is row 3, column 7.
TEST_F(LoaderTest, CellsAreNumberedRowByRow) {
    ASSERT_EQ(Start(), 0);
    // Each 16 x 16 cell of the 8 x 4 sheet in a colour naming its column and row.
    Put("Resource/image/player.bmp",
        MakeBmp(128, 64, [](int x, int y) { return uint32_t((x / 16) << 20 | (y / 16) << 12); }));
    Graphic cells[32];
    ASSERT_TRUE(RcLoader::LoadDividedImage(cells, "player", 8, 4, 16, 16));
    EXPECT_EQ(CentreOf(cells[9]), uint32_t(1 << 20 | 1 << 12));
    EXPECT_EQ(CentreOf(cells[31]), uint32_t(7 << 20 | 3 << 12));
    Put("Resource/image/title3.bmp",
        MakeBmp(256, 128, [](int, int y) { return y < 64 ? 0x0000A0u : 0x00A000u; }));
    Graphic halves[2];
    // One column of two 256 x 64 rows cut from the 256 x 128 sheet: halves[0] is the blue top and
    // halves[1] the green bottom.
    ASSERT_TRUE(RcLoader::LoadDividedImage(halves, "title3", 1, 2, 256, 64));
    EXPECT_EQ(CentreOf(halves[0]), 0x0000A0u);
    EXPECT_EQ(CentreOf(halves[1]), 0x00A000u);
}

TEST_F(LoaderTest, BrokenImagesFailCleanly) {
    ASSERT_EQ(Start(), 0);
    const std::string good = MakeBmp(16, 16, [](int, int) { return 0x808080u; });
    // Each case spoils referee.img in one way. A 15 x 16 picture is one pixel narrower than the 16
    // x 16 cell asked for. For "huge header size", eight bytes from offset 18 are replaced; in the
    // BMP format those hold the width and height.
    const struct {
        const char* name;
        std::string bytes;
        bool directory;
    } cases[] = {
        {"empty", "", false},
        {"garbage", std::string(500, '\x5A'), false},
        {"header only", good.substr(0, 54), false},
        {"truncated pixels", good.substr(0, good.size() / 2), false},
        {"too small for the grid", MakeBmp(15, 16, [](int, int) { return 0u; }), false},
        {"huge header size",
         good.substr(0, 18) + std::string("\xFF\xFF\xFF\x7F\xFF\xFF\xFF\x7F", 8) + good.substr(26),
         false},
        {"a folder", "", true},
    };
    for (const auto& c : cases) {
        // Both forms are cleared with remove_all, because the last case leaves a folder and a
        // leftover .bmp would be loaded instead of the .img.
        fs::remove_all("Resource/image/referee.bmp");
        fs::remove_all("Resource/image/referee.img");
        if (c.directory)
            fs::create_directories("Resource/image/referee.img");
        else
            // An empty file has no first two bytes to replace: it is written as it is.
            Put("Resource/image/referee.img",
                c.bytes.empty() ? c.bytes : Inverted(c.bytes, 'B', 'M'));
        Graphic g[1];
        EXPECT_FALSE(RcLoader::LoadDividedImage(g, "referee", 1, 1, 16, 16)) << c.name;
        // A failed load leaves the handle at 0.
        EXPECT_EQ(g[0].handle, 0) << c.name;
    }
}

// Three steps. With no table, LoadNextImage returns -1 and sets no error. With hit30.wav removed,
// the first LoadNextSe returns 1 and the second fails, naming hit30.wav. LoadSound is then called
// directly on a spoilt file, an unknown kind and folders named like sound files.
TEST_F(LoaderTest, TablesReportProgressErrorsAndTheirEnd) {
    ASSERT_EQ(Start(), 0);
    RcLoader& loader = RcLoader::GetInstance();
    loader.Reset();
    EXPECT_EQ(loader.LoadNextImage(), -1) << "no table";
    EXPECT_FALSE(loader.hasError);
    loader.seTable = Framework::Rc::seCatalogue;
    loader.seCount = 3;
    fs::remove("Resource/sound/hit30.wav");
    Put("Resource/sound/fall00.wav", "RIFF....WAVEfmt nonsense");
    EXPECT_EQ(loader.LoadNextSe(), 1);
    EXPECT_EQ(loader.LoadNextSe(), -1);
    EXPECT_TRUE(loader.hasError);
    EXPECT_STREQ(loader.errorFileName, "hit30.wav");
    // The entry that failed keeps handle -1 and still reports kind 1.
    EXPECT_EQ(Framework::Rc::hit30.handle, -1);
    EXPECT_EQ(Framework::Rc::hit30.kind, 1) << "a sound effect";
    EXPECT_EQ(RcLoader::LoadSound("fall00.wav", Framework::Rc::kSoundEffect), -1);
    EXPECT_EQ(RcLoader::LoadSound("hit16.wav", 3), 0) << "an unknown kind loads nothing";
    fs::create_directories("Resource/sound/folder.wav");
    EXPECT_EQ(RcLoader::LoadSound("folder.wav", Framework::Rc::kSoundEffect), -1);
    fs::create_directories("Resource/sound/folder.mid");
    EXPECT_EQ(RcLoader::LoadSound("folder.mid", Framework::Rc::kMidiMusic), -1);
    // Setting nextSe to seCount puts the loader at the table's end: -1 comes back again but
    // hasError stays false. Callers must read hasError to tell an error from the end.
    loader.nextSe = 3;
    EXPECT_EQ(loader.LoadNextSe(), -1);
    EXPECT_FALSE(loader.hasError) << "the end of a table is no error";
}

// Frames 1 to 25 stay on LoadResource and each shows the percentage at (10, 10) together with two
// boxes. Frame 26 hands over to the title.
TEST_F(LoaderTest, LoadingScreenCountsUpAndHandsOverInFrame26) {
    ASSERT_EQ(Start(), 0);
    std::vector<int> shown;
    for (int frame = 1; frame <= 25; ++frame) {
        ASSERT_TRUE(Frame());
        const Harness::TextDraw* t = nullptr;
        for (const auto& d : rec.texts)
            if (d.text.rfind("Now Loading...", 0) == 0) t = &d;
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->x, 10);
        EXPECT_EQ(t->y, 10);
        // "Now Loading... " is 15 characters long, so characters 15 to 17 hold the space-padded
        // percentage; stoi skips the leading spaces.
        shown.push_back(std::stoi(t->text.substr(15, 3)));
        char expected[32];
        std::snprintf(expected, sizeof expected, "Now Loading... %3d%%", shown.back());
        EXPECT_EQ(t->text, expected) << "three places, padded with spaces";
        ASSERT_EQ(rec.boxes.size(), 2u);
        EXPECT_EQ(rec.boxes[0].x2, 210);
        // The bar grows 2 px per percent from x 10: 4% ends at 18 and 100% at 210, the same x2 as
        // the outline.
        EXPECT_EQ(rec.boxes[1].x2, 10 + 2 * shown.back());
        EXPECT_EQ(rec.boxes[1].color, Platform::MakeColor(0, 255, 0));
        EXPECT_NE(dynamic_cast<Scene::LoadResource*>(scene()), nullptr);
    }
    // Loading goes up 4% a frame: 4 in the first frame, 8 in the second, 96 in the 24th and 100 in
    // the 25th.
    EXPECT_EQ(shown.front(), 4);
    EXPECT_EQ(shown[1], 8);
    EXPECT_EQ(shown.back(), 100);
    EXPECT_EQ(shown[23], 96);
    EXPECT_NE(rec.FindText("Now Loading... 100%"), nullptr) << "the 25th frame shows 100%";
    ASSERT_TRUE(Frame());
    EXPECT_NE(SceneAs<Scene::Title>(), nullptr);
    EXPECT_TRUE(errors.empty());
}

// With no player.bmp and no .img, frames 1 to 8 pass without error. The ninth completes with one
// error box naming player.img, clears running and sets exit code 1. The frame still presents once,
// and Frame returns false afterwards.
TEST_F(LoaderTest, MissingPictureIsNamedAndEndsTheProgram) {
    fs::remove("Resource/image/player.bmp");
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(Frames(8));
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(Frame()) << "the ninth frame completes";
    EXPECT_FALSE(app().running);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, "Error");
    EXPECT_EQ(errors[0].second, "以下のファイルを開けませんでした。\r\n-> player.img");
    EXPECT_EQ(rec.presents, 1) << "the frame in progress is still shown";
    EXPECT_EQ(app().exitCode, 1);
    EXPECT_FALSE(Frame()) << "and nothing after it";
}

/// A picture the loading screen finds but cannot read, in its .bmp or .img form or both.
struct SpoiltPictureCase {
    // Each field is a test parameter; name also serves as the generated test's name.
    const char* name;
    bool bmp, img;      ///< whether Resource/image/back1.bmp, back1.img hold a spoilt file
    const char* named;  ///< the file the box names
};

void PrintTo(const SpoiltPictureCase& c, std::ostream* os) {
    *os << c.name;
}

class SpoiltPictureTest : public LoaderTest,
                          public testing::WithParamInterface<SpoiltPictureCase> {};

// A cut copy of back1 is written as .bmp, .img, both or neither. The first frame, which loads
// back1, fails. Both the box and standard error name the file given in c.named.
TEST_P(SpoiltPictureTest, TheBoxNamesTheFileThatWasThere) {
    const SpoiltPictureCase& c = GetParam();
    // A file cut short in a copy, as a picture's first bytes and nothing of its pixels.
    std::string bmp;
    {
        std::ifstream in("Resource/image/back1.bmp", std::ios::binary);
        // Reads the whole real picture; the braces close the stream before the file is removed.
        bmp.assign(std::istreambuf_iterator<char>(in), {});
    }
    fs::remove("Resource/image/back1.bmp");
    if (c.bmp) Put("Resource/image/back1.bmp", bmp.substr(0, 100));
    // The .img holds the same 100 bytes complemented, with the head set to 'B', 'M'.
    if (c.img) Put("Resource/image/back1.img", Inverted(bmp.substr(0, 100), 'B', 'M'));
    ASSERT_EQ(Start(), 0);
    // Standard error is captured only around the single frame where the load fails.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Frame()) << "back1 is the first picture, loaded in the first frame";
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(app().running);
    EXPECT_EQ(app().exitCode, 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, std::string("以下のファイルを開けませんでした。\r\n-> ") + c.named);
    EXPECT_NE(err.find(std::string(c.named) + " could not be loaded"), std::string::npos) << err;
}

// When both forms are spoilt, the .img is named because it is tried after the .bmp. When neither
// exists, the .img is named too.
INSTANTIATE_TEST_SUITE_P(
    Forms, SpoiltPictureTest,
    testing::Values(SpoiltPictureCase{"SpoiltBmp", true, false, "back1.bmp"},
                    SpoiltPictureCase{"SpoiltImg", false, true, "back1.img"},
                    SpoiltPictureCase{"BothSpoiltTheImgTriedLast", true, true, "back1.img"},
                    SpoiltPictureCase{"NeitherThere", false, false, "back1.img"}),
    [](const testing::TestParamInfo<SpoiltPictureCase>& testInfo) { return testInfo.param.name; });

// A missing sound ends the first frame. nextImage of 1 shows that one picture loaded earlier in
// that same frame.
TEST_F(LoaderTest, MissingSoundIsReportedInTheFirstFrame) {
    fs::remove("Resource/sound/hit16.wav");
    ASSERT_EQ(Start(), 0);
    EXPECT_TRUE(Frame());
    EXPECT_FALSE(app().running);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, "以下のファイルを開けませんでした。\r\n-> hit16.wav");
    EXPECT_EQ(RcLoader::GetInstance().nextImage, 1) << "back1 was loaded in the same frame";
}

// Run drives the whole program and returns its exit code, 1 here.
TEST_F(LoaderTest, WholeProgramExitsWithOneOnAMissingFile) {
    fs::remove("Resource/sound/amepato.mid");
    EXPECT_EQ(Run(), 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, "以下のファイルを開けませんでした。\r\n-> amepato.mid");
}

TEST_F(LoaderTest, NonRegularFilesAreRefusedWithTheFileNamed) {
    using NonRegularFiles::Kind;
    // 64 << 20 is 67108864 bytes; it is passed to Make along with a good copy of the file's bytes.
    constexpr uintmax_t kLimit = uintmax_t(64) << 20;  // the largest resource file read
    const std::string picture = MakeBmp(16, 16, [](int, int) { return 0x808080u; });
    std::string sound;
    {
        std::ifstream in("Resource/sound/hit16.wav", std::ios::binary);
        sound.assign(std::istreambuf_iterator<char>(in), {});
    }
    const struct {
        const char* file;  ///< under Resource/
        Kind kind;
    } cases[] = {
        {"image/referee.img", Kind::Fifo},       {"image/referee.img", Kind::LinkToDevZero},
        {"image/referee.img", Kind::SparseOver}, {"image/referee.bmp", Kind::SparseOver},
        {"sound/hit16.wav", Kind::Fifo},         {"sound/hit16.wav", Kind::LinkToDevZero},
        {"sound/hit16.wav", Kind::SparseOver},
    };
    ASSERT_EQ(Start(), 0);
    RcLoader& loader = RcLoader::GetInstance();
    for (const auto& c : cases) {
        const std::string file = c.file;
        SCOPED_TRACE(file + " as " + NonRegularFiles::Name(c.kind));
        // rfind with position 0 checks whether file starts with "image/".
        const bool isPicture = file.rfind("image/", 0) == 0;
        // Only the file of the case is there, in place of a good one that would load.
        fs::remove_all("Resource/image/referee.bmp");
        fs::remove_all("Resource/image/referee.img");
        fs::remove_all("Resource/sound/hit16.wav");
        // The file of the other kind is put back in good order, so only the case's own file can
        // fail.
        if (!isPicture) Put("Resource/image/referee.bmp", picture);
        if (isPicture) Put("Resource/sound/hit16.wav", sound);
        // The good bytes match the form: an .img is stored inverted, a .bmp is stored plain, and a
        // sound is the real hit16.wav.
        const std::string good = file.find(".img") != std::string::npos
                                     ? Inverted(picture, 'B', 'M')
                                 : isPicture ? picture
                                             : sound;
        ASSERT_TRUE(NonRegularFiles::Make(c.kind, "Resource/" + file, good, kLimit));
        // One row, through the loader as the loading screen calls it.
        loader.Reset();
        if (isPicture) {
            // A one-row table starting at entry 10 of the picture catalogue, loaded through
            // LoadNextImage as the loading screen calls it.
            loader.imageTable = &Framework::Rc::imageCatalogue[10];
            loader.imageCount = 1;
        } else {
            loader.seTable = Framework::Rc::seCatalogue;
            loader.seCount = 1;
        }
        testing::internal::CaptureStderr();
        // Here -1 comes with hasError set, so it is a failure and not the table's end.
        EXPECT_EQ(isPicture ? loader.LoadNextImage() : loader.LoadNextSe(), -1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(loader.hasError);
        // errorFileName holds only the file name, without its folder.
        EXPECT_STREQ(loader.errorFileName, fs::path(file).filename().c_str())
            << "the file that was there";
        // Standard error carries the path under Resource/ along with the reason.
        EXPECT_NE(err.find(file), std::string::npos) << "why, on standard error: " << err;
    }
}

// Icons from all 26 frames are gathered, through loading and the hand-over; exactly one 64 x 64
// RGBA icon, 16384 bytes, is set.
TEST_F(LoaderTest, TheTitleEmblemBecomesTheWindowIcon) {
    ASSERT_EQ(Start(), 0);
    std::vector<std::pair<int, std::vector<uint8_t>>> icons;
    for (int frame = 0; frame < 26; ++frame) {
        ASSERT_TRUE(Frame());
        icons.insert(icons.end(), rec.icons.begin(), rec.icons.end());
    }
    ASSERT_EQ(icons.size(), 1u) << "given once, while the pictures load";
    const auto& [size, rgba] = icons[0];
    ASSERT_EQ(size, 64);
    ASSERT_EQ(rgba.size(), 64u * 64u * 4u);
    // The emblem is 256 px: each icon pixel covers 4 x 4 of it, transparent where all of them
    // are magenta and opaque where none is.
    SDL_Surface* loaded = SDL_LoadBMP("Resource/image/title2.bmp");
    ASSERT_NE(loaded, nullptr);
    // Converting to RGB24 puts the bytes in R, G, B order, so magenta reads as 255, 0, 255.
    SDL_Surface* emblem = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(emblem, nullptr);
    ASSERT_EQ(emblem->w, 256);
    int transparent = 0, opaque = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            int magenta = 0;
            // Counts the magenta pixels in the 4 x 4 block of the 256 px emblem behind one icon
            // pixel. Only all-magenta and no-magenta blocks are checked; mixed ones may take any
            // alpha.
            for (int sy = 4 * y; sy < 4 * y + 4; ++sy)
                for (int sx = 4 * x; sx < 4 * x + 4; ++sx) {
                    const uint8_t* p =
                        static_cast<const uint8_t*>(emblem->pixels) + sy * emblem->pitch + sx * 3;
                    magenta += p[0] == 255 && p[1] == 0 && p[2] == 255;
                }
            // Alpha is the fourth byte of icon pixel y * 64 + x.
            const uint8_t alpha = rgba[size_t(y * 64 + x) * 4 + 3];
            if (magenta == 16) {
                EXPECT_EQ(alpha, 0) << x << ", " << y;
            }
            if (magenta == 0) {
                EXPECT_EQ(alpha, 255) << x << ", " << y;
            }
            transparent += alpha == 0;
            opaque += alpha == 255;
        }
    SDL_FreeSurface(emblem);
    EXPECT_GT(transparent, 0);
    EXPECT_GT(opaque, 64) << "the emblem shows";
}

/// Started from a folder without resources: they are found from the executable's folder.
class ResourceSearchTest : public LoaderTest {
  protected:
    // The executable's folder becomes bin/ and the current folder becomes elsewhere/, which has no
    // resources, so the loader has to search from the executable's folder.
    void SetUp() override {
        LoaderTest::SetUp();
        fs::create_directories(dir + "bin");
        fs::create_directories(dir + "elsewhere");
        Platform::GetHooks().executableDir = dir + "bin/";
        fs::current_path(dir + "elsewhere");
    }
};

class ResourcePlaceTest : public ResourceSearchTest,
                          public testing::WithParamInterface<const char*> {};

// Resource is moved to bin/Resource, to Resource beside bin, or to share/tabletop-sumo/Resource.
// In each place the game reaches the title without an error.
TEST_P(ResourcePlaceTest, FoundFromTheExecutablesFolder) {
    const std::string place = dir + GetParam();
    fs::create_directories(fs::path(place).parent_path());
    fs::rename(dir + "Resource", place);
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(Frames(26));
    ASSERT_TRUE(errors.empty()) << errors[0].second;
    EXPECT_NE(SceneAs<Scene::Title>(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Places, ResourcePlaceTest,
                         testing::Values("bin/Resource", "Resource",
                                         "share/tabletop-sumo/Resource"));

/// What a player may have in the current folder, beside a full set by the executable.
struct CurrentFolderCase {
    const char* name;
    const char* removed;   ///< under Resource/ copied in full; null: an empty folder
    const char* inverted;  ///< a picture, under Resource/image/, stored as .img only
    bool used;
};

void PrintTo(const CurrentFolderCase& c, std::ostream* os) {
    *os << c.name;
}

class CurrentFolderTest : public ResourceSearchTest,
                          public testing::WithParamInterface<CurrentFolderCase> {};

TEST_P(CurrentFolderTest, UsedOnlyWhenItHoldsEveryFile) {
    const CurrentFolderCase& c = GetParam();
    fs::rename(dir + "Resource", dir + "bin/Resource");
    std::ofstream(dir + "bin/Game.ini") << "[Debug]\nLog=1\n";
    const std::string here = dir + "elsewhere/Resource";
    fs::create_directories(here);
    if (c.removed) {
        fs::copy(home / "Resource", here, fs::copy_options::recursive);
        fs::remove(here + "/" + c.removed);
    }
    // The .img is made from the copy's own .bmp, which is then removed, so only the .img form of
    // that picture remains.
    if (c.inverted) {
        const std::string bmp = here + "/image/" + c.inverted + ".bmp";
        std::ifstream in(bmp, std::ios::binary);
        Put(here + "/image/" + c.inverted + ".img",
            Inverted(std::string(std::istreambuf_iterator<char>(in), {}), 'B', 'M'));
        fs::remove(bmp);
    }
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(Frames(26));
    ASSERT_TRUE(errors.empty()) << errors[0].second;
    EXPECT_NE(SceneAs<Scene::Title>(), nullptr);
    EXPECT_EQ(RcLoader::GetInstance().ResourceDir() == "Resource", c.used);
    // Closing the platform flushes the log before it is read.
    Platform::Close();  // the log is complete
    std::ifstream logFile(dir + "bin/Log.txt");
    const std::string log((std::istreambuf_iterator<char>(logFile)), {});
    EXPECT_EQ(log.find(here) != std::string::npos, !c.used) << "a folder passed over is named:\n"
                                                            << log;
}

INSTANTIATE_TEST_SUITE_P(
    Places, CurrentFolderTest,
    testing::Values(CurrentFolderCase{"StrayEmptyFolder", nullptr, nullptr, false},
                    CurrentFolderCase{"OnePictureShort", "image/player.bmp", nullptr, false},
                    CurrentFolderCase{"TheTuneShort", "sound/amepato.mid", nullptr, false},
                    CurrentFolderCase{"EveryFileOnePictureInverted", "image/nothing.bmp", "player",
                                      true}),
    [](const testing::TestParamInfo<CurrentFolderCase>& testInfo) { return testInfo.param.name; });

// Neither folder has player.bmp, so no complete folder exists. The error still names player.img in
// frame 9, and the current folder stays the one used.
TEST_F(ResourceSearchTest, IncompleteFoldersEverywhereStillNameTheMissingFile) {
    fs::rename(dir + "Resource", dir + "bin/Resource");
    fs::remove(dir + "bin/Resource/image/player.bmp");
    fs::copy(home / "Resource", dir + "elsewhere/Resource", fs::copy_options::recursive);
    fs::remove(dir + "elsewhere/Resource/image/player.bmp");
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(Frames(9));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].second, "以下のファイルを開けませんでした。\r\n-> player.img");
    EXPECT_EQ(RcLoader::GetInstance().ResourceDir(), "Resource") << "the current folder first";
}

// With no resources anywhere, Start still returns 0. The first frame fails on back1.img, the first
// picture.
TEST_F(ResourceSearchTest, FailureNamesEveryFolderTried) {
    fs::remove_all(dir + "Resource");
    std::ofstream(dir + "bin/Game.ini") << "[Debug]\nLog=1\n";
    testing::internal::CaptureStderr();
    const int started = Start();
    // This frame's return value is ignored; only the error it raises is checked.
    Frame();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(started, 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, "Error");
    EXPECT_EQ(errors[0].second, "以下のファイルを開けませんでした。\r\n-> back1.img")
        << "the box says what it always said";
    Platform::Close();  // the log is complete
    std::ifstream logFile(dir + "bin/Log.txt");
    const std::string log((std::istreambuf_iterator<char>(logFile)), {});
    // Each of the four folders searched appears both on standard error and in the log:
    // elsewhere/Resource, bin/Resource, bin/../Resource and bin/../share/tabletop-sumo/Resource.
    for (const std::string& folder :
         {dir + "elsewhere/Resource", dir + "bin/Resource", dir + "bin/../Resource",
          dir + "bin/../share/tabletop-sumo/Resource"}) {
        EXPECT_NE(err.find(folder), std::string::npos) << folder << " on standard error:\n" << err;
        EXPECT_NE(log.find(folder), std::string::npos) << folder << " in the log:\n" << log;
    }
}

}  // namespace
