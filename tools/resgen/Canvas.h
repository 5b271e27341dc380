// The canvas every picture is drawn on, its colours and its BMP writer: one place for the colour
// key, so the generator and the icon maker agree on what is transparent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RGB {
    int r, g, b;  // 0 to 255 each
};

/// Magenta marks every transparent pixel; no drawn colour is ever exactly this.
constexpr RGB kKey{255, 0, 255};

inline bool IsKey(RGB c) {
    return c.r == kKey.r && c.g == kKey.g && c.b == kKey.b;
}

/// `a` moved towards `b` by `t` (0 gives `a`, 1 gives `b`), rounded to whole levels.
RGB Mix(RGB a, RGB b, double t);
/// `a` brightened (f > 1) or darkened (f < 1), each channel rounded and kept within 0 to 255.
RGB Scale(RGB a, double f);
/// 0xRRGGBB as a colour.
RGB Hex(uint32_t v);
/// `c`, nudged off the colour key should it fall on it by accident.
RGB Safe(RGB c);
/// Relative luminance of `c` as sRGB, 0 (black) to 1 (white): how bright the eye finds it.
double Luminance(RGB c);

/// An RGB picture of w x h pixels, transparent (the key) unless given another fill.
struct Canvas {
    int w, h;
    std::vector<RGB> px;
    Canvas(int w_, int h_, RGB fill = kKey) : w(w_), h(h_), px(size_t(w_ * h_), fill) {}
    /// (x, y) must lie on the canvas.
    RGB& at(int x, int y) { return px[size_t(y * w + x)]; }
    RGB get(int x, int y) const { return px[size_t(y * w + x)]; }
    bool in(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    /// Ignores a pixel off the canvas.
    void set(int x, int y, RGB c) {
        if (in(x, y)) at(x, y) = c;
    }
    /// Copies the opaque pixels of `src`, each as a `scale` x `scale` block, with its top-left
    /// corner at (dx, dy), flipped left to right when `mirror`; clipped to this canvas.
    void blit(const Canvas& src, int dx, int dy, int scale = 1, bool mirror = false);
};

/// Writes `c` as a 24-bit BMP through SDL; false when the file cannot be written.
bool SaveBmp(const Canvas& c, const std::string& path);
