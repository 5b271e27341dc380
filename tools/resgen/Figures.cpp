// The wrestlers and the referee (see Figures.h). Every figure is typed as letter art and coloured
// through its palette table; only what a table cannot say (a beard, the champion's rope, the
// outline) is drawn over it.
#include "Figures.h"

#include <cmath>
#include <vector>

#include "Palette.h"

namespace {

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
const char* const kBuilds[3][kArtSize] = {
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

// The ring's lamps catch the wrestler's edge: every opaque pixel beside a transparent one (or
// at the cell's border), diagonals included, is lightened in its own hue until its luminance
// reaches kRimLuminance. The crowd behind stays below a luminance of 0.12, so the edge stands
// out from it by at least 3:1 whatever the hair, skin or belt, and whichever way the sprite is
// turned when drawn.
constexpr double kRimLuminance = 0.5;

Canvas Rimmed(const Canvas& c) {
    auto clear = [&](int x, int y) { return !c.in(x, y) || IsKey(c.get(x, y)); };
    Canvas out = c;
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            if (clear(x, y)) continue;
            bool edge = false;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) edge = edge || clear(x + dx, y + dy);
            if (!edge) continue;
            RGB p = c.get(x, y);
            for (int step = 1; step <= 32 && Luminance(p) < kRimLuminance; ++step)
                p = Mix(c.get(x, y), Hex(0xFFF6E8), step / 32.0);
            out.at(x, y) = Safe(p);
        }
    return out;
}

struct Look {
    RGB skin, hair, belt;
    int build;  // index into kBuilds
    bool beard, rope;
};

Canvas Draw(const Look& l) {
    const char* const* rows = kBuilds[l.build];
    const RGB beard = Scale(l.hair, 1.1);
    const Palette inks = {
        {'K', Scale(l.hair, 0.8)},
        {'H', l.hair},
        {'W', Scale(l.hair, 0.7)},
        {'S', l.skin},
        {'s', Scale(l.skin, 0.78)},
        {'e', Scale(l.skin, 0.85)},
        {'E', Hex(0x1A1010)},
        {'R', Mix(l.skin, Hex(0xE05050), 0.35)},
        {'M', l.beard ? beard : Scale(l.skin, 0.55)},
        {'A', Scale(l.skin, 0.72)},
        {'h', Scale(l.skin, 1.06)},
        {'B', l.belt},
        {'b', Scale(l.belt, 0.7)},
        {'k', Scale(l.belt, 1.35)},
        {'F', Scale(l.belt, 0.85)},
    };
    Canvas c = Paint(rows, inks);
    for (int y = 0; y < kArtSize; ++y)
        for (int x = 0; x < kArtSize; ++x) {
            const char k = rows[y][x];
            if (l.beard && (k == 'S' || k == 's') && y >= 6 && y <= 8 && x >= 10 && x <= 13)
                c.at(x, y) = beard;
            // The champion's white rope over the belt, with its zigzag paper strips.
            if (l.rope && y == 11) c.at(x, y) = Hex(0xF4F1E6);
            if (l.rope && y == 12 && (x % 4 == 1)) c.at(x, y) = Hex(0xFFFFFF);
            if (!InWrestlerOutline(x, y)) c.at(x, y) = kKey;
        }
    // A highlight along the belly and the shoulder gives the body its round form at 8x.
    for (int y = 5; y < 10; ++y)
        for (int x = 15; x >= 0; --x)
            if (rows[y][x] == 'S') {
                c.at(x, y) = Safe(Scale(l.skin, 1.08));
                break;
            }
    return c;
}

constexpr int kWrestlers = 32;

std::vector<Look> Looks() {
    const RGB skins[5] = {Hex(0xF2C7A0), Hex(0xE6B48A), Hex(0xD49A6E), Hex(0xB9794F),
                          Hex(0xF6D4B4)};
    const RGB hairs[4] = {Hex(0x14110F), Hex(0x2B1D14), Hex(0x3A2A20), Hex(0x9A9890)};
    const RGB belts[16] = {Hex(0x1B1B2E), Hex(0x3C2A6B), Hex(0x7A1E2C), Hex(0x1F5A3A),
                           Hex(0xB58A2A), Hex(0x2A4F8C), Hex(0x5B3A1E), Hex(0x8C2D6A),
                           Hex(0x2D6E6E), Hex(0xC0562A), Hex(0x444444), Hex(0x6B8E23),
                           Hex(0x1E3A5F), Hex(0x9E2B25), Hex(0x7D5BA6), Hex(0xD9C9A3)};
    std::vector<Look> looks;
    for (int i = 0; i < kWrestlers; ++i) {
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

// Tall black hat in the point, face, patterned robe, and the war fan held out in front.
// K hat, H hat band, h sleeve, S skin, E eye, M mouth, R robe, r its pattern, w collar,
// W its red trim, G fan, Y the fan's gold, P trousers, p their pattern.
const char* const kReferee[kArtSize] = {
    "................", ".......KK.......", "......KKKK......", ".....KKKKKK.....",
    "....KKKKKKKK....", "...KKHSSSSHKK...", "..hHHSSESESHHh..", ".hhRRSSSMSSSRRh.",
    "RRRRRRwWwRRRRRRR", "RrRRRRwWwRRRrRGG", "RRRrRRwWwRRRRGYG", "RRRRRRwWwRrRRGGG",
    "RrRRRRwWwRRRRRwR", "PPPPPPPPPPPPPPPP", "PpPPPPPpPPPPPPpP", "PPPPpPPPPPPpPPPP",
};

}  // namespace

Canvas Wrestler(int cell) {
    return Draw(Looks()[size_t(cell)]);
}

Canvas PlayerSheet() {
    Canvas sheet(128, 64);
    std::vector<Look> looks = Looks();
    for (int i = 0; i < kWrestlers; ++i)
        sheet.blit(Rimmed(Draw(looks[size_t(i)])), (i % 8) * 16, (i / 8) * 16);
    return sheet;
}

Canvas Referee() {
    const RGB hat = Hex(0x151515), robe = Hex(0x5A2E82), trousers = Hex(0x2E4F7A);
    const Palette inks = {
        {'K', hat},           {'H', Hex(0x2A2A2A)},        {'h', robe},
        {'S', Hex(0xF0C29A)}, {'E', Hex(0x1A1010)},        {'M', Hex(0xB07A5A)},
        {'R', robe},          {'r', Hex(0xD9B44A)},        {'w', Hex(0xE8E2D0)},
        {'W', Hex(0xC23B2E)}, {'G', Hex(0x1E1E1E)},        {'Y', Hex(0xE0B43A)},
        {'P', trousers},      {'p', Scale(trousers, 1.4)},
    };
    Canvas c = Paint(kReferee, inks);
    for (int y = 0; y < kArtSize; ++y)
        for (int x = 0; x < kArtSize; ++x) {
            // Fill the whole outline: the point of the hat reaches the apex.
            if (y < 8 && InRefereeOutline(x, y) && IsKey(c.get(x, y))) c.at(x, y) = hat;
            if (!InRefereeOutline(x, y)) c.at(x, y) = kKey;
        }
    return c;
}
