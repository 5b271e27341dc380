#pragma once
// The title emblem shrunk into an icon, the one way the window's icon and the desktop's icons
// (tools/icons.cpp) are made from it. Pure arithmetic, no library: the tool and the platform
// each bring their own pixels.
//
// Each icon pixel is the average of the emblem pixels it covers: its opacity is the share of
// them that is not magenta, its colour the mean of those. The emblem's wrestler is drawn in
// blocks of 8 on an 8-pixel grid, so even a 32-pixel icon keeps every pixel of the figure.

#include <cstdint>
#include <vector>

namespace Platform {

/// The pixel size of the window's icon.
constexpr int kWindowIconSize = 64;

/// `emblem` holds side x side pixels as 0xRRGGBB, row by row, magenta (0xFF00FF) transparent;
/// side is a multiple of size. Returns size x size pixels as the bytes R, G, B, A, row by row.
inline std::vector<uint8_t> ShrinkEmblem(const std::vector<uint32_t>& emblem, int side, int size) {
    std::vector<uint8_t> icon(size_t(size) * size_t(size) * 4, 0);
    if (size < 1 || side < size || side % size != 0 || emblem.size() < size_t(side) * side)
        return icon;
    const int f = side / size;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            int n = 0, r = 0, g = 0, b = 0;
            for (int sy = y * f; sy < (y + 1) * f; ++sy)
                for (int sx = x * f; sx < (x + 1) * f; ++sx) {
                    const uint32_t p = emblem[size_t(sy) * size_t(side) + size_t(sx)] & 0xFFFFFF;
                    if (p == 0xFF00FF) continue;
                    ++n;
                    r += int(p >> 16);
                    g += int((p >> 8) & 255);
                    b += int(p & 255);
                }
            uint8_t* q = icon.data() + (size_t(y) * size_t(size) + size_t(x)) * 4;
            q[0] = uint8_t(n ? (r + n / 2) / n : 0);
            q[1] = uint8_t(n ? (g + n / 2) / n : 0);
            q[2] = uint8_t(n ? (b + n / 2) / n : 0);
            q[3] = uint8_t((255 * n + f * f / 2) / (f * f));
        }
    return icon;
}

}  // namespace Platform
