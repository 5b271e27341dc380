// Makes the desktop icons from the title emblem that resgen draws, so the menu shows the same
// picture as the game. Usage: icongen EMBLEM_BMP OUTPUT_FOLDER
// writes OUTPUT_FOLDER/NxN/apps/tabletop-sumo.png for N = 256, 128, 64 and 32, laid out as the
// hicolor icon theme wants them.
//
// Each icon pixel is the average of the emblem pixels it covers: its opacity is the share of
// them that is not magenta, its colour the mean of those. The emblem's wrestler is drawn in
// blocks of 8 on an 8-pixel grid, so even the 32-pixel icon keeps every pixel of the figure.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "resgen/Canvas.h"

namespace {

constexpr int kSizes[] = {256, 128, 64, 32};
constexpr const char* kIconName = "tabletop-sumo";

// `emblem` is RGB24, square, a multiple of `size` wide.
SDL_Surface* Shrink(SDL_Surface* emblem, int size) {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return nullptr;
    const int f = emblem->w / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            int n = 0, r = 0, g = 0, b = 0;
            for (int sy = y * f; sy < (y + 1) * f; ++sy)
                for (int sx = x * f; sx < (x + 1) * f; ++sx) {
                    const uint8_t* p =
                        static_cast<const uint8_t*>(emblem->pixels) + sy * emblem->pitch + sx * 3;
                    if (IsKey(RGB{p[0], p[1], p[2]})) continue;
                    ++n;
                    r += p[0];
                    g += p[1];
                    b += p[2];
                }
            uint8_t* q = static_cast<uint8_t*>(icon->pixels) + y * icon->pitch + x * 4;
            q[0] = uint8_t(n ? (r + n / 2) / n : 0);
            q[1] = uint8_t(n ? (g + n / 2) / n : 0);
            q[2] = uint8_t(n ? (b + n / 2) / n : 0);
            q[3] = uint8_t((255 * n + f * f / 2) / (f * f));
        }
    return icon;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s EMBLEM_BMP OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    SDL_Surface* loaded = SDL_LoadBMP(argv[1]);
    SDL_Surface* emblem =
        loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0) : nullptr;
    SDL_FreeSurface(loaded);
    if (!emblem || emblem->w != emblem->h || emblem->w % kSizes[0] != 0) {
        std::fprintf(stderr, "%s: not a square emblem of %d pixels (or a multiple)\n", argv[1],
                     kSizes[0]);
        SDL_FreeSurface(emblem);
        return 1;
    }
    bool ok = true;
    for (int size : kSizes) {
        std::string dir =
            std::string(argv[2]) + "/" + std::to_string(size) + "x" + std::to_string(size);
        mkdir(argv[2], 0755);
        mkdir(dir.c_str(), 0755);
        mkdir((dir + "/apps").c_str(), 0755);
        SDL_Surface* icon = Shrink(emblem, size);
        ok = ok && icon && IMG_SavePNG(icon, (dir + "/apps/" + kIconName + ".png").c_str()) == 0;
        SDL_FreeSurface(icon);
    }
    SDL_FreeSurface(emblem);
    if (!ok) std::fprintf(stderr, "could not write the icons into %s\n", argv[2]);
    return ok ? 0 : 1;
}
