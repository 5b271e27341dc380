// The game's texts in English: every text has both forms, each English one fits where the
// Japanese one stands, each screen drawn in English shows it in its place, and the language
// is chosen by Game.ini or for one run by --lang.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Harness.h"
#include "framework/CommandLine.h"
#include "framework/Text.h"
#include "scene/Config.h"
#include "scene/GameSetting.h"
#include "scene/OptionList.h"
#include "scene/Select.h"

namespace {

using Framework::Language;
using Framework::TextId;
using Framework::TextIn;
using Harness::GameTest;
namespace Key = Platform::Key;

std::vector<uint32_t> CodePoints(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n && i + k < s.size(); ++k) cp = cp << 6 | (s[i + k] & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

// Kana, kanji, the ideographic blank and full-width forms: what an English reader cannot be
// asked to read. Full-width digits are digits in any language.
bool HasJapanese(const std::string& s) {
    for (uint32_t cp : CodePoints(s))
        if ((cp >= 0x3000 && cp <= 0x9FFF) ||
            (cp >= 0xFF00 && cp <= 0xFFEF && !(cp >= 0xFF10 && cp <= 0xFF19)))
            return true;
    return false;
}

// GNU Unifont as the game draws it: 8 px for ASCII, 16 for the rest.
int Width(const std::string& s) {
    int w = 0;
    for (uint32_t cp : CodePoints(s)) w += cp < 0x80 ? 8 : 16;
    return w;
}

// The printf conversions of a text, in order: both forms take the same arguments.
std::string Conversions(const char* s) {
    std::string out;
    for (const char* p = s; *p; ++p)
        if (*p == '%') {
            ++p;
            while (*p && std::string("diouxXsc%").find(*p) == std::string::npos) ++p;
            if (!*p) break;
            out += *p;
        }
    return out;
}

std::string Printed(const char* format, int value) {
    char text[256];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
std::string Printed(const char* format, const char* value) {
    char text[256];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

TEST(TextTable, EveryTextHasAJapaneseAndAnEnglishForm) {
    EXPECT_EQ(TextIn(Language::Japanese, TextId::None), nullptr);
    EXPECT_EQ(TextIn(Language::English, TextId::None), nullptr);
    for (int i = 1; i < int(TextId::Count); ++i) {
        const char* ja = TextIn(Language::Japanese, TextId(i));
        const char* en = TextIn(Language::English, TextId(i));
        ASSERT_TRUE(ja && en) << "text " << i;
        EXPECT_STRNE(ja, "") << "text " << i;
        EXPECT_STRNE(en, "") << "text " << i;
        EXPECT_FALSE(HasJapanese(en)) << "text " << i << ": " << en;
        EXPECT_EQ(Conversions(ja), Conversions(en)) << "text " << i << ": " << en;
    }
}

// Each English text against the room it has on screen (640 x 480, Unifont 8 px a half-width
// character). Texts that the code centres by a fixed width also keep their middle there (within
// half a character), counting leading blanks.
TEST(TextTable, EveryEnglishTextFitsItsPlace) {
    constexpr int kLabel = 228 - 32;  // from x 32 to the left arrow's furthest reach
    constexpr int kKeys = 640 - 504;  // after "2P:" at x 480, the narrower column
    constexpr int kLobby = 640 - 64;
    constexpr int kMark = 70;               // from W - 74 to the mark's frame at W - 4
    constexpr int kNotice = 640 - 80 - 16;  // from x 10 to clear of the mark's frame at W - 80
    const std::string identity = "Game 0.2.0 / Box2D 2.4.1 / gcc 12.2 x86_64 / 0123ABCD";
    const auto en = [](TextId id) { return TextIn(Language::English, id); };
    const struct {
        std::string text;
        int box;
        bool centred;
    } cases[] = {
        {en(TextId::LabelDevice), kLabel, false},
        {en(TextId::LabelScreen), kLabel, false},
        {en(TextId::LabelSe), kLabel, false},
        {en(TextId::LabelBgm), kLabel, false},
        {en(TextId::Confirm), kLabel, false},
        {en(TextId::Cancel), kLabel, false},
        {en(TextId::LabelWins), kLabel, false},
        {en(TextId::LabelGallery), kLabel, false},
        {en(TextId::LabelRoof), kLabel, false},
        {en(TextId::Back), kLabel, false},
        {en(TextId::KeyStick), kKeys, false},
        {en(TextId::KeyButtons), kKeys, false},
        {en(TextId::KeyArrows), kKeys, false},
        {en(TextId::KeyZxc), kKeys, false},
        {en(TextId::KeyZxcPadded), kKeys, false},
        {en(TextId::KeyWasd), kKeys, false},
        {en(TextId::KeyMComma), kKeys, false},
        {en(TextId::SelectTitle), 96, true},
        {Printed(en(TextId::SelectRule), 3), 80, false},
        {Printed(en(TextId::SelectRule), 30), 80, false},
        {en(TextId::Count3), 16, true},
        {en(TextId::Count2), 16, true},
        {en(TextId::Count1), 16, true},
        {en(TextId::MatchWon1), 144, true},
        {en(TextId::MatchWon2), 144, true},
        {en(TextId::BoutWon1), 144, true},
        {en(TextId::BoutWon2), 144, true},
        {en(TextId::BoutDraw), 144, true},
        {en(TextId::PressButton2), 320, true},
        {en(TextId::NetTitle), kLobby, false},
        {en(TextId::NetQuit), kLobby, false},
        {en(TextId::NetWaiting), kLobby, false},
        {Printed(en(TextId::NetPort), 65535), kLobby, false},
        {en(TextId::NetAddresses), kLobby, false},
        {Printed(en(TextId::NetConnecting), "a-long-host-name.example.org:65535"), kLobby, false},
        {en(TextId::NetFound), kLobby, false},
        {en(TextId::NetWaitMark), kMark, false},
        {en(TextId::NetPeerBehind), kNotice, false},
        {en(TextId::NetLinkLagging), kNotice, false},
        {en(TextId::NetNoAnswer), 640, false},
        {Printed(en(TextId::NetOtherVersion), identity.c_str()), 640, false},
        {en(TextId::NetBusy), 640, false},
        {en(TextId::NetPeerQuit), 640, false},
        {en(TextId::NetOver), 640, false},
        {en(TextId::NetLost), 640, false},
        {Printed(en(TextId::NetDesync), -1), 640, false},
    };
    for (const auto& c : cases) {
        EXPECT_LE(Width(c.text), c.box) << "'" << c.text << "'";
        if (!c.centred) continue;
        const size_t lead = c.text.find_first_not_of(' ');
        const int middle = (int(lead) * 8 + Width(c.text)) / 2;
        EXPECT_LE(std::abs(middle - c.box / 2), 4) << "'" << c.text << "' is off centre";
    }
}

// The banners of net play run across the whole 640 px, in both languages: a refusal's names
// the other build in full (the longest a build's name gets, about 53 characters).
TEST(TextTable, EveryNetBannerFitsTheScreenInBothLanguages) {
    const std::string identity = "Game 0.2.0 / Box2D 2.4.1 / gcc 12.2 x86_64 / 0123ABCD";
    for (Language language : {Language::Japanese, Language::English}) {
        const auto text = [&](TextId id) { return std::string(TextIn(language, id)); };
        for (const std::string& banner :
             {Printed(text(TextId::NetOtherVersion).c_str(), identity.c_str()),
              text(TextId::NetNoAnswer), text(TextId::NetBusy), text(TextId::NetPeerQuit),
              text(TextId::NetOver), text(TextId::NetLost),
              Printed(text(TextId::NetDesync).c_str(), -1), text(TextId::NetUnreachable)})
            EXPECT_LE(Width(banner), 640) << "'" << banner << "'";
        // What to do when nothing came through, drawn from x = 64 on the waiting screens (a
        // port of five digits).
        for (TextId id :
             {TextId::NetNoWay, TextId::NetNoWayYet, TextId::NetHostSymmetric,
              TextId::NetGuestSymmetric, TextId::NetBothSymmetric, TextId::NetForwardPort,
              TextId::NetGuestHosts, TextId::NetUseRelay, TextId::NetUseVpn}) {
            const std::string line = Printed(text(id).c_str(), 65535);
            EXPECT_LE(64 + Width(line), 640) << "'" << line << "'";
        }
    }
}

// On the rules screen the right arrow stands after the list's first value, so no value of a
// list may be wider than that one, in either language.
TEST(TextTable, NoRulesValueRunsIntoTheArrow) {
    const std::vector<std::vector<TextId>> lists = {
        {TextId::WinsFree, TextId::Wins1, TextId::Wins2, TextId::Wins3, TextId::Wins5,
         TextId::Wins10, TextId::Wins15, TextId::Wins30},
        {TextId::GalleryNone, TextId::Gallery3, TextId::Gallery5, TextId::Gallery10,
         TextId::Gallery20, TextId::Gallery30},
        {TextId::RoofWeak, TextId::RoofNormal, TextId::RoofStrong, TextId::RoofFixed},
    };
    for (Language language : {Language::Japanese, Language::English})
        for (const std::vector<TextId>& list : lists) {
            const int first = Width(TextIn(language, list[0]));
            for (TextId id : list)
                EXPECT_LE(Width(TextIn(language, id)), first) << TextIn(language, id);
        }
}

class LanguageTest : public GameTest {
  protected:
    // The text drawn with its top-left corner at (x, y), or "".
    std::string TextAt(int x, int y) const {
        for (const Harness::TextDraw& d : rec.texts)
            if (d.x == x && d.y == y) return d.text;
        return "";
    }
    // No text of the last frame holds Japanese.
    void ExpectAllEnglish() const {
        EXPECT_FALSE(rec.texts.empty());
        for (const Harness::TextDraw& d : rec.texts) EXPECT_FALSE(HasJapanese(d.text)) << d.text;
    }
};

TEST_F(LanguageTest, ConfigurationScreenInEnglish) {
    WriteIni("[Game]\nLanguage=en\n[Input]\nDevice=1\n");
    StartScene<Scene::Config>();
    ASSERT_TRUE(Frame());
    ExpectAllEnglish();
    EXPECT_EQ(TextAt(32, 32), "Input device");
    EXPECT_EQ(TextAt(256, 32), "1P:KEYBOARD / 2P:JOYPAD  ");
    EXPECT_EQ(TextAt(288, 64), "1P:Arrow keys");
    EXPECT_EQ(TextAt(288, 96), "   ZXC keys");
    EXPECT_EQ(TextAt(480, 64), "2P:Stick");
    EXPECT_EQ(TextAt(480, 96), "   Buttons");
    EXPECT_EQ(TextAt(32, 160), "Screen (on restart)");
    EXPECT_EQ(TextAt(32, 224), "Sound effects");
    EXPECT_EQ(TextAt(32, 288), "Music");
    EXPECT_EQ(TextAt(32, 416), "Confirm");
    EXPECT_EQ(TextAt(32, 448), "Cancel");
}

TEST_F(LanguageTest, RulesScreenInEnglish) {
    WriteIni("[Game]\nLanguage=en\nWin=7\nGallery=5\nRoof=3\n");
    StartScene<Scene::GameSetting>();
    ASSERT_TRUE(Frame());
    ExpectAllEnglish();
    EXPECT_EQ(TextAt(32, 32), "Wins needed");
    EXPECT_EQ(TextAt(256, 32), "First to 30");
    EXPECT_EQ(TextAt(32, 96), "Gallery attack");
    EXPECT_EQ(TextAt(256, 96), "From 30s");
    EXPECT_EQ(TextAt(32, 160), "Roof strength");
    EXPECT_EQ(TextAt(256, 160), "Fixed");
    EXPECT_EQ(TextAt(32, 416), "Confirm");
    EXPECT_EQ(TextAt(32, 448), "Back");
}

TEST_F(LanguageTest, SelectScreenInEnglish) {
    WriteIni("[Game]\nLanguage=en\nWin=3\n");
    StartScene<Scene::Select>(0, 0, 0, Scene::Select::kColumns - 1, 0, 0);
    ASSERT_TRUE(Frame());
    ExpectAllEnglish();
    EXPECT_EQ(TextAt(272, 32), "Pick fighter");
    EXPECT_EQ(TextAt(280, 448), " 3 to win");
}

// Every value of every row of the configuration and rules screens, drawn as a player steps
// through them, in each language: each English value means what its Japanese one does (two
// values swapped with their widths kept would fit anywhere, and only their meaning tells). The
// blanks that pad a value to its list's width are left aside.
struct ValueCase {
    int row;    ///< in the screen's list of rows
    int value;  ///< the row's choice, as Game.ini stores it
    int x, y;   ///< where it is drawn
    const char* japanese;
    const char* english;
};
const ValueCase kConfigValues[] = {
    {0, 0, 256, 32, "1P:JOYPAD  / 2P:JOYPAD", "1P:JOYPAD  / 2P:JOYPAD"},
    {0, 1, 256, 32, "1P:KEYBOARD / 2P:JOYPAD", "1P:KEYBOARD / 2P:JOYPAD"},
    {0, 2, 256, 32, "1P:JOYPAD  / 2P:KEYBOARD", "1P:JOYPAD  / 2P:KEYBOARD"},
    {0, 3, 256, 32, "1P:KEYBOARD / 2P:KEYBOARD", "1P:KEYBOARD / 2P:KEYBOARD"},
    // What each player steers and strikes with, by device.
    {0, 0, 288, 64, "1P:レバー", "1P:Stick"},
    {0, 0, 288, 96, "   ボタン", "   Buttons"},
    {0, 0, 480, 64, "2P:レバー", "2P:Stick"},
    {0, 0, 480, 96, "   ボタン", "   Buttons"},
    {0, 1, 288, 64, "1P:矢印キー", "1P:Arrow keys"},
    {0, 1, 288, 96, "   ZXCキー", "   ZXC keys"},
    {0, 1, 480, 64, "2P:レバー", "2P:Stick"},
    {0, 1, 480, 96, "   ボタン", "   Buttons"},
    {0, 2, 288, 64, "1P:レバー", "1P:Stick"},
    {0, 2, 288, 96, "   ボタン", "   Buttons"},
    {0, 2, 480, 64, "2P:矢印キー", "2P:Arrow keys"},
    {0, 2, 480, 96, "   ZXCキー", "   ZXC keys"},
    {0, 3, 288, 64, "1P:WASDキー", "1P:WASD keys"},
    {0, 3, 288, 96, "   ZXCキー", "   ZXC keys"},
    {0, 3, 480, 64, "2P:矢印キー", "2P:Arrow keys"},
    {0, 3, 480, 96, "   M,.キー", "   M,. keys"},
    {1, 0, 256, 160, "WINDOW MODE", "WINDOW MODE"},
    {1, 1, 256, 160, "FULL SCREEN", "FULL SCREEN"},
    {2, 0, 256, 224, "SOUND OFF", "SOUND OFF"},
    {2, 1, 256, 224, "SOUND ON", "SOUND ON"},
    {3, 0, 256, 288, "MUSIC OFF", "MUSIC OFF"},
    {3, 1, 256, 288, "MUSIC ON", "MUSIC ON"},
};
const ValueCase kRulesValues[] = {
    {0, 0, 256, 32, "フリーバトル", "Free battle"},
    {0, 1, 256, 32, "１本先取", "First to 1"},
    {0, 2, 256, 32, "２本先取", "First to 2"},
    {0, 3, 256, 32, "３本先取", "First to 3"},
    {0, 4, 256, 32, "５本先取", "First to 5"},
    {0, 5, 256, 32, "１０本先取", "First to 10"},
    {0, 6, 256, 32, "１５本先取", "First to 15"},
    {0, 7, 256, 32, "３０本先取", "First to 30"},
    {1, 0, 256, 96, "なし", "None"},
    {1, 1, 256, 96, "３秒後", "From 3s"},
    {1, 2, 256, 96, "５秒後", "From 5s"},
    {1, 3, 256, 96, "１０秒後", "From 10s"},
    {1, 4, 256, 96, "２０秒後", "From 20s"},
    {1, 5, 256, 96, "３０秒後", "From 30s"},
    {2, 0, 256, 160, "弱い", "Weak"},
    {2, 1, 256, 160, "ふつう", "Normal"},
    {2, 2, 256, 160, "強い", "Strong"},
    {2, 3, 256, 160, "超★強い", "Fixed"},
};

std::string WithoutPadding(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

TEST_F(LanguageTest, EachValueOfEachRowMeansWhatItsJapaneseOneDoes) {
    for (const char* language : {"ja", "en"}) {
        const bool english = std::string(language) == "en";
        TearDown();
        SetUp();
        WriteIni(std::string("[Game]\nLanguage=") + language + "\n");
        auto check = [&](Scene::OptionListScene* s, const char* screen,
                         const std::vector<ValueCase>& cases) {
            for (const ValueCase& c : cases) {
                s->values[c.row] = c.value;
                ASSERT_TRUE(Frame());
                EXPECT_EQ(WithoutPadding(TextAt(c.x, c.y)), english ? c.english : c.japanese)
                    << language << ", " << screen << " row " << c.row << " value " << c.value;
            }
        };
        check(StartScene<Scene::Config>(), "configuration",
              {std::begin(kConfigValues), std::end(kConfigValues)});
        check(StartScene<Scene::GameSetting>(), "rules",
              {std::begin(kRulesValues), std::end(kRulesValues)});
    }
}

// The command line's language is for this run: it wins over Game.ini and is never saved, even
// when the configuration screen saves the rest, whether Game.ini names a language or not.
TEST_F(LanguageTest, LangOnTheCommandLineIsForOneRun) {
    const struct {
        const char* ini;
        const char* languageAfter;  ///< the Language line Game.ini holds after the save, or ""
    } cases[] = {{"[Game]\nLanguage=ja\n", "Language=ja"}, {"", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        TearDown();
        SetUp();
        WriteIni(c.ini);
        std::string error;
        ASSERT_TRUE(Framework::ParseCommandLine({"--lang", "en"}, app().launch, error)) << error;
        StartScene<Scene::Config>();
        ASSERT_TRUE(Frame());
        EXPECT_EQ(TextAt(32, 32), "Input device");
        for (int row = 1; row <= 4; ++row) {
            ASSERT_TRUE(Tap({Key::Down}));
            ASSERT_TRUE(Frames(10));
        }
        ASSERT_TRUE(Tap({Key::Z}));  // Confirm: the configuration is written
        const std::string saved = ReadIni();
        EXPECT_NE(saved.find("Device=1"), std::string::npos) << saved;
        const size_t language = saved.find("Language");
        EXPECT_EQ(language == std::string::npos ? "" : saved.substr(language, 11), c.languageAfter)
            << saved;
    }
}

TEST_F(LanguageTest, AnUnknownLanguageIsSaidAndJapaneseShown) {
    const struct {
        const char* ini;
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {"", {"--lang", "xx"}, "'xx'"},
        {"[Game]\nLanguage=english\n", {}, "'english'"},
        {"[Game]\nLanguage=en\n", {"--lang", "fr"}, "'fr'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        TearDown();
        SetUp();
        WriteIni(c.ini);
        std::string error;
        ASSERT_TRUE(Framework::ParseCommandLine(c.args, app().launch, error)) << error;
        testing::internal::CaptureStderr();
        StartScene<Scene::Config>();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        ASSERT_TRUE(Frame());
        EXPECT_EQ(TextAt(32, 32), "入力デバイス");
    }
}

TEST_F(LanguageTest, NothingAskedIsJapaneseAndSaysNothing) {
    for (const char* ini : {"", "[Game]\nLanguage=ja\n"}) {
        SCOPED_TRACE(ini);
        TearDown();
        SetUp();
        WriteIni(ini);
        testing::internal::CaptureStderr();
        StartScene<Scene::GameSetting>();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(Frame());
        EXPECT_EQ(TextAt(32, 32), "勝利数");
    }
}

class LanguageErrorTest : public Harness::CopiedResourcesTest {};

TEST_F(LanguageErrorTest, AMissingFileIsNamedInEnglish) {
    WriteIni("[Game]\nLanguage=en\n");
    std::filesystem::remove("Resource/image/player.bmp");
    ASSERT_EQ(Start(), 0);
    for (int i = 0; i < 20 && Frame();) ++i;
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].first, "Error");
    EXPECT_EQ(errors[0].second, "Could not open this file:\r\n-> player.img");
}

}  // namespace
