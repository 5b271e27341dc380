// Turns letter art into pixels through a palette table (see Palette.h).
#include "Palette.h"

#include <cstdlib>
#include <cstring>

Canvas Paint(const char* const rows[kArtSize], const Palette& palette) {
    Canvas c(kArtSize, kArtSize);
    for (int y = 0; y < kArtSize; ++y) {
        if (std::strlen(rows[y]) != kArtSize) std::abort();
        for (int x = 0; x < kArtSize; ++x) {
            auto ink = palette.find(rows[y][x]);
            if (ink != palette.end()) c.at(x, y) = ink->second;
        }
    }
    return c;
}
