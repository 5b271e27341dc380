// Window, back buffer, sprites, rectangles and text.
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "Internal.h"

namespace Platform {

namespace {

struct Cell {
    SDL_Texture* keyed = nullptr;   // magenta turned into alpha 0
    SDL_Texture* opaque = nullptr;  // every pixel as stored
    int w = 0, h = 0;
};

struct Glyph {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
};

struct Video {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* backBuffer = nullptr;
    int width = 640, height = 480;
    bool headless = false;
    std::string title = "Game";
    std::vector<Cell> cells;  // handle = index + 1
    TTF_Font* font = nullptr;
    std::unordered_map<uint32_t, Glyph> glyphs;
    DrawState state;
} video;

const char* const kFontPaths[] = {
    "/usr/share/fonts/opentype/unifont/unifont_jp.otf",
    "/usr/share/fonts/opentype/unifont/unifont.otf",
};

int Clamp255(int v) {
    return std::clamp(v, 0, 255);
}

// The blend of the current state; `keyed` says whether the source has transparent pixels that
// must stay invisible even in opaque mode.
SDL_BlendMode CurrentBlend(bool keyed) {
    switch (video.state.blendMode) {
        case 1:
            return SDL_BLENDMODE_BLEND;
        case 2:
            return SDL_BLENDMODE_ADD;
        default:
            return keyed ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE;
    }
}
Uint8 CurrentAlpha() {
    return video.state.blendMode == 0 ? 255 : static_cast<Uint8>(Clamp255(video.state.blendParam));
}
void ApplyTextureState(SDL_Texture* t, Color color, bool keyed) {
    const int* b = video.state.bright;
    SDL_SetTextureColorMod(t, Uint8(((color >> 16) & 255) * Clamp255(b[0]) / 255),
                           Uint8(((color >> 8) & 255) * Clamp255(b[1]) / 255),
                           Uint8((color & 255) * Clamp255(b[2]) / 255));
    SDL_SetTextureAlphaMod(t, CurrentAlpha());
    SDL_SetTextureBlendMode(t, CurrentBlend(keyed));
}

// Shift-JIS spends one byte on ASCII, the yen sign, the overline and half-width katakana.
int CellWidth(uint32_t cp) {
    bool single = cp < 0x80 || cp == 0xA5 || cp == 0x203E || (cp >= 0xFF61 && cp <= 0xFF9F);
    return single ? 8 : 16;
}

// Decodes one UTF-8 sequence; a broken byte stands for itself so that text never stalls.
uint32_t NextCodepoint(const unsigned char*& p, const unsigned char* end) {
    unsigned char c = *p++;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t cp = extra == 3 ? c & 7 : extra == 2 ? c & 15 : extra == 1 ? c & 31 : c;
    for (int i = 0; i < extra; ++i) {
        if (p >= end || (*p & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    return cp;
}

const Glyph& GetGlyph(uint32_t cp) {
    auto it = video.glyphs.find(cp);
    if (it != video.glyphs.end()) return it->second;
    Glyph g;
    if (video.font && cp > 32 && cp != 0x3000 && TTF_GlyphIsProvided32(video.font, cp)) {
        // Solid rendering: one colour, no anti-aliasing, so the 16-px font stays crisp.
        if (SDL_Surface* s =
                TTF_RenderGlyph32_Solid(video.font, cp, SDL_Color{255, 255, 255, 255})) {
            g.texture = SDL_CreateTextureFromSurface(video.renderer, s);
            g.w = s->w;
            g.h = s->h;
            SDL_FreeSurface(s);
        }
    }
    return video.glyphs.emplace(cp, g).first->second;
}

void FreeAll() {
    FreeImages();
    for (auto& [cp, g] : video.glyphs)
        if (g.texture) SDL_DestroyTexture(g.texture);
    video.glyphs.clear();
}

}  // namespace

void FreeImages() {
    for (Cell& c : video.cells) {
        if (c.keyed) SDL_DestroyTexture(c.keyed);
        if (c.opaque) SDL_DestroyTexture(c.opaque);
    }
    video.cells.clear();
}

namespace Internal {
SDL_Window* Window() {
    return video.window;
}
bool Headless() {
    return video.window == nullptr || video.headless;
}
void ToggleFullScreen() {
    if (!video.window) return;
    bool full = SDL_GetWindowFlags(video.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(video.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}
}  // namespace Internal

void SetTitle(const std::string& title) {
    video.title = title;
    if (video.window) SDL_SetWindowTitle(video.window, title.c_str());
}

int Open(const DisplayConfig& config) {
    Close();
    Internal::SetLog(config.log);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        Log(std::string("video: ") + SDL_GetError());
        return -1;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    video.headless = driver && (!std::strcmp(driver, "dummy") || !std::strcmp(driver, "offscreen"));
    video.width = config.width;
    video.height = config.height;
    video.title = config.title;

    int display = config.display;
    if (display < 0 || display >= SDL_GetNumVideoDisplays()) display = 0;
    int x = config.defaultPosition ? int(SDL_WINDOWPOS_UNDEFINED_DISPLAY(display)) : config.x;
    int y = config.defaultPosition ? int(SDL_WINDOWPOS_UNDEFINED_DISPLAY(display)) : config.y;
    Uint32 flags = SDL_WINDOW_RESIZABLE | (config.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    video.window = SDL_CreateWindow(video.title.c_str(), x, y, config.width, config.height, flags);
    if (!video.window) {
        Log(std::string("window: ") + SDL_GetError());
        Close();
        return -1;
    }
    Uint32 rflags = SDL_RENDERER_TARGETTEXTURE | (config.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    if (config.hardware)
        video.renderer = SDL_CreateRenderer(video.window, -1, rflags | SDL_RENDERER_ACCELERATED);
    if (!video.renderer)  // no accelerated renderer here: the software one still plays
        video.renderer = SDL_CreateRenderer(video.window, -1, rflags | SDL_RENDERER_SOFTWARE);
    if (!video.renderer) {
        Log(std::string("renderer: ") + SDL_GetError());
        Close();
        return -1;
    }
    video.backBuffer = SDL_CreateTexture(video.renderer, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_TARGET, config.width, config.height);
    if (!video.backBuffer) {
        Log(std::string("back buffer: ") + SDL_GetError());
        Close();
        return -1;
    }
    SDL_SetRenderTarget(video.renderer, video.backBuffer);
    video.state = DrawState();

    if (TTF_WasInit() || TTF_Init() == 0) {
        for (const char* path : kFontPaths)
            if ((video.font = TTF_OpenFont(path, 16))) break;
    }
    if (!video.font) Log("font: GNU Unifont not found; text will not show");
    Internal::OpenAudio();
    Internal::OpenInput();
    SDL_RendererInfo info;
    SDL_GetRendererInfo(video.renderer, &info);
    Log(std::string("video driver ") + (driver ? driver : "?") + ", renderer " + info.name);
    return 0;
}

void Close() {
    Internal::CloseInput();
    Internal::CloseAudio();
    FreeAll();
    if (video.font) TTF_CloseFont(video.font);
    video.font = nullptr;
    if (TTF_WasInit()) TTF_Quit();
    if (video.backBuffer) SDL_DestroyTexture(video.backBuffer);
    if (video.renderer) SDL_DestroyRenderer(video.renderer);
    if (video.window) SDL_DestroyWindow(video.window);
    video.backBuffer = nullptr;
    video.renderer = nullptr;
    video.window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void SetBlendMode(int mode, int param) {
    video.state.blendMode = mode;
    video.state.blendParam = param;
}

void SetBrightness(int r, int g, int b) {
    video.state.bright[0] = r;
    video.state.bright[1] = g;
    video.state.bright[2] = b;
}

void ClearScreen() {
    if (!video.renderer) return;
    SDL_SetRenderDrawBlendMode(video.renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(video.renderer, 0, 0, 0, 255);
    SDL_RenderClear(video.renderer);
}

void Present() {
    if (Observer* o = GetHooks().observer) o->OnPresent();
    if (!video.renderer) return;
    SDL_SetRenderTarget(video.renderer, nullptr);
    SDL_SetRenderDrawBlendMode(video.renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(video.renderer, 0, 0, 0, 255);
    SDL_RenderClear(video.renderer);
    int ow = video.width, oh = video.height;
    SDL_GetRendererOutputSize(video.renderer, &ow, &oh);
    // Keep the aspect and letterbox; nearest-neighbour keeps the pixels crisp.
    double scale = std::min(double(ow) / video.width, double(oh) / video.height);
    int dw = int(video.width * scale), dh = int(video.height * scale);
    SDL_Rect dst{(ow - dw) / 2, (oh - dh) / 2, dw, dh};
    SDL_SetTextureBlendMode(video.backBuffer, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(video.renderer, video.backBuffer, nullptr, &dst);
    SDL_RenderPresent(video.renderer);
    SDL_SetRenderTarget(video.renderer, video.backBuffer);
}

namespace {

// SDL's BMP reader allocates whatever size the header claims, so a few spoilt bytes ask for
// gigabytes. Our pictures are small: refuse headers beyond any sane size before SDL sees them.
bool PlausibleBmpHeader(const unsigned char* p, size_t size) {
    constexpr int64_t kMaxSide = 4096;
    if (size < 26 || p[0] != 'B' || p[1] != 'M') return true;  // not a BMP: SDL refuses it itself
    auto le32 = [p](size_t at) {
        return int32_t(uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 |
                       uint32_t(p[at + 3]) << 24);
    };
    int64_t width, height;
    if (le32(14) == 12) {  // the old OS/2 header has 16-bit sides
        width = p[18] | p[19] << 8;
        height = p[20] | p[21] << 8;
    } else {
        width = le32(18);
        height = le32(22);
    }
    if (height < 0) height = -height;  // top-down rows
    return width > 0 && width <= kMaxSide && height > 0 && height <= kMaxSide;
}

}  // namespace

int LoadImageCells(const void* data, size_t size, int xNum, int yNum, int w, int h, int* out) {
    if (!video.renderer || !data || size == 0 || size > size_t(INT32_MAX) || xNum < 1 || yNum < 1 ||
        w < 1 || h < 1)
        return -1;
    if (!PlausibleBmpHeader(static_cast<const unsigned char*>(data), size)) return -1;
    SDL_RWops* rw = SDL_RWFromConstMem(data, int(size));
    SDL_Surface* loaded = rw ? SDL_LoadBMP_RW(rw, 1) : nullptr;
    if (!loaded) return -1;
    SDL_Surface* image = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!image) return -1;
    if (int64_t(xNum) * w > image->w || int64_t(yNum) * h > image->h) {
        SDL_FreeSurface(image);
        return -1;
    }
    SDL_Surface* cell = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_SetSurfaceBlendMode(image, SDL_BLENDMODE_NONE);
    int n = 0;
    for (int row = 0; row < yNum; ++row) {
        for (int col = 0; col < xNum; ++col, ++n) {
            SDL_Rect src{col * w, row * h, w, h};
            SDL_BlitSurface(image, &src, cell, nullptr);
            Cell c;
            c.w = w;
            c.h = h;
            c.opaque = SDL_CreateTextureFromSurface(video.renderer, cell);
            SDL_LockSurface(cell);
            for (int y = 0; y < h; ++y) {
                Uint32* p =
                    reinterpret_cast<Uint32*>(static_cast<Uint8*>(cell->pixels) + y * cell->pitch);
                for (int x = 0; x < w; ++x)
                    p[x] = (p[x] & 0xFFFFFF) == 0xFF00FF ? 0 : (p[x] | 0xFF000000u);
            }
            SDL_UnlockSurface(cell);
            c.keyed = SDL_CreateTextureFromSurface(video.renderer, cell);
            video.cells.push_back(c);
            out[n] = int(video.cells.size());
        }
    }
    SDL_FreeSurface(cell);
    SDL_FreeSurface(image);
    return 0;
}

int LoadImageCellsFromFile(const char* path, int xNum, int yNum, int w, int h, int* out) {
    if (!Internal::IsRegularFile(path)) return -1;
    size_t size = 0;
    void* data = SDL_LoadFile(path, &size);
    if (!data) return -1;
    int result = LoadImageCells(data, size, xNum, yNum, w, h, out);
    SDL_free(data);
    return result;
}

void DrawImage(int cx, int cy, double scale, double angle, int handle, bool transparent,
               bool mirror) {
    if (Observer* o = GetHooks().observer)
        o->OnImage(handle, cx, cy, scale, angle, transparent, mirror, video.state);
    if (!video.renderer || handle < 1 || size_t(handle) > video.cells.size()) return;
    const Cell& c = video.cells[size_t(handle) - 1];
    SDL_Texture* t = transparent ? c.keyed : c.opaque;
    if (!t) return;
    ApplyTextureState(t, 0xFFFFFF, transparent);
    double dw = c.w * scale, dh = c.h * scale;
    double x0 = cx - dw / 2, y0 = cy - dh / 2;
    SDL_RendererFlip flip = mirror ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
    if (angle != 0.0 || scale <= 0.0) {
        SDL_FRect dst{float(x0), float(y0), float(dw), float(dh)};
        SDL_RenderCopyExF(video.renderer, t, nullptr, &dst, angle * 180.0 / M_PI, nullptr, flip);
        return;
    }
    // Unturned: copy only the source pixels that land on the screen. A scaled copy that
    // crosses the screen edge would otherwise be scaled whole first (the backgrounds are four
    // 1024-px copies of which a quarter shows).
    int u0 = std::max(0, int(std::floor(-x0 / scale)));
    int u1 = std::min(c.w, int(std::ceil((video.width - x0) / scale)));
    int v0 = std::max(0, int(std::floor(-y0 / scale)));
    int v1 = std::min(c.h, int(std::ceil((video.height - y0) / scale)));
    if (u0 >= u1 || v0 >= v1) return;
    SDL_Rect src{mirror ? c.w - u1 : u0, v0, u1 - u0, v1 - v0};
    SDL_FRect dst{float(x0 + u0 * scale), float(y0 + v0 * scale), float((u1 - u0) * scale),
                  float((v1 - v0) * scale)};
    SDL_RenderCopyExF(video.renderer, t, &src, &dst, 0.0, nullptr, flip);
}

void DrawBox(int x1, int y1, int x2, int y2, Color color, bool filled) {
    if (Observer* o = GetHooks().observer) o->OnBox(x1, y1, x2, y2, color, filled, video.state);
    if (!video.renderer || x2 <= x1 || y2 <= y1) return;
    const int* b = video.state.bright;
    SDL_SetRenderDrawBlendMode(video.renderer, CurrentBlend(false));
    SDL_SetRenderDrawColor(video.renderer, Uint8(((color >> 16) & 255) * Clamp255(b[0]) / 255),
                           Uint8(((color >> 8) & 255) * Clamp255(b[1]) / 255),
                           Uint8((color & 255) * Clamp255(b[2]) / 255), CurrentAlpha());
    SDL_Rect r{x1, y1, x2 - x1, y2 - y1};
    if (filled)
        SDL_RenderFillRect(video.renderer, &r);
    else
        SDL_RenderDrawRect(video.renderer, &r);
}

void DrawText(int x, int y, Color color, const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (Observer* o = GetHooks().observer) o->OnText(x, y, color, buffer, video.state);
    if (!video.renderer) return;
    const auto* p = reinterpret_cast<const unsigned char*>(buffer);
    const auto* end = p + std::strlen(buffer);
    while (p < end) {
        uint32_t cp = NextCodepoint(p, end);
        int cell = CellWidth(cp);
        const Glyph& g = GetGlyph(cp);
        if (g.texture) {
            ApplyTextureState(g.texture, color, true);
            SDL_Rect dst{x + (cell - std::min(g.w, cell)) / 2, y, g.w, g.h};
            SDL_RenderCopy(video.renderer, g.texture, nullptr, &dst);
        }
        x += cell;
    }
}

int TextWidth(const char* text, int lengthBytes) {
    if (!text || lengthBytes <= 0) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + lengthBytes;
    int width = 0;
    while (p < end) width += CellWidth(NextCodepoint(p, end));
    return width;
}

Color ReadPixel(int x, int y) {
    if (!video.renderer || x < 0 || y < 0 || x >= video.width || y >= video.height) return 0;
    SDL_Rect r{x, y, 1, 1};
    Uint32 pixel = 0;
    SDL_RenderReadPixels(video.renderer, &r, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
    return pixel & 0xFFFFFF;
}

}  // namespace Platform
