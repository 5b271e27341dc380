#include "Settings.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "IniFile.h"
#include "SceneBase.h"
#include "Text.h"
#include "platform/Platform.h"

namespace Framework {

using A = ApplicationState;  // where the members are
using Id = SettingId;
using K = SettingKind;

// A window position is used whatever it is; a display index from 0 up (one beyond the displays
// there are opens on the first).
constexpr int32_t kLeast = std::numeric_limits<int32_t>::min();
constexpr int32_t kMost = std::numeric_limits<int32_t>::max();

// The values known: Device 0 (both on joypads) to 3 (both on the keyboard); Win the index of the
// wins that end a match, 0 (free battle) to 7 (first to 30); Gallery 0 (none) to 5 (after 30 s)
// as the rules screen offers, and 6 and 7, which the bout knows as starting after 9999 s;
// Roof 0 (weak) to 3 (never comes off); Computer 0 (two people), one of the computer player's
// levels, 1 (easiest) to 5, or "auto" (read as kComputerAuto), which the computer player checks
// itself for Game.ini and the command line alike. Files written before there were five levels
// keep their number: 1 easy, 2 the default, 3 the middle of the ladder. Language is never
// written: no screen sets it, and --lang (one run only) takes its place when given. Net Port is
// the port --host listens on and --join HOST connects to when the command line names none; Net
// PortMapping 0 never asks the router (UPnP, NAT-PMP) to forward it;
// Net Stun the STUN server "host:port" net play asks (empty: none), never contacted before net
// play starts.
// Net Delay is the host's local input delay in net play, 0 to 3 frames; -1 (or any value it
// does not know), from the round trip. Net Turn, TurnUser, TurnPassword: the TURN server
// "host:port" net play takes a relayed address from, and the user name and password it knows
// (empty: no relay; there is no default server).
constexpr SettingEntry kSettings[] = {
    {Id::FullScreen, "Window", "FullScreen", 0, K::Flag, 0, 1, &A::fullScreen, nullptr},
    {Id::WindowSize, "Window", "WindowSize", 2, K::Number, 0, 2, nullptr, &A::windowSize},
    {Id::GraphicDevice, "Window", "GraphicDevice", 0, K::Number, 0, kMost, nullptr,
     &A::graphicDevice},
    {Id::DefaultPosition, "Window", "DefaultPosition", 1, K::Flag, 0, 1, &A::defaultPosition,
     nullptr},
    {Id::PositionX, "Window", "PositionX", 0, K::Number, kLeast, kMost, nullptr, &A::positionX},
    {Id::PositionY, "Window", "PositionY", 0, K::Number, kLeast, kMost, nullptr, &A::positionY},
    {Id::Hardware, "Draw", "Hardware", 1, K::Flag, 0, 1, &A::hardware, nullptr},
    {Id::FpsControl, "Draw", "FpsControl", 1, K::FrameControl, 0, 3, nullptr, nullptr},
    {Id::HalfDraw, "Draw", "HalfDraw", 0, K::Flag, 0, 1, &A::halfDraw, nullptr},
    {Id::Bgm, "Sound", "Bgm", 1, K::Flag, 0, 1, &A::bgm, nullptr},
    {Id::Se, "Sound", "Se", 1, K::Flag, 0, 1, &A::se, nullptr},
    {Id::SeVolume, "Sound", "SeVolume", 255, K::Volume, 0, 255, nullptr, &A::seVolume},
    {Id::BgmVolume, "Sound", "BgmVolume", 255, K::Volume, 0, 255, nullptr, &A::bgmVolume},
    {Id::Device, "Input", "Device", 1, K::Number, 0, 3, nullptr, &A::inputDevice},
    {Id::Log, "Debug", "Log", 0, K::Flag, 0, 1, &A::log, nullptr},
    {Id::Info, "Debug", "Info", 0, K::Flag, 0, 1, &A::info, nullptr},
    {Id::Win, "Game", "Win", 2, K::Number, 0, 7, nullptr, &A::win},
    {Id::Gallery, "Game", "Gallery", 1, K::Number, 0, 7, nullptr, &A::gallery},
    {Id::Roof, "Game", "Roof", 0, K::Number, 0, 3, nullptr, &A::roof},
    {Id::Computer, "Game", "Computer", 0, K::Number, 0, kComputerAuto, nullptr, &A::computer},
    {Id::Language, "Game", "Language", 0, K::Language, 0, 1, nullptr, &A::language},
    {Id::NetPort, "Net", "Port", kDefaultNetPort, K::Number, 1, 65535, nullptr, &A::netPort},
    {Id::PortMapping, "Net", "PortMapping", 1, K::Flag, 0, 1, &A::portMapping, nullptr},
    {Id::Stun, "Net", "Stun", 0, K::Text, 0, 0, nullptr, nullptr, &A::stunServer,
     kDefaultStunServer},
    {Id::NetDelay, "Net", "Delay", -1, K::Number, -1, 3, nullptr, &A::netDelay},
    {Id::Turn, "Net", "Turn", 0, K::Text, 0, 0, nullptr, nullptr, &A::turnServer, ""},
    {Id::TurnUser, "Net", "TurnUser", 0, K::Text, 0, 0, nullptr, nullptr, &A::turnUser, ""},
    {Id::TurnPassword, "Net", "TurnPassword", 0, K::Text, 0, 0, nullptr, nullptr, &A::turnPassword,
     ""},
};
const int kSettingCount = int(sizeof kSettings / sizeof kSettings[0]);

constexpr bool OneRowPerIdInItsOrder() {
    if (sizeof kSettings / sizeof kSettings[0] != size_t(Id::Count)) return false;
    for (int i = 0; i < int(Id::Count); ++i)
        if (kSettings[i].id != Id(i)) return false;
    return true;
}
static_assert(OneRowPerIdInItsOrder(), "kSettings is indexed by SettingId");

bool Known(SettingId id, int32_t value) {
    const SettingEntry& e = kSettings[int(id)];
    return value >= e.first && value <= e.last;
}

int32_t LastKnown(SettingId id) {
    return kSettings[int(id)].last;
}

void DecodeFrameControl(int32_t value, bool& noFrameWait, bool& waitVSync) {
    noFrameWait = value == 2 || value == 3;
    waitVSync = value != 0 && value != 2;
}

namespace {

/// Far beyond any hand-written settings file; a larger one is not ours and is not read.
constexpr size_t kMaxSettingsBytes = 1 << 20;

/// A settings file that could not be read in full during this run. Whatever it holds beyond
/// what was read is the user's: no setter replaces it until the game starts again.
std::string unreadablePath;

/// A settings file a save failed to replace during this run: said once, not at every key.
std::string unwritablePath;

/// Reads the settings file at path into file. A missing file is an empty one. A file that could
/// not be read to its end gives what was read before the error, less the line the error cut
/// (its value may have lost digits), and is marked as not ours to replace. false for such a file.
bool ReadSettings(const std::string& path, IniFile& file) {
    std::string text;
    const Platform::FileStatus status = Platform::ReadFile(path, kMaxSettingsBytes, text);
    if (status == Platform::FileStatus::ReadError) text.erase(text.find_last_of('\n') + 1);
    file.Parse(text);
    if (status == Platform::FileStatus::Ok || status == Platform::FileStatus::Missing) return true;
    if (unreadablePath != path)
        Platform::Warn(
            path + ": " + Platform::Describe(status) +
            "; settings not read from it keep their defaults, and the game leaves it as it is");
    unreadablePath = path;
    return false;
}

// The language of this run: --lang's when given, else Game.ini's Language (`saved`, null when the
// file has none), else the desktop's locale's. The locale's choice is logged, never saved.
int32_t RunLanguage(const std::string& given, const std::optional<std::string>& saved) {
    if (!given.empty()) return int32_t(ReadLanguage(given));
    if (saved) return int32_t(ReadLanguage(*saved));
    const std::string locale = Platform::MessagesLocale();
    const Language language = LanguageOfLocale(locale);
    Platform::Log(std::string("language: ") +
                  (language == Language::English ? "English" : "Japanese") + ", from the locale " +
                  (locale.empty() ? "(none set)" : Quoted(locale)));
    return int32_t(language);
}

}  // namespace

int32_t Application::LoadSettings() {
    if (!useSettingsFile) {
        language = RunLanguage(launch.language, std::nullopt);
        return 0;
    }
    const std::string path = SettingsPath();
    Platform::RemoveStaleTemporary(path);
    unreadablePath.clear();
    unwritablePath.clear();
    IniFile file;
    ReadSettings(path, file);
    for (int i = 0; i < kSettingCount; ++i) {
        const SettingEntry& e = kSettings[i];
        int32_t v = file.GetInt(e.section, e.key, e.defaultValue);
        if (e.id == Id::Computer && file.GetText(e.section, e.key) == "auto") v = kComputerAuto;
        switch (e.kind) {
            case SettingKind::Flag:
                this->*e.flag = v != 0;
                break;
            case SettingKind::Number:
                this->*e.number = v;
                break;
            case SettingKind::Volume:
                this->*e.number = std::clamp(v, e.first, e.last);
                break;
            case SettingKind::FrameControl:
                DecodeFrameControl(v, noFrameWait, waitVSync);
                break;
            case SettingKind::Language:
                this->*e.number =
                    RunLanguage(launch.language, file.Has(e.section, e.key)
                                                     ? std::optional(file.GetText(e.section, e.key))
                                                     : std::nullopt);
                break;
            case SettingKind::Text:
                this->*e.text =
                    file.Has(e.section, e.key) ? file.GetText(e.section, e.key) : e.defaultText;
                break;
        }
    }
    return 0;
}

namespace {

// Writes the key of `id` and then stores the value: a failed write (a read-only folder or file,
// a file that could not be read) still changes the setting until the program ends. The file is
// read again first, so that keys and comments written by hand since the start stay.
void Store(SettingId id, int32_t value) {
    Application& app = Application::GetInstance();
    const SettingEntry& e = kSettings[int(id)];
    if (app.useSettingsFile) {
        const std::string path = app.SettingsPath();
        IniFile file;
        if (path != unreadablePath && ReadSettings(path, file)) {
            file.Set(e.section, e.key, std::to_string(value));
            if ((!Platform::MakeFolders(Platform::SettingsDir()) ||
                 !Platform::ReplaceFile(path, file.Text())) &&
                path != unwritablePath) {
                Platform::Warn("settings: cannot write " + path +
                               "; changes last until the game ends");
                unwritablePath = path;
            }
        }
    }
    if (e.flag)
        app.*e.flag = value != 0;
    else
        app.*e.number = value;
}

}  // namespace

void SetBgm(bool on) {
    Store(Id::Bgm, on);
    if (!on) StopBgm();
}
void SetSe(bool on) {
    Store(Id::Se, on);
}
void SetFullScreen(bool on) {
    Store(Id::FullScreen, on);
}
void SetInputDevice(int32_t value) {
    Store(Id::Device, value);
}
void SetWin(int32_t value) {
    Store(Id::Win, value);
}
void SetGallery(int32_t value) {
    Store(Id::Gallery, value);
}
void SetRoof(int32_t value) {
    Store(Id::Roof, value);
}

}  // namespace Framework
