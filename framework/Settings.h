#pragma once
// Every Game.ini key defined once: loading, the setters and the tests walk this table.

#include <cstdint>

#include "Application.h"

namespace Framework {

enum class SettingKind {
    Flag,         ///< nonzero is true
    Number,       ///< the integer as read
    Volume,       ///< clamped to 0..255
    FrameControl  ///< decoded into noFrameWait and waitVSync
};

struct SettingEntry {
    const char* section;
    const char* key;
    int32_t defaultValue;
    SettingKind kind;
    bool Application::*flag;       ///< for Flag
    int32_t Application::*number;  ///< for Number and Volume
};

/// In the order in which LoadSettings() reads them.
extern const SettingEntry kSettings[];
extern const int kSettingCount;

/// Each writes its key to Game.ini at once (a failed write is ignored) and sets the member.
void SetBgm(bool on);  ///< off also stops the music that plays
void SetSe(bool on);
void SetFullScreen(bool on);
void SetInputDevice(int32_t value);
void SetWin(int32_t value);
void SetGallery(int32_t value);
void SetRoof(int32_t value);

/// How an FpsControl value paces the loop.
void DecodeFrameControl(int32_t value, bool& noFrameWait, bool& waitVSync);

}  // namespace Framework
