// Our pictures, sounds and tune: made by our generator, shaped as the game draws them.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes with no newline translation, so byte-for-byte comparisons
// below see exactly what is on disk. A file that cannot be opened gives an empty string.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every regular file below `root`, by its path from there.
std::set<std::string> FilesBelow(const fs::path& root) {
    // A sorted set lets two listings be compared with == whatever order the directory walk visits
    // entries in.
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) names.insert(fs::relative(e.path(), root).string());
    return names;
}

// Runs the generator into a fresh temporary directory, then requires that Resource/ holds the same
// set of relative paths and that each file matches byte for byte.
TEST(Resources, CommittedFilesAreWhatTheGeneratorMakes) {
    // mkdtemp overwrites the XXXXXX in place, so the pattern must be a writable array rather than
    // a string literal.
    char pattern[] = "/tmp/resgen-XXXXXX";
    const std::string out = mkdtemp(pattern);
    // RESGEN_PATH must be defined at compile time as the generator's path. The output directory is
    // its only argument, and a non-zero exit status stops the test before any comparison.
    ASSERT_EQ(std::system((std::string(RESGEN_PATH) + " " + out).c_str()), 0);
    const std::set<std::string> made = FilesBelow(out);
    EXPECT_EQ(made, FilesBelow("Resource")) << "Resource/ holds exactly what the generator makes";
    // 15 matches the eleven pictures, three sounds and one tune that the tests below open.
    EXPECT_EQ(made.size(), 15u);
    for (const std::string& name : made) {
        const std::string ours = Slurp(fs::path(out) / name),
                          committed = Slurp(fs::path("Resource") / name);
        // Gives the first offset where the two differ. If one file is a prefix of the other, the
        // offset is the shorter one's length: "abc" against "abd" reports byte 2.
        const auto at = std::mismatch(ours.begin(), ours.end(), committed.begin(), committed.end());
        EXPECT_TRUE(ours == committed) << "Resource/" << name << " differs from the generator's "
                                       << "output from byte " << (at.first - ours.begin());
    }
    fs::remove_all(out);
}

// Pixels are row-major, w * h entries after a successful Load. A load failure leaves 0 x 0 with no
// pixels.
struct Image {
    int w = 0, h = 0;
    std::vector<uint32_t> px;  // 0xRRGGBB
    // 0xFF00FF (magenta) marks a transparent pixel. There is no bounds check, so callers must keep
    // 0 <= x < w and 0 <= y < h.
    bool Key(int x, int y) const { return px[size_t(y * w + x)] == 0xFF00FF; }
};

Image Load(const char* name) {
    Image img;
    SDL_Surface* s = SDL_LoadBMP((std::string("Resource/image/") + name + ".bmp").c_str());
    if (!s) return img;
    // Pictures must be stored as 24-bit BMPs. The conversion below reads them in one fixed layout
    // regardless.
    EXPECT_EQ(s->format->BitsPerPixel, 24) << name;
    // RGB888 stores each pixel in 32 bits with the top byte unused, so one uint32 read per pixel
    // works. The & 0xFFFFFF below drops that unused byte.
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB888, 0);
    img.w = c->w;
    img.h = c->h;
    // Each row starts at pitch bytes past the previous one, because rows may be padded beyond w *
    // 4.
    for (int y = 0; y < c->h; ++y)
        for (int x = 0; x < c->w; ++x)
            img.px.push_back(
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(c->pixels) + y * c->pitch)[x] &
                0xFFFFFF);
    SDL_FreeSurface(c);
    SDL_FreeSurface(s);
    return img;
}

// Each entry gives the expected width and height, and whether the magenta key must appear at least
// once (keyed) or not at all.
TEST(Resources, PicturesHaveTheCatalogueSizes) {
    const struct {
        const char* name;
        int w, h;
        bool keyed;
    } pictures[] = {
        {"back1", 256, 256, false},   {"back2", 128, 64, false},   {"title1", 512, 128, true},
        {"title2", 256, 256, true},   {"title3", 256, 128, false}, {"roof", 128, 128, true},
        {"rooftassel", 32, 64, true}, {"stage", 128, 64, true},    {"player", 128, 64, true},
        {"cushion", 64, 32, true},    {"referee", 16, 16, true}};
    for (const auto& p : pictures) {
        Image img = Load(p.name);
        EXPECT_EQ(img.w, p.w) << p.name;
        EXPECT_EQ(img.h, p.h) << p.name;
        int keyed = 0;
        for (uint32_t c : img.px) keyed += c == 0xFF00FF;
        if (p.keyed)
            EXPECT_GT(keyed, 0) << p.name << " has transparent parts";
        else
            EXPECT_EQ(keyed, 0) << p.name << " is drawn without transparency";
    }
}

// Counts, within one cell, the opaque pixels inside and outside a shape.
struct Fit {
    // area counts every pixel where the shape holds, opaque or not. inside counts the opaque ones
    // among them, and outside counts opaque pixels where the shape does not hold.
    int inside = 0, outside = 0, area = 0;
};
// The shape receives coordinates relative to the cell's corner (x0, y0), so one lambda serves
// every cell of a sheet.
Fit Measure(const Image& img, int x0, int y0, int w, int h,
            const std::function<bool(int, int)>& shape) {
    Fit f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool in = shape(x, y), solid = !img.Key(x0 + x, y0 + y);
            f.area += in;
            if (solid) (in ? f.inside : f.outside)++;
        }
    return f;
}

// A 128-wide sheet holds 8 cells of 16 px per row, so cells 0..31 fill four rows (64 px).
TEST(Resources, WrestlersFillTheirOutline) {
    Image sheet = Load("player");
    ASSERT_EQ(sheet.w, 128);
    // A 16 x 12 block under a triangle 4 px high, as the wrestler's body.
    auto outline = [](int x, int y) { return y >= 4 || y + 0.5 >= std::fabs(x + 0.5 - 8) / 2; };
    // Keyed by a cell's 256 pixels; 32 distinct keys means no two cells are identical.
    std::map<std::vector<uint32_t>, int> looks;
    for (int cell = 0; cell < 32; ++cell) {
        // The outline keeps pixel (x, y) in the triangle when |x - 7.5| <= 2y + 1. Row 0 admits x
        // = 7, 8, and row 3 admits x = 1..14.
        Fit f = Measure(sheet, (cell % 8) * 16, (cell / 8) * 16, 16, 16, outline);
        EXPECT_EQ(f.outside, 0) << "cell " << cell;
        // Integer form of inside >= 80 % of the outline's area. No opaque pixel may lie outside
        // it.
        EXPECT_GE(f.inside * 100, f.area * 80) << "cell " << cell;
        std::vector<uint32_t> px;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                px.push_back(sheet.px[size_t(((cell / 8) * 16 + y) * 128 + (cell % 8) * 16 + x)]);
        ++looks[px];
    }
    EXPECT_EQ(looks.size(), 32u) << "every wrestler looks different";
}

TEST(Resources, RingRoofTasselsCushionsAndRefereeFitTheirBodies) {
    Image stage = Load("stage");
    // 84 px wide on top, 96 at the bottom, 16 tall, centred.
    Fit s = Measure(stage, 0, 0, 128, 64, [](int x, int y) {
        // Only rows 24..39 belong to the ring. The half-width grows from 42.19 at row 24 to 47.81
        // at row 39, about the column centre 63.5.
        if (y < 24 || y >= 40) return false;
        return std::fabs(x + 0.5 - 64) <= 42 + 6.0 * (y - 24 + 0.5) / 16;
    });
    EXPECT_EQ(s.outside, 0);
    // inside == area together with outside == 0 means the ring is exactly this trapezoid.
    EXPECT_EQ(s.inside, s.area);

    Image roof = Load("roof");
    Fit r = Measure(roof, 0, 0, 128, 128, [](int x, int y) {
        // The triangle's apex at row 32 holds columns 63 and 64 only. By row 96 the half-width is
        // 64.5, spanning all 128 columns.
        return y >= 32 && y < 97 && std::fabs(x + 0.5 - 64) <= y + 0.5 - 32;
    });
    EXPECT_GE(r.inside * 100, r.area * 95);
    // At most 3 % of the triangle's area may be opaque beyond it.
    EXPECT_LE(r.outside * 100, r.area * 3) << "only a little decoration outside the triangle";

    Image tassels = Load("rooftassel");
    for (int t = 0; t < 2; ++t) {
        // The tassel sheet has two 16-wide cells. Each needs a fully opaque bar at columns 5..10,
        // rows 16..47, with at most 8 opaque pixels elsewhere.
        Fit f = Measure(tassels, t * 16, 0, 16, 64,
                        [](int x, int y) { return x >= 5 && x < 11 && y >= 16 && y < 48; });
        EXPECT_EQ(f.inside, f.area) << "tassel " << t;
        EXPECT_LE(f.outside, 8) << "tassel " << t;
    }

    Image cushions = Load("cushion");
    for (int cell = 0; cell < 8; ++cell) {
        Fit f = Measure(cushions, (cell % 4) * 16, (cell / 4) * 16, 16, 16,
                        [](int x, int y) { return std::hypot(x + 0.5 - 8, y + 0.5 - 8) <= 5.5; });
        EXPECT_EQ(f.outside, 0) << "cushion " << cell;
        EXPECT_GE(f.inside * 100, f.area * 50) << "cushion " << cell;
    }

    Image referee = Load("referee");
    Fit f = Measure(referee, 0, 0, 16, 16,
                    [](int x, int y) { return y >= 8 || y + 0.5 >= std::fabs(x + 0.5 - 8); });
    EXPECT_EQ(f.outside, 0);
    EXPECT_GE(f.inside * 100, f.area * 85);
}

// A cushion flies as a circle of 1.1 world units, 11 px on screen, and its sprite is drawn at
// twice its size: a circle of 5.5 px about the cell's centre. Along every direction out of the
// centre, the sprite's opaque pixels (whole squares) reach within 1 px of that circle.
TEST(Resources, CushionsFillTheCirclesTheyFlyAs) {
    Image cushions = Load("cushion");
    ASSERT_EQ(cushions.w, 64);
    constexpr double kRadius = 5.5, kMostGap = 1.0;
    for (int cell = 0; cell < 8; ++cell) {
        const int x0 = (cell % 4) * 16, y0 = (cell / 4) * 16;
        double widest = 0, at = 0;
        // 720 half-degree steps: a = step * pi / 360, so step 90 is pi / 4, reported as 45
        // degrees.
        for (int step = 0; step < 720; ++step) {
            const double a = step * M_PI / 360;
            double reach = 0;
            // reach ends as the farthest radius whose pixel is opaque, not the first gap, so holes
            // inside the sprite do not count.
            for (double r = 0; r <= kRadius; r += 0.005) {
                // Pixel squares span [x, x + 1), so the centre 8 is the corner shared by pixels 7
                // and 8. Radii up to 5.5 stay within columns 2..13 of the cell.
                const int x = int(std::floor(8 + r * std::cos(a))),
                          y = int(std::floor(8 + r * std::sin(a)));
                if (!cushions.Key(x0 + x, y0 + y)) reach = r;
            }
            if (kRadius - reach > widest) {
                widest = kRadius - reach;
                at = step / 2.0;
            }
        }
        EXPECT_LE(widest, kMostGap) << "cushion " << cell << ": " << widest
                                    << " px short of the circle at " << at << " degrees";
        std::printf("cushion %d: widest gap to its circle %.2f px\n", cell, widest);
    }
}

TEST(Resources, CrowdTilesWithoutASeam) {
    Image back = Load("back1");
    ASSERT_EQ(back.w, 256);
    // Across the wrap, neighbouring pixels differ no more than neighbours inside the picture do.
    auto difference = [&](int x0, int y0, int x1, int y1) {
        const uint32_t a = back.px[size_t(y0 * 256 + x0)], b = back.px[size_t(y1 * 256 + x1)];
        return std::abs(int(a >> 16) - int(b >> 16)) +
               std::abs(int((a >> 8) & 255) - int((b >> 8) & 255)) +
               std::abs(int(a & 255) - int(b & 255));
    };
    double inside = 0, acrossX = 0, acrossY = 0;
    for (int i = 0; i < 256; ++i) {
        // Each row's 255 horizontal neighbour differences are averaged. After the division below,
        // inside is the mean over all rows, and it serves as the baseline for both wraps.
        for (int x = 0; x < 255; ++x) inside += difference(x, i, x + 1, i) / 255.0;
        acrossX += difference(255, i, 0, i);
        acrossY += difference(i, 255, i, 0);
    }
    inside /= 256;
    // The +1 lets a nearly flat picture pass, where inside is near 0 and any tiny seam difference
    // would otherwise fail.
    EXPECT_LT(acrossX / 256, 1.5 * inside + 1);
    EXPECT_LT(acrossY / 256, 1.5 * inside + 1);
}

TEST(Resources, SoundsAreShortCleanPcm) {
    const struct {
        const char* name;
        double maxSeconds;
    } sounds[] = {{"hit16.wav", 0.3}, {"hit30.wav", 0.3}, {"fall00.wav", 1.5}};
    for (const auto& s : sounds) {
        SDL_AudioSpec format;
        Uint8* data = nullptr;
        Uint32 bytes = 0;
        ASSERT_NE(
            SDL_LoadWAV((std::string("Resource/sound/") + s.name).c_str(), &format, &data, &bytes),
            nullptr)
            << s.name;
        EXPECT_EQ(format.format, AUDIO_S16LSB) << s.name;
        EXPECT_EQ(format.channels, 1) << s.name;
        EXPECT_TRUE(format.freq == 22050 || format.freq == 44100) << s.name;
        const auto* pcm = reinterpret_cast<const int16_t*>(data);
        // Mono 16-bit samples are 2 bytes each. 0.3 s at 22050 Hz allows up to 6615 samples.
        const size_t n = bytes / 2;
        EXPECT_LT(double(n) / format.freq, s.maxSeconds) << s.name;
        int peak = 0;
        for (size_t i = 0; i < n; ++i) peak = std::max(peak, std::abs(int(pcm[i])));
        // 20000 is about 61 % of full scale 32767.
        EXPECT_GT(peak, 20000) << s.name << " is normalised";
        // The first and last samples must lie near zero so playback does not start or stop with a
        // step.
        EXPECT_LT(std::abs(int(pcm[0])), 200) << s.name << " starts without a click";
        EXPECT_LT(std::abs(int(pcm[n - 1])), 200) << s.name << " ends without a click";
        SDL_FreeWAV(data);
    }
}

// Small speakers play little below 200 Hz: each effect keeps at least half its energy above,
// stays its length and peaks at -1 dBFS at most. The energy below 200 Hz is read from the
// discrete Fourier transform of the zero-padded sound, bin by bin up to 200 Hz; the rest of
// the energy (Parseval) lies above.
TEST(Resources, EffectsAreHeardOnSmallSpeakers) {
    const struct {
        const char* name;
        double seconds;
    } effects[] = {{"hit16.wav", 0.28}, {"hit30.wav", 0.18}, {"fall00.wav", 1.2}};
    constexpr double kCutHz = 200, kLeastAbove = 0.5, kMostPeakDb = -1.0;
    for (const auto& e : effects) {
        SCOPED_TRACE(e.name);
        SDL_AudioSpec format;
        Uint8* data = nullptr;
        Uint32 bytes = 0;
        ASSERT_NE(
            SDL_LoadWAV((std::string("Resource/sound/") + e.name).c_str(), &format, &data, &bytes),
            nullptr);
        ASSERT_EQ(format.format, AUDIO_S16LSB);
        const auto* pcm = reinterpret_cast<const int16_t*>(data);
        std::vector<double> x(bytes / 2);
        for (size_t i = 0; i < x.size(); ++i) x[i] = pcm[i] / 32768.0;
        SDL_FreeWAV(data);
        // The length must match within 1 ms, e.g. 0.28 s at 22050 Hz is 6174 samples.
        EXPECT_NEAR(double(x.size()) / format.freq, e.seconds, 0.001) << "its length";

        double peak = 0, total = 0;
        for (double v : x) {
            peak = std::max(peak, std::fabs(v));
            total += v * v;
        }
        // n is the next power of two at or above the sample count, e.g. 6174 gives 8192. Samples
        // beyond x.size() are zeros and are simply left out of the sums.
        size_t n = 1;
        while (n < x.size()) n *= 2;
        // By Parseval, the sum over all n bins of |X_k|^2 / n equals total. Bin k lies at k * freq
        // / n Hz: at 22050 Hz and n = 8192 the spacing is 2.69 Hz, so bins 0..74 fall at or below
        // 200 Hz.
        double below = 0;
        for (size_t k = 0; double(k) * format.freq / double(n) <= kCutHz; ++k) {
            double re = 0, im = 0;
            for (size_t i = 0; i < x.size(); ++i) {
                const double phase = 2 * M_PI * double(k) * double(i) / double(n);
                re += x[i] * std::cos(phase);
                im -= x[i] * std::sin(phase);
            }
            // Bins k and n - k carry the same energy for a real signal.
            below += (k == 0 ? 1 : 2) * (re * re + im * im) / double(n);
        }
        // -1 dBFS corresponds to a peak of at most 0.891 of full scale.
        const double above = 1 - below / total, peakDb = 20 * std::log10(peak);
        EXPECT_GE(above, kLeastAbove) << "of its energy above " << kCutHz << " Hz";
        EXPECT_LE(peakDb, kMostPeakDb) << "its peak, dBFS";
        std::printf("%s: %.1f %% of its energy above 200 Hz, peak %.2f dBFS\n", e.name, 100 * above,
                    peakDb);
    }
}

TEST(Resources, TuneLoopsCleanly) {
    const std::string f = Slurp("Resource/sound/amepato.mid");
    // A header chunk (14 bytes) plus a track chunk header (8 bytes) is 22 bytes.
    ASSERT_GT(f.size(), 22u);
    // Reads n bytes at `at` as a big-endian number, as MIDI stores them.
    auto u = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | uint8_t(f[at + size_t(i)]);
        return v;
    };
    ASSERT_EQ(f.substr(0, 4), "MThd");
    EXPECT_LE(u(8, 2), 1u);
    // Ticks per quarter note, from the header's division field.
    const uint32_t ppq = u(12, 2);
    size_t p = 14;
    ASSERT_EQ(f.substr(p, 4), "MTrk");
    // Only the first track is walked. Its declared length must reach exactly the end of the file.
    const size_t end = p + 8 + u(p + 4, 4);
    ASSERT_EQ(end, f.size());
    p += 8;
    uint64_t tick = 0, lastTick = 0;
    // The MIDI default tempo is 500000 µs per quarter note until a tempo event (meta 0x51) changes
    // it.
    double seconds = 0, usPerQuarter = 500000;
    std::map<int, int> open;  // channel * 128 + key -> notes sounding
    int notes = 0, drums = 0;
    bool ended = false;
    uint8_t status = 0;
    while (p < end && !ended) {
        uint32_t delta = 0;
        uint8_t b;
        // Variable-length delta: 7 bits per byte, high bit set means more bytes follow. 0x81 0x00
        // gives 128.
        do {
            b = uint8_t(f[p++]);
            delta = delta << 7 | (b & 0x7F);
        } while (b & 0x80);
        tick += delta;
        // Each delta is timed at the tempo in force before it. At 480 ppq and 500000 µs, 480 ticks
        // add 0.5 s.
        seconds += delta * usPerQuarter / 1e6 / ppq;
        // Running status: a data byte without its high bit reuses the previous status.
        if (uint8_t(f[p]) & 0x80) status = uint8_t(f[p++]);
        const int type = status >> 4, ch = status & 15;
        if (status == 0xFF) {
            const uint8_t meta = uint8_t(f[p++]);
            // The meta length is read as a single byte.
            const uint32_t len = uint8_t(f[p++]);
            if (meta == 0x51) usPerQuarter = u(p, 3);
            if (meta == 0x2F) ended = true;
            p += len;
        } else if (type == 0x9 || type == 0x8) {
            const int key = f[p], vel = f[p + 1];
            p += 2;
            // A note-on with velocity 0 counts as a note-off, as MIDI defines.
            if (type == 0x9 && vel > 0) {
                ++open[ch * 128 + key];
                ++notes;
                // Channel index 9 is the General MIDI percussion channel.
                drums += ch == 9;
            } else {
                EXPECT_GT(open[ch * 128 + key], 0) << "a note ends that never started";
                --open[ch * 128 + key];
            }
            lastTick = tick;
        } else {
            // Program change (0xC) and channel pressure (0xD) carry one data byte. The other
            // channel messages skipped here carry two.
            p += type == 0xC || type == 0xD ? 1 : 2;
        }
    }
    EXPECT_TRUE(ended);
    for (const auto& [note, count] : open) EXPECT_EQ(count, 0) << "note " << note << " hangs";
    EXPECT_GE(seconds, 40.0);
    EXPECT_LE(seconds, 90.0);
    EXPECT_GT(notes, 300);
    EXPECT_GT(drums, 100);
    EXPECT_LE(lastTick, tick);
}

// The tune is the one the game has always had: work on the pictures and the effects leaves it
// as it is. Its length and 64-bit FNV-1a hash as the generator first made it; a new tune is a
// change of these figures too.
TEST(Resources, TuneStaysAsItIs) {
    const std::string f = Slurp("Resource/sound/amepato.mid");
    uint64_t hash = 0xcbf29ce484222325u;
    // 64-bit FNV-1a: each byte is xored in, then the hash is multiplied by the FNV prime, wrapping
    // modulo 2^64.
    for (char c : f) hash = (hash ^ uint8_t(c)) * 0x100000001b3u;
    EXPECT_EQ(f.size(), 5338u);
    EXPECT_EQ(hash, 0x923234f650cec3ecu);
}

}  // namespace
