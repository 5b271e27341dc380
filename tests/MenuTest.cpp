// The menus as players use them, driven through the real loop, and whole matches end to end.
#include <box2d/box2d.h>

#include "Harness.h"
#include "framework/rc/Resources.h"
#include "scene/Config.h"
#include "scene/GamePlay.h"
#include "scene/GameSetting.h"
#include "scene/Select.h"
#include "scene/Title.h"

namespace {

namespace Key = Platform::Key;
using Harness::GameTest;
using namespace Harness;
namespace Rc = Framework::Rc;

// Adds to GameTest the helpers these menu tests share: advancing frames until a scene type
// appears, counting recorded sound plays, and finding text recorded at an exact pixel position in
// `rec`.
class MenuTest : public GameTest {
  protected:
    /// Runs frames until the current scene is a T (at most `limit`).
    template <typename T>
    T* RunUntil(int limit = 2000) {
        // Stops as soon as the current scene is a T, or when a frame fails. A failed frame returns
        // nullptr even if the limit was not reached. With `limit` 0 it only checks the current
        // scene.
        for (int i = 0; i < limit && !SceneAs<T>(); ++i)
            if (!Frame()) return nullptr;
        return SceneAs<T>();
    }
    // Counts the recorded plays of the sound's handle. The menu tests read hit30 as the
    // cursor-move sound and hit16 as the confirm sound.
    int Sounds(const Rc::Sound& s) const { return rec.CountSound(s.handle); }
    /// The text drawn at (x, y) this frame, or "" when none.
    std::string TextAt(int x, int y) const {
        // Matches on the exact top-left position. An empty string stands for "nothing drawn
        // there", so a test can expect a blank value.
        const TextDraw* d = DrawnAt(x, y);
        return d ? d->text : "";
    }
    const TextDraw* DrawnAt(int x, int y) const {
        // Linear scan in recording order, so when two texts share a position the first one
        // recorded wins.
        for (const auto& t : rec.texts)
            if (t.x == x && t.y == y) return &t;
        return nullptr;
    }
};

// ---------------------------------------------------------------------------------------------
// Title

TEST_F(MenuTest, TitleStartsTheMusicAndShowsItsMenu) {
    // A null start scene lands on the title, as the next assertion checks. The music is already
    // set before any frame runs.
    StartAt(nullptr);
    ASSERT_NE(SceneAs<Scene::Title>(), nullptr);
    EXPECT_EQ(Framework::currentBgmHandle, Rc::amepato.handle);
    EXPECT_EQ(Framework::currentBgmKind, 2);
    // The menu text only exists once a frame has been drawn.
    ASSERT_TRUE(Frame());
    EXPECT_EQ(TextAt(284, 360), "PLAY GAME");
    EXPECT_EQ(TextAt(268, 392), "CONFIGURATION");
    EXPECT_EQ(TextAt(304, 424), "EXIT");
    // The item under the cursor draws opaque, and the others draw blended at parameter 128.
    EXPECT_EQ(DrawnAt(284, 360)->state.blendMode, Platform::Blend::Opaque);
    EXPECT_EQ(DrawnAt(268, 392)->state.blendParam, 128);
    EXPECT_EQ(TextAt(0, 464), "Ver 0.2.0");
}

// Items are 32 px apart. After the Down, three frames bring the bar offset to 24 px; on the fourth
// it snaps to rest and input counts again. Wrapping from PLAY GAME up to EXIT crosses 64 px, so
// input is lost through the seventh frame and taken on the eighth.
TEST_F(MenuTest, TitleBarTakesThreeFramesPerItemAndDropsInputMeanwhile) {
    StartAt(nullptr);
    auto* title = SceneAs<Scene::Title>();
    ASSERT_TRUE(Tap({Key::Down}));
    EXPECT_EQ(title->cursor, 1);
    EXPECT_EQ(Sounds(Rc::hit30), 1);
    ASSERT_TRUE(Frames(2));
    ASSERT_TRUE(Tap({Key::Down}));  // the third frame: still moving, lost
    EXPECT_EQ(title->cursor, 1);
    EXPECT_EQ(title->barOffset, 24);
    ASSERT_TRUE(Tap({Key::Up}));  // the fourth: the bar snaps and takes it
    EXPECT_EQ(title->cursor, 0);
    ASSERT_TRUE(Frames(3));
    ASSERT_TRUE(Tap({Key::Up}));  // wraps to EXIT: 64 px to travel
    EXPECT_EQ(title->cursor, 2);
    ASSERT_TRUE(Frames(6));
    ASSERT_TRUE(Tap({Key::Up}));
    EXPECT_EQ(title->cursor, 2) << "seventh frame still moving";
    ASSERT_TRUE(Tap({Key::Down}));
    EXPECT_EQ(title->cursor, 0) << "accepted on the eighth";
}

TEST_F(MenuTest, UpAndConfirmInOneFrameChooseTheNewItem) {
    StartAt(nullptr);
    // Up wraps the cursor to EXIT and Z confirms it in the same frame. The loop may stop inside
    // that Tap, so a stopped app counts as success.
    EXPECT_TRUE(Tap({Key::Up, Key::Z}) || !app().running);
    EXPECT_FALSE(app().running) << "EXIT chosen: the program ends";
    EXPECT_EQ(Sounds(Rc::hit30), 1);
    EXPECT_EQ(Sounds(Rc::hit16), 1);
}

// Player two's pad Up is ignored on the title, but its button confirms. The scene switch shows one
// frame after the confirming frame.
TEST_F(MenuTest, PlayerTwoConfirmsButNeverMoves) {
    StartAt(nullptr);
    auto* title = SceneAs<Scene::Title>();
    Platform::SetVirtualPad(2, Platform::kPadUp);
    ASSERT_TRUE(Frame());
    Platform::SetVirtualPad(2, 0);
    EXPECT_EQ(title->cursor, 0);
    Platform::SetVirtualPad(2, Platform::PadButton(1));
    ASSERT_TRUE(Frame());
    Platform::SetVirtualPad(2, 0);
    ASSERT_TRUE(Frame());
    EXPECT_NE(SceneAs<Scene::GameSetting>(), nullptr);
}

TEST_F(MenuTest, FallingSpritesDrawInOrderAndMoveAtOnce) {
    StartScene<Scene::Title>();
    std::vector<int> maxima;
    // Each random draw records its bound and returns half of it. That makes the faller's fields
    // fixed values the test can check.
    Platform::GetHooks().random = [&](int max) {
        maxima.push_back(max);
        return max / 2;
    };
    ASSERT_TRUE(Frame());
    // The spawn in the update, then two speed draws in the drawing.
    EXPECT_EQ(maxima, (std::vector<int>{640, 256, 7, 4, 16, 64, 64}));
    const Scene::FallingSprite& f = SceneAs<Scene::Title>()->fallers[0];
    EXPECT_EQ(f.active, 1);
    EXPECT_EQ(f.vy, 16);
    EXPECT_EQ(f.x, 320 * 256);
    // The +16 is one step of `vy`, taken in the very frame the sprite spawned.
    EXPECT_EQ(f.y, -(32 + 128) * 256 + 16);
    EXPECT_EQ(f.row, 2);
    EXPECT_EQ(f.column, 3);
}

// ---------------------------------------------------------------------------------------------
// Game rules

TEST_F(MenuTest, RulesScreenIgnoresTheFirstNineFrames) {
    // Saved rules are read before the first frame. The nine ignored frames alternate confirm and
    // button 2 and press Up each time, yet the cursor stays on 決定 (row 3).
    WriteIni("[Game]\nWin=3\nGallery=2\nRoof=1\n");
    StartScene<Scene::GameSetting>();
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(Tap({i % 2 ? Key::Z : Key::X, Key::Up}));
    ASSERT_NE(SceneAs<Scene::GameSetting>(), nullptr);
    EXPECT_EQ(SceneAs<Scene::GameSetting>()->cursor, 3);
    EXPECT_EQ(TextAt(256, 32), "３本先取");
    EXPECT_EQ(TextAt(256, 96), "５秒後");
    EXPECT_EQ(TextAt(256, 160), "ふつう");
    EXPECT_EQ(TextAt(32, 416), "決定");
    EXPECT_EQ(DrawnAt(32, 416)->color, Platform::MakeColor(255, 79, 0));
    // Saving rewrites the same three keys in place, so the file text comes back identical.
    ASSERT_TRUE(Tap({Key::Z}));  // the tenth frame: saved, and off to the select screen
    ASSERT_TRUE(Frame());
    auto* select = SceneAs<Scene::Select>();
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->spriteColumns[1], 7);
    EXPECT_EQ(ReadIni(), "[Game]\nWin=3\nGallery=2\nRoof=1\n");
}

TEST_F(MenuTest, RulesConfirmSavesTheChosenRulesInOrder) {
    // With no [Game] section the defaults apply (wins index 2). Confirm keeps the user's comment
    // line and appends the section after a blank line.
    WriteIni("; mine\n");
    auto* rules = StartScene<Scene::GameSetting>();
    EXPECT_EQ(rules->values[0], 2) << "the defaults read";
    ASSERT_TRUE(Frames(9));
    // Values are set directly once the nine-frame pause is over, which avoids stepping through
    // every choice.
    rules->values[0] = 7;  // "３０本先取"
    rules->values[1] = 5;  // "３０秒後"
    rules->values[2] = 3;  // "超★強い"
    ASSERT_TRUE(Tap({Key::Z}));
    EXPECT_EQ(Sounds(Rc::hit16), 1);
    EXPECT_EQ(ReadIni(), "; mine\n\n[Game]\nWin=7\nGallery=5\nRoof=3\n");
    EXPECT_EQ(app().win, 7);
    EXPECT_EQ(app().gallery, 5);
    EXPECT_EQ(app().roof, 3);
    ASSERT_TRUE(Frame());
    ASSERT_NE(SceneAs<Scene::Select>(), nullptr);
    EXPECT_EQ(TextAt(280, 448), "30本先取制") << "the select screen shows the saved rule";
}

TEST_F(MenuTest, OptionListBarTravelTimes) {
    StartScene<Scene::GameSetting>();
    auto* rules = SceneAs<Scene::GameSetting>();
    ASSERT_TRUE(Frames(9));
    ASSERT_TRUE(Tap({Key::Up}));  // 決定 to the roof row: 256 px
    EXPECT_EQ(rules->cursor, 2);
    ASSERT_TRUE(Frames(14));
    ASSERT_TRUE(Tap({Key::Down}));
    EXPECT_EQ(rules->cursor, 2) << "15th frame: still moving";
    ASSERT_TRUE(Tap({Key::Up}));
    EXPECT_EQ(rules->cursor, 1) << "accepted on the 16th";
    rules->cursor = 3;
    // Puts the bar at rest on 決定's line without waiting for it to travel there.
    rules->barOffset = 12 * 32;
    ASSERT_TRUE(Tap({Key::Down}));  // to 戻る, one line: settles on the 2nd frame
    EXPECT_EQ(rules->cursor, 4);
    ASSERT_TRUE(Tap({Key::Up}));
    EXPECT_EQ(rules->cursor, 4) << "1st frame: moving";
    ASSERT_TRUE(Tap({Key::Down}));
    EXPECT_EQ(rules->cursor, 0) << "2nd frame: at rest; 戻る wraps to the wins row";
    ASSERT_TRUE(Frames(24));
    ASSERT_TRUE(Tap({Key::Right}));
    EXPECT_EQ(rules->values[0], 2) << "25th frame of the 416-px trip: lost";
    ASSERT_TRUE(Tap({Key::Left}));
    EXPECT_EQ(rules->values[0], 1) << "accepted on the 26th";
}

TEST_F(MenuTest, LeftAndRightCycleTheDefinedChoices) {
    StartScene<Scene::GameSetting>();
    auto* rules = SceneAs<Scene::GameSetting>();
    ASSERT_TRUE(Frames(9));
    // Rows are visited bottom-up because the cursor starts on 決定 and each Up climbs one row.
    // Option row r draws its value at y = (2r + 1) * 32.
    const struct {
        int row, count;
        const char* first;
        const char* last;
    } rows[] = {{2, 4, "弱い    ", "超★強い"},
                {1, 6, "なし    ", "３０秒後"},
                {0, 8, "フリーバトル", "３０本先取"}};
    for (const auto& r : rows) {
        ASSERT_TRUE(Tap({Key::Up}));
        ASSERT_TRUE(Frames(20));
        ASSERT_EQ(rules->cursor, r.row);
        rules->values[r.row] = 0;
        // Steps `count` - 1 times from choice 0, which lands on the last choice. One more Right
        // wraps back to choice 0.
        for (int i = 1; i < r.count; ++i) {
            ASSERT_TRUE(Tap({Key::Right}));
            ASSERT_TRUE(Frame());
        }
        EXPECT_EQ(TextAt(256, (r.row * 2 + 1) * 32), r.last);
        ASSERT_TRUE(Frame());
        ASSERT_TRUE(Tap({Key::Right}));
        EXPECT_EQ(rules->values[r.row], 0) << "wraps to the first";
        EXPECT_EQ(TextAt(256, (r.row * 2 + 1) * 32), r.first);
        ASSERT_TRUE(Tap({Key::Left}));
        EXPECT_EQ(rules->values[r.row], r.count - 1) << "and back";
    }
}

// `row` is the option index and `line` the screen line the bar rests on. `value` is the index
// forced into that row.
struct ArrowCase {
    const char* name;
    bool rules;  ///< the game-rules screen; else the configuration screen
    int row, line, value;
    int rightX;  ///< where "＞" stands in phase 0 (before its 4 px steps out)
};
void PrintTo(const ArrowCase& c, std::ostream* os) {
    *os << c.name;
}

class Arrows : public MenuTest, public ::testing::WithParamInterface<ArrowCase> {};

// The rules screen stands its right arrow after choice 0 of the row, the configuration screen
// after the value shown; the values here are narrower or wider than their row's choice 0.
TEST_P(Arrows, FlankTheValueOnTheRestingRow) {
    const ArrowCase& c = GetParam();
    // Both screens share OptionListScene, so the same fields park the bar at rest on the chosen
    // row.
    Scene::OptionListScene* list =
        c.rules ? static_cast<Scene::OptionListScene*>(StartScene<Scene::GameSetting>())
                : StartScene<Scene::Config>();
    list->values[c.row] = c.value;
    list->cursor = c.row;
    list->barOffset = c.line * 32;
    const int y = (c.line + 1) * 32;
    for (int i = 0; i < 32; ++i) {
        ASSERT_TRUE(Frame());
        // The arrows cycle through four 8-frame phases. Frames 1–8 give phase 0, where no arrows
        // are drawn. Frames 9–16 give phase 1, with "＜" at 236 and "＞" 4 px right of `rightX`. 32
        // frames cover a whole cycle.
        const int phase = ((list->frameCount - 1) / 8) % 4;
        const TextDraw* left = rec.FindText("＜");
        const TextDraw* right = rec.FindText("＞");
        ASSERT_EQ(left != nullptr, phase > 0) << i;
        ASSERT_EQ(right != nullptr, phase > 0) << i;
        if (!left) continue;
        EXPECT_EQ(left->x, 240 - 4 * phase);
        EXPECT_EQ(right->x, c.rightX + 4 * phase);
        EXPECT_EQ(left->y, y);
        EXPECT_EQ(right->y, y);
        EXPECT_EQ(left->color, kYellow);
        EXPECT_EQ(right->color, kYellow);
    }
}

// Each `rightX` is 256 plus the pixel width of the text the arrow follows, so a value narrower or
// wider than choice 0 shows which width is used.
INSTANTIATE_TEST_SUITE_P(Screens, Arrows,
                         ::testing::Values(
                             // "３秒後" is 48 px; the arrow stays after "なし    " (64 px).
                             ArrowCase{"RulesGalleryAfterChoiceZero", true, 1, 2, 1, 256 + 64},
                             // "１本先取" is 64 px; "フリーバトル" 96 px.
                             ArrowCase{"RulesWinsAfterChoiceZero", true, 0, 0, 1, 256 + 96},
                             // "1P:KEYBOARD / 2P:KEYBOARD" is 200 px, choice 0 192 px.
                             ArrowCase{"ConfigDeviceAfterTheValue", false, 0, 0, 3, 256 + 200}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(MenuTest, UpAndLeftInOneFrameMoveThenStep) {
    StartScene<Scene::GameSetting>();
    auto* rules = SceneAs<Scene::GameSetting>();
    ASSERT_TRUE(Frames(9));
    ASSERT_TRUE(Tap({Key::Up}));
    ASSERT_TRUE(Frames(20));
    const int before = rules->values[1];
    // The cursor moves up to row 1 and Left then steps that row's value in the same frame. Row 1
    // has six choices, so 0 wraps to 5. The two hit30 plays are counted across both taps.
    ASSERT_TRUE(Tap({Key::Up, Key::Left}));
    EXPECT_EQ(rules->cursor, 1);
    EXPECT_EQ(rules->values[1], before == 0 ? 5 : before - 1);
    EXPECT_EQ(Sounds(Rc::hit30), 2);
}

TEST_F(MenuTest, UnknownSavedIndicesShowNothingAndSaveBackUnchanged) {
    // Every index is out of range for its row: negative, one past the last, and far past it.
    WriteIni("[Game]\nWin=-3\nGallery=6\nRoof=99\n");
    StartScene<Scene::GameSetting>();
    auto* rules = SceneAs<Scene::GameSetting>();
    ASSERT_TRUE(Frames(9));
    EXPECT_EQ(TextAt(256, 32), "");
    EXPECT_EQ(TextAt(256, 96), "");
    EXPECT_EQ(TextAt(256, 160), "");
    ASSERT_TRUE(Tap({Key::Up}));
    ASSERT_TRUE(Frames(20));
    // On a row whose value is unknown, Right then Left leave the index as it was, and no arrows
    // are drawn.
    ASSERT_TRUE(Tap({Key::Right}));
    ASSERT_TRUE(Tap({Key::Left}));
    EXPECT_EQ(rules->values[2], 99);
    EXPECT_EQ(rec.FindText("＜"), nullptr);
    // Takes the cursor from the roof row down to 決定 before confirming.
    ASSERT_TRUE(Tap({Key::Down}));
    ASSERT_TRUE(Frames(20));
    ASSERT_TRUE(Tap({Key::Z}));
    EXPECT_EQ(ReadIni(), "[Game]\nWin=-3\nGallery=6\nRoof=99\n");
}

// The three ways out that discard edits: button 2 on a bar at rest, button 2 in the bar's first
// moving frame, and confirming the back row.
enum class Leave { ButtonTwo, ButtonTwoWhileTheBarMoves, BackRow };

struct LeaveCase {
    const char* name;
    bool rules;  ///< the game-rules screen; else the configuration screen
    Leave how;
};
void PrintTo(const LeaveCase& c, std::ostream* os) {
    *os << c.name;
}

class LeaveUnsaved : public MenuTest, public ::testing::WithParamInterface<LeaveCase> {};

// Button 2 (in any frame), "戻る" and "キャンセル" go back to the title with the confirm sound
// and save nothing, although a value was changed.
TEST_P(LeaveUnsaved, BackToTheTitleWritingNothing) {
    const LeaveCase& c = GetParam();
    // The saved file differs per screen. Each case checks that the file comes back byte for byte
    // and that `app()` keeps the values it started with.
    const std::string ini = c.rules ? "[Game]\nWin=2\n" : "[Input]\nDevice=1\n";
    WriteIni(ini);
    Scene::OptionListScene* list;
    if (c.rules) {
        list = StartScene<Scene::GameSetting>();
        ASSERT_TRUE(Frames(9));
    } else {
        list = StartScene<Scene::Config>();
        list->cursor = 4;  // "決定", one line above "キャンセル" as "戻る" is below "決定"
        list->barOffset = 12 * 32;
    }
    // Gives 6 on the rules screen and 2 on the configuration screen. Each differs from the saved
    // Win=2 and Device=1, so a save would show.
    list->values[0] = 2 + int(c.rules) * 4;
    switch (c.how) {
        case Leave::ButtonTwo:
            ASSERT_TRUE(Tap({Key::X}));
            break;
        case Leave::ButtonTwoWhileTheBarMoves:
            ASSERT_TRUE(Tap({Key::Down}));
            // The Down is taken but the bar has not moved yet, so the following X falls in the
            // first frame of the trip.
            ASSERT_EQ(list->barOffset, 12 * 32) << "the bar sets off in the next frame";
            ASSERT_TRUE(Tap({Key::X}));
            break;
        case Leave::BackRow:
            ASSERT_TRUE(Tap({Key::Down}));
            ASSERT_TRUE(Frames(3));
            ASSERT_TRUE(Tap({Key::Z}));
            break;
    }
    EXPECT_EQ(Sounds(Rc::hit16), 1);
    ASSERT_TRUE(Frame());
    EXPECT_NE(SceneAs<Scene::Title>(), nullptr);
    EXPECT_EQ(ReadIni(), ini);
    EXPECT_EQ(app().win, 2);
    EXPECT_EQ(app().inputDevice, 1);
}

INSTANTIATE_TEST_SUITE_P(Screens, LeaveUnsaved,
                         ::testing::Values(LeaveCase{"RulesButtonTwo", true, Leave::ButtonTwo},
                                           LeaveCase{"RulesButtonTwoWhileMoving", true,
                                                     Leave::ButtonTwoWhileTheBarMoves},
                                           LeaveCase{"RulesBack", true, Leave::BackRow},
                                           LeaveCase{"ConfigButtonTwo", false, Leave::ButtonTwo},
                                           LeaveCase{"ConfigButtonTwoWhileMoving", false,
                                                     Leave::ButtonTwoWhileTheBarMoves},
                                           LeaveCase{"ConfigCancel", false, Leave::BackRow}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ---------------------------------------------------------------------------------------------
// Configuration

TEST_F(MenuTest, ConfigurationSavesAllFourInOrderOnConfirm) {
    StartScene<Scene::Config>();
    auto* config = SceneAs<Scene::Config>();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(TextAt(256, 32), "1P:KEYBOARD / 2P:JOYPAD  ");
    EXPECT_EQ(TextAt(288, 64), "1P:矢印キー");
    EXPECT_EQ(TextAt(288, 96), "   ZXCキー ");
    EXPECT_EQ(TextAt(480, 64), "2P:レバー");
    int shades = 0;
    // Counts the translucent shades over the key-layout band. The band is only shaded while the
    // bar rests on row 0.
    for (const auto& b : rec.boxes) shades += b.y1 == 64 && b.y2 == 112 && b.state.blendParam == 32;
    EXPECT_EQ(shades, 6) << "the key-layout band is laid once per row";
    ASSERT_TRUE(Tap({Key::Right}));
    EXPECT_EQ(config->values[0], 2);
    EXPECT_EQ(TextAt(480, 64), "2P:矢印キー");
    ASSERT_TRUE(Tap({Key::Down}));
    shades = 0;
    for (const auto& b : rec.boxes) shades += b.y1 == 64 && b.y2 == 112;
    EXPECT_EQ(shades, 0) << "no shade while the bar leaves row 0";
    // Row 0 to row 1 is 128 px, eight frames at 16 px per frame.
    ASSERT_TRUE(Frames(8));
    ASSERT_TRUE(Tap({Key::Left}));
    EXPECT_EQ(TextAt(256, 160), "FULL SCREEN");
    for (int row = 2; row <= 3; ++row) {
        ASSERT_TRUE(Tap({Key::Down}));
        ASSERT_TRUE(Frames(4));
        ASSERT_TRUE(Tap({Key::Right}));
    }
    EXPECT_EQ(TextAt(256, 224), "SOUND OFF");
    EXPECT_EQ(TextAt(256, 288), "MUSIC OFF");
    // Clears the records so the sound and music checks below only see what the confirm does.
    rec.Clear();
    ASSERT_TRUE(Tap({Key::Down}));
    ASSERT_TRUE(Frames(10));
    ASSERT_TRUE(Tap({Key::Z}));
    // All four keys are saved in three sections, in this order.
    EXPECT_EQ(ReadIni(), "[Input]\nDevice=2\n\n[Window]\nFullScreen=1\n\n[Sound]\nSe=0\nBgm=0\n");
    // Sound effects are switched off by the very confirm that would play hit16, so it stays
    // silent.
    EXPECT_EQ(Sounds(Rc::hit16), 0) << "sound effects were just switched off";
    EXPECT_EQ(rec.musicStopped, std::vector<int>{Rc::amepato.handle}) << "music stops at once";
    ASSERT_TRUE(Frame());
    EXPECT_NE(SceneAs<Scene::Title>(), nullptr);
    EXPECT_TRUE(rec.musicPlayed.empty()) << "the new title stays silent with music off";
}

TEST_F(MenuTest, ConfirmWithNothingChangedWritesAllFourKeys) {
    StartScene<Scene::Config>();
    ASSERT_TRUE(Tap({Key::Up}));
    ASSERT_TRUE(Frames(25));
    ASSERT_TRUE(Tap({Key::Up}));
    ASSERT_TRUE(Frames(2));
    ASSERT_TRUE(Tap({Key::Z}));
    // Even with nothing changed and no file beforehand, every key is written with its default
    // value.
    EXPECT_EQ(ReadIni(), "[Input]\nDevice=1\n\n[Window]\nFullScreen=0\n\n[Sound]\nSe=1\nBgm=1\n");
}

TEST_F(MenuTest, MusicBackOnRestartsWithTheNextTitle) {
    WriteIni("[Sound]\nBgm=0\n");
    StartScene<Scene::Config>();
    // With Bgm=0 no music is playing, and the current handle reads -1.
    EXPECT_EQ(Framework::currentBgmHandle, -1);
    auto* config = SceneAs<Scene::Config>();
    // Turns music back on and parks on 決定, so a single confirm saves and leaves.
    config->values[3] = 1;
    config->cursor = 4;
    config->barOffset = 12 * 32;
    ASSERT_TRUE(Tap({Key::Z}));
    ASSERT_TRUE(Frame());
    EXPECT_NE(SceneAs<Scene::Title>(), nullptr);
    EXPECT_EQ(Framework::currentBgmHandle, Rc::amepato.handle);
}

TEST_F(MenuTest, UnknownDeviceShowsNothingUntilStepped) {
    // Device 9 lies outside the row's choices. Neither the value nor the key-layout block is
    // drawn.
    WriteIni("[Input]\nDevice=9\n");
    StartScene<Scene::Config>();
    auto* config = SceneAs<Scene::Config>();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(TextAt(256, 32), "");
    EXPECT_EQ(TextAt(288, 64), "") << "no key-layout block";
    // Stepping from an unknown index: Right gives choice 0, and Left from -4 gives the last
    // choice, 3.
    ASSERT_TRUE(Tap({Key::Right}));
    EXPECT_EQ(config->values[0], 0);
    EXPECT_EQ(TextAt(256, 32), "1P:JOYPAD  / 2P:JOYPAD  ");
    config->values[0] = -4;
    ASSERT_TRUE(Tap({Key::Left}));
    EXPECT_EQ(config->values[0], 3);
}

// ---------------------------------------------------------------------------------------------
// Wrestler select

class SelectTest : public MenuTest {
  protected:
    // Arguments are column, row and wins for player 1, then the same for player 2. Device=3 is
    // always written first, and any extra ini text follows it.
    Scene::Select* StartSelect(int c1, int r1, int w1, int c2, int r2, int w2,
                               const std::string& ini = "") {
        WriteIni("[Input]\nDevice=3\n" + ini);
        StartScene<Scene::Select>(c1, r1, w1, c2, r2, w2);
        return SceneAs<Scene::Select>();
    }
};

TEST_F(SelectTest, FreshMatchShowsBothPreviewsAndWaitsNineUpdates) {
    Scene::Select* s = StartSelect(0, 0, 0, 7, 0, 0, "[Game]\nWin=3\n");
    // Both keys arrive in the first update. The move is dropped during the opening pause, but
    // button 2 still plays hit16.
    ASSERT_TRUE(Tap({Key::D, Key::X}));  // player 1 right, and button 2
    EXPECT_EQ(s->spriteColumns[0], 0);
    EXPECT_EQ(Sounds(Rc::hit16), 1) << "button 2 before the pause ends still sounds";
    EXPECT_EQ(s->ready[0], 0);
    bool p1 = false, p2 = false;
    for (const auto& d : rec.images) {
        // Each preview is drawn at scale 8, player 1's at x 160 and player 2's at x 480. Only
        // player 2's preview is mirrored.
        if (d.handle == Rc::player[0].handle && d.scale == 8.0 && d.cx == 160 && !d.mirror)
            p1 = true;
        if (d.handle == Rc::player[7].handle && d.scale == 8.0 && d.cx == 480 && d.mirror)
            p2 = true;
    }
    EXPECT_TRUE(p1 && p2);
    EXPECT_EQ(rec.FindText("力士セレクト")->x, 272);
    EXPECT_EQ(rec.FindText(" 3本先取制")->x, 280);
    ASSERT_TRUE(Frames(7));
    ASSERT_TRUE(Tap({Key::D}));  // the 9th update: n = 8, still paused
    EXPECT_EQ(s->spriteColumns[0], 0);
    ASSERT_TRUE(Frame());
    ASSERT_TRUE(Tap({Key::D}));  // the 11th: taken
    EXPECT_EQ(s->spriteColumns[0], 1);
}

TEST_F(SelectTest, CursorsJumpOverEachOtherAndWrap) {
    // Player 2 sits on column 7, so player 1 stepping right from column 6 skips it and wraps to 0.
    // Columns are 56 px apart: six columns are 336 px, and at 16 px per update that is 21 updates.
    Scene::Select* s = StartSelect(6, 0, 0, 7, 0, 0);
    ASSERT_TRUE(Frames(9));
    ASSERT_TRUE(Tap({Key::D}));
    EXPECT_EQ(s->spriteColumns[0], 0) << "over column 7 and around";
    // Sliding 336 px back to column 0 takes 21 updates.
    ASSERT_TRUE(Frames(21));
    ASSERT_TRUE(Tap({Key::A}));
    EXPECT_EQ(s->spriteColumns[0], 6);
    ASSERT_TRUE(Frames(25));
    s->spriteColumns[0] = 0;
    // Moves the cursor straight to column 0 so the row checks need not wait for a slide.
    s->cursorX[0] = 0;
    ASSERT_TRUE(Tap({Key::W}));
    EXPECT_EQ(s->spriteRows[0], 3) << "up from row 0";
    ASSERT_TRUE(Frames(12));
    ASSERT_TRUE(Tap({Key::S}));
    EXPECT_EQ(s->spriteRows[0], 0) << "down from row 3";
}

TEST_F(SelectTest, DirectionsTogether) {
    Scene::Select* s = StartSelect(3, 1, 0, 7, 3, 0);
    ASSERT_TRUE(Frames(9));
    // Up and Left together move diagonally. Up beats Down and Left beats Right, and Up from row 0
    // wraps to row 3.
    ASSERT_TRUE(Tap({Key::W, Key::A}));
    EXPECT_EQ(s->spriteRows[0], 0);
    EXPECT_EQ(s->spriteColumns[0], 2) << "diagonal";
    ASSERT_TRUE(Frames(10));
    ASSERT_TRUE(Tap({Key::W, Key::S}));
    EXPECT_EQ(s->spriteRows[0], 3) << "up wins";
    ASSERT_TRUE(Frames(10));
    ASSERT_TRUE(Tap({Key::A, Key::D}));
    EXPECT_EQ(s->spriteColumns[0], 1) << "left wins";
}

TEST_F(SelectTest, LongSlideTakes25UpdatesAndInputIsLostOnTheWay) {
    // Player 2 is on column 7 but on row 3, so the wrap from column 0 lands on column 7 without
    // jumping. 7 × 56 = 392 px takes 25 updates at 16 px each.
    Scene::Select* s = StartSelect(0, 0, 0, 7, 3, 0);
    ASSERT_TRUE(Frames(9));
    ASSERT_TRUE(Tap({Key::A}));
    ASSERT_EQ(s->spriteColumns[0], 7);
    ASSERT_TRUE(Frames(23));
    ASSERT_TRUE(Tap({Key::S}));  // the 24th update of the slide: lost
    EXPECT_EQ(s->spriteRows[0], 0);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(s->cursorX[0], 392) << "at rest after 25 updates";
}

TEST_F(SelectTest, BoutStartsInThe64thUpdateAfterBothConfirm) {
    Scene::Select* s = StartSelect(2, 1, 0, 5, 2, 0);
    ASSERT_TRUE(Frames(9));
    // Z is player 1's confirm and M player 2's. "1P OK" shows from the next frame.
    ASSERT_TRUE(Tap({Key::Z}));
    ASSERT_TRUE(Frame());
    EXPECT_NE(rec.FindText("1P OK"), nullptr);
    EXPECT_EQ(rec.FindText("1P OK")->x, 248);
    ASSERT_TRUE(Tap({Key::M}));  // the second confirmation: update 1 of 64
    EXPECT_TRUE(s->starting);
    // Both button-2 keys are held through the countdown. Once it has begun they take back nothing.
    Hold(Key::X);
    Hold(Key::Comma);
    ASSERT_TRUE(Frames(62));
    EXPECT_EQ(s->ready[0], 1) << "no take-back once starting";
    ASSERT_EQ(SceneAs<Scene::Select>(), s);
    // The bout keeps each player's chosen column and row.
    ASSERT_TRUE(Frame());  // update 64 returns the bout, which is current from the next frame
    auto* bout = SceneAs<Scene::GamePlay>();
    ASSERT_NE(bout, nullptr);
    EXPECT_EQ(bout->spriteColumns[0], 2);
    EXPECT_EQ(bout->spriteRows[1], 2);
}

TEST_F(SelectTest, HoldingButtonTwoTogetherReturnsToTheTitle) {
    StartSelect(0, 0, 0, 7, 0, 0);
    ASSERT_TRUE(Frames(9));
    ASSERT_TRUE(Tap({Key::Z}));
    auto* s = SceneAs<Scene::Select>();
    // The first frame with both held cancels player 1's confirmation. The hold then has to last
    // 180 frames; on the 181st, fall00 plays and the music restarts.
    Hold(Key::X);
    Hold(Key::Comma);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(s->ready[0], 0) << "the first press takes the confirmation back";
    ASSERT_TRUE(Frames(179));  // held 180 frames
    ASSERT_EQ(SceneAs<Scene::Select>(), s);
    ASSERT_TRUE(Frame());  // the 181st
    EXPECT_EQ(Sounds(Rc::fall00), 1);
    EXPECT_EQ(rec.musicStopped, std::vector<int>{Rc::amepato.handle});
    EXPECT_EQ(rec.musicPlayed, std::vector<int>{Rc::amepato.handle})
        << "the new title starts the tune over";
    ASSERT_TRUE(Frame());
    EXPECT_NE(SceneAs<Scene::Title>(), nullptr);
}

TEST_F(SelectTest, FreeBattleTallyOnTheBottomLine) {
    // Win=0 selects free battle. The wins passed in are drawn as two-digit tallies, player 1's in
    // red, over a translucent green bar on the bottom line.
    StartSelect(0, 0, 3, 7, 0, 5, "[Game]\nWin=0\n");
    ASSERT_TRUE(Frame());
    EXPECT_EQ(TextAt(308, 448), "WIN");
    EXPECT_EQ(TextAt(240, 448), "03");
    EXPECT_EQ(DrawnAt(240, 448)->color, kRed);
    EXPECT_EQ(TextAt(384, 448), "05");
    bool greenBar = false;
    for (const auto& b : rec.boxes)
        greenBar = greenBar || (b.y1 == 448 && b.color == kGreen && b.state.blendParam == 64);
    EXPECT_TRUE(greenBar);
}

// Each rule the rules screen offers, as the select screen announces it: the wins that end the
// match. The bout ends matches on the same number.
struct RuleCase {
    // The saved index is not the count: indices 4–7 announce 5, 10, 15 and 30 wins. Single digits
    // carry a leading space so the text stays at x 280.
    int winIndex;
    const char* announced;
};

void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << "Win=" << c.winIndex;
}

class Announces : public SelectTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(Announces, TheWinsThatEndTheMatch) {
    StartSelect(0, 0, 0, 7, 0, 0, "[Game]\nWin=" + std::to_string(GetParam().winIndex) + "\n");
    ASSERT_TRUE(Frame());
    EXPECT_EQ(TextAt(280, 448), GetParam().announced);
}

INSTANTIATE_TEST_SUITE_P(Rules, Announces,
                         ::testing::Values(RuleCase{1, " 1本先取制"}, RuleCase{2, " 2本先取制"},
                                           RuleCase{3, " 3本先取制"}, RuleCase{4, " 5本先取制"},
                                           RuleCase{5, "10本先取制"}, RuleCase{6, "15本先取制"},
                                           RuleCase{7, "30本先取制"}),
                         [](const ::testing::TestParamInfo<RuleCase>& testInfo) {
                             return "Win" + std::to_string(testInfo.param.winIndex);
                         });

// ---------------------------------------------------------------------------------------------
// Whole matches

class MatchTest : public MenuTest {
  protected:
    /// Plays a bout with real strikes until it is decided, then both confirm.
    void PlayBout() {
        // Strikes only when the fight has begun and player 1's gauge reads exactly 160. Z is held
        // for that one frame and released afterwards. A failed ASSERT here leaves only this
        // helper, so callers recheck the scene.
        auto* bout = SceneAs<Scene::GamePlay>();
        ASSERT_NE(bout, nullptr);
        for (int i = 0; i < 4000 && !bout->boutDecided; ++i) {
            // A strike at gauge 160 tips the ring and throws the opponent out.
            const bool strike = bout->fightStarted && bout->gauges[0] == 160;
            if (strike) Hold(Key::Z);
            ASSERT_TRUE(Frame());
            if (strike) Release(Key::Z);
        }
        ASSERT_TRUE(bout->boutDecided);
        // Both button-2 keys pass the decided bout on. One more frame lets the next scene become
        // current.
        ASSERT_TRUE(Tap({Key::X, Key::Comma}));
        ASSERT_TRUE(Frame());
    }
    // Thirty frames outlast the longest bar trip seen here, the 26-frame wrap.
    void WaitBar() { ASSERT_TRUE(Frames(30)); }
};

TEST_F(MatchTest, TitleToRulesToSelectToBoutsAndBackToRules) {
    WriteIni("[Input]\nDevice=3\n");
    StartAt(nullptr);
    ASSERT_TRUE(Tap({Key::Z}));  // PLAY GAME
    ASSERT_TRUE(Frame());
    auto* rules = SceneAs<Scene::GameSetting>();
    ASSERT_NE(rules, nullptr);
    ASSERT_TRUE(Frames(9));
    // The cursor starts on 決定. Two Ups reach the gallery row, Left sets "なし    ", and a third Up
    // reaches the wins row, where Left takes the default index 2 down to 1.
    ASSERT_TRUE(Tap({Key::Up}));
    WaitBar();
    ASSERT_TRUE(Tap({Key::Up}));  // gallery
    WaitBar();
    ASSERT_TRUE(Tap({Key::Left}));  // "なし    "
    ASSERT_TRUE(Tap({Key::Up}));
    WaitBar();
    ASSERT_TRUE(Tap({Key::Left}));  // "１本先取"
    EXPECT_EQ(TextAt(256, 32), "１本先取");
    EXPECT_EQ(TextAt(256, 96), "なし    ");
    // Three Downs lead back from the wins row to 決定.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Tap({Key::Down}));
        WaitBar();
    }
    ASSERT_TRUE(Tap({Key::Z}));
    ASSERT_TRUE(Frame());
    ASSERT_NE(SceneAs<Scene::Select>(), nullptr);
    EXPECT_EQ(ReadIni(), "[Input]\nDevice=3\n\n[Game]\nWin=1\nGallery=0\nRoof=0\n");
    ASSERT_TRUE(Frames(9));
    ASSERT_TRUE(Tap({Key::Z, Key::M}));
    // The 64-update start fits inside 70 frames.
    ASSERT_NE(RunUntil<Scene::GamePlay>(70), nullptr);
    // First to one win: draws replay the bout, a win ends the match.
    for (int bouts = 0; bouts < 10 && SceneAs<Scene::GamePlay>(); ++bouts) PlayBout();
    auto* after = SceneAs<Scene::GameSetting>();
    ASSERT_NE(after, nullptr) << "the match ends on the rules screen";
    // The rules screen comes back with the cursor on 決定 and the values that were chosen.
    EXPECT_EQ(after->cursor, 3);
    EXPECT_EQ(after->values[0], 1);
    EXPECT_EQ(after->values[1], 0);
}

TEST_F(MatchTest, FreeBattleReturnsToSelectWithTheTally) {
    WriteIni("[Input]\nDevice=3\n[Game]\nWin=0\nGallery=0\n");
    StartScene<Scene::Select>(2, 1, 0, 5, 2, 0);
    ASSERT_TRUE(Frames(9));
    ASSERT_TRUE(Tap({Key::Z, Key::M}));
    ASSERT_NE(RunUntil<Scene::GamePlay>(70), nullptr);
    const int wins = SceneAs<Scene::GamePlay>()->wins[0] + SceneAs<Scene::GamePlay>()->wins[1];
    EXPECT_EQ(wins, 0);
    PlayBout();
    auto* s = SceneAs<Scene::Select>();
    ASSERT_NE(s, nullptr);
    // Back on select, each cursor's pixel position is its column or row times 56, and player 1 is
    // no longer confirmed.
    EXPECT_EQ(s->cursorX[0], 2 * 56);
    EXPECT_EQ(s->cursorY[1], 2 * 56);
    EXPECT_EQ(s->ready[0], 0);
    ASSERT_TRUE(Frame());
    ASSERT_NE(TextAt(308, 448), "");
    EXPECT_EQ(TextAt(308, 448), "WIN");
    // A decided bout shows "01" for its winner, so the stored tally must match what is drawn.
    EXPECT_EQ(s->wins[0] + s->wins[1],
              TextAt(240, 448) == "01" || TextAt(384, 448) == "01" ? 1 : 0);
}

}  // namespace
