#pragma once
// The one seam between the game and the machine. Everything the game needs from the operating
// system (window, drawing, text, sound, music, keyboard, joypads, clock, random numbers, message
// box, log file) is reached through these functions, by role. No SDL type crosses this header.
//
// All functions are main-thread only. Drawing functions are allowed between Open() and Close();
// before Open() or after Close() they do nothing. Handles are positive integers owned by the
// platform; Close() frees all of them at once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Platform {

/// 0xRRGGBB.
using Color = uint32_t;
inline Color MakeColor(int r, int g, int b) {
    return (uint32_t(r & 255) << 16) | (uint32_t(g & 255) << 8) | uint32_t(b & 255);
}

// ---------------------------------------------------------------------------------------------
// Window and display

/// How the window is opened. The back buffer is always width x height; the window shows it
/// scaled with nearest-neighbour filtering, aspect kept, letterboxed in black.
struct DisplayConfig {
    std::string title = "Game";
    int width = 640;              ///< back-buffer width in pixels
    int height = 480;             ///< back-buffer height in pixels
    bool fullScreen = false;      ///< desktop full screen instead of a window
    bool hardware = true;         ///< accelerated renderer; false asks for the software one
    bool vsync = true;            ///< Present() waits for vertical sync
    bool defaultPosition = true;  ///< let the window manager place the window
    int x = 0, y = 0;             ///< window position when !defaultPosition
    int display = 0;              ///< display index; one that does not exist falls back to 0
    bool log = false;             ///< write Log.txt beside the executable
};

/// Opens the window and renderer. Returns 0, or -1 when no window can be made.
int Open(const DisplayConfig& config);
/// Frees every image, sound and music handle, the window and the audio device. Safe to repeat.
void Close();
/// Sets the window title (allowed before Open(); kept for it).
void SetTitle(const std::string& title);

/// Processes window and input events. Returns false once the window was closed or a quit was
/// requested. Alt+Enter toggles full screen here, without touching any setting.
bool PumpEvents();
/// Asks PumpEvents() to report a quit (as closing the window does).
void PostQuit();

// ---------------------------------------------------------------------------------------------
// Drawing into the back buffer

/// 0 opaque (param ignored); 1 alpha, opacity param/255 (param clamped to 0..255, so 256 is
/// opaque); 2 additive, source scaled by param/255.
void SetBlendMode(int mode, int param);
/// Multiplies the colour of every later sprite, rectangle and text by (r, g, b)/255.
void SetBrightness(int r, int g, int b);
void ClearScreen();  ///< the back buffer to black
void Present();      ///< shows the back buffer in the window

/// Decodes an image held in memory (any format SDL reads; our files are BMP) and cuts it into
/// xNum * yNum cells of w x h, numbered row by row. Writes the cell handles to out[0..n-1].
/// Returns 0, or -1 when the data is not a readable image or is too small for the grid.
int LoadImageCells(const void* data, size_t size, int xNum, int yNum, int w, int h, int* out);
/// The same from a file. -1 when it cannot be read.
int LoadImageCellsFromFile(const char* path, int xNum, int yNum, int w, int h, int* out);

/// Draws a cell centred on (cx, cy), scaled by scale and turned by angle radians (positive
/// turns clockwise on screen). transparent: magenta (255, 0, 255) pixels are not drawn.
/// mirror: the cell is flipped left to right before it is turned.
void DrawImage(int cx, int cy, double scale, double angle, int handle, bool transparent,
               bool mirror);
/// A rectangle from (x1, y1) inclusive to (x2, y2) exclusive; unfilled draws its 1-px outline.
void DrawBox(int x1, int y1, int x2, int y2, Color color, bool filled);
/// printf-style text with its top-left corner at (x, y). A character takes 8 px when it is
/// one byte in Shift-JIS and 16 px when it is two; a narrower glyph is centred in its cell.
void DrawText(int x, int y, Color color, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
/// Width in pixels of the first lengthBytes bytes of a UTF-8 string, by the rule above.
int TextWidth(const char* text, int lengthBytes);

/// The back buffer's pixel at (x, y) as 0xRRGGBB (for tests and screenshots).
Color ReadPixel(int x, int y);

// ---------------------------------------------------------------------------------------------
// Sound effects and music. Without an audio device every call here is a silent no-op, and the
// loads still check that the file is there and well formed.

/// Loads a WAV file with `buffers` playback buffers used in turn. Returns a handle or -1.
int LoadSound(const char* path, int buffers);
/// Plays from the start, once or looping, on the sound's next buffer (restarting it if busy).
void PlaySound(int handle, bool loop);
void StopSound(int handle);
void SetSoundVolume(int handle, int volume);  ///< 0..255
/// Loads a MIDI file. Returns a handle or -1.
int LoadMusic(const char* path);
void PlayMusic(int handle);  ///< from the start, looping
void StopMusic(int handle);
void SetMusicVolume(int volume);  ///< 0..255

// ---------------------------------------------------------------------------------------------
// Keyboard and joypads. Key codes are the classic PC keyboard scan codes (1 Escape, 44 Z,
// 200 up arrow, 72 keypad 8, ...). Joypads are numbered 1 to 16; a pad plugged in takes the
// lowest free number. Input bits: 0x1 down, 0x2 left, 0x4 right, 0x8 up, 0x10 << (n - 1) for
// button n (1 to 10).

bool IsKeyDown(int key);
/// Sets a key's state as if its event had arrived (for tests; the event pump uses it too).
void SetKey(int key, bool down);
/// Releases every key and virtual pad bit.
void ReleaseAllInput();
/// The bits of joypad `pad` merged with the keys mapped onto it. 0 for a pad out of 1..16.
int ReadPad(int pad);
/// Maps up to four keys (-1 = none) onto every bit of `mask` of joypad `pad`; replaces the
/// bit's previous keys. A pad out of 1..16 is ignored.
void SetPadKeys(int pad, int mask, int key1, int key2, int key3, int key4);
/// Clears the key tables of every pad.
void ClearPadKeys();
/// Bits of a virtual joypad, ORed with a real one of that number (for tests).
void SetVirtualPad(int pad, int bits);

// ---------------------------------------------------------------------------------------------
// System

/// Milliseconds of a free-running clock, 31 bits wide (wraps after about 24.8 days).
int64_t Millis();
void Sleep(int ms);
/// A random integer from 0 to max inclusive (0 when max < 1).
int Random(int max);
/// Restarts Random()'s sequence from `seed`: two machines seeded alike draw the same numbers.
void SeedRandom(uint32_t seed);
/// A fingerprint of Random()'s state: equal on two machines while they draw alike.
uint32_t RandomDigest();
/// A modal error box that blocks until closed; without a display, caption and text go to
/// standard error.
void ShowError(const std::string& caption, const std::string& text);
/// Folder of the running executable, with a trailing '/'.
std::string ExecutableDir();
/// Appends a line to Log.txt when the log is on.
void Log(const std::string& line);

// ---------------------------------------------------------------------------------------------
// Test seams

/// The drawing state at the moment of a call, as the observer sees it.
struct DrawState {
    int blendMode = 0;
    int blendParam = 0;
    int bright[3] = {255, 255, 255};
};

/// Sees every draw, sound and present call (the real output still happens).
class Observer {
  public:
    virtual ~Observer() = default;
    virtual void OnText(int /*x*/, int /*y*/, Color /*color*/, const std::string& /*text*/,
                        const DrawState&) {}
    virtual void OnImage(int /*handle*/, int /*cx*/, int /*cy*/, double /*scale*/, double /*angle*/,
                         bool /*transparent*/, bool /*mirror*/, const DrawState&) {}
    virtual void OnBox(int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/, Color /*color*/,
                       bool /*filled*/, const DrawState&) {}
    virtual void OnPlaySound(int /*handle*/, bool /*loop*/) {}
    virtual void OnStopSound(int /*handle*/) {}
    virtual void OnPlayMusic(int /*handle*/) {}
    virtual void OnStopMusic(int /*handle*/) {}
    virtual void OnPresent() {}
};

/// Replacements that tests install. An empty function keeps the real behaviour.
struct Hooks {
    std::function<int64_t()> clock;
    std::function<void(int)> sleep;
    std::function<int(int)> random;
    std::function<void(const std::string&, const std::string&)> showError;
    std::string executableDir;  ///< with a trailing '/'; empty: from /proc/self/exe
    Observer* observer = nullptr;
};
Hooks& GetHooks();
/// Back to the real clock, sleep, randomness, message box and folder; no observer.
void ResetHooks();
/// Frees every image handle (a fuzzer loads pictures by the million; the game never needs it).
void FreeImages();

}  // namespace Platform
