// Game.ini as anyone may write it: reading never fails, and a setter's write changes its own key
// and no other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "framework/IniFile.h"
#include "framework/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the setting to change, and the rest is the file's text.
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    Framework::IniFile file;
    file.Parse(text);
    // Holds one value per setting, so kSettingCount must stay at 64 or fewer.
    int32_t before[64];
    for (int i = 0; i < Framework::kSettingCount; ++i) {
        const Framework::SettingEntry& e = Framework::kSettings[i];
        before[i] = file.GetInt(e.section, e.key, e.defaultValue);
    }
    const int chosen = data[0] % Framework::kSettingCount;
    const Framework::SettingEntry& target = Framework::kSettings[chosen];
    // The value depends only on the input's length and is negative for short inputs: size 1 gives
    // 7919 - 40000 = -32081.
    const int32_t value = int32_t(size * 7919) - 40000;
    file.Set(target.section, target.key, std::to_string(value));
    Framework::IniFile again;
    // Reads back what Set wrote as text, so the check covers writing as well as parsing.
    again.Parse(file.Text());
    for (int i = 0; i < Framework::kSettingCount; ++i) {
        const Framework::SettingEntry& e = Framework::kSettings[i];
        // Every other key must read as it did before the write; any difference aborts, which the
        // fuzzer reports as a crash.
        const int32_t expected = i == chosen ? value : before[i];
        if (again.GetInt(e.section, e.key, e.defaultValue) != expected) std::abort();
    }
    return 0;
}
