// The whole program under abuse: hand-edited settings of every kind, and long play with random
// input. Both drive every player through the virtual joypads 1 and 2 at once, which reaches the
// players whatever the input-device setting says.
#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "Harness.h"
#include "framework/IniFile.h"
#include "framework/Settings.h"
#include "scene/Config.h"
#include "scene/GamePlay.h"
#include "scene/GameSetting.h"
#include "scene/Select.h"
#include "scene/Title.h"

namespace {

using Harness::GameTest;

constexpr int kLoadingFrames = 26;  // from the start to the title

class SoakTest : public GameTest {
  protected:
    void Pads(int bits) {
        Platform::SetVirtualPad(1, bits);
        Platform::SetVirtualPad(2, bits);
    }
    /// Presses for one frame, then lets go for one.
    bool Press(int bits) {
        Pads(bits);
        const bool ok = Frame();
        Pads(0);
        return ok && Frame();
    }
    /// Title -> rules (saved) -> select -> one bout to its verdict -> title -> configuration
    /// (saved).
    void PlayACycle();
    static long ResidentKilobytes() {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
        return -1;
    }
};

struct BadValue {
    const char* name;
    std::string (*line)(const std::string& key);
    bool duplicateSection;
};
void PrintTo(const BadValue& c, std::ostream* os) {
    *os << c.name;
}

class HandEdited : public SoakTest, public ::testing::WithParamInterface<BadValue> {};

TEST_P(HandEdited, SettingsStillPlayAndSave) {
    const BadValue& v = GetParam();
    std::map<std::string, std::string> sections;
    for (int i = 0; i < Framework::kSettingCount; ++i)
        sections[Framework::kSettings[i].section] += v.line(Framework::kSettings[i].key) + "\n";
    std::string text;
    for (const auto& [section, body] : sections) {
        text += "[" + section + "]\n" + body;
        if (v.duplicateSection) text += "[" + section + "]\nWin=1\nDevice=2\n";
    }
    WriteIni(text);
    StartAt(nullptr);
    EXPECT_EQ(app().screenWidth, 640);
    EXPECT_GE(app().bgmVolume, 0);
    EXPECT_LE(app().seVolume, 255);
    ASSERT_NO_FATAL_FAILURE(PlayACycle());
    // The file still reads, with the values the screens saved.
    const std::string saved = ReadIni();
    ASSERT_FALSE(saved.empty());
    Framework::IniFile after;
    after.Parse(saved);
    EXPECT_EQ(after.GetInt("Input", "Device", -99), app().inputDevice);
    EXPECT_EQ(after.GetInt("Game", "Roof", -99), app().roof);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKey, HandEdited,
    ::testing::Values(
        BadValue{"Negative", [](const std::string& k) { return k + "=-1"; }, false},
        BadValue{"Zero", [](const std::string& k) { return k + "=0"; }, false},
        BadValue{"Huge", [](const std::string& k) { return k + "=2147483647"; }, false},
        BadValue{"MostNegative", [](const std::string& k) { return k + "=-2147483648"; }, false},
        BadValue{"BeyondInt32", [](const std::string& k) { return k + "=99999999999999"; }, false},
        BadValue{"NotANumber", [](const std::string& k) { return k + "=lots"; }, false},
        BadValue{"Empty", [](const std::string& k) { return k + "="; }, false},
        BadValue{"DuplicatedKey", [](const std::string& k) { return k + "=5\n" + k + "=-9"; },
                 false},
        BadValue{"DuplicatedSection", [](const std::string& k) { return k + "=7"; }, true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

void SoakTest::PlayACycle() {
    auto& app = Framework::Application::GetInstance();
    ASSERT_NE(dynamic_cast<Scene::Title*>(app.scene), nullptr);
    ASSERT_TRUE(Frames(4));
    ASSERT_TRUE(Press(Platform::PadButton(1)));  // PLAY GAME
    ASSERT_TRUE(Frames(12));
    ASSERT_NE(dynamic_cast<Scene::GameSetting*>(app.scene), nullptr);
    ASSERT_TRUE(Press(Platform::PadButton(1)));  // 決定, saving the rules as they were read
    ASSERT_NE(dynamic_cast<Scene::Select*>(app.scene), nullptr);
    ASSERT_TRUE(Frames(12));
    ASSERT_TRUE(Press(Platform::PadButton(1)));  // both players ready
    // A Computer= value that is one of its levels puts the computer on player 2, which takes
    // its own time to choose.
    for (int i = 0; i < 900 && !dynamic_cast<Scene::GamePlay*>(app.scene); ++i)
        ASSERT_TRUE(Frame());
    auto* bout = dynamic_cast<Scene::GamePlay*>(app.scene);
    ASSERT_NE(bout, nullptr);
    for (int i = 0; i < 3000 && !bout->boutDecided; ++i) {
        if (bout->gauges[0] == 160) {
            ASSERT_TRUE(Press(Platform::PadButton(1)));
        }
        ASSERT_TRUE(Frame());
    }
    ASSERT_TRUE(bout->boutDecided);
    ASSERT_TRUE(Press(Platform::PadButton(2)));
    for (int i = 0; i < 200 && app.scene == bout; ++i) ASSERT_TRUE(Frame());
    ASSERT_NE(app.scene, bout);
    // Back at the title, into the configuration, up twice to 決定 and save.
    delete app.scene;
    app.scene = new Scene::Title();
    ASSERT_TRUE(Frames(2));
    app.scene->OnEnter();
    ASSERT_TRUE(Press(Platform::kPadDown));
    ASSERT_TRUE(Frames(4));
    ASSERT_TRUE(Press(Platform::PadButton(1)));
    ASSERT_NE(dynamic_cast<Scene::Config*>(app.scene), nullptr);
    ASSERT_TRUE(Press(Platform::kPadUp));
    ASSERT_TRUE(Frames(30));
    ASSERT_TRUE(Press(Platform::kPadUp));
    ASSERT_TRUE(Frames(3));
    ASSERT_TRUE(Press(Platform::PadButton(1)));
    ASSERT_NE(dynamic_cast<Scene::Title*>(app.scene), nullptr);
}

// Random play: every screen, bouts with the gallery and the roof, settings written. Memory must
// not grow once the first bouts have been played. SOAK_FRAMES sets the length (216000 is an
// hour of play); the default keeps ./test quick.
//
// Choosing EXIT restarts the program in this process. The first re-open of the video and sound
// drivers loads their libraries and keeps some memory for good (how much depends on the
// driver), so what a restart takes, from the exit to the title after the loading screen, is
// measured around it and set apart: the verdict is about the memory of play.
TEST_F(SoakTest, RandomPlayKeepsRunningWithoutGrowing) {
    const char* env = std::getenv("SOAK_FRAMES");
    const long frames = env ? std::atol(env) : 12000;
    WriteIni("[Input]\nDevice=3\n[Game]\nWin=2\nGallery=1\nRoof=0\n");
    std::mt19937 input(2024);
    MustStart();
    long firstHalfPeak = 0, secondHalfPeak = 0, restarts = 0, bouts = 0, settingsWrites = 0;
    long restartKilobytes = 0, beforeRestart = 0, restartedAt = -1;
    int bits = 0;
    for (long f = 0; f < frames; ++f) {
        // Hold a few inputs at a time, changing one now and then; button 1 is the most common
        // so the screens move on, button 2 sometimes goes back.
        if (input() % 6 == 0) {
            const int choice = int(input() % 10);
            const int bit = choice < 4   ? (1 << choice)
                            : choice < 8 ? Platform::PadButton(1)
                                         : Platform::PadButton(2);
            bits ^= bit;
        }
        Pads(bits);
        if (!Frame()) {
            // EXIT was chosen: start the program again, as a player would.
            ++restarts;
            beforeRestart = ResidentKilobytes();
            restartedAt = f;
            Platform::Close();
            app().Reset();
            ended = false;
            MustStart();
            continue;
        }
        if (restartedAt >= 0) {
            if (f < restartedAt + kLoadingFrames) continue;
            restartKilobytes += ResidentKilobytes() - beforeRestart;
            restartedAt = -1;
        }
        // A scene just entered has not been stepped yet. (Not told apart by its address: a new
        // bout may well take the old one's memory.)
        bouts += SceneAs<Scene::GamePlay>() && scene()->frameCount == 0;
        // The heap finds its size while the first bouts are played; after that it must stay.
        if (f % 250 == 0) {
            long& peak = f < frames / 2 ? firstHalfPeak : secondHalfPeak;
            peak = std::max(peak, ResidentKilobytes() - restartKilobytes);
        }
        settingsWrites += SceneAs<Scene::Select>() && scene()->frameCount == 0;
    }
    Pads(0);
    const long grown = secondHalfPeak - firstHalfPeak;
    RecordProperty("bouts", int(bouts));
    std::printf(
        "soak: %ld frames, %ld bouts, %ld restarts (taking %ld kB), %ld rules saves, memory of "
        "play grew %ld kB\n",
        frames, bouts, restarts, restartKilobytes, settingsWrites, grown);
    EXPECT_GT(bouts, 2);
#ifndef __SANITIZE_ADDRESS__  // the sanitizer holds freed memory back on purpose
    EXPECT_LT(grown, 2048) << "memory keeps growing";
#endif
}

}  // namespace
