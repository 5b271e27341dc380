#pragma once
// One bout: a ring balanced on a pillar, two wrestlers and a referee on it, a roof with two
// tassels above, and cushions the gallery throws in. Players strike the ring from below.
//
// Units: one world unit is 10 pixels; x to the right, y downwards (gravity is +y); angles in
// radians, positive turning clockwise on screen. Units and tuning numbers: BoutTuning.h; bodies
// and strikes: BoutBodies.cpp; rules: GamePlay.cpp; roof and cushions: GamePlayHazards.cpp;
// drawing: GamePlayDraw.cpp.

#include <cstdint>

#include "framework/SceneBase.h"

class b2World;
class b2Body;
class b2Joint;

namespace Scene {

/// A body as the players see it: its origin and angle (units, radians) and how it moves
/// (units/s, radians/s).
struct BodyView {
    float x = 0, y = 0, angle = 0, vx = 0, vy = 0, spin = 0;
};

/// What the players can see of a bout, copied out of it: an observer holding one has no way
/// into the bout's world.
struct BoutView {
    static constexpr int kCushionSlots = 16;
    int32_t screenWidth = 640, screenHeight = 480;  ///< pixels
    BodyView stage, wrestlers[2], referee, roof, tassels[2];
    BodyView cushions[kCushionSlots];
    bool cushionThere[kCushionSlots] = {};
    bool roofHinged = true;
    bool tasselsHinged[2] = {true, true};
    int32_t gauges[2] = {0, 0};
    bool fightStarted = false;
    bool boutDecided = false;
    bool fallen[2] = {false, false};
    bool readyForNext[2] = {false, false};
    int32_t elapsedFrames = 0;
};

class GamePlay : public Framework::SceneBase {
  public:
    /// Sprite column and row (a cell of Select's grid) and wins so far of player 1, then of
    /// player 2.
    GamePlay(int32_t column1, int32_t row1, int32_t wins1, int32_t column2, int32_t row2,
             int32_t wins2);
    /// A copy of the bout's state that shares its world (net play's snapshots, scene/Snapshot.h).
    GamePlay(const GamePlay&) = default;
    /// Restores the default input, then deletes the world with every body and joint when it
    /// owns it.
    ~GamePlay() override;
    /// Assigns keyboard and joypads from the Input/Device setting.
    void OnEnter() override;
    Framework::SceneBase* Update() override;
    void Draw() override;
    /// The fight banner fades as if drawn.
    void DrawUnseen() override;
    /// Everything of this screen that decides what comes next (scene/StateDigest.cpp).
    void AddToDigest(Framework::Digest& digest) const override;

    /// Throws a cushion into the lowest free slot; returns the slot, or -1 when all are busy.
    int32_t spawnCushion();
    /// A copy of what the players see now; changes nothing.
    BoutView View() const;

    static constexpr int kCushionSlots = BoutView::kCushionSlots;
    static constexpr int32_t kCountdown = 210;        ///< updates before the fight starts
    static constexpr int32_t kDecisionDelay = 30;     ///< updates between a fall and the verdict
    static constexpr int32_t kCushionLifetime = 900;  ///< updates

    b2World* world = nullptr;  ///< owns every body and joint below
    bool ownsWorld = true;     ///< false in a copy a snapshot keeps
    b2Body* roofBody = nullptr;
    b2Body* roofHangerBody = nullptr;
    b2Body* tasselBodies[2] = {};
    b2Joint* roofJoint = nullptr;   ///< null once torn off
    b2Joint* tasselJoints[2] = {};  ///< null once dropped
    b2Body* stageBody = nullptr;
    b2Body* pillarBody = nullptr;
    b2Body* playerBodies[2] = {};
    b2Body* refereeBody = nullptr;
    b2Body* cushionBodies[kCushionSlots] = {};  ///< null = free slot
    int32_t elapsedFrames = 0;  ///< updates since the fight started, until the verdict
    int32_t cushionAges[kCushionSlots] = {};
    int32_t gauges[2] = {0, 0};  ///< strike strength, 0..256
    bool fallen[2] = {false, false};
    bool boutDecided = false;
    int32_t decisionDelay = kDecisionDelay;
    int32_t winner = -1;  ///< -1 none or draw, 0 player 1, 1 player 2
    int32_t wins[2] = {0, 0};
    bool fightStarted = false;
    int32_t countdown = kCountdown;
    int32_t fightBannerFade = 256;  ///< lowered by each drawn frame (FadeFightBanner())
    bool readyForNext[2] = {false, false};
    int32_t spriteColumns[2] = {0, 0};
    int32_t spriteRows[2] = {0, 0};

  private:
    void Strike();
    void ThrowCushions();
    void AgeCushions();
    void TestRoof();
    void TestFalls();
    Framework::SceneBase* NextScene();
    void DrawSprites();
    void DrawHud();
    /// What drawing a frame changes of the bout: the fight banner fades by drawn frames, not
    /// updates (so it fades alike with and without HalfDraw's skipped frames).
    void FadeFightBanner();
};

}  // namespace Scene
