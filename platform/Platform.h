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
#include <random>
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
/// as large as fits, aspect kept, letterboxed in black: enlarged by the largest whole number
/// that fits, nearest pixel, and only the remaining fraction filtered linearly.
struct DisplayConfig {
    std::string title = "Game";
    int width = 640;          ///< back-buffer width in pixels
    int height = 480;         ///< back-buffer height in pixels
    bool fullScreen = false;  ///< desktop full screen instead of a window
    /// Accelerated renderer; false asks for the software one, and so does a machine without a
    /// graphics device or whose OpenGL turns out to draw with the processor.
    bool hardware = true;
    bool vsync = true;            ///< Present() waits for vertical sync
    bool defaultPosition = true;  ///< let the window manager place the window
    int x = 0, y = 0;             ///< window position when !defaultPosition
    int display = 0;              ///< display index; one that does not exist falls back to 0
    bool log = false;             ///< write Log.txt (see LogDir())
};

/// Opens the window and renderer. Returns 0, or -1 when no window can be made, or when SDL
/// could only offer a driver that shows nothing (offscreen, dummy) and SDL_VIDEODRIVER did
/// not name it. A missing font does not fail here: see MissingFont().
int Open(const DisplayConfig& config);
/// Frees every image, sound and music handle, the window and the audio device. Safe to repeat.
void Close();
/// Sets the window title (allowed before Open(); kept for it).
void SetTitle(const std::string& title);
/// Gives the open window an icon: the picture of image cell `handle` (square, a multiple of
/// kWindowIconSize, 64 px, wide; magenta transparent) shrunk to 64 px as the desktop's icons
/// are (Emblem.h). A handle that is no such picture changes nothing.
void SetWindowIcon(int handle);

/// Processes window and input events. Returns false once the window was closed or a quit was
/// requested. Alt+Enter toggles full screen here, without touching any setting. A key or joypad
/// button pressed in the events of one call reads as down until the next call, even when its
/// release came in the same events: call it once between two samples of the input, and a tap
/// too short for a frame is held in one sample and released in the next.
bool PumpEvents();
/// Asks PumpEvents() to report a quit (as closing the window does).
void PostQuit();

// ---------------------------------------------------------------------------------------------
// Drawing into the back buffer

/// How later drawing mixes with the back buffer, and what SetBlendMode's param means for it.
enum class Blend {
    Opaque = 0,  ///< replaces what is there; param ignored
    Alpha = 1,   ///< opacity param/255 (param clamped to 0..255, so 256 is opaque)
    Add = 2,     ///< adds the source scaled by param/255
};
void SetBlendMode(Blend mode, int param);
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
/// printf-style text with its top-left corner at (x, y). A half-width character (ASCII, the yen
/// sign, the overline, half-width katakana) takes 8 px and any other 16 px; a narrower glyph is
/// centred in its cell.
void DrawText(int x, int y, Color color, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
/// Width in pixels of the first lengthBytes bytes of a UTF-8 string, by the rule above.
int TextWidth(const char* text, int lengthBytes);
/// After Open(): empty when the text font (GNU Unifont) is open; otherwise the path of the
/// font file that was looked for and could not be read, and text draws nothing.
std::string MissingFont();

/// The back buffer's pixel at (x, y) as 0xRRGGBB (for tests and screenshots).
Color ReadPixel(int x, int y);

// ---------------------------------------------------------------------------------------------
// Sound effects and music. Without an audio device every call here is a silent no-op, and the
// loads still check that the file is there and well formed. Should the mixer's own thread stop
// answering, the calls that would wait for it (Close() included) skip it instead. The mix of
// the tune and every effect playing is 2 dB below their sum and limited to peaks of -1 dBFS:
// the sound card never gets a sample at full scale, however many sounds come together.

/// Loads a WAV file with `buffers` playback buffers used in turn. Returns a handle or -1.
int LoadSound(const char* path, int buffers);
/// Plays from the start, once or looping, on the sound's next buffer (restarting it if busy).
void PlaySound(int handle, bool loop);
void StopSound(int handle);
void SetSoundVolume(int handle, int volume);  ///< 0..255
/// Loads a MIDI file. Returns a handle, or -1 when the file is not a Standard MIDI File that
/// the synthesiser plays (header, track chunks and their lengths, ticks-per-quarter timing,
/// every event, a length above zero, at most 64 notes sounding at once and 100,000 note events
/// in all), checked the same way with and without a device. A
/// well-formed tune with no General MIDI soundfont to play it (SDL_SOUNDFONTS, ':'-separated,
/// when set; else Debian's usual ones) gets a handle that plays silently, and the log says why.
int LoadMusic(const char* path);
void PlayMusic(int handle);  ///< from the start, looping
void StopMusic(int handle);
void SetMusicVolume(int volume);  ///< 0..255

// ---------------------------------------------------------------------------------------------
// Keyboard and joypads. Joypads are numbered 1 to 16; a pad plugged in takes the lowest free
// number.

/// Keyboard keys, numbered by where they sit on a PC keyboard: the number the keyboard itself
/// sends for the key (Escape 1, the digit row from 2, Q from 16, A from 30, Z from 44, Space 57),
/// as IsKeyDown, SetKey and SetPadKeys take them. A key not named here is never reported.
namespace Key {
constexpr int None = -1;  ///< no key: an unused place in SetPadKeys
constexpr int Escape = 1;
constexpr int Digit1 = 2;
constexpr int Digit2 = 3;
constexpr int Digit3 = 4;
constexpr int Digit4 = 5;
constexpr int Digit5 = 6;
constexpr int Digit6 = 7;
constexpr int Digit7 = 8;
constexpr int Digit8 = 9;
constexpr int Digit9 = 10;
constexpr int Digit0 = 11;
constexpr int Minus = 12;
constexpr int Equals = 13;
constexpr int Backspace = 14;
constexpr int Tab = 15;
constexpr int Q = 16;
constexpr int W = 17;
constexpr int E = 18;
constexpr int R = 19;
constexpr int T = 20;
constexpr int Y = 21;
constexpr int U = 22;
constexpr int I = 23;
constexpr int O = 24;
constexpr int P = 25;
constexpr int LeftBracket = 26;
constexpr int RightBracket = 27;
constexpr int Enter = 28;
constexpr int LeftCtrl = 29;
constexpr int A = 30;
constexpr int S = 31;
constexpr int D = 32;
constexpr int F = 33;
constexpr int G = 34;
constexpr int H = 35;
constexpr int J = 36;
constexpr int K = 37;
constexpr int L = 38;
constexpr int Semicolon = 39;
constexpr int Apostrophe = 40;
constexpr int Grave = 41;
constexpr int LeftShift = 42;
constexpr int Backslash = 43;
constexpr int Z = 44;
constexpr int X = 45;
constexpr int C = 46;
constexpr int V = 47;
constexpr int B = 48;
constexpr int N = 49;
constexpr int M = 50;
constexpr int Comma = 51;
constexpr int Period = 52;
constexpr int Slash = 53;
constexpr int RightShift = 54;
constexpr int KeypadMultiply = 55;
constexpr int LeftAlt = 56;
constexpr int Space = 57;
constexpr int CapsLock = 58;
constexpr int F1 = 59;
constexpr int F2 = 60;
constexpr int F3 = 61;
constexpr int F4 = 62;
constexpr int F5 = 63;
constexpr int F6 = 64;
constexpr int F7 = 65;
constexpr int F8 = 66;
constexpr int F9 = 67;
constexpr int F10 = 68;
constexpr int NumLock = 69;
constexpr int ScrollLock = 70;
constexpr int Keypad7 = 71;
constexpr int Keypad8 = 72;
constexpr int Keypad9 = 73;
constexpr int KeypadMinus = 74;
constexpr int Keypad4 = 75;
constexpr int Keypad5 = 76;
constexpr int Keypad6 = 77;
constexpr int KeypadPlus = 78;
constexpr int Keypad1 = 79;
constexpr int Keypad2 = 80;
constexpr int Keypad3 = 81;
constexpr int Keypad0 = 82;
constexpr int KeypadPeriod = 83;
constexpr int NonUsBackslash = 86;
constexpr int F11 = 87;
constexpr int F12 = 88;
constexpr int F13 = 100;
constexpr int F14 = 101;
constexpr int F15 = 102;
constexpr int Kana = 112;
constexpr int Ro = 115;
constexpr int Convert = 121;
constexpr int NoConvert = 123;
constexpr int Yen = 125;
constexpr int KeypadEquals = 141;
constexpr int Kanji = 148;
constexpr int NextTrack = 153;
constexpr int KeypadEnter = 156;
constexpr int RightCtrl = 157;
constexpr int Mute = 160;
constexpr int Calculator = 161;
constexpr int PlayPause = 162;
constexpr int MediaStop = 164;
constexpr int VolumeDown = 174;
constexpr int VolumeUp = 176;
constexpr int WebHome = 178;
constexpr int KeypadComma = 179;
constexpr int KeypadDivide = 181;
constexpr int PrintScreen = 183;
constexpr int RightAlt = 184;
constexpr int Pause = 197;
constexpr int Home = 199;
constexpr int Up = 200;
constexpr int PageUp = 201;
constexpr int Left = 203;
constexpr int Right = 205;
constexpr int End = 207;
constexpr int Down = 208;
constexpr int PageDown = 209;
constexpr int Insert = 210;
constexpr int Delete = 211;
constexpr int LeftGui = 219;
constexpr int RightGui = 220;
constexpr int Menu = 221;
constexpr int Power = 222;
constexpr int SystemSleep = 223;
}  // namespace Key

/// Input bits of a joypad, as ReadPad returns them and SetPadKeys and SetVirtualPad take them.
constexpr int kPadDown = 0x1;
constexpr int kPadLeft = 0x2;
constexpr int kPadRight = 0x4;
constexpr int kPadUp = 0x8;
/// The bit of button n, 1 to 10.
constexpr int PadButton(int n) {
    return 0x10 << (n - 1);
}

/// Down now, or pressed in the last PumpEvents().
bool IsKeyDown(int key);
/// Sets whether a key is held, directly (for tests). Unlike a key event it latches no tap.
void SetKey(int key, bool down);
/// Releases every key and virtual pad bit.
void ReleaseAllInput();
/// The bits of joypad `pad` merged with the keys mapped onto it, taps of the last PumpEvents()
/// included. 0 for a pad out of 1..16.
int ReadPad(int pad);
/// Maps up to four keys (Key::None for none) onto every bit of `mask` of joypad `pad`; replaces
/// the bit's previous keys. A pad out of 1..16 is ignored.
void SetPadKeys(int pad, int mask, int key1, int key2, int key3, int key4);
/// Clears the key tables of every pad.
void ClearPadKeys();
/// Bits of a virtual joypad, ORed with a real one of that number (for tests).
void SetVirtualPad(int pad, int bits);
/// A real joypad is plugged in as number `pad` (a virtual one's bits do not count).
bool IsPadConnected(int pad);
/// Some key is mapped onto a bit of joypad `pad` (SetPadKeys), so it plays without a device.
bool PadHasKeys(int pad);
/// A person is touching the controls now: some keyboard key or some button or direction of a
/// real joypad is down, or was pressed in the last PumpEvents(). Virtual pads do not count.
bool AnyInputDown();

/// Text entry, for the screens where a code is typed. While it is on, the keyboard's keys also
/// arrive as text: each PumpEvents() gathers what was typed since the last one (UTF-8), with
/// the clipboard's text where Ctrl+V was pressed, and the presses of Backspace (held ones
/// repeating) and Enter.
struct Typed {
    std::string text;
    int erased = 0;  ///< Backspace presses, in order after `text`
    bool entered = false;
};
void StartTextInput();
void StopTextInput();
/// What the last PumpEvents() gathered (nothing while text entry is off).
const Typed& TypedText();
/// Types as if at the keyboard: the next PumpEvents() gathers it, text entry on or not (for
/// tests and scripted players).
void TypeText(const Typed& typed);
/// The desktop's clipboard; empty when it holds no text.
std::string ClipboardText();
/// Puts text on the desktop's clipboard. false when there is no clipboard to put it on.
bool SetClipboardText(const std::string& text);

// ---------------------------------------------------------------------------------------------
// System

/// The largest value of Millis(); the clock counts 0 .. kClockMask and starts again at 0.
constexpr int64_t kClockMask = 0x7FFFFFFF;
/// Milliseconds of the system's monotonic clock, counted from its own epoch (boot on Linux), so
/// every process reads the same value at the same moment. Top bit cleared: 31 bits wide, wrapping
/// after about 24.8 days of uptime. Any value may come first, 0 and kClockMask included.
int64_t Millis();
/// Milliseconds from `then` to `now`, two readings of Millis() less than 24.8 days apart, correct
/// across a wrap of the clock (never negative).
inline int64_t MillisBetween(int64_t then, int64_t now) {
    return (now - then) & kClockMask;
}
void Sleep(int ms);
/// A random integer from 0 to max inclusive (0 when max < 1).
int Random(int max);
/// Restarts Random()'s sequence from `seed`: two machines seeded alike draw the same numbers.
void SeedRandom(uint32_t seed);
/// A fingerprint of Random()'s state: equal on two machines while they draw alike.
uint32_t RandomDigest();
/// The wall clock's date and time in UTC, "YYYYMMDD-HHMMSS" (sorts as it passes).
std::string UtcStamp();
/// Random()'s whole state (not the tests' hook), for net play's snapshots.
std::mt19937 RandomState();
/// Puts back a state RandomState() gave: Random() then draws what it drew after that call.
void SetRandomState(const std::mt19937& state);
/// A modal error box that blocks until closed; without a display, caption and text go to
/// standard error.
void ShowError(const std::string& caption, const std::string& text);
/// Folder of the running executable, with a trailing '/'.
std::string ExecutableDir();
/// Appends a line to LogDir()'s Log.txt when the log is on, making the folder first. Lines
/// logged before Open() has switched the log on or off (while the settings are read) wait, a
/// few dozen at most, and are written first when it is switched on.
void Log(const std::string& line);

/// The installed program's name: its data, settings and log folders are called so.
constexpr const char* kInstallName = "tabletop-sumo";
/// Folder of Game.ini, with a trailing '/'. ExecutableDir() when files can be made there (a
/// copy in a folder of its own); otherwise $XDG_CONFIG_HOME/tabletop-sumo/, by default
/// ~/.config/tabletop-sumo/. Decided at each call; the folder may not exist yet.
std::string SettingsDir();
/// This copy is installed: its data is in ../share/tabletop-sumo/ beside the executable's
/// folder (a package), rather than beside the executable (a copy in a folder of its own).
bool IsInstalled();
/// The locale the desktop asks programs to speak, by the usual order of precedence: LC_ALL,
/// then LC_MESSAGES, then LANG, the first that is set and not empty; empty when none is.
std::string MessagesLocale();
/// Folder of Log.txt, by the same rule: ExecutableDir() or $XDG_STATE_HOME/tabletop-sumo/, by
/// default ~/.local/state/tabletop-sumo/.
std::string LogDir();
/// Makes dir and its missing parents (mode 0700, as XDG asks of folders made for the user).
/// true when dir is a folder afterwards.
bool MakeFolders(const std::string& dir);

// ---------------------------------------------------------------------------------------------
// Files. The settings file and every resource are read through here: only regular files, never
// more than the caller's limit, and nothing blocks on a FIFO or a device. Paths are relative to
// the current folder unless they start with '/'.

/// What became of a file that was read or checked.
enum class FileStatus {
    Ok,
    Missing,     ///< nothing at the path
    NotRegular,  ///< a folder, FIFO, device or socket (links followed)
    TooLarge,    ///< more bytes than the caller's limit; nothing was read
    ReadError,   ///< there, but it could not be opened or read to its end
};
/// A few words for messages: "missing", "not a regular file", "too large", ...
const char* Describe(FileStatus status);

/// Reads the whole regular file at path into out when it holds at most maxBytes. On ReadError
/// (which includes a file that ends before the size it had when opened) out keeps the bytes read
/// before the error; after any other failure out is empty.
FileStatus ReadFile(const std::string& path, size_t maxBytes, std::string& out);
/// The checks of ReadFile (a regular file of at most maxBytes that may be opened), without
/// reading it.
FileStatus CheckFile(const std::string& path, size_t maxBytes);
/// True when path is a folder (links followed).
bool IsFolder(const std::string& path);
/// The process's current folder, with a trailing '/'.
std::string CurrentDir();

/// Replaces the file at path by text as a careful editor saves it: the text goes to the one
/// temporary file "<file>.tmp" beside it, reaches the disk, and is renamed over the file, so a
/// crash leaves the old or the new file, never a cut one. The temporary file has the file's
/// permission bits from its creation, and is locked (flock) by its writer until the rename. A
/// symbolic link stays a link: its target is replaced, in the target's folder. The file keeps
/// its permission bits (and owner, where allowed). A file that is not regular, or that the user
/// may not write (access(W_OK); for root, a mode without any write bit), is left alone, and so
/// is every file while another running copy of the game writes its temporary file. Returns
/// false when nothing was replaced; then the file is as it was.
bool ReplaceFile(const std::string& path, const std::string& text);
/// Removes the temporary file that an interrupted ReplaceFile(path) left behind, if any: only
/// one that no running process holds locked (one that is being written stays).
void RemoveStaleTemporary(const std::string& path);
/// The names of the regular files in folder `dir` (links followed), sorted; empty when the
/// folder cannot be read.
std::vector<std::string> ListFiles(const std::string& dir);
/// Removes the file at path. false when it could not be removed.
bool RemoveFile(const std::string& path);
/// One line on standard error and in the log file (when on): a problem the player may have to
/// look into.
void Warn(const std::string& line);

// ---------------------------------------------------------------------------------------------
// Test seams

/// The drawing state at the moment of a call, as the observer sees it.
struct DrawState {
    Blend blendMode = Blend::Opaque;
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
    /// Open() was called with this configuration (before it tries to open anything).
    virtual void OnOpen(const DisplayConfig& /*config*/) {}
    /// Close() was called (the window, if any, is gone and the sound silent).
    virtual void OnClose() {}
    /// The window was given an icon of size x size pixels, bytes R, G, B, A row by row.
    virtual void OnWindowIcon(int /*size*/, const std::vector<uint8_t>& /*rgba*/) {}
};

/// Replacements that tests install. An empty function keeps the real behaviour.
struct Hooks {
    std::function<int64_t()> clock;
    std::function<void(int)> sleep;
    std::function<int(int)> random;
    std::function<void(const std::string&, const std::string&)> showError;
    std::string executableDir;  ///< with a trailing '/'; empty: from /proc/self/exe
    std::string fontPath;       ///< the one font file Open() tries; empty: GNU Unifont's places
    /// A failing disk: the byte offset of `path` at which ReadFile() meets an I/O error
    /// (SIZE_MAX: none).
    std::function<size_t(const std::string& path)> readFailsAt;
    /// A slow disk: ReplaceFile() calls it with the temporary file's path once half of the text
    /// is written there, before the rest.
    std::function<void(const std::string& temporary)> savingHalfway;
    Observer* observer = nullptr;
    /// Sees each mix as the sound card gets it: `count` samples, the channels of each sample
    /// frame side by side, full scale at -1 and 1. Taken when the sound opens (Open()), and
    /// called on the mixer's own thread.
    std::function<void(const float* samples, size_t count)> mixed;
};
Hooks& GetHooks();
/// Back to the real clock, sleep, randomness, message box and folder; no observer; the log
/// neither on nor off, as at the start.
void ResetHooks();
/// Frees every image handle (a fuzzer loads pictures by the million; the game never needs it).
void FreeImages();

}  // namespace Platform
