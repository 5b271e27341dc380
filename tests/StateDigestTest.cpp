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

namespace {

using Scene::GamePlay;

uint32_t DigestOf(const Framework::SceneBase* s) {
    Framework::Digest d;
    Scene::AddStateDigest(s, d);
    return d.value();
}

float NextUp(float v) {
    return std::nextafter(v, INFINITY);
}

struct Nudge {
    const char* what;
    std::function<void(GamePlay&)> apply;
};

void PrintTo(const Nudge& n, std::ostream* os) {
    *os << n.what;
}

class StateDigestTest : public Harness::GameTest, public ::testing::WithParamInterface<Nudge> {};

TEST_P(StateDigestTest, ABoutDiffersByTheLeastChange) {
    GamePlay* g = StartScene<GamePlay>(1, 2, 0, 6, 3, 1);
    g->spawnCushion();
    ASSERT_TRUE(Frames(220));  // past the countdown, everything moving
    const uint32_t before = DigestOf(g);
    EXPECT_EQ(DigestOf(g), before) << "the same state, the same checksum";
    GetParam().apply(*g);
    EXPECT_NE(DigestOf(g), before) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Nudges, StateDigestTest,
    ::testing::Values(
        Nudge{"a wrestler one ulp to the right",
              [](GamePlay& g) {
                  b2Body* b = g.playerBodies[1];
                  b->SetTransform(b2Vec2(NextUp(b->GetPosition().x), b->GetPosition().y),
                                  b->GetAngle());
              }},
        Nudge{"the roof turned one ulp",
              [](GamePlay& g) {
                  g.roofBody->SetTransform(g.roofBody->GetPosition(),
                                           NextUp(g.roofBody->GetAngle()));
              }},
        Nudge{"a tassel falling one ulp faster",
              [](GamePlay& g) {
                  b2Body* b = g.tasselBodies[0];
                  b->SetLinearVelocity(
                      b2Vec2(b->GetLinearVelocity().x, NextUp(b->GetLinearVelocity().y)));
              }},
        Nudge{"the referee spinning one ulp faster",
              [](GamePlay& g) {
                  g.refereeBody->SetAngularVelocity(NextUp(g.refereeBody->GetAngularVelocity()));
              }},
        Nudge{"a cushion one ulp lower",
              [](GamePlay& g) {
                  b2Body* b = g.cushionBodies[0];
                  b->SetTransform(b2Vec2(b->GetPosition().x, NextUp(b->GetPosition().y)), 0.0f);
              }},
        Nudge{"the roof torn off",
              [](GamePlay& g) {
                  g.world->DestroyJoint(g.roofJoint);
                  g.roofJoint = nullptr;
              }},
        Nudge{"a cushion a frame older", [](GamePlay& g) { ++g.cushionAges[0]; }},
        Nudge{"the clock a frame on", [](GamePlay& g) { ++g.elapsedFrames; }},
        Nudge{"a gauge a step fuller", [](GamePlay& g) { g.gauges[1] += 2; }},
        Nudge{"the banner a step fainter", [](GamePlay& g) { g.fightBannerFade -= 2; }},
        Nudge{"a win more", [](GamePlay& g) { ++g.wins[0]; }},
        Nudge{"a player ready for the next bout", [](GamePlay& g) { g.readyForNext[1] = true; }},
        Nudge{"the scene a frame older", [](GamePlay& g) { ++g.frameCount; }}),
    [](const ::testing::TestParamInfo<Nudge>& testInfo) {
        std::string name;
        for (const char* c = testInfo.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

class MenuDigestTest : public Harness::GameTest {};

TEST_F(MenuDigestTest, MenusDifferByCursorAndChoice) {
    auto* s = StartScene<Scene::Select>(0, 0, 0, 7, 0, 0);
    const uint32_t select = DigestOf(s);
    s->cursorX[1] -= 16;
    EXPECT_NE(DigestOf(s), select);
    s->cursorX[1] += 16;
    s->ready[0] = 1;
    EXPECT_NE(DigestOf(s), select);
    s->ready[0] = 0;
    EXPECT_EQ(DigestOf(s), select);

    Scene::GameSetting rules;
    const uint32_t before = DigestOf(&rules);
    EXPECT_NE(before, select) << "which scene it is counts";
    ++rules.values[2];
    EXPECT_NE(DigestOf(&rules), before);
}

// Both machines draw from the host's seed; the state of the sequence is part of the checksum.
TEST(RandomSeedTest, TheSameSeedGivesTheSameNumbersAndState) {
    Platform::ResetHooks();
    Platform::SeedRandom(12345);
    const uint32_t start = Platform::RandomDigest();
    std::vector<int> first;
    for (int max : {1, 192, 500, 100, 640, 7}) first.push_back(Platform::Random(max));
    const uint32_t after = Platform::RandomDigest();
    EXPECT_NE(after, start);
    Platform::SeedRandom(12345);
    EXPECT_EQ(Platform::RandomDigest(), start);
    std::vector<int> again;
    for (int max : {1, 192, 500, 100, 640, 7}) again.push_back(Platform::Random(max));
    EXPECT_EQ(again, first);
    EXPECT_EQ(Platform::RandomDigest(), after);
    Platform::SeedRandom(12346);
    EXPECT_NE(Platform::RandomDigest(), start);
    for (int i = 0; i < 1000; ++i) {
        const int v = Platform::Random(3);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 3);
    }
}

}  // namespace
