#include "Settings.h"

#include <algorithm>
#include <string>

#include "IniFile.h"
#include "SceneBase.h"
#include "platform/Platform.h"

namespace Framework {

using A = ApplicationState;  // where the members are

const SettingEntry kSettings[] = {
    {"Window", "FullScreen", 0, SettingKind::Flag, &A::fullScreen, nullptr},
    {"Window", "WindowSize", 2, SettingKind::Number, nullptr, &A::windowSize},
    {"Window", "GraphicDevice", 0, SettingKind::Number, nullptr, &A::graphicDevice},
    {"Window", "DefaultPosition", 1, SettingKind::Flag, &A::defaultPosition, nullptr},
    {"Window", "PositionX", 0, SettingKind::Number, nullptr, &A::positionX},
    {"Window", "PositionY", 0, SettingKind::Number, nullptr, &A::positionY},
    {"Draw", "Hardware", 1, SettingKind::Flag, &A::hardware, nullptr},
    {"Draw", "FpsControl", 1, SettingKind::FrameControl, nullptr, nullptr},
    {"Draw", "HalfDraw", 0, SettingKind::Flag, &A::halfDraw, nullptr},
    {"Sound", "Bgm", 1, SettingKind::Flag, &A::bgm, nullptr},
    {"Sound", "Se", 1, SettingKind::Flag, &A::se, nullptr},
    {"Sound", "SeVolume", 255, SettingKind::Volume, nullptr, &A::seVolume},
    {"Sound", "BgmVolume", 255, SettingKind::Volume, nullptr, &A::bgmVolume},
    {"Input", "Device", 1, SettingKind::Number, nullptr, &A::inputDevice},
    {"Debug", "Log", 0, SettingKind::Flag, &A::log, nullptr},
    {"Debug", "Info", 0, SettingKind::Flag, &A::info, nullptr},
    {"Game", "Win", 2, SettingKind::Number, nullptr, &A::win},
    {"Game", "Gallery", 1, SettingKind::Number, nullptr, &A::gallery},
    {"Game", "Roof", 0, SettingKind::Number, nullptr, &A::roof},
    {"Game", "Computer", 0, SettingKind::Number, nullptr, &A::computer},
};
const int kSettingCount = int(sizeof kSettings / sizeof kSettings[0]);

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

}  // namespace

int32_t Application::LoadSettings() {
    if (!useSettingsFile) return 0;
    const std::string path = SettingsPath();
    Platform::RemoveStaleTemporary(path);
    unreadablePath.clear();
    IniFile file;
    ReadSettings(path, file);
    for (int i = 0; i < kSettingCount; ++i) {
        const SettingEntry& e = kSettings[i];
        int32_t v = file.GetInt(e.section, e.key, e.defaultValue);
        switch (e.kind) {
            case SettingKind::Flag:
                this->*e.flag = v != 0;
                break;
            case SettingKind::Number:
                this->*e.number = v;
                break;
            case SettingKind::Volume:
                this->*e.number = std::clamp(v, 0, 255);
                break;
            case SettingKind::FrameControl:
                DecodeFrameControl(v, noFrameWait, waitVSync);
                break;
        }
    }
    return 0;
}

namespace {

template <typename T>
bool Matches(const SettingEntry& e, T A::*member);
template <>
bool Matches(const SettingEntry& e, bool A::*member) {
    return e.flag == member;
}
template <>
bool Matches(const SettingEntry& e, int32_t A::*member) {
    return e.number == member;
}

// Writes the key of `member` and then stores the value: a failed write (a read-only folder or
// file, a file that could not be read) still changes the setting until the program ends. The
// file is read again first, so that keys and comments written by hand since the start stay.
template <typename T>
void Store(T A::*member, T value) {
    Application& app = Application::GetInstance();
    for (int i = 0; i < kSettingCount; ++i) {
        const SettingEntry& e = kSettings[i];
        if (!Matches(e, member)) continue;
        if (app.useSettingsFile) {
            const std::string path = app.SettingsPath();
            IniFile file;
            if (path != unreadablePath && ReadSettings(path, file)) {
                file.Set(e.section, e.key, std::to_string(int32_t(value)));
                if (!Platform::MakeFolders(Platform::SettingsDir()) ||
                    !Platform::ReplaceFile(path, file.Text()))
                    Platform::Warn("settings: cannot write " + path +
                                   "; changes last until the game ends");
            }
        }
        break;
    }
    app.*member = value;
}

}  // namespace

void SetBgm(bool on) {
    Store(&A::bgm, on);
    if (!on) StopBgm();
}
void SetSe(bool on) {
    Store(&A::se, on);
}
void SetFullScreen(bool on) {
    Store(&A::fullScreen, on);
}
void SetInputDevice(int32_t value) {
    Store(&A::inputDevice, value);
}
void SetWin(int32_t value) {
    Store(&A::win, value);
}
void SetGallery(int32_t value) {
    Store(&A::gallery, value);
}
void SetRoof(int32_t value) {
    Store(&A::roof, value);
}

}  // namespace Framework
