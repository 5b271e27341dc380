// The computer's ladder of levels as a person meets it: each level's strikes keep to a person's
// reaction and aim in real bouts, the hardest level opens at no set moment, README's table says
// what each level plays with, the adaptive ladder's steps,
// the label that names the computer's side and level, the log line of each match, and the
// person's keys on player 2 when the computer takes player 1.
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Harness.h"
#include "computer/ComputerPlayer.h"
#include "scene/GamePlay.h"
#include "scene/Select.h"
#include "scene/Title.h"

namespace {

namespace Key = Platform::Key;
using Harness::GameTest;
using Scene::GamePlay;
using Scene::Select;

// --- Limits in real bouts -------------------------------------------------------------------

// A person's limits, per level, as README's table gives them: the fastest and slowest reaction
// in updates (60 a second) and how far the gauge struck may be from the one meant. No level
// reacts in under 150 ms.
struct LimitCase {
    int level;
    int fastest, slowest;  ///< updates
    int aim;               ///< gauge points
};

class ComputerLimitTest : public GameTest, public ::testing::WithParamInterface<LimitCase> {
  protected:
    struct Strike {
        int frame;  ///< bout frame of the press
        int gauge;  ///< the computer's gauge it struck with
        Computer::ComputerPlayer::Intent intent;
    };
    /// A bout with the computer on player 2 and a person on player 1 who taps Z every
    /// `tapEvery` frames (0: never). Returns the computer's strikes and the fight's first frame.
    std::vector<Strike> PlayBout(int level, int tapEvery, int frames, int& fightFrom) {
        WriteIni("[Game]\nGallery=0\nRoof=3\n");
        app().launch.cpuLevel = level;
        GamePlay* g = StartScene<GamePlay>(0, 0, 0, 7, 0, 0);
        const auto* cpu = dynamic_cast<const Computer::ComputerPlayer*>(app().computerPlayer);
        if (!cpu) Harness::Stop("no computer player");
        std::vector<Strike> strikes;
        fightFrom = -1;
        for (int f = 0; f < frames && SceneAs<GamePlay>() == g && !g->boutDecided; ++f) {
            const int before = g->gauges[1];
            const bool tap = tapEvery > 0 && g->fightStarted && f % tapEvery == 0;
            if (!(tap ? Tap({Key::Z}) : Frame())) break;
            if (g->fightStarted && fightFrom < 0) fightFrom = g->frameCount;
            if (before > 0 && g->gauges[1] == 0)
                strikes.push_back({g->frameCount, before, cpu->lastIntent()});
        }
        return strikes;
    }
};

TEST_P(ComputerLimitTest, NoStrikeBeforeItsReactionAndEveryGaugeWithinItsAim) {
    const LimitCase& c = GetParam();
    int fightFrom = 0, strikes = 0, missed = 0;
    for (int tapEvery : {0, 23}) {
        TearDown();
        SetUp();
        const std::vector<Strike> seen = PlayBout(c.level, tapEvery, 20 * 60, fightFrom);
        int last = fightFrom;
        for (const Strike& s : seen) {
            ++strikes;
            const int reaction = s.intent.strikeAt - s.intent.decidedAt;
            EXPECT_GE(reaction, c.fastest) << "level " << c.level << " struck at frame " << s.frame;
            EXPECT_LE(s.intent.reaction, c.slowest);
            EXPECT_GE(s.intent.reaction, c.fastest);
            EXPECT_LE(std::abs(s.gauge - s.intent.chosenGauge), c.aim)
                << "meant " << s.intent.chosenGauge << ", struck " << s.gauge;
            missed += s.gauge != s.intent.chosenGauge;
            // Seen from outside: whatever prompted it appeared after the fight began or after
            // its own last strike, at the earliest.
            EXPECT_GE(s.frame - last, c.fastest) << "strike at frame " << s.frame;
            last = s.frame;
        }
    }
    EXPECT_GE(strikes, 2) << "too few strikes to see its limits";
    if (c.aim >= 12) {
        EXPECT_GT(missed, 0) << "an aim that never misses";
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ComputerLimitTest,
                         ::testing::Values(LimitCase{1, 16, 24, 4}, LimitCase{2, 16, 24, 40},
                                           LimitCase{3, 12, 20, 12}, LimitCase{4, 9, 16, 8},
                                           LimitCase{5, 9, 11, 4}),
                         [](const auto& i) { return "Level" + std::to_string(i.param.level); });

// A bout's first strike comes at no set moment: a person who learnt one opening and answered it
// would beat the hardest level. Over bouts from other seeds against the same idle person, the
// first strikes spread over the fight's first second and more.
TEST_F(ComputerLimitTest, TheHardestLevelsFirstStrikeComesAtNoSetMoment) {
    std::vector<int> firsts;
    for (int64_t seed = 40; seed < 48; ++seed) {
        TearDown();
        SetUp();
        now = seed;
        int fightFrom = 0;
        const std::vector<Strike> seen = PlayBout(5, 0, 10 * 60, fightFrom);
        ASSERT_FALSE(seen.empty()) << "no strike from seed " << seed;
        firsts.push_back(seen.front().frame - fightFrom);
    }
    std::sort(firsts.begin(), firsts.end());
    std::string all;
    for (int f : firsts) all += std::to_string(f) + " ";
    // No 5 updates running hold more than 3 of the 8, and they span half a second.
    for (size_t i = 0; i + 3 < firsts.size(); ++i)
        EXPECT_GE(firsts[i + 3] - firsts[i], 5) << "first strikes at updates " << all;
    EXPECT_GE(firsts.back() - firsts.front(), 30) << "first strikes at updates " << all;
}

// README's table of levels gives each level's reaction (ms), how far its aim may miss (gauge
// points), the share of its strikes by the beginner's rule and the share of its other strikes
// it mistimes: the numbers the computer plays with.
TEST(ComputerReadmeTest, TheTableOfLevelsSaysWhatEachLevelPlaysWith) {
    std::ifstream in(std::string(GAME_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(in) << "README.md";
    std::map<int, std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| `", 0) != 0 || line.size() < 5 || line[4] != '`') continue;
        const int level = line[3] - '0';
        if (level < Computer::kEasiest || level > Computer::kHardest) continue;
        std::vector<std::string> cells;
        std::stringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');) {
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
        }
        rows[level] = cells;
    }
    auto ms = [](int updates) { return std::to_string((updates * 1000 + 30) / 60); };
    auto percent = [](float share) { return std::to_string(int(share * 100 + 0.5f)) + " %"; };
    for (int level = Computer::kEasiest; level <= Computer::kHardest; ++level) {
        ASSERT_EQ(rows.count(level), 1u) << "README has no row for level " << level;
        const std::vector<std::string>& cells = rows[level];
        ASSERT_GE(cells.size(), 6u) << "level " << level;
        const Computer::Traits& t = Computer::TraitsOf(level);
        EXPECT_EQ(cells[1], ms(t.fastest) + "–" + ms(t.slowest) + " ms") << "level " << level;
        EXPECT_EQ(cells[2], std::to_string(t.aim)) << "level " << level;
        EXPECT_EQ(cells[3], percent(t.byRule)) << "level " << level;
        EXPECT_EQ(cells[4], percent(t.mistimed)) << "level " << level;
    }
}

// Levels 4 and 5 draw a reaction and an aim for each decision, and decide on what they see: from
// the same seed, a person who plays otherwise meets other strikes, and within one bout the
// reactions vary from strike to strike.
TEST_F(ComputerLimitTest, TheSameSeedAgainstOtherInputPlaysOtherwiseWithAReactionPerDecision) {
    for (int level : {4, 5}) {
        std::vector<std::vector<int>> plays;
        for (int tapEvery : {23, 37}) {
            TearDown();
            SetUp();
            now = 1000;  // the computer's seed, the same for both bouts
            int fightFrom = 0;
            std::vector<int> play;
            std::set<int> reactions;
            for (const Strike& s : PlayBout(level, tapEvery, 20 * 60, fightFrom)) {
                play.insert(play.end(), {s.frame, s.gauge});
                reactions.insert(s.intent.reaction);
            }
            EXPECT_GE(play.size(), 6u) << "level " << level << ": too few strikes to compare";
            EXPECT_GE(reactions.size(), 2u)
                << "level " << level << " reacted alike to everything, tapping every " << tapEvery;
            plays.push_back(play);
        }
        EXPECT_NE(plays[0], plays[1]) << "level " << level << " ignored what the person did";
    }
}

// --- The adaptive ladder --------------------------------------------------------------------

struct LadderCase {
    const char* matches;  ///< the person's results, W won, L lost
    const char* levels;   ///< the level after each
};

class LadderTest : public ::testing::TestWithParam<LadderCase> {};

TEST_P(LadderTest, OneUpAfterTwoWinsInARowOneDownAfterTwoLosses) {
    Computer::Ladder ladder;
    EXPECT_EQ(ladder.level(), 2) << "it starts at level 2";
    std::string levels;
    for (const char* m = GetParam().matches; *m; ++m)
        levels += char('0' + ladder.Record(*m == 'W'));
    EXPECT_EQ(levels, GetParam().levels) << "after " << GetParam().matches;
}

INSTANTIATE_TEST_SUITE_P(Steps, LadderTest,
                         ::testing::Values(LadderCase{"W", "2"}, LadderCase{"WW", "23"},
                                           LadderCase{"LL", "21"}, LadderCase{"WLWLWL", "222222"},
                                           LadderCase{"WWWWWWWWWW", "2334455555"},
                                           LadderCase{"LLLLLL", "211111"},
                                           LadderCase{"WWLWWLL", "2333443"},
                                           LadderCase{"LLWWW", "21122"}),
                         [](const ::testing::TestParamInfo<LadderCase>& p) {
                             return Harness::CaseName(p.index, p.param.matches);
                         });

// --- What the person sees and what the log keeps ---------------------------------------------

struct LabelCase {
    int side;  ///< the computer's player
    int level;
    bool bout;  ///< in a bout, else on the select screen
};

class ComputerLabelTest : public GameTest, public ::testing::WithParamInterface<LabelCase> {};

bool Overlap(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2) {
    return x1 < x2 + w2 && x2 < x1 + w1 && y1 < y2 + h2 && y2 < y1 + h1;
}

TEST_P(ComputerLabelTest, NamesTheComputersSideAndLevelWhereItHidesNoOtherText) {
    const LabelCase& c = GetParam();
    WriteIni("[Game]\nWin=2\n");
    app().launch.cpuLevel = c.level;
    app().launch.cpuSide = c.side;
    if (c.bout)
        StartScene<GamePlay>(0, 0, 0, 7, 0, 0);
    else
        StartScene<Select>(0, 0, 0, 7, 0, 0);
    // Past the countdown, so the clock's band and the tally are drawn as in a fight.
    ASSERT_TRUE(Frames(c.bout ? GamePlay::kCountdown + 5 : 5));
    const std::string label = "CPU Lv" + std::to_string(c.level);
    const Harness::TextDraw* t = rec.FindText(label);
    ASSERT_NE(t, nullptr) << "no " << label;
    EXPECT_EQ(t->color, c.side == 1 ? Harness::kRed : Harness::kGreen);
    // On the computer's half of the screen, inside it.
    EXPECT_EQ(t->x < 320, c.side == 1) << "x " << t->x;
    const int width = 8 * int(label.size());
    EXPECT_GE(t->x, 0);
    EXPECT_LE(t->x + width, 640);
    EXPECT_GE(t->y, 0);
    for (const Harness::TextDraw& other : rec.texts) {
        if (&other != t) {
            EXPECT_FALSE(
                Overlap(t->x, t->y, width, 16, other.x, other.y, 8 * int(other.text.size()), 16))
                << "covers \"" << other.text << "\" at " << other.x << ", " << other.y;
        }
    }
    // The wrestlers and the cursors of the select screen stay clear.
    for (const Harness::ImageDraw& i : rec.images) {
        if (i.handle != rec.images.front().handle && i.scale >= 8.0) {
            EXPECT_FALSE(Overlap(t->x, t->y, width, 16, i.cx - 64, i.cy - 64, 128, 128))
                << "covers a wrestler at " << i.cx << ", " << i.cy;
        }
    }
    for (const Harness::BoxDraw& b : rec.boxes) {
        if (!b.filled) {
            EXPECT_FALSE(Overlap(t->x, t->y, width, 16, b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1))
                << "covers a cursor";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Places, ComputerLabelTest,
                         ::testing::Values(LabelCase{2, 2, false}, LabelCase{1, 5, false},
                                           LabelCase{2, 3, true}, LabelCase{1, 1, true}),
                         [](const auto& i) {
                             return std::string(i.param.bout ? "Bout" : "Select") + "Player" +
                                    std::to_string(i.param.side);
                         });

TEST_F(GameTest, TwoPeopleSeeNoComputerLabel) {
    StartScene<Select>(0, 0, 0, 7, 0, 0);
    ASSERT_TRUE(Frames(3));
    for (const Harness::TextDraw& t : rec.texts) EXPECT_EQ(t.text.find("CPU"), std::string::npos);
}

TEST_F(GameTest, EachMatchLogsTheComputersLevelSideAndSeed) {
    WriteIni("[Debug]\nLog=1\n[Game]\nComputer=4\n");
    StartScene<GamePlay>(0, 0, 0, 7, 0, 0);
    ASSERT_TRUE(Frames(2));
    std::ifstream in(dir + "Log.txt");
    std::ostringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    const std::string line = "computer: match starts, level 4, player 2, seed ";
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    const char digit = log[at + line.size()];
    EXPECT_TRUE(digit >= '0' && digit <= '9') << log;
}

// --- The computer on player 1 ------------------------------------------------------------------

// Input/Device 1 gives player 1 the arrows and Z X and player 2 no keys; with the computer on
// player 1 those keys drive player 2 instead, for this run, and Game.ini stays as it was.
class ComputerSideOneTest : public GameTest {
  protected:
    static constexpr const char* kIni = "[Input]\nDevice=1\n";
    void SetUp() override {
        GameTest::SetUp();
        WriteIni(kIni);
        app().launch.cpuLevel = 2;
        app().launch.cpuSide = 1;
    }
};

TEST_F(ComputerSideOneTest, ThePersonsKeysMovePlayerTwosCursorAndStrikeForPlayerTwo) {
    Select* s = StartScene<Select>(0, 0, 0, 7, 0, 0);
    ASSERT_TRUE(Frames(Select::kPauseFrames + 2));
    const int before = s->spriteColumns[1];
    ASSERT_EQ(before, 7);
    ASSERT_TRUE(Tap({Key::Left}));
    ASSERT_TRUE(Frames(20));
    EXPECT_EQ(s->spriteColumns[1], 6) << "player 2's cursor follows the arrows";

    TearDown();
    SetUp();
    GamePlay* g = StartScene<GamePlay>(0, 0, 0, 7, 0, 0);
    ASSERT_TRUE(Frames(GamePlay::kCountdown + 40));
    ASSERT_GT(g->gauges[1], 0);
    ASSERT_TRUE(Tap({Key::Z}));
    EXPECT_EQ(g->gauges[1], 0) << "Z struck for player 2";
    EXPECT_EQ(ReadIni(), kIni) << "the command line is for this run only";
}

TEST_F(ComputerSideOneTest, HoldingButtonTwoLeavesTheSelectScreen) {
    StartScene<Select>(0, 0, 0, 7, 0, 0);
    Hold(Key::X);
    bool left = false;
    for (int f = 0; f < 260 && !left; ++f) {
        ASSERT_TRUE(Frame());
        left = SceneAs<Scene::Title>() != nullptr;
    }
    Release(Key::X);
    EXPECT_TRUE(left) << "the person holding X with the computer did not reach the title";
}

}  // namespace
