#include "GamePlay.h"

#include "BoutBodies.h"
#include "GameSetting.h"
#include "Select.h"
#include "framework/Application.h"
#include "framework/InputControl.h"
#include "framework/rc/Resources.h"

namespace Scene {

using Framework::Application;
using namespace Bout;

const int32_t requiredWins[8] = {0, 1, 2, 3, 5, 10, 15, 30};

int32_t RequiredWinsFor(int32_t winIndex) {
    return winIndex >= 0 && winIndex < 8 ? requiredWins[winIndex] : 0;
}

void PlayPlayerSound(int k) {
    Framework::PlaySe(k == 0 ? &Framework::Rc::hit16 : &Framework::Rc::hit30);
}

namespace {

constexpr float kTimeStep = 1.0f / 60.0f;  // s
constexpr int32 kIterations = 10;
constexpr float kGravity = 20.0f;  // units/s², downwards
constexpr int kOutMargin = 16;     // pixels beyond a screen edge

// Layout positions are pixel expressions (integer arithmetic) turned into world units.
float Units(int pixels) {
    return float(pixels / 10.0);
}

}  // namespace

GamePlay::GamePlay(int32_t column1, int32_t row1, int32_t wins1, int32_t column2, int32_t row2,
                   int32_t wins2)
    : wins{wins1, wins2}, spriteColumns{column1, column2}, spriteRows{row1, row2} {
    world = new b2World(b2Vec2(0.0f, kGravity));
    world->SetAllowSleeping(false);
    BuildRoof();
    BuildRing();
    BuildFigures();
}

GamePlay::~GamePlay() {
    Framework::RestoreDefaultInput();
    delete world;
}

void GamePlay::OnEnter() {
    Framework::ApplyInputDevice();
}

void GamePlay::BuildRing() {
    const Application& app = Application::GetInstance();
    const int W = app.screenWidth, H = app.screenHeight;
    // An isosceles trapezoid, 33.6 wide on top and 38.4 below, resting loose on the pillar.
    stageBody = MakeBody(world, b2Vec2(Units(W / 2), Units(H - 48)),
                         Polygon({{-16.8f, -3.2f}, {16.8f, -3.2f}, {19.2f, 3.2f}, {-19.2f, 3.2f}}),
                         1.0f, 0.5f, 5.0f);
    pillarBody =
        MakeBody(world, b2Vec2(Units(W / 2), Units(H + 112)), Box(3.2f, 12.8f), 0.8f, 0.5f, 0.0f);
}

void GamePlay::BuildFigures() {
    const Application& app = Application::GetInstance();
    const int W = app.screenWidth, H = app.screenHeight;
    // Both wrestlers are the same body: the chosen sprite changes the picture only.
    const b2PolygonShape wrestler =
        Polygon({{0.0f, -1.6f}, {1.6f, -0.8f}, {1.6f, 1.6f}, {-1.6f, 1.6f}, {-1.6f, -0.8f}});
    playerBodies[0] =
        MakeBody(world, b2Vec2(Units(W / 2 - 64), Units(H - 96)), wrestler, 1.0f, 0.8f, 10.0f);
    playerBodies[1] =
        MakeBody(world, b2Vec2(Units(W / 2 + 64), Units(H - 96)), wrestler, 1.0f, 0.8f, 10.0f);
    refereeBody =
        MakeBody(world, b2Vec2(Units(W / 2), Units(H - 96)),
                 Polygon({{0.0f, -1.6f}, {1.6f, 0.0f}, {1.6f, 1.6f}, {-1.6f, 1.6f}, {-1.6f, 0.0f}}),
                 1.0f, 0.9f, 5.0f);
}

void GamePlay::Strike() {
    Application& app = Application::GetInstance();
    for (int k = 0; k < 2; ++k) {
        const Framework::ButtonState& b = app.inputs[k].buttons[Framework::Button1];
        if (b.state == Framework::Pressed) {
            b2Vec2 s = stageBody->GetPosition();
            // Struck from below 15 units either side of the ring's origin, in world axes.
            b2Vec2 point(float(k == 0 ? s.x - 15.0 : s.x + 15.0), s.y);
            stageBody->ApplyLinearImpulse(b2Vec2(0.0f, float(-500.0 - 50.0 * gauges[k])), point,
                                          true);
            gauges[k] = 0;
            PlayPlayerSound(k);
        } else if (!b.down) {
            gauges[k] += 2;
            if (gauges[k] > 256) gauges[k] -= 256;
        }
    }
}

void GamePlay::TestFalls() {
    const Application& app = Application::GetInstance();
    for (int k = 0; k < 2; ++k) {
        if (fallen[k]) continue;
        b2Vec2 p = playerBodies[k]->GetPosition();
        int px = int(p.x * 10.0), py = int(p.y * 10.0);  // truncated toward zero
        if (px < -kOutMargin || px > app.screenWidth + kOutMargin || py < -kOutMargin ||
            py > app.screenHeight + kOutMargin) {
            fallen[k] = true;
            Framework::PlaySe(&Framework::Rc::fall00);
        }
    }
}

Framework::SceneBase* GamePlay::Update() {
    Application& app = Application::GetInstance();
    if (fightStarted && !boutDecided) Strike();
    if (!boutDecided) ThrowCushions();
    AgeCushions();
    if (app.roof < 3) TestRoof();
    TestFalls();
    if (fallen[0] || fallen[1]) {
        if (decisionDelay > 0) {
            --decisionDelay;
        } else if (!boutDecided) {
            boutDecided = true;
            if (fallen[0] && !fallen[1]) winner = 1;
            if (fallen[1] && !fallen[0]) winner = 0;
            if (winner >= 0) ++wins[winner];
        }
    }
    if (fightStarted) {
        world->Step(kTimeStep, kIterations, kIterations);
        if (!boutDecided) {
            ++elapsedFrames;
            return this;
        }
    } else {
        if (--countdown <= 0) {
            countdown = 0;
            fightStarted = true;
        }
        if (!boutDecided) return this;
    }
    for (int k = 0; k < 2; ++k) {
        if (!readyForNext[k] && app.inputs[k].IsPressed(Framework::Button2)) {
            readyForNext[k] = true;
            PlayPlayerSound(k);
        }
    }
    return readyForNext[0] && readyForNext[1] ? NextScene() : this;
}

Framework::SceneBase* GamePlay::NextScene() {
    int32_t required = RequiredWinsFor(Application::GetInstance().win);
    if (required <= 0)
        return new Select(spriteColumns[0], spriteRows[0], wins[0], spriteColumns[1], spriteRows[1],
                          wins[1]);
    if (wins[0] < required && wins[1] < required)
        return new GamePlay(spriteColumns[0], spriteRows[0], wins[0], spriteColumns[1],
                            spriteRows[1], wins[1]);
    return new GameSetting();
}

}  // namespace Scene
