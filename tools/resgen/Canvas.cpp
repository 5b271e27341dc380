// The canvas's colour arithmetic and its BMP writer (see Canvas.h).
#include "Canvas.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

// Channels are not clamped, so a t outside 0 to 1 can leave the 0 to 255 range; halves round away
// from zero, so mixing black and white at 0.5 gives 128.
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

RGB Safe(RGB c) {
    // Raising green from 0 to 1 turns the key (255, 0, 255) into (255, 1, 255), one level away and
    // so drawn as opaque.
    if (IsKey(c)) c.g = 1;
    return c;
}

double Luminance(RGB c) {
    auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

void Canvas::blit(const Canvas& src, int dx, int dy, int scale, bool mirror) {
    for (int y = 0; y < src.h * scale; ++y)
        for (int x = 0; x < src.w * scale; ++x) {
            // Integer division maps each scale x scale block to one source pixel: at scale 8, x =
            // 17 reads column 2.
            int sx = x / scale, sy = y / scale;
            // Mirroring after the division flips whole blocks.
            if (mirror) sx = src.w - 1 - sx;
            RGB c = src.get(sx, sy);
            if (IsKey(c)) continue;
            set(dx + x, dy + y, c);
        }
}

bool SaveBmp(const Canvas& c, const std::string& path) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, 24, SDL_PIXELFORMAT_BGR24);
    if (!s) return false;
    for (int y = 0; y < c.h; ++y) {
        // Rows are stepped by pitch, since SDL may pad each row.
        auto* row = static_cast<uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < c.w; ++x) {
            RGB p = c.get(x, y);
            row[x * 3 + 0] = uint8_t(p.b);
            row[x * 3 + 1] = uint8_t(p.g);
            row[x * 3 + 2] = uint8_t(p.r);
        }
    }
    bool ok = SDL_SaveBMP(s, path.c_str()) == 0;
    // The surface is freed whether or not the save succeeded.
    SDL_FreeSurface(s);
    return ok;
}
