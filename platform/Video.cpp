// Window, back buffer, sprites, rectangles and text.
//
// Everything is drawn by our own blitter into a 640 x 480 back buffer in memory; SDL decodes the
// pictures, rasterises the glyphs and shows the finished frame through its accelerated or
// software renderer. One drawing path on every machine: a sprite is sampled once per screen
// pixel, nearest texel, with no temporary surfaces, whatever its scale and angle.
#include <SDL2/SDL_ttf.h>
#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "Emblem.h"
#include "Internal.h"

// Last: X's headers define macros (None, Bool, Status) that would clash with names above.
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace Platform {

namespace {

/// Pixels as 0xAARRGGBB. Alpha is 0 exactly where the picture has the key colour (magenta) or
/// a glyph has no ink, 255 elsewhere; the colour bytes always hold the stored colour.
struct Image {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
};

struct Video {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* screen = nullptr;  // the back buffer's copy on the renderer's side
    SDL_Texture* scaled = nullptr;  // the back buffer blown up by a whole number, when needed
    int scaledMultiple = 0;         // of `scaled`; 0 when there is none
    int width = 640, height = 480;
    bool headless = false;
    std::string title = "Game";
    std::vector<uint32_t> back;  // 0x00RRGGBB
    std::vector<Image> cells;    // handle = index + 1
    TTF_Font* font = nullptr;
    std::string missingFont;  // the font file looked for in vain; empty when `font` is open
    std::unordered_map<uint32_t, Image> glyphs;
    DrawState state;
    // OpenGL turned out to be rasterised in software. Kept for the whole run: every context
    // made and dropped again leaves the driver's memory a few megabytes larger.
    bool softwareGl = false;
    // Full screen made by hand, without a window manager (see ToggleFullScreen), and the
    // window's place and size before it.
    bool coversDisplay = false;
    SDL_Rect windowed{};
} video;

// GNU Unifont, the Japanese variant first. The first one is the file an error names.
const char* const kFontPaths[] = {
    "/usr/share/fonts/opentype/unifont/unifont_jp.otf",
    "/usr/share/fonts/opentype/unifont/unifont.otf",
};
constexpr int kFontPixels = 16;

// SDL falls back to a driver that shows nothing (offscreen, dummy) when no display can be
// reached: started over SSH without X, the game would run invisibly for ever. Such a driver
// is taken only when SDL_VIDEODRIVER names it (as tests and benchmarks do).
bool DriverAllowed(const char* driver) {
    if (!driver) return false;
    if (strcasecmp(driver, "offscreen") != 0 && strcasecmp(driver, "dummy") != 0) return true;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    for (const char* p = asked; p && *p;) {  // SDL reads a comma-separated list
        const char* end = std::strchr(p, ',');
        const size_t n = end ? size_t(end - p) : std::strlen(p);
        if (n == std::strlen(driver) && strncasecmp(p, driver, n) == 0) return true;
        p = end ? end + 1 : nullptr;
    }
    return false;
}

// True for an OpenGL renderer whose driver draws with the processor (Mesa's llvmpipe and
// softpipe, as under Xvfb or in a virtual machine): it passes for accelerated, yet our own
// software path presents the same frame for a fraction of its time and memory.
bool RasterisedInSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const auto* name = getString ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
    return name && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") ||
                    std::strstr(name, "Software Rasterizer"));
}

// Whether a window manager looks after the window, as it says on the X root window (the
// freedesktop.org convention). Other video drivers always have one.
bool ManagedByWindowManager(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool named =
        XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    return named;
}

// OpenGL drawn by the graphics card needs a device the kernel shows for it (DRM's nodes, or
// NVIDIA's own). Without one, OpenGL can only be Mesa's software rasteriser, which is then not
// even tried: once loaded, it stays for the whole run (some 60 MB and two threads), whichever
// renderer is used in the end.
bool GraphicsDevicePresent() {
    if (access("/dev/nvidia0", F_OK) == 0) return true;
    DIR* dri = opendir("/dev/dri");
    if (!dri) return false;
    bool found = false;
    while (const dirent* entry = readdir(dri))
        if (std::strncmp(entry->d_name, "card", 4) == 0 ||
            std::strncmp(entry->d_name, "renderD", 7) == 0)
            found = true;
    closedir(dri);
    return found;
}

// Open() failing: the player sees only the start-up error box, so say why on standard error
// (and in the log) as well.
int Refuse(const std::string& why) {
    Log(why);
    std::fprintf(stderr, "%s\n", why.c_str());
    Close();
    return -1;
}

// Opens the first font that can be read; otherwise remembers the file to name in the error.
void OpenFont() {
    std::vector<std::string> paths(std::begin(kFontPaths), std::end(kFontPaths));
    if (!GetHooks().fontPath.empty()) paths = {GetHooks().fontPath};
    if (TTF_WasInit() || TTF_Init() == 0) {
        for (const std::string& path : paths)
            if (Internal::IsRegularFile(path.c_str()) &&
                (video.font = TTF_OpenFont(path.c_str(), kFontPixels)))
                return;
    }
    video.missingFont = paths.front();
    std::string tried;
    for (const std::string& path : paths) tried += " " + path;
    Log("font: GNU Unifont not found; tried" + tried);
}

int Clamp255(int v) {
    return std::clamp(v, 0, 255);
}

// The colour every drawn pixel is multiplied by: the draw's own colour times the brightness.
uint32_t Modulation(Color color) {
    const int* b = video.state.bright;
    return uint32_t(((color >> 16) & 255) * Clamp255(b[0]) / 255) << 16 |
           uint32_t(((color >> 8) & 255) * Clamp255(b[1]) / 255) << 8 |
           uint32_t((color & 255) * Clamp255(b[2]) / 255);
}

uint32_t Modulate(uint32_t src, uint32_t mod) {
    if (mod == 0xFFFFFF) return src & 0xFFFFFF;
    return (((src >> 16) & 255) * (mod >> 16) / 255) << 16 |
           (((src >> 8) & 255) * ((mod >> 8) & 255) / 255) << 8 | ((src & 255) * (mod & 255) / 255);
}

// How a source colour lands on a back-buffer pixel, by blend mode.
struct Opaque {
    void operator()(uint32_t& d, uint32_t s) const { d = s; }
};
struct Alpha {
    uint32_t a;
    void operator()(uint32_t& d, uint32_t s) const {
        uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const uint32_t sc = (s >> shift) & 255, dc = (d >> shift) & 255;
            out |= ((sc * a + dc * (255 - a) + 127) / 255) << shift;
        }
        d = out;
    }
};
struct Additive {
    uint32_t a;
    void operator()(uint32_t& d, uint32_t s) const {
        uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const uint32_t sum = ((d >> shift) & 255) + ((s >> shift) & 255) * a / 255;
            out |= std::min(sum, 255u) << shift;
        }
        d = out;
    }
};

// Calls f with the blend functor of the current state.
template <typename F>
void WithBlend(F f) {
    const uint32_t a = uint32_t(Clamp255(video.state.blendParam));
    switch (video.state.blendMode) {
        case Blend::Alpha:
            f(Alpha{a});
            break;
        case Blend::Add:
            f(Additive{a});
            break;
        case Blend::Opaque:
        default:
            f(Opaque{});
            break;
    }
}

// Draws img centred on (cx, cy), scaled and turned by angle (clockwise on screen), mirrored left
// to right before the turn. Each screen pixel whose centre falls inside the sprite takes the
// texel under it; with useKey, texels of alpha 0 are skipped.
template <typename BlendFn>
void Blit(const Image& img, double cx, double cy, double scale, double angle, bool useKey,
          bool mirror, uint32_t mod, BlendFn blend) {
    if (scale <= 0.0 || img.w == 0) return;
    const double c = std::cos(angle), s = std::sin(angle), inv = 1.0 / scale;
    const double hw = img.w * scale / 2, hh = img.h * scale / 2;
    const double ex = std::fabs(c) * hw + std::fabs(s) * hh,
                 ey = std::fabs(s) * hw + std::fabs(c) * hh;
    const int x0 = std::max(0, int(std::floor(cx - ex))),
              x1 = std::min(video.width, int(std::ceil(cx + ex)));
    const int y0 = std::max(0, int(std::floor(cy - ey))),
              y1 = std::min(video.height, int(std::ceil(cy + ey)));
    if (x0 >= x1 || y0 >= y1) return;
    // Texel coordinates in 16.16 fixed point, stepped along each row.
    constexpr double kOne = 65536.0;
    const int64_t du = std::llround(c * inv * kOne), dv = std::llround(-s * inv * kOne);
    const uint64_t w = uint64_t(img.w), h = uint64_t(img.h);
    for (int y = y0; y < y1; ++y) {
        const double dx = x0 + 0.5 - cx, dy = y + 0.5 - cy;
        int64_t u = std::llround(((dx * c + dy * s) * inv + img.w / 2.0) * kOne);
        int64_t v = std::llround(((-dx * s + dy * c) * inv + img.h / 2.0) * kOne);
        uint32_t* row = video.back.data() + size_t(y) * size_t(video.width);
        int from = x0, to = x1;
        const bool unturned = dv == 0 && du > 0;
        if (unturned) {
            // The texel row is fixed, and the pixels that hit the sprite form one span; find
            // it instead of testing every pixel.
            if (uint64_t(v >> 16) >= h) continue;
            const int64_t skip = u < 0 ? (-u + du - 1) / du : 0;
            const int64_t left = int64_t(w) * 65536 - 1 - u;
            const int64_t last = left < 0 ? -1 : left / du;  // the last step with iu < w
            from = int(std::min<int64_t>(x1, x0 + skip));
            to = int(std::max<int64_t>(from, std::min<int64_t>(x1, x0 + last + 1)));
            u += (from - x0) * du;
        }
        // The key, the mirror and the colour are fixed for the whole sprite: give each
        // combination a loop of its own.
        auto span = [&](auto keyed, auto mirrored, auto modulated) {
            auto put = [&](uint32_t& pixel, uint32_t texel) {
                if (keyed && (texel >> 24) == 0) return;
                blend(pixel, modulated ? Modulate(texel, mod) : texel & 0xFFFFFF);
            };
            if (unturned) {  // every texel of the span lies inside the picture's row v
                const uint32_t* texels = img.px.data() + uint64_t(v >> 16) * w;
                for (int x = from; x < to; ++x, u += du) {
                    const uint64_t iu = uint64_t(u >> 16);
                    put(row[x], texels[mirrored ? w - 1 - iu : iu]);
                }
                return;
            }
            for (int x = from; x < to; ++x, u += du, v += dv) {
                const uint64_t iu = uint64_t(u >> 16),
                               iv = uint64_t(v >> 16);  // floor; negative wraps
                if (iu >= w || iv >= h) continue;
                put(row[x], img.px[iv * w + (mirrored ? w - 1 - iu : iu)]);
            }
        };
        auto withModulation = [&](auto keyed, auto mirrored) {
            if (mod == 0xFFFFFF)
                span(keyed, mirrored, std::false_type());
            else
                span(keyed, mirrored, std::true_type());
        };
        auto withMirror = [&](auto keyed) {
            if (mirror)
                withModulation(keyed, std::true_type());
            else
                withModulation(keyed, std::false_type());
        };
        if (useKey)
            withMirror(std::true_type());
        else
            withMirror(std::false_type());
    }
}

// Half-width: ASCII, the yen sign, the overline and half-width katakana; every other character
// is full width.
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

const Image& GetGlyph(uint32_t cp) {
    auto it = video.glyphs.find(cp);
    if (it != video.glyphs.end()) return it->second;
    Image g;
    if (video.font && cp > 32 && cp != 0x3000 && TTF_GlyphIsProvided32(video.font, cp)) {
        // Solid rendering: one colour, no anti-aliasing, so the 16-px font stays crisp.
        if (SDL_Surface* s =
                TTF_RenderGlyph32_Solid(video.font, cp, SDL_Color{255, 255, 255, 255})) {
            g.w = s->w;
            g.h = s->h;
            SDL_LockSurface(s);
            for (int y = 0; y < s->h; ++y)
                for (int x = 0; x < s->w; ++x)
                    g.px.push_back(
                        static_cast<const Uint8*>(s->pixels)[y * s->pitch + x] ? 0xFFFFFFFFu : 0u);
            SDL_UnlockSurface(s);
            SDL_FreeSurface(s);
        }
    }
    return video.glyphs.emplace(cp, std::move(g)).first->second;
}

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

void FreeImages() {
    video.cells.clear();
}

namespace Internal {
SDL_Window* Window() {
    return video.window;
}
bool Headless() {
    return video.window == nullptr || video.headless;
}
bool WindowManaged() {
    return !video.window || ManagedByWindowManager(video.window);
}
bool ServerWindowSize(int& w, int& h) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!video.window || !SDL_GetWindowWMInfo(video.window, &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes))
        return false;
    w = attributes.width;
    h = attributes.height;
    return true;
}
void ToggleFullScreen() {
    if (!video.window) return;
    const bool full = SDL_GetWindowFlags(video.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Full screen made by hand is undone by hand, even when a window manager started since.
    if (WindowManaged() && !video.coversDisplay) {
        SDL_SetWindowFullscreen(video.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    // No window manager to carry out SDL's full screen (an X server alone): SDL would take the
    // window for as large as the display while it stays as it was. The window is moved and
    // sized by hand instead, which the X server does at once.
    if (full) {  // opened full screen: leave it, back to the back buffer's size
        SDL_SetWindowFullscreen(video.window, 0);
        video.windowed = {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, video.width,
                          video.height};
        video.coversDisplay = true;
    }
    if (video.coversDisplay) {
        SDL_SetWindowBordered(video.window, SDL_TRUE);
        SDL_SetWindowSize(video.window, video.windowed.w, video.windowed.h);
        SDL_SetWindowPosition(video.window, video.windowed.x, video.windowed.y);
        video.coversDisplay = false;
        return;
    }
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(video.window)), &bounds) != 0)
        return;
    SDL_GetWindowPosition(video.window, &video.windowed.x, &video.windowed.y);
    SDL_GetWindowSize(video.window, &video.windowed.w, &video.windowed.h);
    SDL_SetWindowBordered(video.window, SDL_FALSE);
    SDL_SetWindowPosition(video.window, bounds.x, bounds.y);
    SDL_SetWindowSize(video.window, bounds.w, bounds.h);
    video.coversDisplay = true;
}
Placement PlacePicture(int outW, int outH, int w, int h) {
    Placement p;
    p.w = w;
    p.h = h;
    if (outW < 1 || outH < 1 || w < 1 || h < 1) return p;
    // Fit by whole pixels, in integers so that an exact multiple stays exact.
    if (int64_t(outW) * h <= int64_t(outH) * w) {
        p.w = outW;
        p.h = std::max(1, int(int64_t(outW) * h / w));
    } else {
        p.h = outH;
        p.w = std::max(1, int(int64_t(outH) * w / h));
    }
    p.x = (outW - p.w) / 2;
    p.y = (outH - p.h) / 2;
    p.multiple = std::max(1, std::min(outW / w, outH / h));
    p.filtered = p.w != p.multiple * w || p.h != p.multiple * h;
    return p;
}

SDL_Renderer* Renderer() {
    return video.renderer;
}

// The back buffer blown up by `multiple`, nearest texel, on the renderer's side; null when
// the renderer cannot draw into a texture.
SDL_Texture* ScaledScreen(int multiple) {
    if (video.scaledMultiple != multiple) {
        if (video.scaled) SDL_DestroyTexture(video.scaled);
        video.scaled = nullptr;
        video.scaledMultiple = 0;
        if (multiple < 2 || !SDL_RenderTargetSupported(video.renderer)) return nullptr;
        video.scaled =
            SDL_CreateTexture(video.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                              multiple * video.width, multiple * video.height);
        if (!video.scaled) return nullptr;
        video.scaledMultiple = multiple;
    }
    if (!video.scaled || SDL_SetRenderTarget(video.renderer, video.scaled) != 0) return nullptr;
    SDL_SetTextureScaleMode(video.screen, SDL_ScaleModeNearest);
    SDL_RenderCopy(video.renderer, video.screen, nullptr, nullptr);
    SDL_SetRenderTarget(video.renderer, nullptr);
    return video.scaled;
}

void ComposeFrame() {
    SDL_UpdateTexture(video.screen, nullptr, video.back.data(), video.width * 4);
    int ow = video.width, oh = video.height;
    SDL_GetRendererOutputSize(video.renderer, &ow, &oh);
    const Placement p = PlacePicture(ow, oh, video.width, video.height);
    // Sharp bilinear: blow the picture up by the whole number that fits, every pixel the same
    // square, then let the linear filter spread only the remaining fraction over the seams.
    SDL_Texture* source = video.screen;
    if (SDL_Texture* scaled = ScaledScreen(p.filtered ? p.multiple : 0)) source = scaled;
    SDL_SetTextureScaleMode(source, p.filtered ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_SetRenderDrawColor(video.renderer, 0, 0, 0, 255);
    SDL_RenderClear(video.renderer);
    const SDL_Rect dst{p.x, p.y, p.w, p.h};
    SDL_RenderCopy(video.renderer, source, nullptr, &dst);
}
}  // namespace Internal

void SetTitle(const std::string& title) {
    video.title = title;
    if (video.window) SDL_SetWindowTitle(video.window, title.c_str());
}

void SetWindowIcon(int handle) {
    if (!video.window || handle < 1 || size_t(handle) > video.cells.size()) return;
    const Image& img = video.cells[size_t(handle) - 1];
    if (img.w != img.h || img.w < kWindowIconSize || img.w % kWindowIconSize != 0) return;
    // The cell keeps magenta's colour bytes where it is transparent, as the emblem file has them.
    std::vector<uint8_t> rgba = ShrinkEmblem(img.px, img.w, kWindowIconSize);
    if (Observer* o = GetHooks().observer) o->OnWindowIcon(kWindowIconSize, rgba);
    if (SDL_Surface* icon =
            SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), kWindowIconSize, kWindowIconSize, 32,
                                               kWindowIconSize * 4, SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(video.window, icon);  // SDL keeps a copy
        SDL_FreeSurface(icon);
    }
}

int Open(const DisplayConfig& config) {
    if (Observer* o = GetHooks().observer) o->OnOpen(config);
    const std::vector<std::string> early = Internal::TakeEarlyLog();  // Close() drops them
    Close();
    Internal::SetLog(config.log, early);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return Refuse(std::string("video: ") + SDL_GetError());
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!DriverAllowed(driver))
        return Refuse(std::string("video: no display could be opened (SDL offers only its ") +
                      (driver ? driver : "?") +
                      " driver); SDL_VIDEODRIVER=offscreen runs the game without one");
    video.headless = driver && (!std::strcmp(driver, "dummy") || !std::strcmp(driver, "offscreen"));
    video.width = config.width;
    video.height = config.height;
    video.title = config.title;

    int display = config.display;
    if (display < 0 || display >= SDL_GetNumVideoDisplays()) display = 0;
    int x = config.defaultPosition ? int(SDL_WINDOWPOS_UNDEFINED_DISPLAY(display)) : config.x;
    int y = config.defaultPosition ? int(SDL_WINDOWPOS_UNDEFINED_DISPLAY(display)) : config.y;
    Uint32 flags = SDL_WINDOW_RESIZABLE | (config.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    auto makeWindow = [&] {
        video.window =
            SDL_CreateWindow(video.title.c_str(), x, y, config.width, config.height, flags);
        return video.window != nullptr;
    };
    if (!makeWindow()) return Refuse(std::string("window: ") + SDL_GetError());
    Uint32 rflags = config.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    if (config.hardware && !video.softwareGl && GraphicsDevicePresent()) {
        video.renderer = SDL_CreateRenderer(video.window, -1, rflags | SDL_RENDERER_ACCELERATED);
        if (video.renderer && RasterisedInSoftware(video.renderer)) {
            // The OpenGL library and its rasteriser (threads and all) stay loaded for as long
            // as a window made for OpenGL lives: the window goes with them, and a plain one
            // takes its place.
            SDL_DestroyRenderer(video.renderer);
            video.renderer = nullptr;
            SDL_DestroyWindow(video.window);
            video.softwareGl = true;
            if (!makeWindow()) return Refuse(std::string("window: ") + SDL_GetError());
        }
    }
    if (!video.renderer) {  // no accelerated renderer here: the software one still plays
        // Straight to the window through shared memory: left to itself, SDL would hand the
        // finished frame to OpenGL, whose software rasteriser costs more time and memory than
        // the whole game.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        video.renderer = SDL_CreateRenderer(video.window, -1, rflags | SDL_RENDERER_SOFTWARE);
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    }
    if (video.renderer)  // 0x00RRGGBB, as the back buffer holds it, and as windows are
        video.screen = SDL_CreateTexture(video.renderer, SDL_PIXELFORMAT_RGB888,
                                         SDL_TEXTUREACCESS_STREAMING, config.width, config.height);
    if (!video.screen) return Refuse(std::string("renderer: ") + SDL_GetError());
    SDL_SetTextureBlendMode(video.screen, SDL_BLENDMODE_NONE);
    video.back.assign(size_t(config.width) * size_t(config.height), 0);
    video.state = DrawState();

    OpenFont();
    Internal::OpenAudio();
    Internal::OpenInput();
    SDL_RendererInfo info;
    SDL_GetRendererInfo(video.renderer, &info);
    Log(std::string("video driver ") + (driver ? driver : "?") + ", renderer " + info.name +
        (video.softwareGl ? " (OpenGL here is rasterised in software)" : ""));
    return 0;
}

void Close() {
    Internal::CloseInput();
    Internal::CloseAudio();
    FreeImages();
    video.glyphs.clear();
    video.back.clear();
    if (video.font) TTF_CloseFont(video.font);
    video.font = nullptr;
    video.missingFont.clear();
    if (TTF_WasInit()) TTF_Quit();
    if (video.scaled) SDL_DestroyTexture(video.scaled);
    video.scaled = nullptr;
    video.scaledMultiple = 0;
    if (video.screen) SDL_DestroyTexture(video.screen);
    if (video.renderer) SDL_DestroyRenderer(video.renderer);
    if (video.window) SDL_DestroyWindow(video.window);
    video.screen = nullptr;
    video.renderer = nullptr;
    video.window = nullptr;
    video.coversDisplay = false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    Internal::DropEarlyLog();
    if (Observer* o = GetHooks().observer) o->OnClose();
}

void SetBlendMode(Blend mode, int param) {
    video.state.blendMode = mode;
    video.state.blendParam = param;
}

void SetBrightness(int r, int g, int b) {
    video.state.bright[0] = r;
    video.state.bright[1] = g;
    video.state.bright[2] = b;
}

void ClearScreen() {
    std::fill(video.back.begin(), video.back.end(), 0u);
}

void Present() {
    if (Observer* o = GetHooks().observer) o->OnPresent();
    if (!video.renderer) return;
    Internal::ComposeFrame();
    SDL_RenderPresent(video.renderer);
}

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
    SDL_LockSurface(image);
    int n = 0;
    for (int row = 0; row < yNum; ++row) {
        for (int col = 0; col < xNum; ++col, ++n) {
            Image cell;
            cell.w = w;
            cell.h = h;
            cell.px.reserve(size_t(w) * size_t(h));
            for (int y = 0; y < h; ++y) {
                const auto* src =
                    reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(image->pixels) +
                                                    (row * h + y) * image->pitch) +
                    col * w;
                for (int x = 0; x < w; ++x) {
                    const uint32_t rgb = src[x] & 0xFFFFFF;
                    cell.px.push_back(rgb == 0xFF00FF ? rgb : rgb | 0xFF000000u);
                }
            }
            video.cells.push_back(std::move(cell));
            out[n] = int(video.cells.size());
        }
    }
    SDL_UnlockSurface(image);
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
    if (video.back.empty() || handle < 1 || size_t(handle) > video.cells.size()) return;
    const Image& img = video.cells[size_t(handle) - 1];
    const uint32_t mod = Modulation(0xFFFFFF);
    WithBlend(
        [&](auto blend) { Blit(img, cx, cy, scale, angle, transparent, mirror, mod, blend); });
}

void DrawBox(int x1, int y1, int x2, int y2, Color color, bool filled) {
    if (Observer* o = GetHooks().observer) o->OnBox(x1, y1, x2, y2, color, filled, video.state);
    if (video.back.empty() || x2 <= x1 || y2 <= y1) return;
    const uint32_t c = Modulation(color);
    auto fill = [&](int ax, int ay, int bx, int by) {
        ax = std::max(ax, 0);
        ay = std::max(ay, 0);
        bx = std::min(bx, video.width);
        by = std::min(by, video.height);
        WithBlend([&](auto blend) {
            for (int y = ay; y < by; ++y) {
                uint32_t* row = video.back.data() + size_t(y) * size_t(video.width);
                for (int x = ax; x < bx; ++x) blend(row[x], c);
            }
        });
    };
    if (filled) return fill(x1, y1, x2, y2);
    fill(x1, y1, x2, y1 + 1);
    if (y2 - 1 > y1) fill(x1, y2 - 1, x2, y2);
    fill(x1, y1 + 1, x1 + 1, y2 - 1);
    if (x2 - 1 > x1) fill(x2 - 1, y1 + 1, x2, y2 - 1);
}

void DrawText(int x, int y, Color color, const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (Observer* o = GetHooks().observer) o->OnText(x, y, color, buffer, video.state);
    if (video.back.empty()) return;
    const uint32_t mod = Modulation(color);
    const auto* p = reinterpret_cast<const unsigned char*>(buffer);
    const auto* end = p + std::strlen(buffer);
    while (p < end) {
        const uint32_t cp = NextCodepoint(p, end);
        const int cell = CellWidth(cp);
        const Image& g = GetGlyph(cp);
        const int left = x + (cell - std::min(g.w, cell)) / 2;
        WithBlend([&](auto blend) {
            Blit(g, left + g.w / 2.0, y + g.h / 2.0, 1.0, 0.0, true, false, mod, blend);
        });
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

std::string MissingFont() {
    return video.missingFont;
}

Color ReadPixel(int x, int y) {
    if (x < 0 || y < 0 || x >= video.width || y >= video.height || video.back.empty()) return 0;
    return video.back[size_t(y) * size_t(video.width) + size_t(x)] & 0xFFFFFF;
}

}  // namespace Platform
