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
void ToggleFullScreen();
void SetLog(bool on);
/// True for an existing regular file. SDL's file reading crashes when handed a folder.
bool IsRegularFile(const char* path);

}  // namespace Platform::Internal
