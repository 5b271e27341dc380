/*
 * Runs one bout, from the countdown to the choice of the next screen. The constructor builds a
 * fresh world and keeps handles to its bodies and joints. On each update, Update applies strikes,
 * cushions and the roof test, checks for falls, settles the verdict after a delay and steps the
 * world. Once the bout is decided, it waits for both players to press button 2. Match wins pass
 * from bout to bout through the constructor.
 */
#include "GamePlay.h"

#include "BoutBodies.h"
#include "GameSetting.h"
#include "MatchRules.h"
#include "PlayerSound.h"
#include "Select.h"
#include "framework/Application.h"
#include "framework/InputControl.h"
#include "framework/Settings.h"
#include "framework/rc/Resources.h"

namespace Scene {

using Framework::Application;
using namespace Bout;

GamePlay::GamePlay(int32_t column1, int32_t row1, int32_t wins1, int32_t column2, int32_t row2,
                   int32_t wins2)
    : wins{wins1, wins2}, spriteColumns{column1, column2}, spriteRows{row1, row2} {
    const Application& app = Application::GetInstance();
    world = NewWorld();
    const Bodies b = Build(world, app.screenWidth, app.screenHeight);
    roofBody = b.roof;
    roofHangerBody = b.roofHanger;
    roofJoint = b.roofJoint;
    stageBody = b.stage;
    pillarBody = b.pillar;
    refereeBody = b.referee;
    for (int k = 0; k < 2; ++k) {
        tasselBodies[k] = b.tassels[k];
        tasselJoints[k] = b.tasselJoints[k];
        playerBodies[k] = b.players[k];
    }
}

GamePlay::~GamePlay() {
    Framework::RestoreDefaultInput();
    // A copy kept for a snapshot shares the world and leaves its deletion to the bout that owns
    // it.
    if (ownsWorld) DeleteWorld(world);
}

void GamePlay::OnEnter() {
    Framework::ApplyInputDevice();
}

void GamePlay::Strike() {
    Application& app = Application::GetInstance();
    for (int k = 0; k < 2; ++k) {
        const Framework::ButtonState& b = app.inputs[k].buttons[Framework::Button1];
        // A fresh press strikes with the gauge as it stands and resets it to 0. While the button
        // is held, the gauge stays put; while it is up, it climbs by kGaugeStep, so 256 rolls over
        // to 2.
        if (b.state == Framework::Pressed) {
            StrikeRing(stageBody, k, gauges[k]);
            gauges[k] = 0;
            PlayPlayerSound(k);
        } else if (!b.down) {
            gauges[k] = RaiseGauge(gauges[k]);
        }
    }
}

void GamePlay::TestFalls() {
    const Application& app = Application::GetInstance();
    for (int k = 0; k < 2; ++k) {
        if (fallen[k]) continue;
        if (OutOfArea(playerBodies[k]->GetPosition(), app.screenWidth, app.screenHeight)) {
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
    // The strongest roof the rules screen offers, and any value beyond it, never comes off.
    if (app.roof < Framework::LastKnown(Framework::SettingId::Roof)) TestRoof();
    TestFalls();
    // For a fall first seen on update n, decisionDelay drops from 30 to 29, reaches 0 on update
    // n+29, and the verdict comes on update n+30. A second fall within that wait makes a draw:
    // winner stays -1 and no win is counted.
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
    // The countdown update that starts the fight does not step the world; stepping begins on the
    // next update. After the verdict, the world keeps stepping while the players confirm.
    if (fightStarted) {
        StepWorld(world);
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

namespace {

BodyView ViewOf(const b2Body* body) {
    const b2Vec2 p = body->GetPosition(), v = body->GetLinearVelocity();
    return {p.x, p.y, body->GetAngle(), v.x, v.y, body->GetAngularVelocity()};
}

}  // namespace

BoutView GamePlay::View() const {
    const Application& app = Application::GetInstance();
    BoutView v;
    v.screenWidth = app.screenWidth;
    v.screenHeight = app.screenHeight;
    v.stage = ViewOf(stageBody);
    v.referee = ViewOf(refereeBody);
    v.roof = ViewOf(roofBody);
    v.roofHinged = roofJoint != nullptr;
    for (int k = 0; k < 2; ++k) {
        v.wrestlers[k] = ViewOf(playerBodies[k]);
        v.tassels[k] = ViewOf(tasselBodies[k]);
        v.tasselsHinged[k] = tasselJoints[k] != nullptr;
        v.gauges[k] = gauges[k];
        v.fallen[k] = fallen[k];
        v.readyForNext[k] = readyForNext[k];
    }
    for (int k = 0; k < kCushionSlots; ++k) {
        v.cushionThere[k] = cushionBodies[k] != nullptr;
        // Empty slots keep a default BodyView; cushionThere tells them apart.
        if (cushionBodies[k]) v.cushions[k] = ViewOf(cushionBodies[k]);
    }
    v.fightStarted = fightStarted;
    v.boutDecided = boutDecided;
    v.elapsedFrames = elapsedFrames;
    return v;
}

Framework::SceneBase* GamePlay::NextScene() {
    // A required win count of zero or less returns to selection with the wins kept. Otherwise
    // another bout follows until one player reaches the required wins, and then the game setting
    // screen comes.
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
