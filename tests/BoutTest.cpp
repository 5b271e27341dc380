// The bout: its world, the strikes, the rules from countdown to verdict, the roof and the
// gallery, and what the players see of it.
#include <box2d/box2d.h>

#include <cmath>

#include "Harness.h"
#include "framework/InputControl.h"
#include "framework/rc/Resources.h"
#include "scene/GamePlay.h"
#include "scene/GameSetting.h"
#include "scene/Select.h"

namespace {

using Framework::SceneBase;
using Harness::GameTest;
using Scene::GamePlay;

class BoutTest : public GameTest {
  protected:
    /// Starts the game with these settings and puts a fresh bout in place (input applied).
    GamePlay* StartBout(const std::string& ini = "[Game]\nGallery=0\n", int wins1 = 0,
                        int wins2 = 0, int column1 = 0, int column2 = 7) {
        WriteIni(ini);
        return StartScene<GamePlay>(column1, 0, wins1, column2, 0, wins2);
    }
    /// One update without drawing: samples the inputs as a frame does, then Update().
    SceneBase* Step(GamePlay* g) {
        app().inputs[0].SampleInput();
        app().inputs[1].SampleInput();
        SceneBase* next = g->Update();
        ++g->frameCount;
        return next;
    }
    void Steps(GamePlay* g, int n) {
        for (int i = 0; i < n; ++i) ASSERT_EQ(Step(g), g);
    }
    static void Throw(b2Body* b) { b->SetTransform(b2Vec2(-10.0f, 30.0f), 0.0f); }
    static std::vector<float> Snapshot(const GamePlay* g) {
        std::vector<float> v;
        for (const b2Body* b = g->world->GetBodyList(); b; b = b->GetNext()) {
            v.push_back(b->GetPosition().x);
            v.push_back(b->GetPosition().y);
            v.push_back(b->GetAngle());
        }
        return v;
    }
};

TEST_F(BoutTest, BodiesHaveTheirMassesAndPlaces) {
    GamePlay* g = StartBout();
    EXPECT_NEAR(g->stageBody->GetMass(), 1152.0f, 0.01f);
    EXPECT_NEAR(g->playerBodies[0]->GetMass(), 89.6f, 0.001f);
    EXPECT_NEAR(g->playerBodies[1]->GetMass(), 89.6f, 0.001f);
    EXPECT_NEAR(g->refereeBody->GetMass(), 38.4f, 0.001f);
    EXPECT_NEAR(g->roofBody->GetMass(), 655.36f, 0.01f);
    EXPECT_NEAR(g->tasselBodies[0]->GetMass(), 2.816f, 0.0001f);
    EXPECT_EQ(g->pillarBody->GetType(), b2_staticBody);
    EXPECT_EQ(g->roofHangerBody->GetType(), b2_staticBody);
    EXPECT_EQ(g->stageBody->GetPosition(), b2Vec2(32.0f, 43.2f));
    EXPECT_EQ(g->playerBodies[0]->GetPosition(), b2Vec2(25.6f, 38.4f));
    EXPECT_EQ(g->playerBodies[1]->GetPosition(), b2Vec2(38.4f, 38.4f));
    EXPECT_EQ(g->tasselBodies[1]->GetPosition(), b2Vec2(48.0f, 25.6f));
    EXPECT_FALSE(g->world->GetAllowSleeping());
    int joints = 0;
    for (b2Joint* j = g->world->GetJointList(); j; j = j->GetNext()) ++joints;
    EXPECT_EQ(joints, 3);
}

TEST_F(BoutTest, NothingMovesForTenMinutesWithoutStrikes) {
    GamePlay* g = StartBout();
    const std::vector<float> start = Snapshot(g);
    Steps(g, 210 + 36000);
    const std::vector<float> end = Snapshot(g);
    for (size_t i = 0; i < start.size(); ++i) EXPECT_NEAR(end[i], start[i], 0.1f) << "value " << i;
    EXPECT_FALSE(g->fallen[0] || g->fallen[1]);
    EXPECT_EQ(g->elapsedFrames, 36000);
}

TEST_F(BoutTest, CountdownThenFightTimeline) {
    GamePlay* g = StartBout();
    Hold(Harness::kZ);  // player 1's strike key: nothing during the countdown
    Steps(g, 209);
    EXPECT_FALSE(g->fightStarted);
    EXPECT_EQ(g->gauges[0], 0);
    Release(Harness::kZ);
    Steps(g, 1);  // update 210 ends the countdown
    EXPECT_TRUE(g->fightStarted);
    EXPECT_EQ(g->countdown, 0);
    EXPECT_EQ(g->elapsedFrames, 0);
    EXPECT_EQ(g->stageBody->GetLinearVelocity(), b2Vec2(0.0f, 0.0f))
        << "the world has not stepped yet";
    Hold(Harness::kZ);
    rec.Clear();
    Steps(g, 1);  // update 211: the first step, and the weakest strike
    EXPECT_EQ(g->elapsedFrames, 1);
    EXPECT_EQ(rec.CountSound(Framework::Rc::hit16.handle), 1);
    EXPECT_LT(g->stageBody->GetLinearVelocity().y, 0.0f) << "struck upwards";
    EXPECT_EQ(g->gauges[0], 0);
    EXPECT_EQ(g->gauges[1], 2);
    Steps(g, 5);  // held: player 1's gauge stays, player 2's runs
    EXPECT_EQ(g->gauges[0], 0);
    EXPECT_EQ(g->gauges[1], 12);
    Release(Harness::kZ);
    Steps(g, 1);
    EXPECT_EQ(g->gauges[0], 2) << "the release frame already counts as up";
}

TEST_F(BoutTest, GaugeRunsToExactly256ThenStartsAgainAt2) {
    GamePlay* g = StartBout();
    Steps(g, 210);
    std::vector<int> seen;
    for (int i = 0; i < 130; ++i) {
        Steps(g, 1);
        seen.push_back(g->gauges[0]);
    }
    EXPECT_EQ(seen[0], 2);
    EXPECT_EQ(seen[127], 256);
    EXPECT_EQ(seen[128], 2);
    EXPECT_EQ(seen[129], 4);
}

TEST_F(BoutTest, FullStrikeTipsTheRingOntoTheOpponentAndTheVerdictWaits30Updates) {
    for (int side : {0, 1}) {
        TearDown();
        SetUp();
        ended = false;
        GamePlay* g = StartBout("[Input]\nDevice=3\n[Game]\nGallery=0\nWin=0\n");
        Steps(g, 210 + 128);  // both gauges are full now
        ASSERT_EQ(g->gauges[side], 256);
        const int key = side == 0 ? Harness::kZ : Harness::kM;
        Hold(key);
        Steps(g, 1);
        Release(key);
        Steps(g, 5);
        // Struck from below on one side, the ring turns away from the striker.
        EXPECT_EQ(g->stageBody->GetAngle() > 0.0f, side == 0) << "side " << side;
        int t = 0;
        while (!g->fallen[0] && !g->fallen[1] && g->frameCount < 1000) Steps(g, 1);
        t = g->frameCount;
        ASSERT_TRUE(g->fallen[1 - side]) << "the opponent goes first; side " << side;
        Steps(g, 29);  // updates t + 1 .. t + 29
        EXPECT_FALSE(g->boutDecided);
        Steps(g, 1);  // update t + 30
        EXPECT_TRUE(g->boutDecided);
        EXPECT_EQ(g->elapsedFrames, t + 29 - 210) << "world steps before the deciding update";
        if (!g->fallen[side]) {
            EXPECT_EQ(g->winner, side);
        }
        Steps(g, 50);
        EXPECT_EQ(g->elapsedFrames, t + 29 - 210) << "the clock stops at the verdict";
    }
}

TEST_F(BoutTest, SecondFallWithinThirtyUpdatesIsADraw) {
    for (int delay : {0, 30, 31}) {
        TearDown();
        SetUp();
        ended = false;
        GamePlay* g = StartBout("[Game]\nGallery=0\nWin=0\n");
        Steps(g, 220);
        Throw(g->playerBodies[0]);
        Steps(g, 1);  // update t
        ASSERT_TRUE(g->fallen[0]);
        Steps(g, delay);
        Throw(g->playerBodies[1]);
        Steps(g, 1);  // update t + delay + 1 ... the second is seen in it
        Steps(g, 40);
        ASSERT_TRUE(g->boutDecided);
        // Seen in update t + delay + 1: a draw when that is at most t + 30.
        EXPECT_EQ(g->winner, delay + 1 <= 30 ? -1 : 1)
            << "second fall " << delay + 1 << " updates later";
    }
}

TEST_F(BoutTest, OutOfAreaMarginIsSixteenPixelsTruncatedTowardZero) {
    const struct {
        float x, y;
        bool out;
    } cases[] = {{-1.6f, 30.0f, false}, {-1.69f, 30.0f, false}, {-1.71f, 30.0f, true},
                 {65.6f, 30.0f, false}, {65.71f, 30.0f, true},  {32.0f, -1.69f, false},
                 {32.0f, -1.71f, true}, {32.0f, 49.69f, false}, {32.0f, 49.71f, true}};
    GamePlay* g = StartBout();
    for (const auto& c : cases) {
        g->fallen[0] = false;
        g->playerBodies[0]->SetTransform(b2Vec2(c.x, c.y), 0.0f);
        Steps(g, 1);  // countdown: the world stands still
        EXPECT_EQ(g->fallen[0], c.out) << c.x << ", " << c.y;
    }
}

TEST_F(BoutTest, ConfirmationCountsOnlyPressesAfterTheVerdict) {
    GamePlay* g = StartBout("[Input]\nDevice=3\n[Game]\nGallery=0\nWin=2\n");
    Steps(g, 220);
    Throw(g->playerBodies[1]);
    Hold(Harness::kX);  // player 1's button 2, held from before the verdict
    Steps(g, 40);
    ASSERT_TRUE(g->boutDecided);
    EXPECT_FALSE(g->readyForNext[0]) << "holding is no new press";
    Release(Harness::kX);
    Steps(g, 1);
    Hold(Harness::kX);
    Steps(g, 1);
    EXPECT_TRUE(g->readyForNext[0]);
    Hold(Harness::kComma);
    SceneBase* next = Step(g);
    EXPECT_NE(dynamic_cast<GamePlay*>(next), nullptr) << "1 to 0 of 2: another bout";
    delete next;
}

struct ProgressionCase {
    int winIndex, wins1, wins2;
    int fall;  ///< who is thrown out: 0 player 1, 1 player 2, 2 both (a draw)
    const char* next;
    int after1, after2;
};

TEST_F(BoutTest, MatchProgression) {
    const ProgressionCase cases[] = {
        {2, 1, 0, 1, "GameSetting", 2, 0},   {2, 1, 0, 0, "GamePlay", 1, 1},
        {1, 0, 0, 2, "GamePlay", 0, 0},      {0, 3, 5, 2, "Select", 3, 5},
        {0, 3, 5, 1, "Select", 4, 5},        {7, 29, 0, 1, "GameSetting", 30, 0},
        {7, 0, 29, 0, "GameSetting", 0, 30}, {4, 4, 4, 2, "GamePlay", 4, 4},
        {99, 2, 2, 0, "Select", 2, 3},       {-1, 0, 0, 1, "Select", 1, 0},
    };
    for (const ProgressionCase& c : cases) {
        TearDown();
        SetUp();
        ended = false;
        GamePlay* g = StartBout(
            "[Input]\nDevice=3\n[Game]\nGallery=0\nWin=" + std::to_string(c.winIndex) + "\n",
            c.wins1, c.wins2, 2, 5);
        Steps(g, 215);
        if (c.fall != 1) Throw(g->playerBodies[0]);
        if (c.fall != 0) Throw(g->playerBodies[1]);
        Steps(g, 31);
        ASSERT_TRUE(g->boutDecided);
        Hold(Harness::kX);
        Hold(Harness::kComma);
        SceneBase* next = Step(g);
        Release(Harness::kX);
        Release(Harness::kComma);
        const std::string label = "Win " + std::to_string(c.winIndex) + " from " +
                                  std::to_string(c.wins1) + ":" + std::to_string(c.wins2) +
                                  " fall " + std::to_string(c.fall);
        if (std::string(c.next) == "GamePlay") {
            auto* b = dynamic_cast<GamePlay*>(next);
            ASSERT_NE(b, nullptr) << label;
            EXPECT_EQ(b->wins[0], c.after1) << label;
            EXPECT_EQ(b->wins[1], c.after2) << label;
            EXPECT_EQ(b->spriteColumns[1], 5) << label;
        } else if (std::string(c.next) == "Select") {
            auto* s = dynamic_cast<Scene::Select*>(next);
            ASSERT_NE(s, nullptr) << label;
            EXPECT_EQ(s->wins[0], c.after1) << label;
            EXPECT_EQ(s->wins[1], c.after2) << label;
            EXPECT_EQ(s->spriteColumns[0], 2) << label;
            EXPECT_EQ(s->cursorX[1], 5 * 56) << label << ": cursors on the chosen cells";
        } else {
            EXPECT_NE(dynamic_cast<Scene::GameSetting*>(next), nullptr) << label;
            EXPECT_EQ(g->wins[0], c.after1) << label;
            EXPECT_EQ(g->wins[1], c.after2) << label;
        }
        delete next;
    }
}

TEST_F(BoutTest, GalleryThrowsOnItsSchedule) {
    GamePlay* g = StartBout("[Game]\nGallery=1\nRoof=3\n");
    Steps(g, 210);
    std::vector<int> throws;
    for (int u = 0; u < 1300; ++u) {
        const int e = g->elapsedFrames;
        Steps(g, 1);
        for (int k = 0; k < GamePlay::kCushionSlots; ++k) {
            if (!g->cushionBodies[k]) continue;
            throws.push_back(e);
            // Cleared at once, so that full slots never hide a throw.
            g->world->DestroyBody(g->cushionBodies[k]);
            g->cushionBodies[k] = nullptr;
        }
    }
    const std::vector<int> first(throws.begin(), throws.begin() + 9);
    EXPECT_EQ(first, (std::vector<int>{180, 240, 300, 360, 420, 480, 540, 570, 600}));
    const int at1260 = int(std::count(throws.begin(), throws.end(), 1260));
    EXPECT_EQ(at1260, 2) << "the third stream joins at 1260";
    EXPECT_EQ(std::count(throws.begin(), throws.end(), 1275), 1);
}

TEST_F(BoutTest, CushionSlotsFillAgeOutAndFallAway) {
    GamePlay* g = StartBout();
    for (int k = 0; k < 16; ++k) EXPECT_EQ(g->spawnCushion(), k);
    EXPECT_EQ(g->spawnCushion(), -1);
    g->cushionBodies[3]->SetTransform(b2Vec2(30.0f, 49.7f), 0.0f);
    Steps(g, 1);
    EXPECT_EQ(g->cushionBodies[3], nullptr) << "fallen below the screen";
    EXPECT_EQ(g->spawnCushion(), 3);
    g->cushionAges[5] = 899;
    Steps(g, 1);
    EXPECT_NE(g->cushionBodies[5], nullptr);
    Steps(g, 1);
    EXPECT_EQ(g->cushionBodies[5], nullptr) << "gone after 900 updates";
}

TEST_F(BoutTest, CushionDrawsFourRandomNumbersInOrder) {
    GamePlay* g = StartBout();
    std::vector<int> maxima;
    std::vector<int> answers = {0, 192, 500, 100};  // from the right, lowest, strongest, highest
    Platform::GetHooks().random = [&](int max) {
        maxima.push_back(max);
        int v = answers.front();
        answers.erase(answers.begin());
        return v;
    };
    const int slot = g->spawnCushion();
    EXPECT_EQ(maxima, (std::vector<int>{1, 192, 500, 100}));
    b2Body* c = g->cushionBodies[slot];
    EXPECT_EQ(c->GetPosition(), b2Vec2(64.0f, float((240 - 32 + 192) / 10.0)));
    EXPECT_NEAR(c->GetMass(), 38.01f, 0.01f);
    g->fightStarted = true;
    Steps(g, 1);
    // Pushed left at (50000 + 100 * 500) for one step of 1/60 s.
    EXPECT_NEAR(c->GetLinearVelocity().x, -100000.0f / c->GetMass() / 60.0f, 0.01f);
}

TEST_F(BoutTest, RoofBreaksAtItsSettingsThresholds) {
    const struct {
        int roof;
        float roofAngle;
        bool roofBreaks;
        float tasselAngle;
        bool tasselBreaks;
    } cases[] = {
        {0, 0.157f, false, 1.570f, false}, {0, 0.158f, true, 1.571f, true},
        {0, -0.158f, true, -1.571f, true}, {1, 0.314f, false, 2.356f, false},
        {1, 0.315f, true, 2.357f, true},   {2, 0.471f, false, 3.141f, false},
        {2, 0.472f, true, 3.142f, true},   {3, 3.0f, false, 3.0f, false},
        {5, 3.0f, false, 3.0f, false},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        ended = false;
        GamePlay* g = StartBout("[Game]\nGallery=0\nRoof=" + std::to_string(c.roof) + "\n");
        g->roofBody->SetTransform(g->roofBody->GetPosition(), c.roofAngle);
        g->tasselBodies[0]->SetTransform(g->tasselBodies[0]->GetPosition(),
                                         c.roofAngle + c.tasselAngle);
        g->tasselBodies[0]->SetLinearVelocity(b2Vec2(3.0f, -2.0f));
        Steps(g, 1);
        EXPECT_EQ(g->roofJoint == nullptr, c.roofBreaks)
            << "roof " << c.roof << " at " << c.roofAngle;
        EXPECT_EQ(g->tasselJoints[0] == nullptr, c.tasselBreaks)
            << "roof " << c.roof << " tassel " << c.tasselAngle;
        EXPECT_NE(g->tasselJoints[1], nullptr);
        if (c.tasselBreaks) {
            EXPECT_EQ(g->tasselBodies[0]->GetLinearVelocity(), b2Vec2(0.0f, 10.0f));
        }
    }
}

TEST_F(BoutTest, BoutsAreDeterministicAndSpritesChangeNoPhysics) {
    std::vector<std::vector<float>> results;
    for (int column : {0, 0, 3}) {
        TearDown();
        SetUp();
        ended = false;
        GamePlay* g = StartBout("[Input]\nDevice=3\n[Game]\nGallery=1\nRoof=0\n", 0, 0, column, 6);
        for (int u = 0; u < 1200; ++u) {
            // A fixed script of strikes by both players.
            if (u % 97 == 50) Hold(Harness::kZ);
            if (u % 97 == 52) Release(Harness::kZ);
            if (u % 61 == 30) Hold(Harness::kM);
            if (u % 61 == 33) Release(Harness::kM);
            Steps(g, 1);
        }
        results.push_back(Snapshot(g));
        Platform::ReleaseAllInput();
    }
    EXPECT_EQ(results[0], results[1]) << "same input, same bout";
    EXPECT_EQ(results[0], results[2]) << "another picture, same bout";
}

// What the player sees, drawn through the real loop.
class BoutHudTest : public BoutTest {
  protected:
    const Harness::TextDraw* Centre() {
        for (const auto& t : rec.texts)
            if (t.y == 232) return &t;
        return nullptr;
    }
};

TEST_F(BoutHudTest, CountdownDigitsAndBanner) {
    StartBout();
    const struct {
        int frame;
        const char* digit;
    } cases[] = {{1, nullptr}, {30, nullptr}, {31, "３"},  {90, "３"},
                 {91, "２"},   {150, "２"},   {151, "１"}, {209, "１"}};
    int frame = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(Frames(c.frame - frame));
        frame = c.frame;
        const Harness::TextDraw* t = Centre();
        if (!c.digit) {
            EXPECT_EQ(t, nullptr) << "frame " << c.frame;
            continue;
        }
        ASSERT_NE(t, nullptr) << "frame " << c.frame;
        EXPECT_EQ(t->text, c.digit);
        EXPECT_EQ(t->x, 312);
        EXPECT_EQ(t->color, Harness::kWhite);
    }
    ASSERT_TRUE(Frame());  // 210: the fight starts, the banner shows
    const Harness::TextDraw* banner = rec.FindText("F I G H T !");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->x, 280);
    EXPECT_EQ(banner->color, Platform::MakeColor(255, 255, 0));
    EXPECT_EQ(banner->state.blendMode, 1);
    EXPECT_EQ(banner->state.blendParam, 256);
    EXPECT_EQ(rec.boxes[0].state.blendParam, 192);
    ASSERT_TRUE(Frames(127));
    banner = rec.FindText("F I G H T !");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->state.blendParam, 2);
    ASSERT_TRUE(Frame());
    EXPECT_EQ(rec.FindText("F I G H T !"), nullptr);
}

TEST_F(BoutHudTest, ResultBandsAndBlinkingPrompt) {
    const struct {
        const char* ini;
        int wins1, fall;
        const char* text;
        Platform::Color textColour, band;
    } cases[] = {
        {"[Game]\nGallery=0\nWin=2\n", 0, 1, "勝ち：プレイヤー１", Harness::kRed, Harness::kBlack},
        {"[Game]\nGallery=0\nWin=2\n", 0, 0, "勝ち：プレイヤー２", Harness::kGreen,
         Harness::kBlack},
        {"[Game]\nGallery=0\nWin=2\n", 0, 2, "　　同　　体", Harness::kWhite, Harness::kBlack},
        {"[Game]\nGallery=0\nWin=2\n", 1, 1, "優勝：プレイヤー１", Harness::kWhite, Harness::kRed},
        {"[Game]\nGallery=0\nWin=1\n", 0, 0, "優勝：プレイヤー２", Harness::kWhite,
         Harness::kGreen},
        {"[Game]\nGallery=0\nWin=0\n", 9, 1, "勝ち：プレイヤー１", Harness::kRed, Harness::kBlack},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        ended = false;
        GamePlay* g = StartBout(c.ini, c.wins1);
        ASSERT_TRUE(Frames(340));  // past the start banner
        if (c.fall != 1) Throw(g->playerBodies[0]);
        if (c.fall != 0) Throw(g->playerBodies[1]);
        ASSERT_TRUE(Frames(31));
        ASSERT_TRUE(g->boutDecided);
        const Harness::TextDraw* t = Centre();
        ASSERT_NE(t, nullptr) << c.text;
        EXPECT_EQ(t->text, c.text);
        EXPECT_EQ(t->x, 248);
        EXPECT_EQ(t->color, c.textColour) << c.text;
        bool band = false;
        for (const auto& b : rec.boxes)
            band = band || (b.y1 == 224 && b.y2 == 256 && b.color == c.band);
        EXPECT_TRUE(band) << c.text;
        // The prompt shows while (n / 32) is odd.
        int shown = 0, hidden = 0;
        for (int i = 0; i < 64; ++i) {
            ASSERT_TRUE(Frame());
            const int n = g->frameCount - 1;
            const Harness::TextDraw* p = rec.FindText("両プレイヤーともボタン２を押してください");
            EXPECT_EQ(p != nullptr, (n / 32) % 2 == 1) << "n " << n;
            if (p) {
                EXPECT_EQ(p->x, 160);
                EXPECT_EQ(p->y, 264);
            }
            (p ? shown : hidden)++;
        }
        EXPECT_EQ(shown, 32);
    }
}

TEST_F(BoutHudTest, ScoreBarGaugesAndClock) {
    GamePlay* g = StartBout("[Game]\nGallery=0\n", 3, 1);
    ASSERT_TRUE(Frame());
    ASSERT_NE(rec.FindText("00:00'00'"), nullptr);
    EXPECT_EQ(rec.FindText("00:00'00'")->x, 288);
    EXPECT_EQ(rec.FindText("WIN")->x, 308);
    EXPECT_EQ(rec.FindText("03")->x, 240);
    EXPECT_EQ(rec.FindText("03")->color, Harness::kRed);
    EXPECT_EQ(rec.FindText("01")->x, 384);
    EXPECT_EQ(rec.FindText("01")->color, Harness::kGreen);
    auto boxAt = [&](int x1, int y1) -> const Harness::BoxDraw* {
        const Harness::BoxDraw* found = nullptr;
        for (const auto& b : rec.boxes)
            if (b.x1 == x1 && b.y1 == y1) found = &b;
        return found;
    };
    ASSERT_NE(boxAt(0, 463), nullptr);
    EXPECT_EQ(boxAt(0, 463)->color, Platform::MakeColor(175, 0, 0)) << "player 1 leads";
    EXPECT_EQ(boxAt(0, 463)->state.blendParam, 64);
    g->wins[1] = 5;
    g->gauges[0] = 0;
    g->gauges[1] = 256;
    g->boutDecided = true;  // freezes the clock and the gauges
    g->elapsedFrames = 3599;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(boxAt(0, 463)->color, Platform::MakeColor(0, 175, 0));
    EXPECT_NE(rec.FindText("00:59'98'"), nullptr);
    // Each gauge: black frame, red ground, green fill of gauge / 2 px.
    EXPECT_EQ(boxAt(4, 472)->x2, 4);
    EXPECT_EQ(boxAt(508, 472)->x2, 636);
    EXPECT_EQ(boxAt(508, 472)->color, Harness::kGreen);
    EXPECT_EQ(boxAt(3, 471)->x2, 133);
    g->wins[0] = 5;
    g->elapsedFrames = 360000;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(boxAt(0, 463)->color, Harness::kWhite) << "level scores";
    EXPECT_NE(rec.FindText("00:00'00'"), nullptr);
}

TEST_F(BoutHudTest, SpritesFaceEachOtherAndCushionsBlink) {
    GamePlay* g = StartBout("[Game]\nGallery=0\n", 0, 0, 2, 7);
    ASSERT_TRUE(Frame());
    auto drawsOf = [&](int handle) {
        std::vector<Harness::ImageDraw> v;
        for (const auto& d : rec.images)
            if (d.handle == handle) v.push_back(d);
        return v;
    };
    const int h1 = Framework::Rc::player[2].handle, h2 = Framework::Rc::player[7].handle;
    ASSERT_EQ(drawsOf(h1).size(), 1u);
    EXPECT_FALSE(drawsOf(h1)[0].mirror);
    EXPECT_TRUE(drawsOf(h2)[0].mirror);
    EXPECT_EQ(drawsOf(h1)[0].cx, 256);
    EXPECT_EQ(drawsOf(h1)[0].cy, 384);
    EXPECT_EQ(drawsOf(h1)[0].scale, 2.0);
    g->playerBodies[1]->SetTransform(g->playerBodies[0]->GetPosition(), 0.0f);  // equal x
    ASSERT_TRUE(Frame());
    EXPECT_FALSE(drawsOf(h1)[0].mirror);
    EXPECT_TRUE(drawsOf(h2)[0].mirror);
    g->playerBodies[1]->SetTransform(b2Vec2(10.0f, 38.4f), 0.0f);  // player 2 on the left
    ASSERT_TRUE(Frame());
    EXPECT_TRUE(drawsOf(h1)[0].mirror);
    EXPECT_FALSE(drawsOf(h2)[0].mirror);

    g->spawnCushion();
    for (int k = 1; k < 16; ++k) g->spawnCushion();
    const struct {
        int age;
        bool drawn;
    } ages[] = {{598, true}, {599, true}, {607, true}, {608, false}, {615, false}, {616, true}};
    for (const auto& a : ages) {
        for (int k = 0; k < 16; ++k) g->cushionAges[k] = a.age - 1;  // the update adds one
        ASSERT_TRUE(Frame());
        int cushions = 0;
        bool lastSet = false;
        for (const auto& d : rec.images)
            for (int c = 0; c < 8; ++c)
                if (d.handle == Framework::Rc::cushion[c].handle) {
                    ++cushions;
                    lastSet = lastSet || c >= 4;
                }
        EXPECT_EQ(cushions, a.drawn ? 16 : 0) << "age " << a.age;
        if (a.drawn) {
            EXPECT_TRUE(lastSet) << "slot 15 uses the second set";
        }
    }
}

}  // namespace
