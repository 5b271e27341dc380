// A newcomer's first minute: one person at the keyboard, no gamepad, no Game.ini, no manual.
// Everything here goes through the real loop with scripted keys, and checks what that person
// sees: the keys named on screen, the computer offered for a side nobody can play, the way back
// to the title alone, the desktop's language, the installed window's name.
#include <SDL.h>

#include <filesystem>
#include <fstream>

#include "Harness.h"
#include "framework/Text.h"
#include "framework/rc/Resources.h"
#include "scene/GamePlay.h"
#include "scene/GameSetting.h"
#include "scene/Hud.h"
#include "scene/Select.h"
#include "scene/Title.h"

namespace {

namespace Key = Platform::Key;
namespace fs = std::filesystem;
using namespace Harness;

const std::string kLegendJa = "Z：決定 · X：戻る · ↑↓：移動 · Esc：終了 · Alt+Enter：全画面";
const std::string kLegendEn = "Z: choose · X: back · ↑↓: move · Esc: quit · Alt+Enter: full screen";
const std::string kMissingJa = "ゲームパッドなし — C：コンピューター";
const std::string kMissingEn = "No gamepad — C: computer";

/// A gamepad plugged in for as long as this lives: a real joystick device as SDL sees one, so
/// the game meets it as it meets a player's pad.
class PluggedPad {
  public:
    PluggedPad() {
        index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 10, 1);
        if (index_ < 0) Stop(std::string("no virtual joystick: ") + SDL_GetError());
    }
    ~PluggedPad() { SDL_JoystickDetachVirtual(index_); }
    PluggedPad(const PluggedPad&) = delete;
    PluggedPad& operator=(const PluggedPad&) = delete;

  private:
    int index_ = -1;
};

class FirstMinuteTest : public GameTest {
  protected:
    /// Frames until the current scene is a T, at most `limit`; null when it never came.
    template <typename T>
    T* RunUntil(int limit) {
        for (int i = 0; i < limit && !SceneAs<T>(); ++i)
            if (!Frame()) return nullptr;
        return SceneAs<T>();
    }
    /// The select screen of a fresh match, reached from the title as a player reaches it:
    /// PLAY GAME, then the rules screen's 決定, which its cursor starts on.
    Scene::Select* ToSelect() {
        StartAt(nullptr);
        if (!Tap({Key::Z}) || !RunUntil<Scene::GameSetting>(2)) Stop("no rules screen");
        Frames(Framework::SceneBase::kPauseFrames);
        if (!Tap({Key::Z}) || !RunUntil<Scene::Select>(2)) Stop("no select screen");
        return SceneAs<Scene::Select>();
    }
    const TextDraw* Drawn(const std::string& text) const { return rec.FindText(text); }
    /// The centre of a text's line as drawn (it is drawn from its top-left corner).
    int CentreOf(const TextDraw& d) const {
        return d.x + Platform::TextWidth(d.text.c_str(), int(d.text.size())) / 2;
    }
};

// ---------------------------------------------------------------------------------------------
// The computer for a side nobody can play

TEST_F(FirstMinuteTest, ANewcomerReachesABoutAgainstTheComputerWithTheKeysTheScreensName) {
    ToSelect();
    ASSERT_TRUE(Frames(Framework::SceneBase::kPauseFrames));
    ASSERT_TRUE(Tap({Key::Z}));
    // Player 2's gamepad is not there: its panel says so, and the keys are named at the foot.
    const TextDraw* line = Drawn(kMissingJa);
    ASSERT_NE(line, nullptr) << "nothing says why the game waits";
    EXPECT_EQ(CentreOf(*line), 480) << "under player 2's wrestler";
    EXPECT_EQ(line->y, 196);
    ASSERT_NE(Drawn(kLegendJa), nullptr);
    EXPECT_EQ(Drawn(kLegendJa)->y, 464);
    EXPECT_NE(Drawn("1P OK"), nullptr);
    EXPECT_EQ(app().computerPlayer, nullptr);

    ASSERT_TRUE(Tap({Key::C}));
    ASSERT_NE(app().computerPlayer, nullptr) << "C called nobody";
    EXPECT_EQ(app().computerPlayer->player(), 1);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Drawn(kMissingJa), nullptr);
    EXPECT_EQ(Drawn(kLegendJa), nullptr);
    const TextDraw* label = Drawn("CPU Lv2");
    ASSERT_NE(label, nullptr) << "the computer's side is not named as --cpu auto names it";
    EXPECT_EQ(label->color, kGreen);

    ASSERT_NE(RunUntil<Scene::GamePlay>(600), nullptr) << "the computer never chose";
    // The rules the match was started with are saved; the computer never is.
    EXPECT_EQ(ReadIni().find("Computer"), std::string::npos) << ReadIni();
}

TEST_F(FirstMinuteTest, TheComputerCalledInLeavesAtTheTitleAndIsOfferedAgain) {
    ToSelect();
    ASSERT_TRUE(Tap({Key::C}));
    ASSERT_NE(app().computerPlayer, nullptr);
    Hold(Key::X);
    ASSERT_NE(RunUntil<Scene::Title>(200), nullptr);
    Release(Key::X);
    EXPECT_EQ(app().computerPlayer, nullptr) << "it stays after its match was left";
    EXPECT_EQ(Platform::ReadPad(1), 0) << "its buttons stay held on the pad a person may plug in";
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Tap({Key::Z}));
    ASSERT_NE(RunUntil<Scene::GameSetting>(2), nullptr);
    ASSERT_TRUE(Frames(Framework::SceneBase::kPauseFrames));
    ASSERT_TRUE(Tap({Key::Z}));
    ASSERT_NE(RunUntil<Scene::Select>(2), nullptr);
    ASSERT_TRUE(Frame());
    EXPECT_NE(Drawn(kMissingJa), nullptr);
}

TEST_F(FirstMinuteTest, ASetComputerIsNeitherOfferedNorSentAway) {
    WriteIni("[Game]\nComputer=4\n");
    ToSelect();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Drawn(kMissingJa), nullptr);
    EXPECT_NE(Drawn("CPU Lv4"), nullptr);
    Hold(Key::X);
    ASSERT_NE(RunUntil<Scene::Title>(200), nullptr) << "the person alone cannot go back";
    Release(Key::X);
    ASSERT_NE(app().computerPlayer, nullptr) << "Game.ini's computer was sent away";
    EXPECT_EQ(app().computerPlayer->level(), 4);
}

TEST_F(FirstMinuteTest, AComputerAlreadyPlayingIsNeitherCalledAgainNorTakenForAPerson) {
    // Game.ini's computer plays player 2, whose keys these are; player 1's gamepad is missing.
    // C can call nobody more, and the computer holding button 2 (as it does on this screen) is
    // no person asking to leave.
    WriteIni("[Input]\nDevice=2\n[Game]\nComputer=2\n");
    ToSelect();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Drawn(kMissingJa), nullptr) << "C is offered with a computer already playing";
    ASSERT_TRUE(Frames(250));
    EXPECT_NE(SceneAs<Scene::Select>(), nullptr) << "left for the title with nobody holding";
}

TEST_F(FirstMinuteTest, AGamepadPluggedInTakesTheSideBackForAPerson) {
    ToSelect();
    ASSERT_TRUE(Frame());
    ASSERT_NE(Drawn(kMissingJa), nullptr);
    {
        PluggedPad pad;
        ASSERT_TRUE(Frames(2));  // the device arrives with the events of a pass
        EXPECT_EQ(Drawn(kMissingJa), nullptr) << "a connected gamepad is still called missing";
        EXPECT_EQ(Drawn(kLegendJa), nullptr);
        ASSERT_TRUE(Tap({Key::C}));
        EXPECT_EQ(app().computerPlayer, nullptr) << "the computer took a player's side";
        // Two people now: one alone can no longer leave for both.
        Hold(Key::X);
        ASSERT_TRUE(Frames(250));
        Release(Key::X);
        EXPECT_NE(SceneAs<Scene::Select>(), nullptr);
    }
    ASSERT_TRUE(Frames(2));
    EXPECT_NE(Drawn(kMissingJa), nullptr) << "unplugged, the side waits again";
}

TEST_F(FirstMinuteTest, EnglishSaysTheSameAndPlayerOnesMissingPadIsOfferedToo) {
    // Player 1 on the first gamepad, player 2 on the keyboard: player 1's side is the empty one,
    // and the computer takes it through a joypad of its own.
    WriteIni("[Input]\nDevice=2\n[Game]\nLanguage=en\n[Debug]\nLog=1\n");
    ToSelect();
    ASSERT_TRUE(Frame());
    const TextDraw* line = Drawn(kMissingEn);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(CentreOf(*line), 160);
    EXPECT_NE(Drawn(kLegendEn), nullptr);
    ASSERT_TRUE(Tap({Key::C}));
    ASSERT_NE(app().computerPlayer, nullptr);
    EXPECT_EQ(app().computerPlayer->player(), 0);
    ASSERT_TRUE(Frames(Framework::SceneBase::kPauseFrames));
    ASSERT_TRUE(Tap({Key::Z}));  // the person, now on player 2, confirms with Z still
    EXPECT_EQ(SceneAs<Scene::Select>()->ready[1], 1);
    ASSERT_NE(RunUntil<Scene::GamePlay>(600), nullptr);
    ASSERT_TRUE(Frames(2));  // the computer notes the match at its first bout's first update
    std::ifstream log(dir + "Log.txt");
    const std::string text{std::istreambuf_iterator<char>(log), {}};
    EXPECT_NE(text.find("computer: match starts, level 2 (auto), player 1"), std::string::npos)
        << "not the adaptive computer of --cpu auto:\n"
        << text;
}

// ---------------------------------------------------------------------------------------------
// Back to the title without a second person

struct BackCase {
    const char* name;
    const char* ini;
    bool callComputer;  ///< C pressed first
    bool padPlugged;    ///< a gamepad for player 2
    bool toTitle;       ///< player 1 holding button 2 alone returns to the title
};

void PrintTo(const BackCase& c, std::ostream* os) {
    *os << c.name;
}

const BackCase kBackCases[] = {
    {"a side whose gamepad is missing", "", false, false, true},
    {"the computer called in", "", true, false, true},
    {"two people on the keyboard", "[Input]\nDevice=3\n", false, false, false},
    {"a gamepad plugged in for player 2", "", false, true, false},
};

class BackAlone : public FirstMinuteTest, public ::testing::WithParamInterface<BackCase> {};

TEST_P(BackAlone, HoldingButtonTwoForThreeSeconds) {
    const BackCase& c = GetParam();
    WriteIni(c.ini);
    ToSelect();
    std::unique_ptr<PluggedPad> pad;
    if (c.padPlugged) pad = std::make_unique<PluggedPad>();
    if (c.callComputer) {
        ASSERT_TRUE(Tap({Key::C}));
    }
    ASSERT_TRUE(Frames(2));
    Hold(Key::X);
    ASSERT_TRUE(Frames(180));  // held 180 frames: not yet
    ASSERT_NE(SceneAs<Scene::Select>(), nullptr) << "left before three seconds";
    ASSERT_TRUE(Frame());  // the 181st
    EXPECT_EQ(rec.CountSound(Framework::Rc::fall00.handle), c.toTitle ? 1 : 0);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(SceneAs<Scene::Title>() != nullptr, c.toTitle);
    Release(Key::X);
}

INSTANTIATE_TEST_SUITE_P(Cases, BackAlone, ::testing::ValuesIn(kBackCases),
                         [](const ::testing::TestParamInfo<BackCase>& i) {
                             return CaseName(i.index, i.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// The key legend on an idle title

TEST_F(FirstMinuteTest, AnIdleTitleNamesItsKeysUntilAKeyIsPressed) {
    StartAt(nullptr);
    // Eight seconds of the title as it always was.
    for (int i = 0; i < 480; ++i) {
        ASSERT_TRUE(Frame());
        ASSERT_EQ(Drawn(kLegendJa), nullptr) << "shown after " << i + 1 << " frames";
    }
    // Then it fades in, and stays.
    int faded = 0;
    const TextDraw* legend = nullptr;
    for (; faded < 64; ++faded) {
        ASSERT_TRUE(Frame());
        legend = Drawn(kLegendJa);
        if (legend && legend->state.blendParam >= 255) break;
    }
    ASSERT_NE(legend, nullptr) << "no legend after 8 s idle";
    EXPECT_GT(faded, 8) << "it should fade in, not pop up";
    EXPECT_EQ(legend->y, 444) << "between the menu and the version line";
    EXPECT_EQ(CentreOf(*legend), 320);

    // It reads on whatever the crowd shows behind it: every pixel of its band but the letters is
    // dark enough for white at 4.5:1.
    const int width = Platform::TextWidth(legend->text.c_str(), int(legend->text.size()));
    int letters = 0;
    double darkest = 21.0;
    for (int y = legend->y; y < legend->y + 16; ++y)
        for (int x = legend->x; x < legend->x + width; ++x) {
            const uint32_t px = Platform::ReadPixel(x, y);
            if (px == 0xFFFFFF) {
                ++letters;
                continue;
            }
            darkest = std::min(darkest, Contrast(0xFFFFFF, px));
        }
    EXPECT_GT(letters, 200) << "the letters are not drawn white";
    EXPECT_GE(darkest, 4.5);

    // A key the game has no use for still counts as someone there.
    ASSERT_TRUE(Tap({Key::Space}));
    EXPECT_EQ(Drawn(kLegendJa), nullptr);
    ASSERT_TRUE(Frames(479));
    EXPECT_EQ(Drawn(kLegendJa), nullptr);
    ASSERT_TRUE(Frames(40));
    EXPECT_NE(Drawn(kLegendJa), nullptr) << "not shown at the next idle";
}

// The band under a line of help darkens even a white screen enough for its white letters.
TEST_F(PlatformTest, AHelpLineReadsOnWhite) {
    Platform::DrawBox(0, 0, 640, 480, kWhite, true);
    Scene::Hud::DrawHelpLine(320, 100, kLegendEn.c_str(), 255);
    const int width = Platform::TextWidth(kLegendEn.c_str(), int(kLegendEn.size()));
    int letters = 0, band = 0;
    for (int y = 100; y < 116; ++y)
        for (int x = 320 - width / 2; x < 320 - width / 2 + width; ++x) {
            const uint32_t px = Platform::ReadPixel(x, y);
            if (px == 0xFFFFFF) {
                ++letters;
                continue;
            }
            ++band;
            ASSERT_GE(Contrast(0xFFFFFF, px), 4.5) << "at " << x << ", " << y;
        }
    EXPECT_GT(letters, 200);
    EXPECT_GT(band, letters);
}

TEST_F(FirstMinuteTest, AHeldKeyKeepsTheLegendAway) {
    StartAt(nullptr);
    Hold(Key::LeftShift);
    ASSERT_TRUE(Frames(600));
    EXPECT_EQ(Drawn(kLegendJa), nullptr);
    Release(Key::LeftShift);
}

// ---------------------------------------------------------------------------------------------
// The desktop's language

struct LocaleCase {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* ini;     ///< Game.ini's Language line, or null for none
    const char* option;  ///< --lang, or null
    Framework::Language expected;
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << "LC_ALL=" << (c.lcAll ? c.lcAll : "(unset)")
        << " LC_MESSAGES=" << (c.lcMessages ? c.lcMessages : "(unset)")
        << " LANG=" << (c.lang ? c.lang : "(unset)");
}

constexpr auto J = Framework::Language::Japanese;
constexpr auto E = Framework::Language::English;

const LocaleCase kLocaleCases[] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr, J},              // nothing set: the game's own
    {nullptr, nullptr, "C", nullptr, nullptr, J},                  // a machine nobody set up
    {nullptr, nullptr, "C.UTF-8", nullptr, nullptr, J},            //
    {nullptr, nullptr, "POSIX", nullptr, nullptr, J},              //
    {nullptr, nullptr, "ja_JP.UTF-8", nullptr, nullptr, J},        //
    {nullptr, nullptr, "japanese", nullptr, nullptr, J},           // an old alias
    {nullptr, nullptr, "en_US.UTF-8", nullptr, nullptr, E},        //
    {nullptr, nullptr, "de_DE@euro", nullptr, nullptr, E},         // any other language
    {nullptr, "en_GB.UTF-8", "ja_JP.UTF-8", nullptr, nullptr, E},  // LC_MESSAGES before LANG
    {"ja_JP.UTF-8", "en_GB.UTF-8", "en_US", nullptr, nullptr, J},  // LC_ALL before both
    {"", "", "fr_FR", nullptr, nullptr, E},                        // empty is unset
    {nullptr, nullptr, "en_US", "ja", nullptr, J},                 // Game.ini before the locale
    {nullptr, nullptr, "en_US", "", nullptr, J},                   // even an empty value
    {nullptr, nullptr, "ja_JP", nullptr, "en", E},                 // --lang before everything
};

class LocaleLanguage : public FirstMinuteTest, public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(LocaleLanguage, ChoosesTheRunsLanguage) {
    const LocaleCase& c = GetParam();
    SetEnv("LC_ALL", c.lcAll);
    SetEnv("LC_MESSAGES", c.lcMessages);
    SetEnv("LANG", c.lang);
    const std::string ini = std::string("[Debug]\nLog=1\n") +
                            (c.ini ? std::string("[Game]\nLanguage=") + c.ini + "\n" : "");
    WriteIni(ini);
    if (c.option) app().launch.language = c.option;
    StartAt(nullptr);
    EXPECT_EQ(Framework::Language(app().language), c.expected);
    // What the title's first item leads to speaks it.
    ASSERT_TRUE(Tap({Key::Z}));
    ASSERT_TRUE(Frame());
    EXPECT_NE(Drawn(c.expected == E ? "Wins needed" : "勝利数"), nullptr);
    EXPECT_EQ(ReadIni(), ini) << "the language was written to Game.ini";
    // Where the locale chose, the log says so.
    std::ifstream log(dir + "Log.txt");
    const std::string text{std::istreambuf_iterator<char>(log), {}};
    const bool fromLocale = !c.ini && !c.option;
    EXPECT_EQ(text.find(std::string("language: ") + (c.expected == E ? "English" : "Japanese") +
                        ", from the locale") != std::string::npos,
              fromLocale)
        << text;
}

INSTANTIATE_TEST_SUITE_P(Cases, LocaleLanguage, ::testing::ValuesIn(kLocaleCases),
                         [](const ::testing::TestParamInfo<LocaleCase>& i) {
                             const LocaleCase& c = i.param;
                             return CaseName(i.index, std::string(c.lcAll ? c.lcAll : "-") + " " +
                                                          (c.lcMessages ? c.lcMessages : "-") +
                                                          " " + (c.lang ? c.lang : "-"));
                         });

// ---------------------------------------------------------------------------------------------
// The installed window's name, and no replay of a match that never began

TEST_F(FirstMinuteTest, TheInstalledCopysWindowNamesTheGame) {
    ASSERT_EQ(Start(), 0);
    ASSERT_FALSE(rec.opened.empty());
    EXPECT_EQ(rec.opened.back().title, "Game") << "a copy in its own folder keeps its name";
    Platform::Close();
    app().Reset();
    // The package's layout: the program in bin/, its data in share/tabletop-sumo/.
    fs::create_directories(dir + "usr/bin");
    fs::create_directories(dir + "usr/share/tabletop-sumo/Resource");
    Platform::GetHooks().executableDir = dir + "usr/bin/";
    rec.Clear();
    ASSERT_EQ(Start(), 0);
    ASSERT_FALSE(rec.opened.empty());
    EXPECT_EQ(rec.opened.back().title, "卓上相撲 Tabletop Sumo");
}

TEST_F(FirstMinuteTest, AMatchLeftBeforeItsFirstBoutLeavesNoReplay) {
    ToSelect();
    ASSERT_TRUE(Frames(30));
    app().journal->Quit(app());  // the window closed here
    EXPECT_FALSE(fs::exists(dir + "replays")) << "a match that never began was saved";
}

}  // namespace
