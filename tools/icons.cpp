// Makes the desktop icons from the title emblem that resgen draws, so the menu shows the same
// picture as the game. Usage: icongen EMBLEM_BMP OUTPUT_FOLDER
// writes OUTPUT_FOLDER/NxN/apps/tabletop-sumo.png for N = 256, 128, 64 and 32, laid out as the
// hicolor icon theme wants them.
//
// The shrinking itself is the game's own (platform/Emblem.h): the window shows the same icon.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../platform/Emblem.h"

namespace {

constexpr int kSizes[] = {256, 128, 64, 32};
constexpr const char* kIconName = "tabletop-sumo";

// `emblem` is RGB24, square, a multiple of `size` wide.
SDL_Surface* Shrink(SDL_Surface* emblem, int size) {
    std::vector<uint32_t> pixels;
    pixels.reserve(size_t(emblem->w) * size_t(emblem->h));
    for (int y = 0; y < emblem->h; ++y)
        for (int x = 0; x < emblem->w; ++x) {
            const uint8_t* p =
                static_cast<const uint8_t*>(emblem->pixels) + y * emblem->pitch + x * 3;
            pixels.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    const std::vector<uint8_t> rgba = Platform::ShrinkEmblem(pixels, emblem->w, size);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return nullptr;
    for (int y = 0; y < size; ++y)
        std::memcpy(static_cast<uint8_t*>(icon->pixels) + y * icon->pitch,
                    rgba.data() + size_t(y) * size_t(size) * 4, size_t(size) * 4);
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
