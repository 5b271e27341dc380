// The computer opponent, through the real loop: it picks a wrestler on the real select screen,
// fights real bouts through its virtual joypad, confirms verdicts, keeps out of the menus, and
// replays the same match from the same seed.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Harness.h"
#include "computer/ComputerPlayer.h"
#include "framework/rc/Resources.h"
#include "scene/GamePlay.h"
#include "scene/GameSetting.h"
#include "scene/Select.h"
#include "scene/Title.h"

namespace {

namespace Key = Platform::Key;
using Harness::GameTest;
using Scene::GamePlay;
using Scene::Select;

class ComputerTest : public GameTest {
  protected:
    /// Frames until done() holds, at most `limit`; whether it came to hold.
    bool RunUntil(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            if (!Frame()) return false;
        }
        return done();
    }
    /// Player 1, a person who only confirms: button 1 once on the select screen, button 2 after
    /// each verdict (Input/Device 1: Z and X). Plays frames until done() or `limit`.
    bool PlayAlong(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            int key = 0;
            if (auto* s = SceneAs<Select>()) key = s->frameCount == 20 ? Key::Z : 0;
            if (auto* g = SceneAs<GamePlay>())
                key = g->boutDecided && !g->readyForNext[0] ? Key::X : 0;
            if (key ? !Tap({key}) : !Frame()) return false;
        }
        return done();
    }
};

// Cells are (column, row) on the 8 x 4 grid; steps wrap around.
int WrapDistance(int a, int b, int n) {
    const int d = ((b - a) % n + n) % n;
    return std::min(d, n - d);
}

class ComputerSelectTest : public ComputerTest, public ::testing::WithParamInterface<int64_t> {};

TEST_P(ComputerSelectTest, PicksAWrestlerStepByStepConfirmsAfterAPauseAndNeverTakesItBack) {
    now = GetParam();  // the clock at start seeds the computer's choice
    WriteIni("[Game]\nComputer=2\n");
    Select* s = StartScene<Select>(0, 0, 0, 7, 0, 0);
    ASSERT_NE(app().computerPlayer, nullptr);
    struct Step {
        int column, row, frame;
    };
    std::vector<Step> steps = {{7, 0, 0}};
    int readyAt = -1;
    for (int f = 1; f <= 900; ++f) {
        ASSERT_TRUE(Frame());
        ASSERT_EQ(SceneAs<Select>(), s) << "player 1 has not confirmed";
        if (s->spriteColumns[1] != steps.back().column || s->spriteRows[1] != steps.back().row)
            steps.push_back({s->spriteColumns[1], s->spriteRows[1], f});
        if (s->ready[1] && readyAt < 0) {
            readyAt = f;
            EXPECT_EQ(rec.CountSound(Framework::Rc::hit30.handle), 1) << "its confirmation sound";
            ASSERT_NE(rec.FindText("2P OK"), nullptr);
        }
        if (readyAt >= 0) {
            ASSERT_EQ(s->ready[1], 1) << "took its choice back at frame " << f;
        }
        ASSERT_EQ(s->spriteColumns[0], 0) << "player 1's cursor is not its to move";
    }
    ASSERT_GE(readyAt, 0) << "never confirmed";
    for (size_t i = 1; i < steps.size(); ++i) {
        const Step &a = steps[i - 1], &b = steps[i];
        const int columns = WrapDistance(a.column, b.column, 8);
        const int rows = WrapDistance(a.row, b.row, 4);
        // One cell at a time along a row or a column; two only to jump over player 1's cell,
        // (0, 0), which lies between them.
        const bool step = columns + rows == 1;
        const bool jump =
            (columns == 2 && rows == 0 && a.row == 0 && (a.column == 1 || a.column == 7)) ||
            (rows == 2 && columns == 0 && a.column == 0 && (a.row == 1 || a.row == 3));
        EXPECT_TRUE(step || jump) << "step " << i << " went from (" << a.column << ", " << a.row
                                  << ") to (" << b.column << ", " << b.row << ")";
        EXPECT_GE(b.frame - a.frame, 8) << "steps a person could not follow";
    }
    EXPECT_GE(readyAt - steps.back().frame, 30) << "confirmed without a pause";

    // Player 1 confirms too: the bout starts with the computer's choice.
    ASSERT_TRUE(Tap({Key::Z}));
    ASSERT_TRUE(RunUntil([&] { return SceneAs<GamePlay>() != nullptr; }, 64));
    EXPECT_EQ(SceneAs<GamePlay>()->spriteColumns[1], steps.back().column);
    EXPECT_EQ(SceneAs<GamePlay>()->spriteRows[1], steps.back().row);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ComputerSelectTest, ::testing::Values(1000, 4242, 777777));

// The person parked in any cell of the grid, and the computer starting in the person's column:
// it still reaches a wrestler and confirms it. A target in the person's row lies past the person
// then, and a cursor that only ever took the rows first jumped over the person and back for ever.
TEST_F(ComputerTest, ReachesAWrestlerAndConfirmsWhereverThePersonIsParked) {
    int locked = 0;
    for (int cell = 0; cell < Select::kColumns * Select::kRows; ++cell) {
        const int column = cell % Select::kColumns, row = cell / Select::kColumns;
        TearDown();
        SetUp();
        now = 300 + cell;  // the computer's seed: another target each time
        WriteIni("[Game]\nComputer=3\n");
        Select* s = StartScene<Select>(column, row, 0, column, (row + 1) % Select::kRows, 0);
        const bool confirmed = RunUntil([&] { return s->ready[1] != 0; }, 600);
        ASSERT_EQ(SceneAs<Select>(), s);
        EXPECT_EQ(s->spriteColumns[0] * 10 + s->spriteRows[0], column * 10 + row)
            << "the person's cursor moved";
        if (!confirmed) {
            ++locked;
            ADD_FAILURE() << "with the person at (" << column << ", " << row
                          << ") the computer never confirmed; its cursor at ("
                          << s->spriteColumns[1] << ", " << s->spriteRows[1] << ")";
        }
    }
    EXPECT_EQ(locked, 0);
}

// Between matches a person often keeps their wrestler: so does the computer, now and then, and
// otherwise it picks another.
TEST_F(ComputerTest, SometimesKeepsItsWrestlerAndOtherwisePicksAnother) {
    int kept = 0, moved = 0;
    for (int64_t seed = 100; seed < 112; ++seed) {
        TearDown();
        SetUp();
        now = seed;
        WriteIni("[Game]\nComputer=2\n");
        Select* s = StartScene<Select>(0, 0, 0, 7, 0, 0);
        ASSERT_TRUE(RunUntil([&] { return s->ready[1] != 0; }, 900));
        const bool same = s->spriteColumns[1] == 7 && s->spriteRows[1] == 0;
        kept += same;
        moved += !same;
    }
    EXPECT_GE(kept, 1) << "never kept its wrestler in 12 select screens";
    EXPECT_GE(moved, 4) << "kept its wrestler in " << kept << " of 12 select screens";
}

TEST_F(ComputerTest, APersonHoldingButtonTwoAloneStillLeavesTheSelectScreen) {
    WriteIni("[Game]\nComputer=1\n");
    StartScene<Select>(0, 0, 0, 7, 0, 0);
    Hold(Key::X);
    EXPECT_TRUE(RunUntil([&] { return SceneAs<Scene::Title>() != nullptr; }, 200))
        << "the computer must hold button 2 with the person, as a second person would";
    Release(Key::X);
}

struct BoutCase {
    int side;  ///< the computer's player, 1 or 2
    const char* ini;
};

class CleanBoutTest : public ComputerTest, public ::testing::WithParamInterface<BoutCase> {};

TEST_P(CleanBoutTest, HardestWinsFromRestAgainstAnIdlePlayerThenConfirmsAfterAPause) {
    const BoutCase& c = GetParam();
    const int me = c.side - 1;
    WriteIni(c.ini);
    app().launch.cpuLevel = 5;
    app().launch.cpuSide = c.side;
    GamePlay* g = StartScene<GamePlay>(0, 0, 0, 7, 0, 0);
    ASSERT_TRUE(RunUntil([&] { return g->boutDecided; }, GamePlay::kCountdown + 20 * 60))
        << "no verdict after 20 s of fight";
    EXPECT_EQ(g->winner, me);
    EXPECT_FALSE(g->fallen[me]) << "threw itself out too";
    const int decidedAt = g->frameCount;
    ASSERT_TRUE(RunUntil([&] { return g->readyForNext[me]; }, 180));
    const int pause = g->frameCount - decidedAt;
    EXPECT_GE(pause, 30) << "a person needs a moment to read the verdict";
    EXPECT_FALSE(g->readyForNext[1 - me]) << "confirmed for the person";
    EXPECT_EQ(SceneAs<GamePlay>(), g) << "the bout waits for the person";
}

INSTANTIATE_TEST_SUITE_P(Sides, CleanBoutTest,
                         ::testing::Values(BoutCase{2, "[Game]\nGallery=0\nRoof=3\n"},
                                           BoutCase{1, "[Game]\nGallery=0\nRoof=3\n"},
                                           BoutCase{2, "[Game]\nGallery=0\nRoof=0\n"},
                                           BoutCase{1, "[Input]\nDevice=3\n[Game]\nGallery=0\n"}),
                         [](const ::testing::TestParamInfo<BoutCase>& p) {
                             return Harness::CaseName(p.index,
                                                      "Player" + std::to_string(p.param.side));
                         });

TEST_F(ComputerTest, AMatchAgainstItEndsOnTheRulesScreenAndLeavesTheMenusAlone) {
    WriteIni("[Game]\nComputer=5\nWin=2\nGallery=1\n");
    StartScene<Select>(0, 0, 0, 7, 0, 0);
    int bouts = 0;
    bool championShown = false;
    ASSERT_TRUE(PlayAlong(
        [&] {
            if (auto* g = SceneAs<GamePlay>()) {
                bouts += g->frameCount == 0;
                championShown = championShown || rec.FindText("優勝：プレイヤー２");
            }
            return SceneAs<Scene::GameSetting>() != nullptr;
        },
        4 * 60 * 60))
        << "the match did not end within four minutes";
    EXPECT_EQ(bouts, 2) << "an idle person loses both bouts";
    EXPECT_TRUE(championShown);
    // Player 1 drives the rules screen; whatever the computer's joypad last held is gone.
    ASSERT_TRUE(Frames(120));
    EXPECT_NE(SceneAs<Scene::GameSetting>(), nullptr);
}

TEST_F(ComputerTest, DoesNothingOnTheTitleEvenAsPlayerOne) {
    WriteIni("[Game]\nComputer=3\n");
    app().launch.cpuSide = 1;
    app().launch.cpuLevel = 3;
    StartAt(nullptr);
    auto* title = SceneAs<Scene::Title>();
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(Frames(300));
    EXPECT_EQ(SceneAs<Scene::Title>(), title);
    EXPECT_EQ(title->cursor, 0);
    ASSERT_TRUE(Tap({Key::Down}));
    ASSERT_TRUE(Frames(2));
    EXPECT_EQ(title->cursor, 1) << "the person still drives the menu";
}

// One frame of what the players see, for comparing two runs.
void Record(Framework::SceneBase* scene, std::vector<float>& trace) {
    if (auto* s = dynamic_cast<Select*>(scene)) {
        trace.insert(trace.end(),
                     {0.0f, float(s->cursorX[1]), float(s->cursorY[1]), float(s->ready[1])});
    } else if (auto* g = dynamic_cast<GamePlay*>(scene)) {
        const Scene::BoutView v = g->View();
        trace.insert(trace.end(),
                     {1.0f, v.stage.x, v.stage.y, v.stage.angle, v.wrestlers[0].x, v.wrestlers[0].y,
                      v.wrestlers[1].x, v.wrestlers[1].y, float(v.gauges[0]), float(v.gauges[1])});
    } else {
        trace.push_back(2.0f);
    }
}

TEST_F(ComputerTest, TheSameSeedPlaysTheSameMatchAndTheGamesRandomNumbersAreLeftAlone) {
    // Level 2 draws on its own random numbers for its mistakes; the gallery on the game's.
    auto play = [&](int64_t startClock, int& randomCalls, int& throws) {
        TearDown();
        SetUp();
        ended = false;
        now = startClock;  // the computer's seed
        randomCalls = throws = 0;
        Platform::GetHooks().random = [&](int max) {
            ++randomCalls;
            return std::uniform_int_distribution<int>(0, max)(rng);
        };
        WriteIni("[Game]\nComputer=2\nWin=1\nGallery=1\nRoof=0\n");
        StartScene<Select>(0, 0, 0, 7, 0, 0);
        std::vector<float> trace;
        EXPECT_TRUE(PlayAlong(
            [&] {
                Record(scene(), trace);
                if (auto* g = SceneAs<GamePlay>())
                    for (int k = 0; k < GamePlay::kCushionSlots; ++k)
                        throws += g->cushionBodies[k] && g->cushionAges[k] == 1;
                return SceneAs<Scene::GameSetting>() != nullptr;
            },
            3 * 60 * 60));
        return trace;
    };
    int calls1, throws1, calls2, throws2, calls3, throws3;
    const std::vector<float> first = play(1000, calls1, throws1);
    const std::vector<float> again = play(1000, calls2, throws2);
    EXPECT_TRUE(first == again) << "frames: " << first.size() << " and " << again.size();
    EXPECT_EQ(calls1, 4 * throws1) << "only the gallery's throws draw the game's random numbers";
    EXPECT_EQ(calls2, 4 * throws2);
    const std::vector<float> other = play(987654, calls3, throws3);
    EXPECT_FALSE(first == other) << "another seed, another match";
}

// --cpu auto over whole matches in the real loop: a strong person (the hardest level's choices,
// typed on player 1's keys) wins matches of one bout, and the computer moves up one level after
// the person's second win in a row, not before; the next select screen names the new level.
TEST_F(ComputerTest, AutoMovesUpALevelAfterThePersonWinsTwoMatchesInARow) {
    WriteIni("[Game]\nWin=1\nGallery=0\nRoof=3\n");
    app().launch.cpuLevel = Computer::kAuto;
    StartScene<Select>(0, 0, 0, 7, 0, 0);
    const auto* cpu = dynamic_cast<const Computer::ComputerPlayer*>(app().computerPlayer);
    ASSERT_NE(cpu, nullptr);
    ASSERT_EQ(cpu->level(), 2) << "auto starts at level 2";
    Computer::ComputerPlayer person(0, 5, 77);
    std::string results;  // the person's, match by match: W won, L lost
    std::string levels;   // the computer's level after each match
    int winner = -1;
    for (int frame = 0; frame < 6 * 60 * 60 && results.find("WW") == std::string::npos; ++frame) {
        int key = 0;
        if (auto* s = SceneAs<Select>()) {
            key = s->frameCount == 20 ? Key::Z : 0;
        } else if (auto* g = SceneAs<GamePlay>()) {
            const int32_t bits = person.Decide(*g);
            if (g->boutDecided) {
                winner = g->winner;
                key = !g->readyForNext[0] && g->frameCount % 2 ? Key::X : 0;
            } else {
                key = bits & Platform::PadButton(1) ? Key::Z : 0;
            }
        } else if (auto* rules = SceneAs<Scene::GameSetting>()) {
            // The match is over; the person starts the next one from the rules screen.
            if (rules->frameCount == 0) {
                ASSERT_GE(winner, 0) << "a match of one bout ended without a winner";
                results += winner == 0 ? 'W' : 'L';
                levels += char('0' + cpu->level());
                ASSERT_EQ(results.find("LL"), std::string::npos)
                    << "the scripted person lost two matches in a row: " << results;
                winner = -1;
            }
            key = rules->frameCount == 20 ? Key::Z : 0;
        }
        ASSERT_TRUE(key ? Tap({key}) : Frame());
    }
    const size_t pair = results.find("WW");
    ASSERT_NE(pair, std::string::npos) << "the person never won twice in a row: " << results;
    EXPECT_EQ(levels, std::string(pair + 1, '2') + "3")
        << "the level after each match, the person's results " << results;
    // The next match is played at level 3, and its select screen says so.
    for (int f = 0; f < 120 && !SceneAs<Select>(); ++f) {
        auto* rules = SceneAs<Scene::GameSetting>();
        ASSERT_TRUE(rules && rules->frameCount == 20 ? Tap({Key::Z}) : Frame());
    }
    ASSERT_NE(SceneAs<Select>(), nullptr) << "the rules screen did not lead to a new match";
    ASSERT_TRUE(Frames(3));
    EXPECT_NE(rec.FindText("CPU Lv3"), nullptr);
    EXPECT_EQ(rec.FindText("CPU Lv2"), nullptr);
}

struct LevelCase {
    const char* name;
    const char* ini;
    int cpuLevel;  ///< --cpu (0 off, 6 auto), -1 when not given
    int cpuSide;   ///< --cpu-side
    int level;     ///< expected; 0: two people
};

class ComputerLevelTest : public GameTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(ComputerLevelTest, GameIniOrTheCommandLineChoosesTheLevel) {
    const LevelCase& c = GetParam();
    WriteIni(c.ini);
    app().launch.cpuLevel = c.cpuLevel;
    app().launch.cpuSide = c.cpuSide;
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(Frames(5));
    const auto* p = dynamic_cast<const Computer::ComputerPlayer*>(app().computerPlayer);
    if (c.level == 0) {
        EXPECT_EQ(p, nullptr);
    } else {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->level(), c.level);
        EXPECT_EQ(p->player(), c.cpuSide - 1);
        const bool adaptive =
            c.cpuLevel == 6 ||
            (c.cpuLevel == -1 && std::string(c.ini).find("auto") != std::string::npos);
        EXPECT_EQ(p->adaptive(), adaptive);
    }
    EXPECT_EQ(ReadIni(), c.ini) << "the command line is for this run only";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ComputerLevelTest,
    ::testing::Values(LevelCase{"absent", "[Game]\nWin=2\n", -1, 2, 0},
                      LevelCase{"zero", "[Game]\nComputer=0\n", -1, 2, 0},
                      LevelCase{"one", "[Game]\nComputer=1\n", -1, 2, 1},
                      LevelCase{"three", "[Game]\nComputer=3\n", -1, 2, 3},
                      LevelCase{"five", "[Game]\nComputer=5\n", -1, 2, 5},
                      LevelCase{"auto starts at two", "[Game]\nComputer=auto\n", -1, 2, 2},
                      LevelCase{"seven", "[Game]\nComputer=7\n", -1, 2, 0},
                      LevelCase{"negative", "[Game]\nComputer=-1\n", -1, 2, 0},
                      LevelCase{"huge", "[Game]\nComputer=2147483647\n", -1, 2, 0},
                      LevelCase{"smallest", "[Game]\nComputer=-2147483648\n", -1, 2, 0},
                      LevelCase{"text", "[Game]\nComputer=hard\n", -1, 2, 0},
                      LevelCase{"command line wins", "[Game]\nComputer=3\n", 1, 2, 1},
                      LevelCase{"command line off", "[Game]\nComputer=3\n", 0, 2, 0},
                      LevelCase{"command line auto", "[Game]\nComputer=4\n", 6, 2, 2},
                      LevelCase{"command line alone", "[Game]\nComputer=0\n", 2, 2, 2},
                      LevelCase{"player one", "[Game]\nComputer=9\n", 3, 1, 3}),
    [](const ::testing::TestParamInfo<LevelCase>& i) {
        std::string n = i.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

}  // namespace
