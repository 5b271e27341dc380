#pragma once
// Every Game.ini key defined once, with the values the game knows for it: loading, the setters,
// the code that acts on a value and the tests walk this table.

#include <cstdint>

#include "Application.h"

namespace Framework {

/// Every Game.ini key, named after it; its row in kSettings, in the order in which
/// LoadSettings() reads them.
enum class SettingId {
    FullScreen,
    WindowSize,
    GraphicDevice,
    DefaultPosition,
    PositionX,
    PositionY,
    Hardware,
    FpsControl,
    HalfDraw,
    Bgm,
    Se,
    SeVolume,
    BgmVolume,
    Device,
    Log,
    Info,
    Win,
    Gallery,
    Roof,
    Computer,
    Language,
    NetPort,
    PortMapping,
    Stun,
    NetDelay,
    Turn,
    TurnUser,
    TurnPassword,
    Count
};

enum class SettingKind {
    Flag,          ///< nonzero is true
    Number,        ///< the integer as read
    Volume,        ///< clamped to the values it knows
    FrameControl,  ///< decoded into noFrameWait and waitVSync
    Language,      ///< a code, ja or en, read by ReadLanguage() (Text.h) into its number
    Text,          ///< the text as written; defaultText when the key is missing
};

struct SettingEntry {
    SettingId id;
    const char* section;
    const char* key;
    int32_t defaultValue;
    SettingKind kind;
    int32_t first, last;                       ///< the values the game knows, both included
    bool Application::*flag;                   ///< for Flag
    int32_t Application::*number;              ///< for Number and Volume
    std::string Application::*text = nullptr;  ///< for Text
    const char* defaultText = nullptr;         ///< for Text
};

/// The STUN server net play asks for this machine's public address when Game.ini names none:
/// a public server anyone may use. [Net] Stun= (empty) asks none.
constexpr const char* kDefaultStunServer = "stun.l.google.com:19302";

/// Indexed by SettingId.
extern const SettingEntry kSettings[];
extern const int kSettingCount;

/// Whether the game knows `value` for the setting `id`. A hand-edited Game.ini may hold any
/// integer: it is kept as read (only the volumes are clamped on loading) and written back as it
/// is, and each place that acts on the value asks this before it does.
bool Known(SettingId id, int32_t value);
/// The largest value the game knows for `id`.
int32_t LastKnown(SettingId id);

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
