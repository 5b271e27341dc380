// Makes every picture, sound effect and tune of the game, deterministically: the same bytes on
// every run. Usage: resgen OUTPUT_FOLDER  (writes OUTPUT_FOLDER/image and OUTPUT_FOLDER/sound)
//
// Pictures are drawn pixel by pixel into an RGB canvas and saved as 24-bit BMP through SDL.
// Magenta (255, 0, 255) marks every transparent pixel; no drawn colour is ever exactly magenta.
#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ------------------------------------------------------------------------------------------
// Canvas and colours

struct RGB {
    int r, g, b;
};
constexpr RGB kKey{255, 0, 255};

RGB Mix(RGB a, RGB b, double t) {
    return {int(std::lround(a.r + (b.r - a.r) * t)), int(std::lround(a.g + (b.g - a.g) * t)),
            int(std::lround(a.b + (b.b - a.b) * t))};
}
RGB Scale(RGB a, double f) {
    return {std::clamp(int(std::lround(a.r * f)), 0, 255),
            std::clamp(int(std::lround(a.g * f)), 0, 255),
            std::clamp(int(std::lround(a.b * f)), 0, 255)};
}
RGB Hex(uint32_t v) {
    return {int(v >> 16) & 255, int(v >> 8) & 255, int(v) & 255};
}

struct Canvas {
    int w, h;
    std::vector<RGB> px;
    Canvas(int w_, int h_, RGB fill = kKey) : w(w_), h(h_), px(size_t(w_ * h_), fill) {}
    RGB& at(int x, int y) { return px[size_t(y * w + x)]; }
    RGB get(int x, int y) const { return px[size_t(y * w + x)]; }
    bool in(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    void set(int x, int y, RGB c) {
        if (in(x, y)) at(x, y) = c;
    }
    void blit(const Canvas& src, int dx, int dy, int scale = 1, bool mirror = false) {
        for (int y = 0; y < src.h * scale; ++y)
            for (int x = 0; x < src.w * scale; ++x) {
                int sx = x / scale, sy = y / scale;
                if (mirror) sx = src.w - 1 - sx;
                RGB c = src.get(sx, sy);
                if (c.r == 255 && c.g == 0 && c.b == 255) continue;
                set(dx + x, dy + y, c);
            }
    }
};

// A small deterministic generator, so the output never depends on the C library.
struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed) {}
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    int range(int lo, int hi) { return lo + int(next() % uint32_t(hi - lo + 1)); }
    double unit() { return (next() & 0xFFFFFF) / double(0x1000000); }
};

// Deterministic value noise that tiles with the given period.
double Hash(int x, int y, int seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}
double TiledNoise(double x, double y, int period, int seed) {
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    double fx = x - x0, fy = y - y0;
    auto h = [&](int i, int j) {
        return Hash(((i % period) + period) % period, ((j % period) + period) % period, seed);
    };
    double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    double a = h(x0, y0) + (h(x0 + 1, y0) - h(x0, y0)) * sx;
    double b = h(x0, y0 + 1) + (h(x0 + 1, y0 + 1) - h(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

bool SaveBmp(const Canvas& c, const std::string& path) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, 24, SDL_PIXELFORMAT_BGR24);
    if (!s) return false;
    for (int y = 0; y < c.h; ++y) {
        auto* row = static_cast<uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < c.w; ++x) {
            RGB p = c.get(x, y);
            row[x * 3 + 0] = uint8_t(p.b);
            row[x * 3 + 1] = uint8_t(p.g);
            row[x * 3 + 2] = uint8_t(p.r);
        }
    }
    bool ok = SDL_SaveBMP(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

// Never let a drawn colour fall on the colour key by accident.
RGB Safe(RGB c) {
    if (c.r == 255 && c.g == 0 && c.b == 255) c.g = 1;
    return c;
}

// ------------------------------------------------------------------------------------------
// Wrestlers

// The wrestler's outline in a 16 x 16 cell: a 16 x 12 block under a 4-px triangle.
bool InWrestlerOutline(int x, int y) {
    return y >= 4 || (y + 0.5) >= std::fabs(x + 0.5 - 8) / 2;
}
// The referee's: a 16 x 8 block under an 8-px triangle.
bool InRefereeOutline(int x, int y) {
    return y >= 8 || (y + 0.5) >= std::fabs(x + 0.5 - 8);
}

// Facing right. K topknot, H hair, W brow, S skin, s skin shade, e ear, E eye, R blush, M mouth,
// A the arm's edge, h hand, B belt, b belt shade, k the belt's knot, F hanging strings,
// . transparent.
const char* const kBuilds[3][16] = {
    {
        // heavy
        ".......KK.......",
        "......KKKH......",
        "....HHHHHHHH....",
        "...HHHHHHHWWs...",
        "..sHHHHSSSSESs..",
        ".ssHHHeSSSSSSS..",
        "sssHHSSSSSSSRSs.",
        "ssssSSSSSSSSMSs.",
        "sssAASSSSSSSSSSs",
        "ssSSAASSSSSSSSSS",
        "sSSSSAAAhhSSSSSS",
        "BBBBBBBBBBBBBBBB",
        "bBBBBBBBBBkBBBBb",
        "sSSSs..FFFFFSSSs",
        "sSSSs.......SSSs",
        "ssSSs......sSSSs",
    },
    {
        // standard
        ".......KK.......",
        "......KKKH......",
        "....HHHHHHHH....",
        "...HHHHHHHWWs...",
        "..sHHHHSSSSESs..",
        ".ssHHHeSSSSSSS..",
        "sssHHSSSSSSSRS..",
        "ssssSSSSSSSSMS..",
        "sssAASSSSSSSSSs.",
        "ssSSAASSSSSSSSS.",
        "sSSSSAAAhhSSSSS.",
        "BBBBBBBBBBBBBBBB",
        "bBBBBBBBBBkBBBBb",
        ".SSSs..FFFFFSSs.",
        ".SSSs.......SSs.",
        "sSSSs......sSSs.",
    },
    {
        // leaning forward
        ".......KK.......",
        "......HKKH......",
        ".....HHHHHHH....",
        "....HHHHHHWWS...",
        "...sHHHHSSSESS..",
        "..ssHHeSSSSSSSS.",
        ".sssHSSSSSSSRSS.",
        "sssssSSSSSSSSMSs",
        "ssssAASSSSSSSSSS",
        "sssSSAASSSSSSSSS",
        "ssSSSSAAAhhSSSSs",
        "BBBBBBBBBBBBBBBB",
        "bBBBBBBBBBBkBBBb",
        "sSSSSs..FFFFSSSs",
        "SSSSs......SSSSs",
        "sSSs........sSSs",
    },
};

struct Look {
    RGB skin, hair, belt;
    int build;
    bool beard, rope;
};

Canvas Wrestler(const Look& l) {
    Canvas c(16, 16);
    RGB shade = Scale(l.skin, 0.78), beltShade = Scale(l.belt, 0.7);
    RGB eye = Hex(0x1A1010), mouth = Scale(l.skin, 0.55);
    for (int y = 0; y < 16; ++y) {
        if (std::strlen(kBuilds[l.build][y]) != 16) std::abort();  // a mistyped row
        for (int x = 0; x < 16; ++x) {
            char k = kBuilds[l.build][y][x];
            RGB p = kKey;
            switch (k) {
                case 'K':
                    p = Scale(l.hair, 0.8);
                    break;
                case 'H':
                    p = l.hair;
                    break;
                case 'W':
                    p = Scale(l.hair, 0.7);
                    break;
                case 'S':
                    p = l.skin;
                    break;
                case 's':
                    p = shade;
                    break;
                case 'e':
                    p = Scale(l.skin, 0.85);
                    break;
                case 'E':
                    p = eye;
                    break;
                case 'R':
                    p = Mix(l.skin, Hex(0xE05050), 0.35);
                    break;
                case 'M':
                    p = l.beard ? Scale(l.hair, 1.1) : mouth;
                    break;
                case 'A':
                    p = Scale(l.skin, 0.72);
                    break;
                case 'h':
                    p = Scale(l.skin, 1.06);
                    break;
                case 'B':
                    p = l.belt;
                    break;
                case 'b':
                    p = beltShade;
                    break;
                case 'k':
                    p = Scale(l.belt, 1.35);
                    break;
                case 'F':
                    p = Scale(l.belt, 0.85);
                    break;
                default:
                    break;
            }
            if (l.beard && (k == 'S' || k == 's') && y >= 6 && y <= 8 && x >= 10 && x <= 13)
                p = Scale(l.hair, 1.1);
            // The champion's white rope over the belt, with its zigzag paper strips.
            if (l.rope && y == 11) p = Hex(0xF4F1E6);
            if (l.rope && y == 12 && (x % 4 == 1)) p = Hex(0xFFFFFF);
            if ((p.r == 255 && p.g == 0 && p.b == 255) || !InWrestlerOutline(x, y)) continue;
            c.at(x, y) = Safe(p);
        }
    }
    // A highlight along the belly and the shoulder gives the body its round form at 8x.
    for (int y = 5; y < 10; ++y)
        for (int x = 15; x >= 0; --x)
            if (kBuilds[l.build][y][x] == 'S') {
                c.at(x, y) = Safe(Scale(l.skin, 1.08));
                break;
            }
    return c;
}

std::vector<Look> Looks() {
    const RGB skins[5] = {Hex(0xF2C7A0), Hex(0xE6B48A), Hex(0xD49A6E), Hex(0xB9794F),
                          Hex(0xF6D4B4)};
    const RGB hairs[4] = {Hex(0x14110F), Hex(0x2B1D14), Hex(0x3A2A20), Hex(0x9A9890)};
    const RGB belts[16] = {Hex(0x1B1B2E), Hex(0x3C2A6B), Hex(0x7A1E2C), Hex(0x1F5A3A),
                           Hex(0xB58A2A), Hex(0x2A4F8C), Hex(0x5B3A1E), Hex(0x8C2D6A),
                           Hex(0x2D6E6E), Hex(0xC0562A), Hex(0x444444), Hex(0x6B8E23),
                           Hex(0x1E3A5F), Hex(0x9E2B25), Hex(0x7D5BA6), Hex(0xD9C9A3)};
    std::vector<Look> looks;
    for (int i = 0; i < 32; ++i) {
        Look l;
        l.skin = skins[(i * 3 + i / 8) % 5];
        l.hair = hairs[(i % 7 == 6) ? 3 : (i / 3) % 3];
        l.belt = belts[(i * 5 + (i / 16) * 8 + i / 8) % 16];
        l.build = (i + i / 8) % 3;
        l.beard = i % 9 == 4;
        l.rope = i == 31 || i == 24;
        looks.push_back(l);
    }
    return looks;
}

Canvas PlayerSheet() {
    Canvas sheet(128, 64);
    std::vector<Look> looks = Looks();
    for (int i = 0; i < 32; ++i) sheet.blit(Wrestler(looks[size_t(i)]), (i % 8) * 16, (i / 8) * 16);
    return sheet;
}

Canvas Referee() {
    // Tall black hat in the point, face, patterned robe, and the war fan held out in front.
    const char* rows[16] = {
        "................", ".......KK.......", "......KKKK......", ".....KKKKKK.....",
        "....KKKKKKKK....", "...KKHSSSSHKK...", "..hHHSSESESHHh..", ".hhRRSSSMSSSRRh.",
        "RRRRRRwWwRRRRRRR", "RrRRRRwWwRRRrRGG", "RRRrRRwWwRRRRGYG", "RRRRRRwWwRrRRGGG",
        "RrRRRRwWwRRRRRwR", "PPPPPPPPPPPPPPPP", "PpPPPPPpPPPPPPpP", "PPPPpPPPPPPpPPPP",
    };
    RGB robe = Hex(0x5A2E82), robeDot = Hex(0xD9B44A), trousers = Hex(0x2E4F7A);
    Canvas c(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            RGB p = kKey;
            switch (rows[y][x]) {
                case 'K':
                    p = Hex(0x151515);
                    break;
                case 'H':
                    p = Hex(0x2A2A2A);
                    break;
                case 'h':
                    p = Hex(0x5A2E82);
                    break;
                case 'S':
                    p = Hex(0xF0C29A);
                    break;
                case 'E':
                    p = Hex(0x1A1010);
                    break;
                case 'M':
                    p = Hex(0xB07A5A);
                    break;
                case 'R':
                    p = robe;
                    break;
                case 'r':
                    p = robeDot;
                    break;
                case 'w':
                    p = Hex(0xE8E2D0);
                    break;
                case 'W':
                    p = Hex(0xC23B2E);
                    break;
                case 'G':
                    p = Hex(0x1E1E1E);
                    break;
                case 'Y':
                    p = Hex(0xE0B43A);
                    break;
                case 'P':
                    p = trousers;
                    break;
                case 'p':
                    p = Scale(trousers, 1.4);
                    break;
                default:
                    break;
            }
            if (p.r == 255 && p.g == 0 && p.b == 255) continue;
            // Fill the whole outline: the point of the hat reaches the apex.
            c.at(x, y) = Safe(p);
        }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (InRefereeOutline(x, y) && c.get(x, y).r == 255 && c.get(x, y).g == 0 && y < 8)
                c.at(x, y) = Hex(0x151515);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (!InRefereeOutline(x, y)) c.at(x, y) = kKey;
    return c;
}

// ------------------------------------------------------------------------------------------
// Ring, roof, tassels, cushions

Canvas Stage() {
    // The drawn trapezoid: 84 px wide on top, 96 at the bottom, 16 tall, centred in 128 x 64.
    Canvas c(128, 64);
    RGB clay = Hex(0xC9A46A), clayDark = Hex(0xA88450), straw = Hex(0xD8C27A),
        strawDark = Hex(0x9C8646), side = Hex(0x8A6A44), sideDark = Hex(0x6E5436);
    for (int y = 24; y < 40; ++y) {
        int row = y - 24;
        double half = 42 + 6.0 * (row + 0.5) / 16;
        for (int x = 0; x < 128; ++x) {
            double d = std::fabs(x + 0.5 - 64);
            if (d > half) continue;
            RGB p;
            if (row < 2)
                p = row == 0 ? Hex(0xE3C48A) : clay;  // the sanded top
            else if (row < 4)
                p = straw;  // the rim of straw bales
            else if (row == 4)
                p = strawDark;
            else {
                // Earthen sides, with bales every 8 px and a darker base.
                p = (int(x + 4) % 12 < 1) ? sideDark : side;
                if (row >= 14) p = sideDark;
                double n = Hash(x, y, 7);
                p = Scale(p, 0.93 + 0.1 * n);
            }
            if (row >= 2 && row < 4 && int(x) % 6 == 0) p = strawDark;
            if (d > half - 1) p = Scale(p, 0.8);
            if (row < 2 && int(x) % 9 == 4) p = clayDark;
            c.at(x, y) = Safe(p);
        }
    }
    return c;
}

Canvas Roof() {
    // Apex at (64, 32), base across the full width on row 96: a hanging shrine roof.
    Canvas c(128, 128);
    RGB tile = Hex(0x3C5A4E), tileDark = Hex(0x2A4238), tileLight = Hex(0x5E8272),
        beam = Hex(0x6B3B22), gold = Hex(0xD6A93C), curtain = Hex(0x4B2A6E),
        curtainLight = Hex(0x6E4A92);
    for (int y = 30; y < 97; ++y)
        for (int x = 0; x < 128; ++x) {
            double half = (y + 0.5 - 32) * 64.0 / 64.0;  // width grows 2 px per row
            double d = std::fabs(x + 0.5 - 64);
            if (y < 32 || d > half + 0.5) continue;
            RGB p = tile;
            int fromEdge = int(half - d);
            if (fromEdge < 3)
                p = tileDark;  // the eaves' rim
            else if ((y - 32) % 6 == 0)
                p = tileDark;  // rows of copper tiles
            else if ((int(x + (y / 6) * 3) % 10) == 0)
                p = tileDark;
            else if (fromEdge < 5)
                p = tileLight;
            if (y >= 80) p = (y == 80 || y == 96) ? beam : ((x / 8) % 2 ? curtain : curtainLight);
            if (y >= 84 && y <= 88 && (x % 32 == 16)) p = gold;  // crests on the curtain
            c.at(x, y) = Safe(p);
        }
    // The ridge ornament above the apex.
    for (int y = 26; y < 34; ++y)
        for (int x = 61; x < 67; ++x)
            if (std::fabs(x + 0.5 - 64) <= (y - 25) * 0.5 + 0.5) c.at(x, y) = gold;
    return c;
}

Canvas Tassels() {
    // Two cells of 16 x 64; each tassel fills the 6 x 32 box of rows 16 to 48.
    Canvas c(32, 64);
    const RGB colours[2] = {Hex(0xC8322A), Hex(0x2F5FB0)};
    for (int t = 0; t < 2; ++t) {
        RGB main = colours[t], dark = Scale(main, 0.7), light = Scale(main, 1.25);
        for (int y = 16; y < 48; ++y)
            for (int x = 5; x < 11; ++x) {
                RGB p = main;
                if (y < 20)
                    p = (y == 17) ? Hex(0xE0B43A) : dark;  // the knot and its band
                else if (y < 24)
                    p = (x == 5 || x == 10) ? dark : light;  // the head
                else
                    p = ((x + (y > 44 ? 1 : 0)) % 2) ? main : dark;  // the cords
                if (y == 47 && (x % 2)) p = dark;
                c.at(t * 16 + x, y) = Safe(p);
            }
        // The loop it hangs from, drawn narrower above the box.
        for (int y = 12; y < 16; ++y) {
            c.at(t * 16 + 7, y) = Hex(0xE0B43A);
            c.at(t * 16 + 8, y) = Hex(0xE0B43A);
        }
    }
    return c;
}

Canvas Cushions() {
    // A square floor cushion turning in 4 frames (a quarter turn; the square repeats), in two
    // colours; every pixel within 5.5 px of the cell centre.
    Canvas c(64, 32);
    const RGB colours[2][2] = {{Hex(0x7A2C8C), Hex(0xB98ACB)}, {Hex(0xD07A1E), Hex(0xF2C46A)}};
    for (int set = 0; set < 2; ++set)
        for (int f = 0; f < 4; ++f) {
            double a = f * M_PI / 8, ca = std::cos(a), sa = std::sin(a);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    double dx = x + 0.5 - 8, dy = y + 0.5 - 8;
                    double u = dx * ca + dy * sa, v = -dx * sa + dy * ca;
                    double m = std::max(std::fabs(u), std::fabs(v));
                    if (m > 3.8 || dx * dx + dy * dy > 5.5 * 5.5) continue;
                    RGB p = colours[set][0];
                    if (m > 2.9)
                        p = Scale(p, 0.75);  // seam
                    else if (u + v < -1.5)
                        p = colours[set][1];                                          // light side
                    if (std::fabs(u) < 0.8 && std::fabs(v) < 0.8) p = Hex(0xE8D8A0);  // tuft
                    c.at(set * 0 + f * 16 + x, set * 16 + y) = Safe(p);
                }
        }
    return c;
}

// ------------------------------------------------------------------------------------------
// Backgrounds and title pictures

Canvas Back1() {
    // A dim crowd in the stands, rows of heads over coloured clothes; tiles both ways, low in
    // contrast so the bodies on top stay readable.
    Canvas c(256, 256);
    const RGB clothes[6] = {Hex(0x3A2F45), Hex(0x4A3428), Hex(0x2E3A4A),
                            Hex(0x45402A), Hex(0x3D2A33), Hex(0x2F4036)};
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            double n = TiledNoise(x / 16.0, y / 16.0, 16, 3);
            c.at(x, y) = Safe(Scale(Hex(0x2A2320), 0.85 + 0.3 * n));
        }
    Rng rng(12345);
    for (int row = 0; row < 16; ++row) {
        int cy = row * 16 + 6;
        for (int col = 0; col < 16; ++col) {
            int cx = col * 16 + (row % 2) * 8 + rng.range(-1, 1);
            RGB cloth = Scale(clothes[rng.range(0, 5)], 0.9 + 0.25 * rng.unit());
            RGB skin = Scale(Hex(0x8A6A55), 0.85 + 0.2 * rng.unit());
            RGB hair = Scale(Hex(0x1E1A18), 1.0 + 0.6 * rng.unit());
            for (int dy = -6; dy <= 10; ++dy)
                for (int dx = -7; dx <= 7; ++dx) {
                    int x = ((cx + dx) % 256 + 256) % 256, y = ((cy + dy) % 256 + 256) % 256;
                    double hd = dx * dx + (dy + 1) * (dy + 1);
                    if (dy <= 3 && hd <= 17)
                        c.at(x, y) = Safe(dy < -3 ? hair : skin);  // head
                    else if (dy > 3 && std::abs(dx) <= 6 - (dy > 8 ? 0 : 1))
                        c.at(x, y) = Safe(cloth);  // shoulders
                }
        }
    }
    return c;
}

Canvas Back2() {
    // Night indigo with faint overlapping waves, for menus drawn over it at 8x.
    Canvas c(128, 64);
    RGB top = Hex(0x14183A), bottom = Hex(0x0B0D22), wave = Hex(0x1E2A55);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            RGB p = Mix(top, bottom, y / 63.0);
            // Overlapping circles in rows: the classic wave pattern.
            double best = 1e9;
            for (int oy = -1; oy <= 1; ++oy)
                for (int ox = -1; ox <= 1; ++ox) {
                    int gy = (y / 4 + oy), gx = (x / 8 + ox);
                    double cx = gx * 8 + (gy % 2 ? 4 : 0) + 4, cy = gy * 4 + 4;
                    double d = std::hypot(x + 0.5 - cx, (y + 0.5 - cy) * 1.6);
                    if (y + 0.5 <= cy) best = std::min(best, std::fabs(d - 4.0));
                }
            if (best < 0.5) p = Mix(p, wave, 0.6);
            c.at(x, y) = Safe(p);
        }
    return c;
}

// Renders text with the game's 16-px font into a 1-bit mask.
std::vector<std::vector<bool>> TextMask(TTF_Font* font, const char* utf8, int& w, int& h) {
    SDL_Surface* s = TTF_RenderUTF8_Solid(font, utf8, SDL_Color{255, 255, 255, 255});
    w = s ? s->w : 0;
    h = s ? s->h : 0;
    std::vector<std::vector<bool>> m{size_t(h), std::vector<bool>(size_t(w))};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m[size_t(y)][size_t(x)] = static_cast<uint8_t*>(s->pixels)[y * s->pitch + x] != 0;
    if (s) SDL_FreeSurface(s);
    return m;
}

// Draws a mask scaled up with a fill gradient and a dark outline of `outline` px.
void DrawLettering(Canvas& c, const std::vector<std::vector<bool>>& m, int mw, int mh, int ox,
                   int oy, int scale, RGB fillTop, RGB fillBottom, RGB edge, int outline) {
    auto solid = [&](int x, int y) {
        int mx = (x - ox) / scale, my = (y - oy) / scale;
        if (x < ox || y < oy || mx >= mw || my >= mh) return false;
        return bool(m[size_t(my)][size_t(mx)]);
    };
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            if (solid(x, y)) {
                double t = double(y - oy) / (mh * scale);
                c.at(x, y) = Safe(Mix(fillTop, fillBottom, t));
                continue;
            }
            bool near = false;
            for (int dy = -outline; dy <= outline && !near; ++dy)
                for (int dx = -outline; dx <= outline && !near; ++dx)
                    if (dx * dx + dy * dy <= outline * outline + 1 && solid(x + dx, y + dy))
                        near = true;
            if (near) c.at(x, y) = edge;
        }
}

Canvas Title1(TTF_Font* font) {
    Canvas c(512, 128);
    int w, h;
    auto big = TextMask(font, "卓上相撲", w, h);  // "Tabletop Sumo"
    DrawLettering(c, big, w, h, (512 - w * 6) / 2, 2, 6, Hex(0xFFF4D6), Hex(0xE8A23A),
                  Hex(0x3A1208), 4);
    auto small = TextMask(font, "TABLETOP SUMO", w, h);
    DrawLettering(c, small, w, h, (512 - w * 2) / 2, 94, 2, Hex(0xFFFFFF), Hex(0xF0D890),
                  Hex(0x7A1E14), 2);
    return c;
}

Canvas Title2() {
    // An emblem: the ring seen from above in a red disc, a wrestler standing in it.
    Canvas c(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            double d = std::hypot(x + 0.5 - 128, y + 0.5 - 128);
            if (d > 126) continue;
            RGB p;
            if (d > 118)
                p = Hex(0x3A1208);
            else if (d > 108)
                p = Hex(0xB8322A);
            else if (d > 104)
                p = Hex(0xE0B43A);
            else {
                p = Mix(Hex(0xE3C48A), Hex(0xB89560), d / 104);
                if (std::fabs(d - 84) < 3) p = Hex(0xEFE3C0);  // the straw circle
            }
            c.at(x, y) = Safe(p);
        }
    std::vector<Look> looks = Looks();
    c.blit(Wrestler(looks[24]), 64, 56, 8);
    return c;
}

Canvas Title3() {
    // Light for additive drawing: black adds nothing. Cell 0 a soft band of warm light across
    // the middle of the screen, cell 1 a glow rising from the bottom-right corner.
    Canvas c(256, 128, RGB{0, 0, 0});
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            double dx = (x + 0.5 - 128) / 128, dy = (y + 0.5 - 32) / 32;
            double k = std::max(0.0, 1 - dx * dx) * std::max(0.0, 1 - dy * dy);
            c.at(x, y) = Scale(Hex(0x5A3A14), k * k);
            double dx2 = (256 - x - 0.5) / 256, dy2 = (64 - y - 0.5) / 64;
            double k2 = std::max(0.0, 1 - std::hypot(dx2, dy2 * 0.8));
            c.at(x, 64 + y) = Scale(Hex(0x604018), k2 * k2);
        }
    return c;
}

// ------------------------------------------------------------------------------------------
// Sounds

bool SaveWav(const std::vector<double>& samples, int rate, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    auto u32 = [&](uint32_t v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        std::fwrite(b, 1, 4, f);
    };
    auto u16 = [&](uint16_t v) {
        uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        std::fwrite(b, 1, 2, f);
    };
    uint32_t bytes = uint32_t(samples.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(1);
    u32(uint32_t(rate));
    u32(uint32_t(rate * 2));
    u16(2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    for (double s : samples) u16(uint16_t(int16_t(std::lround(std::clamp(s, -1.0, 1.0) * 32767))));
    return std::fclose(f) == 0;
}

// Peak to 0.9, with short fades at both ends so nothing clicks.
void Finish(std::vector<double>& s, int rate) {
    double peak = 1e-9;
    for (double v : s) peak = std::max(peak, std::fabs(v));
    int fadeIn = rate / 1000, fadeOut = rate / 100;
    for (size_t i = 0; i < s.size(); ++i) {
        double g = 0.9 / peak;
        if (int(i) < fadeIn) g *= double(i) / fadeIn;
        if (int(s.size() - 1 - i) < fadeOut) g *= double(s.size() - 1 - i) / fadeOut;
        s[i] *= g;
    }
}

constexpr int kRate = 22050;

std::vector<double> Knock(double f0, double f1, double partial, double seconds, double decay,
                          double noiseAmount, uint32_t seed) {
    std::vector<double> s(size_t(seconds * kRate));
    Rng rng(seed);
    double phase = 0, phase2 = 0, low = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / kRate;
        double f = f1 + (f0 - f1) * std::exp(-t * 40);  // the pitch falls as the skin settles
        phase += 2 * M_PI * f / kRate;
        phase2 += 2 * M_PI * f * partial / kRate;
        double noise = rng.unit() * 2 - 1;
        low += (noise - low) * 0.3;
        double body = std::sin(phase) + 0.35 * std::sin(phase2) * std::exp(-t * decay * 2);
        s[i] = body * std::exp(-t * decay) + noiseAmount * low * std::exp(-t * 90);
    }
    Finish(s, kRate);
    return s;
}

std::vector<double> Fall() {
    // A falling whoosh (noise through a sweeping band-pass) ending in a heavy thud.
    const double seconds = 1.2, whoosh = 0.8;
    std::vector<double> s(size_t(seconds * kRate));
    Rng rng(99);
    double bp1 = 0, bp2 = 0, phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = double(i) / kRate;
        double v = 0;
        if (t < whoosh) {
            double center = 300 + 1500 * std::sin(M_PI * t / whoosh);
            double q = 2 * std::sin(M_PI * center / kRate);
            double noise = rng.unit() * 2 - 1;
            bp1 += q * (noise - bp1 - 0.5 * bp2);
            bp2 += q * bp1;
            double env = std::sin(M_PI * t / whoosh);
            v = 0.6 * bp1 * env * env;
        }
        if (t >= whoosh - 0.02) {
            double u = t - (whoosh - 0.02);
            phase += 2 * M_PI * (45 + 60 * std::exp(-u * 30)) / kRate;
            v += std::sin(phase) * std::exp(-u * 9) * std::min(1.0, u * 400);
        }
        s[i] = v;
    }
    Finish(s, kRate);
    return s;
}

// ------------------------------------------------------------------------------------------
// Music: a festive tune on the yo pentatonic scale, with drums on channel 10 and a bass line.

struct Event {
    uint32_t tick;
    int order;  // note-offs before note-ons at the same tick
    std::vector<uint8_t> bytes;
};

void Note(std::vector<Event>& ev, int ch, int key, int vel, uint32_t start, uint32_t length) {
    ev.push_back({start, 1, {uint8_t(0x90 | ch), uint8_t(key), uint8_t(vel)}});
    ev.push_back({start + length, 0, {uint8_t(0x80 | ch), uint8_t(key), 0}});
}

std::vector<uint8_t> Music() {
    const int ppq = 480, eighth = ppq / 2;
    // Melody as scale degrees of D yo (D E G A B), 8 eighths a bar; 0 = rest, '-' holds.
    // Degrees: 1 D4, 2 E4, 3 G4, 4 A4, 5 B4, 6 D5, 7 E5, 8 G5.
    const char* phraseA[4] = {"66-5 4-3-", "4-56 5-4-", "3-45 4 3-2", "1-2-3---"};
    const char* phraseA2[4] = {"66-5 4-3-", "4-56 7-6-", "5-64 5-4-3", "2-3-1---"};
    const char* phraseB[4] = {"8-7- 6-7-", "6-54 5---", "4-56 7-86", "5-4-5---"};
    const char* phraseB2[4] = {"8-76 7-86", "5-64 5-3-", "4-32 3-4-", "1---1---"};
    const int degreeKey[9] = {0, 62, 64, 67, 69, 71, 74, 76, 79};
    std::vector<const char*> bars;
    for (auto* p : {phraseA, phraseA2, phraseB, phraseB2, phraseA, phraseA2, phraseB, phraseB2})
        for (int i = 0; i < 4; ++i) bars.push_back(p[i]);
    std::vector<Event> ev;
    // Programs: shakuhachi lead, shamisen counter-line, fretless bass.
    ev.push_back({0, 0, {0xC0, 77}});
    ev.push_back({0, 0, {0xC1, 106}});
    ev.push_back({0, 0, {0xC2, 33}});
    ev.push_back({0, 0, {0xB0, 7, 100}});
    ev.push_back({0, 0, {0xB1, 7, 80}});
    ev.push_back({0, 0, {0xB2, 7, 100}});
    ev.push_back({0, 0, {0xB9, 7, 110}});
    const uint32_t bar = uint32_t(8 * eighth);
    for (size_t b = 0; b < bars.size(); ++b) {
        std::string s;
        for (const char* p = bars[b]; *p; ++p)
            if (*p != ' ') s += *p;
        uint32_t t0 = uint32_t(b) * bar;
        for (size_t i = 0; i < s.size() && i < 8; ++i) {
            if (s[i] < '1' || s[i] > '8') continue;
            size_t len = 1;
            while (i + len < s.size() && i + len < 8 && s[i + len] == '-') ++len;
            int key = degreeKey[s[i] - '0'];
            Note(ev, 0, key, 96, t0 + uint32_t(i) * eighth, uint32_t(len) * eighth - 20);
            // The shamisen plucks the same note an octave down on the strong beats.
            if (i % 2 == 0) Note(ev, 1, key - 12, 70, t0 + uint32_t(i) * eighth, eighth - 40);
        }
        // Bass: root and fifth, changing with the phrase.
        const int roots[4] = {38, 43, 45, 38};
        int root = roots[b % 4];
        for (int q = 0; q < 4; ++q)
            Note(ev, 2, q % 2 ? root + 7 : root, 90, t0 + uint32_t(q) * 2 * eighth,
                 2 * eighth - 30);
        // Drums: big drum on beats 1 and 3, rim-like woodblock on the off-beats, a roll into
        // every fourth bar.
        for (int e = 0; e < 8; ++e) {
            uint32_t t = t0 + uint32_t(e) * eighth;
            if (e == 0 || e == 4) Note(ev, 9, 35, 120, t, eighth / 2);
            if (e == 6 && b % 2) Note(ev, 9, 35, 90, t, eighth / 2);
            if (e % 2 == 1) Note(ev, 9, 76, 70, t, eighth / 2);
            if (b % 4 == 3 && e >= 4) {
                Note(ev, 9, 45, 100, t, eighth / 4);
                Note(ev, 9, 41, 90, t + eighth / 2, eighth / 4);
            }
        }
    }
    uint32_t end = uint32_t(bars.size()) * bar;
    std::stable_sort(ev.begin(), ev.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<uint8_t> track;
    auto vlq = [&](uint32_t v) {
        uint8_t buf[5];
        int n = 0;
        buf[n++] = v & 0x7F;
        while (v >>= 7) buf[n++] = uint8_t(0x80 | (v & 0x7F));
        while (n) track.push_back(buf[--n]);
    };
    // Tempo 132 bpm.
    uint32_t usPerQuarter = 60000000 / 132;
    vlq(0);
    track.insert(track.end(), {0xFF, 0x51, 0x03, uint8_t(usPerQuarter >> 16),
                               uint8_t(usPerQuarter >> 8), uint8_t(usPerQuarter)});
    uint32_t now = 0;
    for (const Event& e : ev) {
        vlq(e.tick - now);
        now = e.tick;
        track.insert(track.end(), e.bytes.begin(), e.bytes.end());
    }
    vlq(end - now);  // the loop closes on the bar line, with no gap
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, uint8_t(ppq >> 8), uint8_t(ppq & 255),
        'M', 'T', 'r', 'k'};
    uint32_t n = uint32_t(track.size());
    file.insert(file.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    std::string out = argv[1];
    mkdir(out.c_str(), 0755);
    mkdir((out + "/image").c_str(), 0755);
    mkdir((out + "/sound").c_str(), 0755);
    if (TTF_Init() != 0) return 1;
    TTF_Font* font = TTF_OpenFont("/usr/share/fonts/opentype/unifont/unifont_jp.otf", 16);
    if (!font) font = TTF_OpenFont("/usr/share/fonts/opentype/unifont/unifont.otf", 16);
    if (!font) {
        std::fprintf(stderr, "GNU Unifont is missing (Debian package fonts-unifont)\n");
        return 1;
    }
    std::string img = out + "/image/", snd = out + "/sound/";
    bool ok = SaveBmp(Back1(), img + "back1.bmp") && SaveBmp(Back2(), img + "back2.bmp") &&
              SaveBmp(Title1(font), img + "title1.bmp") && SaveBmp(Title2(), img + "title2.bmp") &&
              SaveBmp(Title3(), img + "title3.bmp") && SaveBmp(Roof(), img + "roof.bmp") &&
              SaveBmp(Tassels(), img + "rooftassel.bmp") && SaveBmp(Stage(), img + "stage.bmp") &&
              SaveBmp(PlayerSheet(), img + "player.bmp") &&
              SaveBmp(Cushions(), img + "cushion.bmp") && SaveBmp(Referee(), img + "referee.bmp");
    ok = ok && SaveWav(Knock(190, 110, 2.3, 0.28, 16, 0.8, 16), kRate, snd + "hit16.wav");
    ok = ok && SaveWav(Knock(900, 780, 2.7, 0.18, 30, 0.5, 30), kRate, snd + "hit30.wav");
    ok = ok && SaveWav(Fall(), kRate, snd + "fall00.wav");
    std::vector<uint8_t> mid = Music();
    FILE* f = std::fopen((snd + "amepato.mid").c_str(), "wb");
    ok = ok && f && std::fwrite(mid.data(), 1, mid.size(), f) == mid.size();
    if (f) ok = std::fclose(f) == 0 && ok;
    TTF_CloseFont(font);
    TTF_Quit();
    if (!ok) std::fprintf(stderr, "could not write into %s\n", out.c_str());
    return ok ? 0 : 1;
}
