// The bout: its world, the strikes, the rules from countdown to verdict, the roof and the
// gallery, and what the players see of it.
#include <box2d/box2d.h>

#include <cmath>
#include <memory>
#include <tuple>

#include "Harness.h"
#include "framework/InputControl.h"
#include "framework/rc/Resources.h"
#include "scene/GamePlay.h"
#include "scene/GameSetting.h"
#include "scene/Select.h"

namespace {

namespace Key = Platform::Key;
using Framework::SceneBase;
using Harness::GameTest;
using Scene::GamePlay;
namespace Rc = Framework::Rc;

// Screen coordinates: y grows downwards, so gravity is a positive y, and every upward push in
// these tests is a negative y impulse or force. The world is checked to carry exactly this vector.
constexpr float kGravity = 20.0f;      // units/s², downwards
// One update's world step. The tests predict velocities after one update by adding acceleration ×
// kStep; for example, one step of gravity adds 20 / 60 ≈ 0.333 units/s to vy.
constexpr float kStep = 1.0f / 60.0f;  // s
// The countdown's updates. The 210th update ends it without stepping the world, and elapsedFrames
// starts counting with the next one.
constexpr int kCountdown = 210;        // updates before the fight
// With the gallery off no cushions are thrown, so no extra bodies appear and the bout draws no
// randomness for them.
constexpr const char* kNoGallery = "[Game]\nGallery=0\n";
// Button 2 is X for player 1 and comma for player 2, as the confirmation tests press them.
constexpr const char* kTwoKeyboards = "[Input]\nDevice=3\n";  // Z, X for 1; M, comma for 2

// Drives a GamePlay scene by hand, update by update, without the frame loop's drawing. The HUD
// tests further down derive from it and use the real loop instead.
class BoutTest : public GameTest {
  protected:
    /// Starts the game with these settings and puts a fresh bout in place (input applied).
    GamePlay* StartBout(const std::string& ini = kNoGallery, int wins1 = 0, int wins2 = 0,
                        int column1 = 0, int column2 = 7) {
        // Written before the scene starts, so the bout built next is set up from these settings.
        WriteIni(ini);
        // Each player's three arguments are its column, 0 and its wins so far. By default player 1
        // takes column 0 and player 2 column 7.
        return StartScene<GamePlay>(column1, 0, wins1, column2, 0, wins2);
    }
    /// One update without drawing: samples the inputs as a frame does, then Update().
    SceneBase* Step(GamePlay* g) {
        // Both players' inputs are sampled every update, even when a test holds only one key. That
        // way each keeps its press history, and a key held across updates is seen as held rather
        // than pressed again.
        app().inputs[0].SampleInput();
        app().inputs[1].SampleInput();
        SceneBase* next = g->Update();
        // Update() leaves the frame count alone, so it is advanced here. The cushion animation,
        // the prompt's blink and the `t = frameCount - 1` arithmetic below depend on it moving.
        ++g->frameCount;
        return next;
    }
    /// n updates; stops the test if the bout hands over meanwhile.
    void Steps(GamePlay* g, int n) {
        // Any other return value (a new bout, Select, GameSetting or null) means the bout handed
        // over. A test that only meant to run time stops there rather than stepping a finished
        // scene.
        for (int i = 0; i < n; ++i)
            if (Step(g) != g)
                Harness::Stop("the bout handed over in update " + std::to_string(g->frameCount));
    }
    /// Player k's strike key (button 1) with two keyboards.
    static int StrikeKey(int k) { return k == 0 ? Key::Z : Key::M; }
    // 10 units left of the origin is -100 px, far past the 16 px margin, so the next update sees
    // the body out. The angle is reset to 0.
    static void Throw(b2Body* b) { b->SetTransform(b2Vec2(-10.0f, 30.0f), 0.0f); }
    // Position and angle of every body, in the world's list order. Two worlds compare equal only
    // when they hold the same bodies in the same order, and the determinism tests ask for exact
    // float equality.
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

// ---------------------------------------------------------------------------------------------
// The world

TEST_F(BoutTest, WorldIsBuiltAsLaidOut) {
    GamePlay* g = StartBout();
    // Box2D derives mass as density × shape area. The stage's 1152 at density 5 means a shape of
    // 230.4 square units, and a wrestler's 89.6 at density 10 means 8.96.
    const struct {
        const char* name;
        const b2Body* body;
        b2Vec2 position;
        // Density 0 doubles as the mark of a static body in the type check below; static bodies
        // also carry mass 0.
        float friction, restitution, density;  // density 0: static
        float mass;
    } bodies[] = {
        {"stage", g->stageBody, {32.0f, 43.2f}, 1.0f, 0.5f, 5.0f, 1152.0f},
        {"pillar", g->pillarBody, {32.0f, 59.2f}, 0.8f, 0.5f, 0.0f, 0.0f},
        {"wrestler 1", g->playerBodies[0], {25.6f, 38.4f}, 1.0f, 0.8f, 10.0f, 89.6f},
        {"wrestler 2", g->playerBodies[1], {38.4f, 38.4f}, 1.0f, 0.8f, 10.0f, 89.6f},
        {"referee", g->refereeBody, {32.0f, 38.4f}, 1.0f, 0.9f, 5.0f, 38.4f},
        {"roof hanger", g->roofHangerBody, {32.0f, -3.2f}, 0.1f, 1.0f, 0.0f, 0.0f},
        {"roof", g->roofBody, {32.0f, 12.8f}, 0.1f, 0.5f, 1.0f, 655.36f},
        {"left tassel", g->tasselBodies[0], {16.0f, 25.6f}, 0.1f, 1.0f, 0.1f, 2.816f},
        {"right tassel", g->tasselBodies[1], {48.0f, 25.6f}, 0.1f, 1.0f, 0.1f, 2.816f},
    };
    for (const auto& b : bodies) {
        SCOPED_TRACE(b.name);
        ASSERT_NE(b.body, nullptr);
        // Exact equality: the bodies must start at these floats, not merely near them.
        EXPECT_EQ(b.body->GetPosition(), b.position);
        EXPECT_EQ(b.body->GetAngle(), 0.0f);
        EXPECT_EQ(b.body->GetType(), b.density == 0.0f ? b2_staticBody : b2_dynamicBody);
        const b2Fixture* f = b.body->GetFixtureList();
        ASSERT_NE(f, nullptr);
        // A second fixture would add mass and contacts the table does not account for, so each
        // body must have exactly one.
        EXPECT_EQ(f->GetNext(), nullptr) << "one shape per body";
        EXPECT_EQ(f->GetFriction(), b.friction);
        EXPECT_EQ(f->GetRestitution(), b.restitution);
        EXPECT_EQ(f->GetDensity(), b.density);
        // The tolerance is 1e-5 of the expected mass, because Box2D computes mass from density and
        // area in float.
        EXPECT_NEAR(b.body->GetMass(), b.mass, b.mass * 1e-5f);
    }
    // Hinges with their anchors where the roof hangs and where the tassels hang from it.
    const struct {
        const char* name;
        b2Joint* joint;
        // Body A is the one hung from and body B the one hanging: the roof from its hanger, each
        // tassel from the roof.
        const b2Body *a, *b;
        b2Vec2 anchor;
    } joints[] = {
        {"roof", g->roofJoint, g->roofHangerBody, g->roofBody, {32.0f, -3.2f}},
        {"left tassel", g->tasselJoints[0], g->roofBody, g->tasselBodies[0], {16.0f, 19.2f}},
        {"right tassel", g->tasselJoints[1], g->roofBody, g->tasselBodies[1], {48.0f, 19.2f}},
    };
    for (const auto& j : joints) {
        SCOPED_TRACE(j.name);
        ASSERT_NE(j.joint, nullptr);
        EXPECT_EQ(j.joint->GetType(), e_revoluteJoint);
        EXPECT_EQ(j.joint->GetBodyA(), j.a);
        EXPECT_EQ(j.joint->GetBodyB(), j.b);
        // Anchors are compared in world coordinates. The roof hangs at its hanger's own origin,
        // and each tassel from a point 6.4 units above its body's origin (25.6 - 19.2).
        EXPECT_NEAR(j.joint->GetAnchorA().x, j.anchor.x, 1e-5f);
        EXPECT_NEAR(j.joint->GetAnchorA().y, j.anchor.y, 1e-5f);
    }
    int jointCount = 0;
    // Counting the world's joints makes sure nothing besides the three above is joined.
    for (const b2Joint* j = g->world->GetJointList(); j; j = j->GetNext()) ++jointCount;
    EXPECT_EQ(jointCount, 3);
    EXPECT_EQ(g->world->GetGravity(), b2Vec2(0.0f, kGravity));
    // With sleeping disallowed, bodies at rest keep being stepped every update instead of being
    // put to sleep.
    EXPECT_FALSE(g->world->GetAllowSleeping());
}

TEST_F(BoutTest, NothingMovesForTenMinutesWithoutStrikes) {
    GamePlay* g = StartBout();
    const std::vector<float> start = Snapshot(g);
    // Ten minutes at 60 updates per second are 36000 updates, counted after the countdown.
    Steps(g, kCountdown + 36000);
    const std::vector<float> end = Snapshot(g);
    // 0.1 units is one pixel at 10 px a unit, so any slow creep or settling of the stack under
    // gravity would show.
    for (size_t i = 0; i < start.size(); ++i) EXPECT_NEAR(end[i], start[i], 0.1f) << "value " << i;
    EXPECT_FALSE(g->fallen[0] || g->fallen[1]);
    // elapsedFrames counts only the fight's updates, so the 210 of the countdown are not in it.
    EXPECT_EQ(g->elapsedFrames, 36000);
}

// Each update of the fight advances the world by one step of 1/60 s with 10 velocity and 10
// position iterations, whatever else happens: a twin world stepped by hand stays identical.
// The wrestlers start sunk deep into the ring, so that pushing them out takes the position
// solver more than a few iterations, and the ring is struck, so that the contacts work hard.
TEST_F(BoutTest, WorldStepsASixtiethOfASecondWithTenIterations) {
    // Roof=3 holds in every RoofStrength case and Gallery=0 throws nothing. The bout therefore
    // neither breaks nor adds bodies, just like the twin, which is only ever stepped.
    GamePlay* g = StartBout("[Game]\nGallery=0\nRoof=3\n");  // nothing thrown, nothing torn
    // Built directly with the same columns and no wins, so its world starts exactly as the bout's
    // does. It is never updated, only stepped.
    GamePlay twin(0, 0, 0, 7, 0, 0);
    // The bout's world stands still through the countdown, so the twin, not stepped at all, still
    // matches it here.
    Steps(g, kCountdown);
    ASSERT_TRUE(g->fightStarted);
    // Both worlds get the same disturbance in the same order: wrestlers sunk 1.5 units into the
    // ring, then one impulse on the ring.
    for (GamePlay* b : {g, &twin}) {
        for (b2Body* w : b->playerBodies)
            w->SetTransform(w->GetPosition() + b2Vec2(0.0f, 1.5f), 0.0f);
        const b2Vec2 s = b->stageBody->GetPosition();
        // -11000 upwards at 15 units left of the origin. A player 1 strike with gauge 210 is the
        // same, since -500 - 50 × 210 = -11000.
        b->stageBody->ApplyLinearImpulse(b2Vec2(0.0f, -11000.0f), b2Vec2(s.x - 15.0f, s.y), true);
    }
    for (int u = 1; u <= 240; ++u) {
        Steps(g, 1);
        // The bout's Update() must step its world exactly like this. Any other time step or
        // iteration count shows up as a mismatch in the exact comparison below.
        twin.world->Step(kStep, 10, 10);
        // ASSERT stops at the first update that differs and names it.
        ASSERT_EQ(Snapshot(g), Snapshot(&twin)) << "update " << u << " of the fight";
    }
    // Guards the test itself: without real motion the two worlds would agree whatever the step.
    EXPECT_GT(std::abs(g->stageBody->GetAngle()), 0.05f) << "the ring was really thrown about";
}

// ---------------------------------------------------------------------------------------------
// Strikes

TEST_F(BoutTest, CountdownThenFightTimeline) {
    GamePlay* g = StartBout();
    Hold(Key::Z);  // player 1's strike key: nothing during the countdown
    // After 209 updates the fight has not begun, and the held key has left player 1's gauge at 0.
    Steps(g, kCountdown - 1);
    EXPECT_FALSE(g->fightStarted);
    EXPECT_EQ(g->gauges[0], 0);
    Release(Key::Z);
    Steps(g, 1);  // update 210 ends the countdown
    EXPECT_TRUE(g->fightStarted);
    EXPECT_EQ(g->countdown, 0);
    // The update that ends the countdown does not step the world, so the clock is still 0 and the
    // ring has no velocity.
    EXPECT_EQ(g->elapsedFrames, 0);
    EXPECT_EQ(g->stageBody->GetLinearVelocity(), b2Vec2(0.0f, 0.0f))
        << "the world has not stepped yet";
    Hold(Key::Z);
    // Drops the sounds recorded so far, so the count below sees only this update's.
    rec.Clear();
    Steps(g, 1);  // update 211: the first step, and the weakest strike
    EXPECT_EQ(g->elapsedFrames, 1);
    // Player 1's strike sounds hit16. At gauge 0 its impulse is the smallest, 500 upwards.
    EXPECT_EQ(rec.CountSound(Rc::hit16.handle), 1);
    EXPECT_LT(g->stageBody->GetLinearVelocity().y, 0.0f) << "struck upwards";
    EXPECT_EQ(g->gauges[0], 0);
    // With its key up, player 2's gauge runs 2 per update: 2 after the first fight update, 12
    // after six.
    EXPECT_EQ(g->gauges[1], 2);
    Steps(g, 5);  // held: player 1's gauge stays, player 2's runs
    // While the striker's key stays held, its gauge stays at 0.
    EXPECT_EQ(g->gauges[0], 0);
    EXPECT_EQ(g->gauges[1], 12);
    Release(Key::Z);
    Steps(g, 1);
    EXPECT_EQ(g->gauges[0], 2) << "the release frame already counts as up";
}

TEST_F(BoutTest, GaugeRunsToExactly256ThenStartsAgainAt2) {
    GamePlay* g = StartBout();
    Steps(g, kCountdown);
    std::vector<int> seen;
    for (int i = 0; i < 130; ++i) {
        Steps(g, 1);
        seen.push_back(g->gauges[0]);
    }
    // The first fight update already brings the gauge to 2.
    EXPECT_EQ(seen[0], 2);
    // Index 127 is the 128th update, and 128 × 2 = 256.
    EXPECT_EQ(seen[127], 256);
    // The next update restarts the gauge at 2, going neither to 258 nor to 0.
    EXPECT_EQ(seen[128], 2);
    EXPECT_EQ(seen[129], 4);
}

struct StrikeCase {
    int side;     ///< 0 player 1, 1 player 2
    int gauge;    ///< 0..256
    float angle;  ///< of the ring when struck, radians
};
// Lets googletest print a failing case as player, gauge and angle instead of raw bytes.
void PrintTo(const StrikeCase& c, std::ostream* os) {
    *os << "player " << c.side + 1 << ", gauge " << c.gauge << ", ring at " << c.angle;
}

class Strike : public BoutTest, public ::testing::WithParamInterface<StrikeCase> {};

// A strike is the impulse (0, -500 - 50 * gauge) at 15 units left (player 1) or right (player 2)
// of the ring's origin, along the world's x axis even when the ring is tilted. Checked on a ring
// floating free (everything else out of the world), so the velocities it leaves are the
// impulse's alone, plus one step of gravity.
TEST_P(Strike, IsAnUpwardImpulseFifteenUnitsOutAlongTheWorldAxis) {
    const StrikeCase c = GetParam();
    GamePlay* g = StartBout(std::string(kTwoKeyboards) + kNoGallery);
    Steps(g, kCountdown);
    b2Body* ring = g->stageBody;
    // Every body but the ring is disabled, so no contact or joint adds to what the strike leaves.
    for (b2Body* b = g->world->GetBodyList(); b; b = b->GetNext())
        if (b != ring) b->SetEnabled(false);
    // Tilting turns the ring's shape and moves its centre of mass, but the strike point is
    // expected to stay 15 units along the world x axis from the origin.
    ring->SetTransform(ring->GetPosition(), c.angle);
    // Set directly after the countdown, so the strike uses exactly this gauge.
    g->gauges[c.side] = c.gauge;
    const b2Vec2 origin = ring->GetPosition();
    const b2Vec2 centre = ring->GetWorldCenter();
    const float mass = ring->GetMass();
    // Box2D's GetInertia() is about the body's origin. The parallel-axis term mass × |local
    // centre|² is subtracted to get the inertia about the centre of mass, which is what an
    // impulse's spin divides by.
    const float inertia =  // about the centre of mass
        ring->GetInertia() - mass * b2Dot(ring->GetLocalCenter(), ring->GetLocalCenter());
    Hold(StrikeKey(c.side));
    rec.Clear();
    Steps(g, 1);
    // The strike resets the striker's gauge to 0.
    EXPECT_EQ(g->gauges[c.side], 0);
    // One hit16 for player 1's strike, one hit30 for player 2's.
    EXPECT_EQ(rec.CountSound((c.side == 0 ? Rc::hit16 : Rc::hit30).handle), 1);
    // For example, gauge 128 gives -500 - 6400 = -6900, and gauge 256 gives -13300.
    const double impulse = -500.0 - 50.0 * c.gauge;  // upwards
    const double pointX = origin.x + (c.side == 0 ? -15.0 : 15.0);
    // The impulse changes vy by J / m at once; the step then adds one step of gravity, 20 / 60.
    const double vy = impulse / mass + kGravity * kStep;
    // For an impulse (0, J) at offset r from the centre, the spin is (r.x × J - r.y × 0) / I. Only
    // the horizontal distance to the centre of mass counts, so on a tilted ring the point's
    // vertical offset changes nothing.
    const double spin = (pointX - centre.x) * impulse / inertia;
    // Neither the impulse nor gravity has an x part, so vx stays 0 within float noise.
    EXPECT_NEAR(ring->GetLinearVelocity().x, 0.0, 1e-6);
    // The tolerances are 1e-5 of the expected value, so a strike off by one gauge step of 50 would
    // fail.
    EXPECT_NEAR(ring->GetLinearVelocity().y, vy, std::abs(vy) * 1e-5);
    EXPECT_NEAR(ring->GetAngularVelocity(), spin, std::abs(spin) * 1e-5);
}

// Both sides, gauges from 0 to 256, level and tilted rings. The tilted cases check that the strike
// point stays on the world axis.
INSTANTIATE_TEST_SUITE_P(Cases, Strike,
                         ::testing::Values(StrikeCase{0, 0, 0.0f}, StrikeCase{1, 2, 0.0f},
                                           StrikeCase{0, 128, 0.0f}, StrikeCase{1, 256, 0.0f},
                                           StrikeCase{0, 200, 0.5f}, StrikeCase{1, 90, -0.5f},
                                           StrikeCase{1, 256, 0.5f}),
                         [](const auto& testInfo) {
                             // Names such as Player2Gauge90TiltedLeft. The angle's suffix keeps
                             // names unique where side and gauge repeat, as with Player2Gauge256.
                             const StrikeCase& c = testInfo.param;
                             return "Player" + std::to_string(c.side + 1) + "Gauge" +
                                    std::to_string(c.gauge) +
                                    (c.angle == 0.0f ? "Level"
                                     : c.angle > 0   ? "TiltedRight"
                                                     : "TiltedLeft");
                         });

// NobodyFalls means no wrestler is out within 20 seconds; Draw and StrikerWins are the verdicts
// that follow a fall.
enum class Outcome { NobodyFalls, Draw, StrikerWins };

struct FullBoutCase {
    int side, gauge;
    Outcome outcome;
};
void PrintTo(const FullBoutCase& c, std::ostream* os) {
    *os << "player " << c.side + 1 << ", gauge " << c.gauge;
}

class OneStrike : public BoutTest, public ::testing::WithParamInterface<FullBoutCase> {};

// One strike from a level ring at rest, nothing else: what the gauge makes of the bout.
TEST_P(OneStrike, DecidesTheBoutByItsGauge) {
    const FullBoutCase c = GetParam();
    // Win=0 never crowns a champion in the ResultBand cases, and kTwoKeyboards gives player 2 its
    // own strike key.
    GamePlay* g = StartBout(std::string(kTwoKeyboards) + "[Game]\nGallery=0\nWin=0\n");
    // Gauges run 2 per update from the first fight update, so kCountdown + gauge / 2 updates bring
    // them to the gauge; 192 takes 210 + 96.
    Steps(g, kCountdown + c.gauge / 2);  // the gauges have run up to c.gauge
    ASSERT_EQ(g->gauges[c.side], c.gauge);
    Hold(StrikeKey(c.side));
    Steps(g, 1);
    Release(StrikeKey(c.side));
    // Five updates let the impulse turn the ring before its angle is read.
    Steps(g, 5);
    // Struck from below on one side, the ring turns away from the striker.
    EXPECT_EQ(g->stageBody->GetAngle() > 0.0f, c.side == 0);
    int t = 0;
    // Up to 1200 updates, 20 seconds, waiting for the first fall. The loop stops on it, so
    // frameCount below points just past that update.
    for (int u = 0; u < 1200 && !g->fallen[0] && !g->fallen[1]; ++u) Steps(g, 1);
    if (c.outcome == Outcome::NobodyFalls) {
        EXPECT_FALSE(g->fallen[0] || g->fallen[1]) << "after 20 seconds";
        EXPECT_FALSE(g->boutDecided);
        return;
    }
    ASSERT_TRUE(g->fallen[1 - c.side]) << "the opponent goes first";
    t = g->frameCount - 1;  // the update that saw the first fall
    Steps(g, 29);           // updates t + 1 .. t + 29
    EXPECT_FALSE(g->boutDecided);
    Steps(g, 1);  // update t + 30
    ASSERT_TRUE(g->boutDecided);
    // The deciding update t + 30 does not step the world. Steps came in updates 210 to t + 29
    // (numbered from 0, as frameCount counts), which makes t + 30 - 210 of them.
    EXPECT_EQ(g->elapsedFrames, t + 30 - kCountdown) << "world steps before the deciding update";
    // winner is -1 on a draw.
    EXPECT_EQ(g->winner, c.outcome == Outcome::Draw ? -1 : c.side);
    // Only a win adds to the striker's wins; a draw adds to nobody's.
    EXPECT_EQ(g->wins[c.side], c.outcome == Outcome::StrikerWins ? 1 : 0);
    EXPECT_EQ(g->wins[1 - c.side], 0);
    // After 50 more updates the clock is expected not to have moved since the verdict.
    Steps(g, 50);
    EXPECT_EQ(g->elapsedFrames, t + 30 - kCountdown) << "the clock stops at the verdict";
}

// Read from the table: gauges 0 and 64 leave both standing, 128 and 256 end in a draw, and 192
// throws only the opponent out.
INSTANTIATE_TEST_SUITE_P(Gauges, OneStrike,
                         ::testing::Values(FullBoutCase{0, 0, Outcome::NobodyFalls},
                                           FullBoutCase{0, 64, Outcome::NobodyFalls},
                                           FullBoutCase{0, 128, Outcome::Draw},
                                           FullBoutCase{0, 192, Outcome::StrikerWins},
                                           FullBoutCase{0, 256, Outcome::Draw},
                                           FullBoutCase{1, 0, Outcome::NobodyFalls},
                                           FullBoutCase{1, 64, Outcome::NobodyFalls},
                                           FullBoutCase{1, 128, Outcome::Draw},
                                           FullBoutCase{1, 192, Outcome::StrikerWins},
                                           FullBoutCase{1, 256, Outcome::Draw}),
                         [](const auto& testInfo) {
                             // Names like Player1Gauge128; side and gauge alone are unique in this
                             // table.
                             return "Player" + std::to_string(testInfo.param.side + 1) + "Gauge" +
                                    std::to_string(testInfo.param.gauge);
                         });

// ---------------------------------------------------------------------------------------------
// Falls and verdicts

struct SecondFallCase {
    int after;   ///< updates between the update that saw the first fall and the one seeing the
                 ///< second
    int winner;  ///< -1 a draw
};
void PrintTo(const SecondFallCase& c, std::ostream* os) {
    *os << "second fall " << c.after << " updates later";
}

class SecondFall : public BoutTest, public ::testing::WithParamInterface<SecondFallCase> {};

// Player 1 falls first, seen in update t; player 2 is seen out in update t + after.
TEST_P(SecondFall, WithinThirtyUpdatesIsADraw) {
    // Win=0, so a win here decides only the bout.
    GamePlay* g = StartBout("[Game]\nGallery=0\nWin=0\n");
    // Ten updates into the fight.
    Steps(g, kCountdown + 10);
    Throw(g->playerBodies[0]);
    Steps(g, 1);  // update t
    ASSERT_TRUE(g->fallen[0]);
    // after - 1 quiet updates (none for after = 1), so the throw is seen exactly `after` updates
    // after the first fall.
    Steps(g, GetParam().after - 1);
    Throw(g->playerBodies[1]);
    Steps(g, 1);  // update t + after
    // 40 more updates reach past t + 30, when the verdict falls, whatever `after` is.
    Steps(g, 40);
    ASSERT_TRUE(g->boutDecided);
    EXPECT_EQ(g->winner, GetParam().winner);
}

// A fall seen in update t + 30 itself still makes a draw (after 30). One seen in t + 31 comes
// after the verdict, and player 2, who stayed in until then, wins.
INSTANTIATE_TEST_SUITE_P(Updates, SecondFall,
                         ::testing::Values(SecondFallCase{1, -1}, SecondFallCase{30, -1},
                                           SecondFallCase{31, 1}, SecondFallCase{32, 1}),
                         [](const auto& testInfo) {
                             return "After" + std::to_string(testInfo.param.after);
                         });

TEST_F(BoutTest, OutOfAreaMarginIsSixteenPixelsTruncatedTowardZero) {
    // Pixel positions (x or y times 10, truncated toward zero) of -16, 656 (640 + 16) and 496
    // (480 + 16) are still in; one pixel further is out.
    const struct {
        float x, y;
        bool out;
    } cases[] = {{-1.65f, 30.0f, false}, {-1.69f, 30.0f, false}, {-1.75f, 30.0f, true},
                 {65.65f, 30.0f, false}, {65.69f, 30.0f, false}, {65.75f, 30.0f, true},
                 {32.0f, -1.65f, false}, {32.0f, -1.69f, false}, {32.0f, -1.75f, true},
                 {32.0f, 49.65f, false}, {32.0f, 49.69f, false}, {32.0f, 49.75f, true}};
    GamePlay* g = StartBout();
    // All twelve cases run in one bout, one update each, all inside the countdown.
    for (const auto& c : cases) {
        // Cleared first, so a fall flagged by the previous case cannot stand for this one.
        g->fallen[0] = false;
        g->playerBodies[0]->SetTransform(b2Vec2(c.x, c.y), 0.0f);
        Steps(g, 1);  // countdown: the world stands still
        // Worked through: -1.69 × 10 = -16.9 truncates to -16, which is in, where rounding down
        // would give -17, out. -1.75 gives -17.5, truncated to -17, out. 49.69 gives 496, in;
        // 49.75 gives 497, out.
        EXPECT_EQ(g->fallen[0], c.out) << c.x << ", " << c.y;
    }
}

TEST_F(BoutTest, ConfirmationCountsOnlyPressesAfterTheVerdict) {
    // With Win=2, one win does not end the match, so both confirming leads to another bout.
    GamePlay* g = StartBout(std::string(kTwoKeyboards) + "[Game]\nGallery=0\nWin=2\n");
    // Ten updates into the fight.
    Steps(g, 220);
    // With player 2 out, player 1 wins the bout 30 updates later.
    Throw(g->playerBodies[1]);
    Hold(Key::X);  // player 1's button 2, held from before the verdict
    // Steps stops only on a hand-over, which needs both players to confirm. Player 1's held key
    // must not count as a confirmation.
    Steps(g, 40);
    ASSERT_TRUE(g->boutDecided);
    EXPECT_FALSE(g->readyForNext[0]) << "holding is no new press";
    Release(Key::X);
    // One update with the key up, then a fresh press in the next one, which does count.
    Steps(g, 1);
    Hold(Key::X);
    Steps(g, 1);
    EXPECT_TRUE(g->readyForNext[0]);
    // Player 2's button 2. With both ready in the same update, the bout hands over.
    Hold(Key::Comma);
    // Step, not Steps, because this update is expected to hand over.
    SceneBase* next = Step(g);
    EXPECT_NE(dynamic_cast<GamePlay*>(next), nullptr) << "1 to 0 of 2: another bout";
    // No loop switched to the returned scene, so the test deletes it itself.
    delete next;
}

struct ProgressionCase {
    // winIndex is the Win setting and wins1, wins2 the scores going in; after1 and after2 are the
    // scores expected after the bout.
    int winIndex, wins1, wins2;
    int fall;  ///< who is thrown out: 0 player 1, 1 player 2, 2 both (a draw)
    // GamePlay, Select or GameSetting: the scene expected once both players confirm.
    const char* next;
    int after1, after2;
};
void PrintTo(const ProgressionCase& c, std::ostream* os) {
    *os << "Win " << c.winIndex << " from " << c.wins1 << ":" << c.wins2 << ", fall " << c.fall;
}

class Progression : public BoutTest, public ::testing::WithParamInterface<ProgressionCase> {};

TEST_P(Progression, BothConfirmThenTheNextScene) {
    const ProgressionCase& c = GetParam();
    // Columns 2 and 5, so what the next scene carries can be told apart from the defaults.
    GamePlay* g = StartBout(
        std::string(kTwoKeyboards) + "[Game]\nGallery=0\nWin=" + std::to_string(c.winIndex) + "\n",
        c.wins1, c.wins2, 2, 5);
    // 215 updates, five of them fight.
    Steps(g, 215);
    if (c.fall != 1) Throw(g->playerBodies[0]);
    if (c.fall != 0) Throw(g->playerBodies[1]);
    // The fall is seen in the next update, and 31 updates reach the verdict 30 after it.
    Steps(g, 31);
    ASSERT_TRUE(g->boutDecided);
    // Both button 2s are pressed after the verdict, in the same update, so both players confirm at
    // once.
    Hold(Key::X);
    Hold(Key::Comma);
    SceneBase* successor = Step(g);
    ASSERT_NE(successor, g) << "both confirmed";
    // Owned here, so it is deleted even when an assertion returns early.
    std::unique_ptr<SceneBase> next(successor);
    if (std::string(c.next) == "GamePlay") {
        auto* b = dynamic_cast<GamePlay*>(next.get());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->wins[0], c.after1);
        EXPECT_EQ(b->wins[1], c.after2);
        // Another bout keeps the players' columns.
        EXPECT_EQ(b->spriteColumns[1], 5);
    } else if (std::string(c.next) == "Select") {
        auto* s = dynamic_cast<Scene::Select*>(next.get());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->wins[0], c.after1);
        EXPECT_EQ(s->wins[1], c.after2);
        EXPECT_EQ(s->spriteColumns[0], 2);
        // Select's cursors stand on the chosen cells at 56 px per column, so column 5 is 280.
        EXPECT_EQ(s->cursorX[1], 5 * 56) << "cursors on the chosen cells";
    } else {
        EXPECT_NE(dynamic_cast<Scene::GameSetting*>(next.get()), nullptr);
        // GameSetting is not checked for scores; the finished bout shows the final tally.
        EXPECT_EQ(g->wins[0], c.after1);
        EXPECT_EQ(g->wins[1], c.after2);
    }
}

// Googletest names allow only letters, digits and underscores, so a negative Win is spelt out. For
// example, -1 from 0:0 with player 2 falling becomes WinMinus1From0To0Player2Falls.
std::string ProgressionName(const ::testing::TestParamInfo<ProgressionCase>& info) {
    const ProgressionCase& c = info.param;
    const char* const falls[] = {"Player1Falls", "Player2Falls", "BothFall"};
    return "Win" + std::string(c.winIndex < 0 ? "Minus" : "") +
           std::to_string(std::abs(c.winIndex)) + "From" + std::to_string(c.wins1) + "To" +
           std::to_string(c.wins2) + falls[c.fall];
}

// Read from the table: Win 2 ends at two wins and Win 7 at thirty (29:0 to 30:0 goes to
// GameSetting), while 4:4 drawn at Win 4 plays on. Win 0, -1 and 99 go back to Select after every
// bout, and a draw changes no score.
INSTANTIATE_TEST_SUITE_P(Matches, Progression,
                         ::testing::Values(ProgressionCase{2, 1, 0, 1, "GameSetting", 2, 0},
                                           ProgressionCase{2, 1, 0, 0, "GamePlay", 1, 1},
                                           ProgressionCase{1, 0, 0, 2, "GamePlay", 0, 0},
                                           ProgressionCase{0, 3, 5, 2, "Select", 3, 5},
                                           ProgressionCase{0, 3, 5, 1, "Select", 4, 5},
                                           ProgressionCase{7, 29, 0, 1, "GameSetting", 30, 0},
                                           ProgressionCase{7, 0, 29, 0, "GameSetting", 0, 30},
                                           ProgressionCase{4, 4, 4, 2, "GamePlay", 4, 4},
                                           ProgressionCase{99, 2, 2, 0, "Select", 2, 3},
                                           ProgressionCase{-1, 0, 0, 1, "Select", 1, 0}),
                         ProgressionName);

// ---------------------------------------------------------------------------------------------
// Gallery and roof

TEST_F(BoutTest, GalleryThrowsOnItsSchedule) {
    // Gallery on. Roof=3 holds in every RoofStrength case.
    GamePlay* g = StartBout("[Game]\nGallery=1\nRoof=3\n");
    Steps(g, kCountdown);
    std::vector<int> throws;
    for (int u = 0; u < 1300; ++u) {
        // The clock at the start of the update, so a throw is recorded with the elapsedFrames the
        // update began with.
        const int e = g->elapsedFrames;
        Steps(g, 1);
        for (int k = 0; k < GamePlay::kCushionSlots; ++k) {
            if (!g->cushionBodies[k]) continue;
            // Each filled slot found is a new throw, since every cushion is destroyed as soon as
            // it is seen.
            throws.push_back(e);
            // Cleared at once, so that full slots never hide a throw.
            g->world->DestroyBody(g->cushionBodies[k]);
            g->cushionBodies[k] = nullptr;
        }
    }
    const std::vector<int> first(throws.begin(), throws.begin() + 9);
    // One throw every 60 steps from 180 to 540, then every 30.
    EXPECT_EQ(first, (std::vector<int>{180, 240, 300, 360, 420, 480, 540, 570, 600}));
    const int at1260 = int(std::count(throws.begin(), throws.end(), 1260));
    // Two throws within the same update at 1260.
    EXPECT_EQ(at1260, 2) << "the third stream joins at 1260";
    EXPECT_EQ(std::count(throws.begin(), throws.end(), 1275), 1);
}

TEST_F(BoutTest, CushionSlotsFillAgeOutAndFallAway) {
    GamePlay* g = StartBout();
    // Sixteen slots are handed out in order 0 to 15 during the countdown. The seventeenth call
    // finds none free and returns -1.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(g->spawnCushion(), k);
    EXPECT_EQ(g->spawnCushion(), -1);
    // 49.7 units is 497 px, one past the 496 limit, so the next update removes it even though the
    // world stands still.
    g->cushionBodies[3]->SetTransform(b2Vec2(30.0f, 49.7f), 0.0f);
    Steps(g, 1);
    EXPECT_EQ(g->cushionBodies[3], nullptr) << "fallen below the screen";
    // The freed slot is reused: slot 3 is the only free one.
    EXPECT_EQ(g->spawnCushion(), 3);
    // At age 899 the cushion survives one more update and is gone in the second. Ages advance
    // during the countdown too.
    g->cushionAges[5] = 899;
    Steps(g, 1);
    EXPECT_NE(g->cushionBodies[5], nullptr);
    Steps(g, 1);
    EXPECT_EQ(g->cushionBodies[5], nullptr) << "gone after 900 updates";
}

TEST_F(BoutTest, CushionDrawsFourRandomNumbersInOrderAndIsPushedInAndUp) {
    GamePlay* g = StartBout();
    std::vector<int> maxima;
    std::vector<int> answers = {0, 192, 500, 100};  // from the right, lowest, strongest, highest
    // The hook replaces the game's randomness. It answers each draw from the list in order and
    // records the maximum asked for, so both the order of the draws and their ranges are checked.
    Platform::GetHooks().random = [&](int max) {
        maxima.push_back(max);
        int v = answers.front();
        answers.erase(answers.begin());
        return v;
    };
    const int slot = g->spawnCushion();
    // Four draws in this order. The first has a maximum of 1, and its answer 0 picks the right
    // side.
    EXPECT_EQ(maxima, (std::vector<int>{1, 192, 500, 100}));
    b2Body* c = g->cushionBodies[slot];
    // From the right the cushion starts at x 64 units, 640 px. Its height is 240 - 32 + the second
    // draw pixels, here 400 px or 40 units.
    EXPECT_EQ(c->GetPosition(), b2Vec2(64.0f, float((240 - 32 + 192) / 10.0)));
    EXPECT_NEAR(c->GetMass(), 38.01f, 0.01f);
    // Set directly, so the world steps in the next update without waiting out the countdown.
    g->fightStarted = true;
    Steps(g, 1);
    // Pushed left at (50000 + 100 * 500) and up at 100 * 100 for one step of 1/60 s.
    const float m = c->GetMass();
    // The pushes act as forces over the one step, so v = F / m × 1/60. Across: -(50000 + 100 ×
    // 500) = -100000. Up: -(100 × 100) = -10000, plus gravity on y.
    EXPECT_NEAR(c->GetLinearVelocity().x, -100000.0f / m * kStep, 0.01f);
    EXPECT_NEAR(c->GetLinearVelocity().y, (-10000.0f / m + kGravity) * kStep, 0.01f);
}

struct RoofCase {
    // The Roof setting.
    int roof;
    float roofAngle;
    bool roofBreaks;
    float tasselAngle;  ///< relative to the roof
    bool tasselBreaks;
};
void PrintTo(const RoofCase& c, std::ostream* os) {
    *os << "roof " << c.roof << ", roof at " << c.roofAngle << ", tassel at " << c.tasselAngle;
}

class RoofStrength : public BoutTest, public ::testing::WithParamInterface<RoofCase> {};

TEST_P(RoofStrength, BreaksAtItsThresholds) {
    const RoofCase& c = GetParam();
    GamePlay* g = StartBout("[Game]\nGallery=0\nRoof=" + std::to_string(c.roof) + "\n");
    // Only the roof and the left tassel are turned. The tassel gets the roof's angle plus its own,
    // so its hinge sees tasselAngle between the two bodies.
    g->roofBody->SetTransform(g->roofBody->GetPosition(), c.roofAngle);
    g->tasselBodies[0]->SetTransform(g->tasselBodies[0]->GetPosition(),
                                     c.roofAngle + c.tasselAngle);
    // A velocity of its own, so a torn tassel can be seen to have it replaced.
    g->tasselBodies[0]->SetLinearVelocity(b2Vec2(3.0f, -2.0f));
    // One update in the countdown: the joints are judged even while the world stands still.
    Steps(g, 1);
    EXPECT_EQ(g->roofJoint == nullptr, c.roofBreaks);
    EXPECT_EQ(g->tasselJoints[0] == nullptr, c.tasselBreaks);
    // The untouched right tassel holds in every case.
    EXPECT_NE(g->tasselJoints[1], nullptr);
    if (c.tasselBreaks) {
        // A torn tassel moves off with exactly (0, 10), whatever velocity it had.
        EXPECT_EQ(g->tasselBodies[0]->GetLinearVelocity(), b2Vec2(0.0f, 10.0f));
    }
}

// Each pair of cases brackets a threshold. Roof 0 holds at 0.157 rad and breaks at 0.158 (either
// sign); Roof 1 at 0.314/0.315; Roof 2 at 0.471/0.472. The tassel thresholds are 1.570/1.571,
// 2.356/2.357 and 3.141/3.142. Roof 3 and 5 hold at 3 rad.
INSTANTIATE_TEST_SUITE_P(Settings, RoofStrength,
                         ::testing::Values(RoofCase{0, 0.157f, false, 1.570f, false},
                                           RoofCase{0, 0.158f, true, 1.571f, true},
                                           RoofCase{0, -0.158f, true, -1.571f, true},
                                           RoofCase{1, 0.314f, false, 2.356f, false},
                                           RoofCase{1, 0.315f, true, 2.357f, true},
                                           RoofCase{2, 0.471f, false, 3.141f, false},
                                           RoofCase{2, 0.472f, true, 3.142f, true},
                                           RoofCase{3, 3.0f, false, 3.0f, false},
                                           RoofCase{5, 3.0f, false, 3.0f, false}));

TEST_F(BoutTest, BoutsAreDeterministicAndSpritesChangeNoPhysics) {
    // Gallery on, so throws draw randomness; Roof 0, the setting that breaks at the smallest
    // angles.
    WriteIni(std::string(kTwoKeyboards) + "[Game]\nGallery=1\nRoof=0\n");
    // Starts the application without a scene; the bouts below are built and updated by the test
    // alone.
    StartAt(nullptr);
    std::vector<std::vector<float>> results;
    for (int column : {0, 0, 3}) {
        rng.seed(12345);  // the gallery's throws are the same each time
        // Player 1's column is 0, 0 and 3. The first two runs are the same game; the third differs
        // only in player 1's sprite.
        GamePlay bout(column, 0, 0, 6, 0, 0);
        // Called by hand, since no loop switches to this scene.
        bout.OnEnter();
        // 1200 updates: 210 of countdown, during which the first presses fall, then 990 of fight.
        // Z is held for two updates at a time, M for three.
        for (int u = 0; u < 1200; ++u) {
            // A fixed script of strikes by both players.
            if (u % 97 == 50) Hold(Key::Z);
            if (u % 97 == 52) Release(Key::Z);
            if (u % 61 == 30) Hold(Key::M);
            if (u % 61 == 33) Release(Key::M);
            Steps(&bout, 1);
        }
        results.push_back(Snapshot(&bout));
        // Lets go of every key, so a key held when a run ends does not carry into the next run.
        Platform::ReleaseAllInput();
    }
    // Every float must match exactly.
    EXPECT_EQ(results[0], results[1]) << "same input, same bout";
    EXPECT_EQ(results[0], results[2]) << "another picture, same bout";
}

// ---------------------------------------------------------------------------------------------
// What the player sees, drawn through the real loop.

class BoutHudTest : public BoutTest {
  protected:
    // The first text drawn on row 232, where the countdown digits and the verdicts stand, inside
    // the band from 224 to 256.
    const Harness::TextDraw* Centre() const {
        for (const auto& t : rec.texts)
            if (t.y == 232) return &t;
        return nullptr;
    }
    /// Throws out player 1 (fall 0), player 2 (fall 1) or both (fall 2) and waits out the
    /// half second after which the bout is decided.
    void ThrowAndDecide(GamePlay* g, int fall) {
        if (fall != 1) Throw(g->playerBodies[0]);
        if (fall != 0) Throw(g->playerBodies[1]);
        // Through the real loop: the fall is seen in the first frame and the verdict falls 30
        // frames later.
        ASSERT_TRUE(Frames(31));
        ASSERT_TRUE(g->boutDecided);
    }
    /// The last rectangle drawn with this top-left corner, or null.
    const Harness::BoxDraw* BoxAt(int x1, int y1) const {
        // The last match is kept, because the banner's band and the verdict's band both start at
        // (0, 224) and the one drawn last lies on top.
        const Harness::BoxDraw* found = nullptr;
        for (const auto& b : rec.boxes)
            if (b.x1 == x1 && b.y1 == y1) found = &b;
        return found;
    }
    std::vector<Harness::ImageDraw> DrawsOf(int handle) const {
        std::vector<Harness::ImageDraw> v;
        for (const auto& d : rec.images)
            if (d.handle == handle) v.push_back(d);
        return v;
    }
};

TEST_F(BoutHudTest, CountdownDigitsAndBanner) {
    StartBout();
    const struct {
        int frame;
        const char* digit;
    } cases[] = {{1, nullptr}, {30, nullptr}, {31, "３"},  {90, "３"},
                 {91, "２"},   {150, "２"},   {151, "１"}, {209, "１"}};
    // Frames drawn so far; each case advances by the difference.
    int frame = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(Frames(c.frame - frame));
        frame = c.frame;
        SCOPED_TRACE("frame " + std::to_string(c.frame));
        const Harness::TextDraw* t = Centre();
        const Harness::BoxDraw* band = BoxAt(0, 224);
        // The first 30 frames show no digit. Each digit then stays 60 frames: 3 from 31 to 90, 2
        // from 91 to 150, 1 from 151 to 209.
        if (!c.digit) {
            EXPECT_EQ(t, nullptr);
            EXPECT_EQ(band, nullptr);
            continue;
        }
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->text, c.digit);
        EXPECT_EQ(t->x, 312);
        EXPECT_EQ(t->color, Harness::kWhite);
        EXPECT_EQ(t->state.blendMode, Platform::Blend::Opaque);
        // The digit stands on a black band across the screen at three quarters opacity.
        ASSERT_NE(band, nullptr);
        EXPECT_EQ(band->x2, 640);
        EXPECT_EQ(band->y2, 256);
        EXPECT_EQ(band->color, Harness::kBlack);
        EXPECT_EQ(band->state.blendMode, Platform::Blend::Alpha);
        // 192 of 256, three quarters.
        EXPECT_EQ(band->state.blendParam, 192);
    }
    ASSERT_TRUE(Frame());  // 210: the fight starts, the banner shows
    const Harness::TextDraw* banner = rec.FindText("F I G H T !");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->x, 280);
    EXPECT_EQ(banner->color, Harness::kYellow);
    EXPECT_EQ(banner->state.blendMode, Platform::Blend::Alpha);
    // Fully opaque when it first shows.
    EXPECT_EQ(banner->state.blendParam, 256);
    EXPECT_EQ(BoxAt(0, 224)->state.blendParam, 192);
    // 127 frames later the banner's alpha has fallen 2 a frame to 256 - 254 = 2. The band follows
    // it: 2 × 192 / 256 = 1 in integers.
    ASSERT_TRUE(Frames(127));
    banner = rec.FindText("F I G H T !");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->state.blendParam, 2);
    EXPECT_EQ(BoxAt(0, 224)->state.blendParam, 2 * 192 / 256);
    // One frame more takes the banner's alpha to 0, and it is no longer drawn.
    ASSERT_TRUE(Frame());
    EXPECT_EQ(rec.FindText("F I G H T !"), nullptr);
}

struct ResultCase {
    const char* ini;
    // wins1 is player 1's score before the bout; fall is as in ThrowAndDecide.
    int wins1, fall;
    const char* text;
    Platform::Color textColour, band;
};
void PrintTo(const ResultCase& c, std::ostream* os) {
    *os << "fall " << c.fall << ", player 1 had " << c.wins1;
}

class ResultBand : public BoutHudTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ResultBand, ShowsTheVerdictAndBlinksThePrompt) {
    const ResultCase& c = GetParam();
    GamePlay* g = StartBout(c.ini, c.wins1);
    // The 210 countdown frames and the banner's 128 fading frames end by frame 338, so afterwards
    // only the verdict stands on row 232.
    ASSERT_TRUE(Frames(340));  // past the start banner
    ASSERT_NO_FATAL_FAILURE(ThrowAndDecide(g, c.fall));
    const Harness::TextDraw* t = Centre();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text, c.text);
    // Every verdict stands at x 248.
    EXPECT_EQ(t->x, 248);
    EXPECT_EQ(t->color, c.textColour);
    const Harness::BoxDraw* band = BoxAt(0, 224);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->y2, 256);
    EXPECT_EQ(band->color, c.band);
    EXPECT_EQ(band->state.blendParam, 192);
    // The prompt shows while (n / 32) is odd.
    int shown = 0;
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(Frame());
        // The count of the frame just drawn, since frameCount has already moved on.
        const int n = g->frameCount - 1;
        const Harness::TextDraw* p = rec.FindText("両プレイヤーともボタン２を押してください");
        EXPECT_EQ(p != nullptr, (n / 32) % 2 == 1) << "n " << n;
        if (p) {
            EXPECT_EQ(p->x, 160);
            EXPECT_EQ(p->y, 264);
            ++shown;
        }
    }
    // 64 consecutive frames cover one whole 64-frame cycle, so exactly 32 of them show the prompt
    // wherever the cycle started.
    EXPECT_EQ(shown, 32);
}

// A plain win is shown in red for player 1 and green for player 2, a draw in white, all on black.
// A champion's text is white on a band of the winner's colour. Win=0 with nine wins is still a
// plain win.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, ResultBand,
    ::testing::Values(ResultCase{"[Game]\nGallery=0\nWin=2\n", 0, 1, "勝ち：プレイヤー１",
                                 Harness::kRed, Harness::kBlack},
                      ResultCase{"[Game]\nGallery=0\nWin=2\n", 0, 0, "勝ち：プレイヤー２",
                                 Harness::kGreen, Harness::kBlack},
                      ResultCase{"[Game]\nGallery=0\nWin=2\n", 0, 2, "　　同　　体",
                                 Harness::kWhite, Harness::kBlack},
                      ResultCase{"[Game]\nGallery=0\nWin=2\n", 1, 1, "優勝：プレイヤー１",
                                 Harness::kWhite, Harness::kRed},
                      ResultCase{"[Game]\nGallery=0\nWin=1\n", 0, 0, "優勝：プレイヤー２",
                                 Harness::kWhite, Harness::kGreen},
                      ResultCase{"[Game]\nGallery=0\nWin=0\n", 9, 1, "勝ち：プレイヤー１",
                                 Harness::kRed, Harness::kBlack}));

// With Language=en the countdown, the verdicts and the prompt stand where the Japanese ones do.
TEST_F(BoutHudTest, CountdownVerdictsAndPromptInEnglish) {
    const struct {
        int wins1, fall;
        const char* verdict;
    } cases[] = {{0, 1, " Winner: Player 1"},
                 {0, 0, " Winner: Player 2"},
                 {0, 2, "       Draw"},
                 {1, 1, "Champion: Player 1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verdict);
        // Each case gets a fresh game, torn down and set up again inside this one test.
        TearDown();
        SetUp();
        GamePlay* g = StartBout("[Game]\nLanguage=en\nGallery=0\nWin=2\n", c.wins1);
        bool counted = false, fought = false;
        for (int i = 0; i < 340; ++i) {
            ASSERT_TRUE(Frame());
            const Harness::TextDraw* t = Centre();
            // The countdown shows the same full-width digits in English, at the same x.
            counted = counted || (t && t->text == "３" && t->x == 312);
            fought = fought || (t && t->text == "F I G H T !");
        }
        EXPECT_TRUE(counted && fought);
        ASSERT_NO_FATAL_FAILURE(ThrowAndDecide(g, c.fall));
        const Harness::TextDraw* t = Centre();
        ASSERT_NE(t, nullptr);
        // The leading spaces keep each English verdict at the same x of 248.
        EXPECT_EQ(t->text, c.verdict);
        EXPECT_EQ(t->x, 248);
        const Harness::TextDraw* p = nullptr;
        // Up to 64 frames, because the prompt is off for 32 frames at a time.
        for (int i = 0; i < 64 && !p; ++i) {
            ASSERT_TRUE(Frame());
            p = rec.FindText("      Both players: press button 2");
        }
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->x, 160);
        EXPECT_EQ(p->y, 264);
    }
}

TEST_F(BoutHudTest, ScoreBarGaugesAndClock) {
    // Player 1 has 3 wins, player 2 has 1.
    GamePlay* g = StartBout(kNoGallery, 3, 1);
    ASSERT_TRUE(Frame());
    ASSERT_NE(rec.FindText("00:00'00'"), nullptr);
    EXPECT_EQ(rec.FindText("00:00'00'")->x, 288);
    EXPECT_EQ(rec.FindText("WIN")->x, 308);
    // Scores take two digits: 3 shows as 03, in red for player 1, and 1 as 01, in green for player
    // 2.
    EXPECT_EQ(rec.FindText("03")->x, 240);
    EXPECT_EQ(rec.FindText("03")->color, Harness::kRed);
    EXPECT_EQ(rec.FindText("01")->x, 384);
    EXPECT_EQ(rec.FindText("01")->color, Harness::kGreen);
    const Harness::BoxDraw* score = BoxAt(0, 463);
    ASSERT_NE(score, nullptr);
    // The bar takes the leader's colour at a quarter opacity.
    EXPECT_EQ(score->color, Platform::MakeColor(175, 0, 0)) << "player 1 leads";
    EXPECT_EQ(score->state.blendParam, 64);
    // The clock stands on a white bar at a quarter opacity.
    const Harness::BoxDraw* clock = BoxAt(0, 1);
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->x2, 640);
    EXPECT_EQ(clock->y2, 17);
    EXPECT_EQ(clock->color, Harness::kWhite);
    EXPECT_EQ(clock->state.blendMode, Platform::Blend::Alpha);
    EXPECT_EQ(clock->state.blendParam, 64);
    g->wins[1] = 5;
    g->gauges[0] = 0;
    g->gauges[1] = 256;
    g->boutDecided = true;  // freezes the clock and the gauges
    // 3599 updates are 59 seconds and 59 updates, shown as 59'98' since the hundredths are 59 ×
    // 100 / 60 = 98.
    g->elapsedFrames = 3599;
    ASSERT_TRUE(Frame());
    // Player 2 now leads 5 to 3, and the bar turns green.
    EXPECT_EQ(BoxAt(0, 463)->color, Platform::MakeColor(0, 175, 0));
    EXPECT_NE(rec.FindText("00:59'98'"), nullptr);
    // Each gauge, opaque: black frame, red ground, green fill of gauge / 2 px (none at 0).
    using Box = std::tuple<int, int, int, int, Platform::Color>;
    std::vector<Box> gauges;
    for (const auto& b : rec.boxes) {
        // Both gauges' boxes start on row 471 (frame) or 472 (ground and fill).
        if (b.y1 != 471 && b.y1 != 472) continue;
        gauges.emplace_back(b.x1, b.y1, b.x2, b.y2, b.color);
        EXPECT_TRUE(b.filled);
        EXPECT_EQ(b.state.blendMode, Platform::Blend::Opaque);
    }
    // Player 1's gauge at 0 has a fill 0 px wide, from 4 to 4. Player 2's at 256 fills 128 px,
    // from 508 to 636: all of its red ground.
    EXPECT_EQ(gauges, (std::vector<Box>{{3, 471, 133, 477, Harness::kBlack},
                                        {4, 472, 132, 476, Harness::kRed},
                                        {4, 472, 4, 476, Harness::kGreen},
                                        {507, 471, 637, 477, Harness::kBlack},
                                        {508, 472, 636, 476, Harness::kRed},
                                        {508, 472, 636, 476, Harness::kGreen}}));
    g->wins[0] = 5;
    // 360000 updates are 6000 seconds, 100 minutes, and the clock reads 00:00'00' again.
    g->elapsedFrames = 360000;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(BoxAt(0, 463)->color, Harness::kWhite) << "level scores";
    EXPECT_NE(rec.FindText("00:00'00'"), nullptr);
}

// The display's elements lie over one another in a fixed order: start banner, verdict, score
// bar, gauges, clock. A frame just after a fall, with the banner still fading, shows them all.
TEST_F(BoutHudTest, ElementsAreLaidInTheirOrder) {
    GamePlay* g = StartBout();
    ASSERT_TRUE(Frames(211));  // the fight has started
    Throw(g->playerBodies[1]);
    // The fall is seen in the first of these frames and decided 30 later, while the banner, fading
    // 2 a frame from 256, still shows.
    ASSERT_TRUE(Frames(31));
    ASSERT_TRUE(g->boutDecided);
    ASSERT_GT(g->fightBannerFade, 0);
    std::vector<std::pair<int, int>> corners;  // top-left of each rectangle, in drawing order
    // Top-left corners in the order the boxes were drawn.
    for (const auto& b : rec.boxes) corners.emplace_back(b.x1, b.y1);
    EXPECT_EQ(corners, (std::vector<std::pair<int, int>>{{0, 224},  // banner band
                                                         {0, 224},  // verdict band
                                                         {0, 463},  // score bar
                                                         {3, 471},
                                                         {4, 472},
                                                         {4, 472},  // player 1's gauge
                                                         {507, 471},
                                                         {508, 472},
                                                         {508, 472},  // player 2's gauge
                                                         {0, 1}}));   // clock bar
    ASSERT_GE(rec.texts.size(), 2u);
    EXPECT_EQ(rec.texts[0].text, "F I G H T !");
    EXPECT_EQ(rec.texts[1].text, "勝ち：プレイヤー１") << "the verdict over the banner";
    // The gauge lies opaque on the translucent score bar: its red ground (right of the green fill)
    // shows pure.
    EXPECT_EQ(Platform::ReadPixel(130, 474), Harness::kRed);
}

// Every body's sprite is centred on the body's origin (10 px a unit, truncated) and turned by
// its angle; only cushions stay upright. The world stands still in the countdown, so the
// positions set here are the ones drawn.
TEST_F(BoutHudTest, EverySpriteSitsOnItsBodyTurnedWithIt) {
    // Columns 2 and 7, so the wrestlers' sprites are player[2] and player[7].
    GamePlay* g = StartBout(kNoGallery, 0, 0, 2, 7);
    // A fresh bout's first cushion, which takes slot 0.
    const int cushion = g->spawnCushion();
    struct Sprite {
        const char* name;
        b2Body* body;
        int handle;
        double scale;
    };
    const Sprite sprites[] = {
        {"stage", g->stageBody, Rc::stage[0].handle, 4.0},
        {"referee", g->refereeBody, Rc::referee[0].handle, 2.0},
        {"wrestler 1", g->playerBodies[0], Rc::player[2].handle, 2.0},
        {"wrestler 2", g->playerBodies[1], Rc::player[7].handle, 2.0},
        {"left tassel", g->tasselBodies[0], Rc::rooftassel[0].handle, 4.0},
        {"right tassel", g->tasselBodies[1], Rc::rooftassel[1].handle, 4.0},
        {"roof", g->roofBody, Rc::roof[0].handle, 4.0},
    };
    // Each body gets its own angle (0.3 upwards in steps of 0.25) and the same odd offset, so a
    // sprite drawn on the wrong body or at the wrong angle shows.
    float angle = 0.3f;
    for (const Sprite& s : sprites) {
        s.body->SetTransform(s.body->GetPosition() + b2Vec2(0.37f, -0.52f), angle);
        angle += 0.25f;
    }
    // 20.05 units are 200.5 px, truncated to 200. The 1 rad angle must not appear in the drawing.
    g->cushionBodies[cushion]->SetTransform(b2Vec2(20.05f, 30.0f), 1.0f);
    ASSERT_TRUE(Frame());
    for (const Sprite& s : sprites) {
        SCOPED_TRACE(s.name);
        const auto draws = DrawsOf(s.handle);
        ASSERT_EQ(draws.size(), 1u);
        // For example, wrestler 1 at 25.6 + 0.37 = 25.97 units is drawn at 259.
        EXPECT_EQ(draws[0].cx, int(s.body->GetPosition().x * 10.0));
        EXPECT_EQ(draws[0].cy, int(s.body->GetPosition().y * 10.0));
        // Drawn at the body's own angle, widened to double.
        EXPECT_EQ(draws[0].angle, double(s.body->GetAngle()));
        EXPECT_EQ(draws[0].scale, s.scale);
        EXPECT_TRUE(draws[0].transparent);
        EXPECT_EQ(draws[0].state.blendMode, Platform::Blend::Opaque);
    }
    int cushions = 0;
    for (const auto& d : rec.images) {
        // Only the first set of cushion pictures, which slot 0 uses.
        if (d.handle != Rc::cushion[0].handle && d.handle != Rc::cushion[1].handle &&
            d.handle != Rc::cushion[2].handle && d.handle != Rc::cushion[3].handle)
            continue;
        ++cushions;
        EXPECT_EQ(d.cx, 200);
        EXPECT_EQ(d.angle, 0.0) << "cushions are never drawn turned";
        EXPECT_EQ(d.scale, 2.0);
    }
    EXPECT_EQ(cushions, 1);
}

TEST_F(BoutHudTest, SpritesFaceEachOtherAndCushionsBlink) {
    GamePlay* g = StartBout(kNoGallery, 0, 0, 2, 7);
    ASSERT_TRUE(Frame());
    // Player 1 stands at (25.6, 38.4) units, which is (256, 384) px.
    const int h1 = Rc::player[2].handle, h2 = Rc::player[7].handle;
    ASSERT_EQ(DrawsOf(h1).size(), 1u);
    // Player 1 is drawn unmirrored and player 2 mirrored while player 2 stands to the right. Equal
    // x changes nothing; only with player 2 on the left do both swap.
    EXPECT_FALSE(DrawsOf(h1)[0].mirror);
    EXPECT_TRUE(DrawsOf(h2)[0].mirror);
    EXPECT_EQ(DrawsOf(h1)[0].cx, 256);
    EXPECT_EQ(DrawsOf(h1)[0].cy, 384);
    g->playerBodies[1]->SetTransform(g->playerBodies[0]->GetPosition(), 0.0f);  // equal x
    ASSERT_TRUE(Frame());
    EXPECT_FALSE(DrawsOf(h1)[0].mirror);
    EXPECT_TRUE(DrawsOf(h2)[0].mirror);
    g->playerBodies[1]->SetTransform(b2Vec2(10.0f, 38.4f), 0.0f);  // player 2 on the left
    ASSERT_TRUE(Frame());
    EXPECT_TRUE(DrawsOf(h1)[0].mirror);
    EXPECT_FALSE(DrawsOf(h2)[0].mirror);

    // All sixteen slots filled.
    for (int k = 0; k < 16; ++k) g->spawnCushion();
    // Ages 598 to 607 are drawn, 608 to 615 are not, and 616 is drawn again.
    const struct {
        int age;
        bool drawn;
    } ages[] = {{598, true}, {599, true}, {607, true}, {608, false}, {615, false}, {616, true}};
    for (const auto& a : ages) {
        // The update in the frame adds one before drawing, so the age drawn is a.age.
        for (int k = 0; k < 16; ++k) g->cushionAges[k] = a.age - 1;  // the update adds one
        ASSERT_TRUE(Frame());
        int cushions = 0;
        bool lastSet = false;
        for (const auto& d : rec.images)
            for (int c = 0; c < 8; ++c)
                if (d.handle == Rc::cushion[c].handle) {
                    ++cushions;
                    lastSet = lastSet || c >= 4;
                }
        // All sixteen or none: every slot of the same age blinks alike.
        EXPECT_EQ(cushions, a.drawn ? 16 : 0) << "age " << a.age;
        if (a.drawn) {
            // Slot 15 draws from cushion[4..7], the others from cushion[0..3].
            EXPECT_TRUE(lastSet) << "slot 15 uses the second set";
        }
    }
}

// The crowd behind moves up 4 px a frame and repeats every 128 frames; each cushion turns to its
// next picture every 4 frames, each slot 10 frames ahead of the one before. Both follow the
// scene's frame count n.
TEST_F(BoutHudTest, CrowdScrollsAndCushionsTurnWithTheFrameCount) {
    GamePlay* g = StartBout();
    for (int k = 0; k < 16; ++k) g->spawnCushion();  // they stand still in the countdown
    int n = -1;
    // The frames at which the drawing is checked; the loop below draws frames until n reaches each
    // one.
    for (int at : {0, 1, 3, 4, 7, 8, 100, 127, 128, 129}) {
        while (n < at) {
            ASSERT_TRUE(Frame());
            // The count of the frame just drawn.
            n = g->frameCount - 1;
        }
        SCOPED_TRACE("n " + std::to_string(n));
        // s wraps at 512 px: after 128 frames, 4 × 128 = 512 becomes 0. For n = 100, s = 400 puts
        // the tiles at y -144 and 368.
        const int s = (4 * n) % 512;
        std::vector<std::pair<int, int>> crowd,
            expected = {{0, 256 - s}, {512, 256 - s}, {0, 768 - s}, {512, 768 - s}};
        // Four tiles, 512 px apart, at scale 2, drawn without transparency.
        for (const auto& d : DrawsOf(Rc::back1[0].handle)) {
            crowd.emplace_back(d.cx, d.cy);
            EXPECT_EQ(d.scale, 2.0);
            EXPECT_FALSE(d.transparent);
        }
        EXPECT_EQ(crowd, expected);
        std::vector<int> cells, expectedCells;
        for (const auto& d : rec.images)
            for (int c = 0; c < 8; ++c)
                if (d.handle == Rc::cushion[c].handle) cells.push_back(c);
        // For n = 7, slot 0 shows cell 7 / 4 % 4 = 1 and slot 1 shows (7 + 10) / 4 % 4 = 0. Slot
        // 15 adds 4 for the second set.
        for (int k = 0; k < 16; ++k)
            expectedCells.push_back((n + 10 * k) / 4 % 4 + (k == 15 ? 4 : 0));
        EXPECT_EQ(cells, expectedCells);
    }
}

}  // namespace
