#pragma once
// Shared between the platform's own files only; game code never includes this.
#include <SDL2/SDL.h>

#include "Platform.h"

namespace Platform::Internal {

/// The window, or null when none is open (for message boxes).
SDL_Window* Window();
/// True when the video driver shows nothing (dummy or offscreen): no message box can appear.
bool Headless();
/// Called by the event pump for joypad and keyboard events.
void HandleInputEvent(const SDL_Event& event);
void OpenInput();
void CloseInput();
void OpenAudio();
void CloseAudio();
/// Writes to the log what the sound libraries said since the last call (they may speak from
/// the mixer's thread), and how many lines were left out once their second is over, or at
/// once when `closing` (the sound is closing); main thread, once a frame.
void FlushLibraryLog(bool closing = false);
void ToggleFullScreen();
/// Whether a window manager looks after the open window (always true but under X).
bool WindowManaged();
/// The window's size as the X server has it, asked of the server itself; false but under X
/// (for tests: SDL's own idea of the size may differ).
bool ServerWindowSize(int& w, int& h);

/// Where the back buffer (w x h) lands in a window whose drawable area is outW x outH pixels:
/// as large as fits with its aspect kept, centred, the rest black. The picture is first
/// enlarged by `multiple`, the largest whole number that fits (at least 1), nearest texel;
/// `filtered` says whether a linear filter then stretches it by the remaining fraction (false
/// exactly when the picture is `multiple` times the back buffer, which stays pixel-exact).
struct Placement {
    int x = 0, y = 0, w = 0, h = 0;  ///< the picture's rectangle in window pixels
    int multiple = 1;
    bool filtered = false;
};
Placement PlacePicture(int outW, int outH, int w, int h);
/// The renderer, or null when no window is open (for tests that read back the window).
SDL_Renderer* Renderer();
/// Everything Present() does short of showing it: the finished window contents wait in the
/// renderer. Only while a window is open.
void ComposeFrame();
/// The lines logged since the last Close() while the log was neither on nor off (the settings
/// being read), taken out of the waiting list.
std::vector<std::string> TakeEarlyLog();
/// Switches the log on or off for the window being opened; when on, `early` (what
/// TakeEarlyLog() returned) is written first.
void SetLog(bool on, const std::vector<std::string>& early = {});
/// Forgets the lines waiting for a log that was never switched on or off (Close()). Once
/// decided, the log stays as it is after Close(): what net play says on leaving is still kept.
void DropEarlyLog();
/// Back to undecided with nothing waiting, as at the start (ResetHooks(), between tests).
void ResetLog();
/// The volume the mixer holds for a sound handle, 0..128 as the mixer counts it; -1 without a
/// device or for a handle that is not a loaded sound (for tests).
int MixerSoundVolume(int handle);
/// True for an existing regular file. SDL's file reading crashes when handed a folder.
bool IsRegularFile(const char* path);

}  // namespace Platform::Internal
