// What two machines compare every 60 frames: the smallest difference in a bout's bodies,
// counters or joints, in a menu's cursor, or in the random sequence changes the checksum.
#include <box2d/box2d.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <vector>

#include "Harness.h"
#include "scene/GamePlay.h"
#include "scene/GameSetting.h"
#include "scene/Select.h"
#include "scene/StateDigest.h"
#include "scene/Title.h"

namespace {

using Scene::GamePlay;

// Each call starts a fresh Digest and feeds it the scene through Scene::AddStateDigest, so two
// calls agree only when the state they read is the same; nothing carries over between calls.
uint32_t DigestOf(const Framework::SceneBase* s) {
    Framework::Digest d;
    Scene::AddStateDigest(s, d);
    return d.value();
}

float NextUp(float v) {
    return std::nextafter(v, INFINITY);
}

// One field of a scene's state changed by the least amount it can change.
template <typename S>
struct Nudge {
    // Label shown when a case fails, and the source of the test's name through NameOf.
    const char* what;
    // Changes the scene in place; a lambda per case, so each case can reach whatever member it
    // needs.
    std::function<void(S&)> apply;
};

// Lets gtest print a case by its label rather than as raw bytes.
template <typename S>
void PrintTo(const Nudge<S>& n, std::ostream* os) {
    *os << n.what;
}

// gtest test names may hold only letters, digits and underscores, so every other character becomes
// '_'. For example, "a win more" gives a_win_more. The cast to unsigned char keeps std::isalnum
// defined for bytes above 127.
template <typename S>
std::string NameOf(const ::testing::TestParamInfo<Nudge<S>>& info) {
    std::string name;
    for (const char* c = info.param.what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// One test per GamePlay nudge, each on a fresh bout.
class StateDigestTest : public Harness::GameTest,
                        public ::testing::WithParamInterface<Nudge<GamePlay>> {};

TEST_P(StateDigestTest, ABoutDiffersByTheLeastChange) {
    // Builds the bout scene directly, without going through the menus.
    GamePlay* g = StartScene<GamePlay>(1, 2, 0, 6, 3, 1);
    // Puts a cushion in the bout, since the cushion nudges below work on cushionBodies[0] and
    // cushionAges[0].
    g->spawnCushion();
    ASSERT_TRUE(Frames(220));  // past the countdown, everything moving
    const uint32_t before = DigestOf(g);
    // The same state must give the same checksum, so any difference after the nudge comes from the
    // nudge alone.
    EXPECT_EQ(DigestOf(g), before) << "the same state, the same checksum";
    GetParam().apply(*g);
    EXPECT_NE(DigestOf(g), before) << GetParam().what;
}

// Each case changes one field, most of them by one unit or one ulp; the labels become the test
// names through NameOf.
INSTANTIATE_TEST_SUITE_P(
    Nudges, StateDigestTest,
    ::testing::Values(
        Nudge<GamePlay>{"a wrestler one ulp to the right",
                        [](GamePlay& g) {
                            // Only x moves, by one ulp; y and the angle are written back
                            // unchanged, so a single float differs.
                            b2Body* b = g.playerBodies[1];
                            b->SetTransform(b2Vec2(NextUp(b->GetPosition().x), b->GetPosition().y),
                                            b->GetAngle());
                        }},
        Nudge<GamePlay>{"the roof turned one ulp",
                        [](GamePlay& g) {
                            // Position is kept; only the angle moves, so the checksum must cover
                            // rotation as well as place.
                            g.roofBody->SetTransform(g.roofBody->GetPosition(),
                                                     NextUp(g.roofBody->GetAngle()));
                        }},
        Nudge<GamePlay>{"a tassel falling one ulp faster",
                        [](GamePlay& g) {
                            b2Body* b = g.tasselBodies[0];
                            // Velocity rather than position: a body's motion must count even while
                            // it sits where it was.
                            b->SetLinearVelocity(
                                b2Vec2(b->GetLinearVelocity().x, NextUp(b->GetLinearVelocity().y)));
                        }},
        Nudge<GamePlay>{"the referee spinning one ulp faster",
                        [](GamePlay& g) {
                            // Angular velocity, the one value the nudges above leave out.
                            g.refereeBody->SetAngularVelocity(
                                NextUp(g.refereeBody->GetAngularVelocity()));
                        }},
        Nudge<GamePlay>{"a cushion one ulp lower",
                        [](GamePlay& g) {
                            b2Body* b = g.cushionBodies[0];
                            b->SetTransform(b2Vec2(b->GetPosition().x, NextUp(b->GetPosition().y)),
                                            0.0f);
                        }},
        Nudge<GamePlay>{"the roof torn off",
                        [](GamePlay& g) {
                            // The pointer is cleared after the joint is destroyed, so the scene no
                            // longer holds a freed joint. The checksum must tell a missing joint
                            // from a present one.
                            g.world->DestroyJoint(g.roofJoint);
                            g.roofJoint = nullptr;
                        }},
        Nudge<GamePlay>{"a cushion a frame older", [](GamePlay& g) { ++g.cushionAges[0]; }},
        Nudge<GamePlay>{"the clock a frame on", [](GamePlay& g) { ++g.elapsedFrames; }},
        Nudge<GamePlay>{"a gauge a step fuller", [](GamePlay& g) { g.gauges[1] += 2; }},
        Nudge<GamePlay>{"the banner a step fainter", [](GamePlay& g) { g.fightBannerFade -= 2; }},
        Nudge<GamePlay>{"a win more", [](GamePlay& g) { ++g.wins[0]; }},
        Nudge<GamePlay>{"a player ready for the next bout",
                        [](GamePlay& g) { g.readyForNext[1] = true; }},
        Nudge<GamePlay>{"the scene a frame older", [](GamePlay& g) { ++g.frameCount; }},
        Nudge<GamePlay>{"the select countdown a frame on", [](GamePlay& g) { ++g.startDelay; }},
        Nudge<GamePlay>{"the select start flag up", [](GamePlay& g) { g.starting = true; }},
        Nudge<GamePlay>{"a tassel dropped",
                        [](GamePlay& g) {
                            // Tassel 1 must still hang from its joint after 220 frames; if it has
                            // already fallen, this case fails here.
                            ASSERT_NE(g.tasselJoints[1], nullptr);
                            g.world->DestroyJoint(g.tasselJoints[1]);
                            g.tasselJoints[1] = nullptr;
                        }},
        Nudge<GamePlay>{"a wrestler fallen", [](GamePlay& g) { g.fallen[1] = true; }},
        Nudge<GamePlay>{"the bout decided", [](GamePlay& g) { g.boutDecided = true; }},
        Nudge<GamePlay>{"the verdict a frame nearer", [](GamePlay& g) { --g.decisionDelay; }},
        Nudge<GamePlay>{"a winner named", [](GamePlay& g) { g.winner = 0; }},
        Nudge<GamePlay>{"the fight not started yet", [](GamePlay& g) { g.fightStarted = false; }},
        Nudge<GamePlay>{"the countdown a frame on", [](GamePlay& g) { --g.countdown; }},
        Nudge<GamePlay>{"a sprite cell one column on", [](GamePlay& g) { ++g.spriteColumns[1]; }},
        Nudge<GamePlay>{"a sprite cell one row on", [](GamePlay& g) { ++g.spriteRows[0]; }}),
    NameOf<GamePlay>);

// The same check for the select screen, one field per case.
class SelectDigestTest : public Harness::GameTest,
                         public ::testing::WithParamInterface<Nudge<Scene::Select>> {};

TEST_P(SelectDigestTest, TheSelectScreenDiffersByTheLeastChange) {
    // No frame is stepped, so the digest is taken of the state as the scene starts.
    auto* s = StartScene<Scene::Select>(0, 0, 0, 7, 0, 0);
    const uint32_t before = DigestOf(s);
    GetParam().apply(*s);
    EXPECT_NE(DigestOf(s), before) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Nudges, SelectDigestTest,
    ::testing::Values(
        Nudge<Scene::Select>{"a cell one column on",
                             [](Scene::Select& s) { ++s.spriteColumns[0]; }},
        Nudge<Scene::Select>{"a cell one row on", [](Scene::Select& s) { ++s.spriteRows[1]; }},
        Nudge<Scene::Select>{"the cursor a pixel left", [](Scene::Select& s) { --s.cursorX[1]; }},
        Nudge<Scene::Select>{"the cursor a pixel down", [](Scene::Select& s) { ++s.cursorY[0]; }},
        Nudge<Scene::Select>{"a player ready", [](Scene::Select& s) { s.ready[0] = 1; }},
        Nudge<Scene::Select>{"a win more", [](Scene::Select& s) { ++s.wins[1]; }},
        Nudge<Scene::Select>{"the start countdown a frame on",
                             [](Scene::Select& s) { ++s.startDelay; }},
        Nudge<Scene::Select>{"both ready to start", [](Scene::Select& s) { s.starting = true; }}),
    NameOf<Scene::Select>);

// The same check for the rules screen.
class RulesDigestTest : public Harness::GameTest,
                        public ::testing::WithParamInterface<Nudge<Scene::GameSetting>> {};

TEST_P(RulesDigestTest, TheRulesScreenDiffersByTheLeastChange) {
    // Started with no arguments, so the screen holds its default values.
    auto* s = StartScene<Scene::GameSetting>();
    const uint32_t before = DigestOf(s);
    GetParam().apply(*s);
    EXPECT_NE(DigestOf(s), before) << GetParam().what;
}

// The first and fourth values are nudged, so values other than the first must reach the checksum.
INSTANTIATE_TEST_SUITE_P(
    Nudges, RulesDigestTest,
    ::testing::Values(Nudge<Scene::GameSetting>{"the cursor a row down",
                                                [](Scene::GameSetting& s) { ++s.cursor; }},
                      Nudge<Scene::GameSetting>{"the bar a pixel on",
                                                [](Scene::GameSetting& s) { ++s.barOffset; }},
                      Nudge<Scene::GameSetting>{"the first value a step up",
                                                [](Scene::GameSetting& s) { ++s.values[0]; }},
                      Nudge<Scene::GameSetting>{"the fourth value a step up",
                                                [](Scene::GameSetting& s) { ++s.values[3]; }}),
    NameOf<Scene::GameSetting>);

// The same check for the title, whose background animation is part of its state.
class TitleDigestTest : public Harness::GameTest,
                        public ::testing::WithParamInterface<Nudge<Scene::Title>> {};

TEST_P(TitleDigestTest, TheTitleDiffersByTheLeastChange) {
    auto* s = StartScene<Scene::Title>();
    const uint32_t before = DigestOf(s);
    GetParam().apply(*s);
    EXPECT_NE(DigestOf(s), before) << GetParam().what;
}

// Five different fallers are nudged, one field each, so the checksum must cover every field of
// more than the first faller.
INSTANTIATE_TEST_SUITE_P(
    Nudges, TitleDigestTest,
    ::testing::Values(
        Nudge<Scene::Title>{"the cursor a row down", [](Scene::Title& title) { ++title.cursor; }},
        Nudge<Scene::Title>{"the bar a pixel on", [](Scene::Title& title) { ++title.barOffset; }},
        Nudge<Scene::Title>{"the back scrolled", [](Scene::Title& title) { ++title.scrollX; }},
        Nudge<Scene::Title>{"the back scrolled down", [](Scene::Title& title) { ++title.scrollY; }},
        Nudge<Scene::Title>{"the scroll faster", [](Scene::Title& title) { ++title.scrollSpeedX; }},
        Nudge<Scene::Title>{"the scroll faster down",
                            [](Scene::Title& title) { ++title.scrollSpeedY; }},
        Nudge<Scene::Title>{"a faller woken",
                            [](Scene::Title& title) { title.fallers[0].active ^= 1; }},
        Nudge<Scene::Title>{"a faller a step right",
                            [](Scene::Title& title) { ++title.fallers[1].x; }},
        Nudge<Scene::Title>{"a faller a step lower",
                            [](Scene::Title& title) { ++title.fallers[2].y; }},
        Nudge<Scene::Title>{"a faller falling faster",
                            [](Scene::Title& title) { ++title.fallers[3].vy; }},
        Nudge<Scene::Title>{"a faller turned",
                            [](Scene::Title& title) { ++title.fallers[4].angle; }}),
    NameOf<Scene::Title>);

// Checks that go beyond a single change: undoing changes and comparing scenes of different kinds.
class MenuDigestTest : public Harness::GameTest {};

TEST_F(MenuDigestTest, MenusDifferByCursorAndChoice) {
    auto* s = StartScene<Scene::Select>(0, 0, 0, 7, 0, 0);
    const uint32_t select = DigestOf(s);
    // A move of 16 in one direction and back again.
    s->cursorX[1] -= 16;
    EXPECT_NE(DigestOf(s), select);
    s->cursorX[1] += 16;
    s->ready[0] = 1;
    EXPECT_NE(DigestOf(s), select);
    s->ready[0] = 0;
    // With both changes undone, the first checksum returns, so the digest follows the present
    // state and not its history.
    EXPECT_EQ(DigestOf(s), select);

    // Built directly and never entered, and still digested like a running scene.
    Scene::GameSetting rules;
    const uint32_t before = DigestOf(&rules);
    // Two scenes at rest, of different kinds, must not share a checksum.
    EXPECT_NE(before, select) << "which scene it is counts";
    ++rules.values[2];
    EXPECT_NE(DigestOf(&rules), before);
}

// Both machines draw from the host's seed; the state of the sequence is part of the checksum.
TEST(RandomSeedTest, TheSameSeedGivesTheSameNumbersAndState) {
    // Run before seeding, so that hooks left from earlier tests do not change the random calls
    // below.
    Platform::ResetHooks();
    Platform::SeedRandom(12345);
    const uint32_t start = Platform::RandomDigest();
    std::vector<int> first;
    // Six draws with different bounds; they move the sequence and give the numbers that are
    // checked below.
    for (int max : {1, 192, 500, 100, 640, 7}) first.push_back(Platform::Random(max));
    const uint32_t after = Platform::RandomDigest();
    // Drawing advances the sequence's state, and the checksum shows it.
    EXPECT_NE(after, start);
    Platform::SeedRandom(12345);
    // Seeding again puts back the very state that the first seeding gave.
    EXPECT_EQ(Platform::RandomDigest(), start);
    std::vector<int> again;
    for (int max : {1, 192, 500, 100, 640, 7}) again.push_back(Platform::Random(max));
    // The same seed gives the same numbers and ends in the same state.
    EXPECT_EQ(again, first);
    EXPECT_EQ(Platform::RandomDigest(), after);
    // Seeds one apart must give different states.
    Platform::SeedRandom(12346);
    EXPECT_NE(Platform::RandomDigest(), start);
    // The checks treat the bound as inclusive: a thousand draws from Random(3) must each lie
    // between 0 and 3.
    for (int i = 0; i < 1000; ++i) {
        const int v = Platform::Random(3);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 3);
    }
}

}  // namespace
