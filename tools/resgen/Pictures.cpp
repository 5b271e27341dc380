// Every picture but the figures: the ring, its roof, tassels and cushions, the backgrounds and
// the title pictures, and the writing of all of them (figures included) as BMP files.
#include "Pictures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Canvas.h"
#include "Figures.h"
#include "Random.h"

namespace {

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
    // A plump square floor cushion turning in 4 frames (a quarter turn; the square repeats), in
    // two colours. It flies as a circle of 5.5 px at this scale (11 px on screen, where it is
    // drawn twice as large), so its stuffing bulges the square out to fill that circle: every
    // pixel whose centre lies within 5.5 px of the cell centre and inside a rounded square of
    // half-width 5.2 px, the seam running along its edge.
    Canvas c(64, 32);
    const RGB colours[2][2] = {{Hex(0x7A2C8C), Hex(0xB98ACB)}, {Hex(0xD07A1E), Hex(0xF2C46A)}};
    const double radius = 5.5, half = 5.2;
    for (int set = 0; set < 2; ++set)
        for (int f = 0; f < 4; ++f) {
            double a = f * M_PI / 8, ca = std::cos(a), sa = std::sin(a);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    double dx = x + 0.5 - 8, dy = y + 0.5 - 8;
                    double u = dx * ca + dy * sa, v = -dx * sa + dy * ca;
                    // The rounded square's "radius" in its own direction: 1 on its edge.
                    double m = std::pow(
                        std::pow(std::fabs(u) / half, 4) + std::pow(std::fabs(v) / half, 4), 0.25);
                    if (m > 1 || dx * dx + dy * dy > radius * radius) continue;
                    // The cover's square seam turns with the cushion; the stuffing bulges
                    // round beyond it, lit from the top left.
                    const double seam = std::max(std::fabs(u), std::fabs(v));
                    RGB p = colours[set][0];
                    if (seam > 3.0 && seam <= 3.9)
                        p = Scale(p, 0.7);
                    else if (seam > 3.9)
                        p = dx + dy < -2.5 ? colours[set][1] : Scale(p, dx + dy > 2.5 ? 0.85 : 1.0);
                    else if (u + v < -1.5)
                        p = colours[set][1];                                          // light side
                    if (std::fabs(u) < 0.8 && std::fabs(v) < 0.8) p = Hex(0xE8D8A0);  // tuft
                    c.at(f * 16 + x, set * 16 + y) = Safe(p);
                }
        }
    return c;
}

// ------------------------------------------------------------------------------------------
// Backgrounds and title pictures

Canvas Back1() {
    // A dim crowd in the stands, rows of heads over coloured clothes; tiles both ways, low in
    // contrast so the bodies on top stay readable. Nothing in it is brighter than a luminance
    // of 0.12 (the lightest faces), which the wrestlers' lit edges are made to stand out from.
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
            RGB skin = Scale(Hex(0x6E5444), 0.85 + 0.2 * rng.unit());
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
    c.blit(Wrestler(24), 64, 56, 8);  // a champion, in the white rope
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

}  // namespace

bool WritePictures(const std::string& folder, TTF_Font* font) {
    const struct {
        const char* name;
        Canvas picture;
    } pictures[] = {
        {"back1", Back1()},        {"back2", Back2()},     {"title1", Title1(font)},
        {"title2", Title2()},      {"title3", Title3()},   {"roof", Roof()},
        {"rooftassel", Tassels()}, {"stage", Stage()},     {"player", PlayerSheet()},
        {"cushion", Cushions()},   {"referee", Referee()},
    };
    for (const auto& p : pictures)
        if (!SaveBmp(p.picture, folder + "/" + p.name + ".bmp")) return false;
    return true;
}
