// The roof that hangs above the ring and may tear off, and the cushions the gallery throws.
#include "BoutBodies.h"
#include "GamePlay.h"
#include "framework/Application.h"
#include "framework/Settings.h"
#include "platform/Platform.h"

namespace Scene {

using Framework::Application;
using namespace Bout;

namespace {

// The value the breaking thresholds were tuned with; not the full-precision constant.
constexpr double kPi = 3.141592;

// Seconds of fight before the gallery starts throwing, by the Gallery setting; 0 = never.
constexpr int32_t kGalleryDelaySeconds[8] = {0, 3, 5, 10, 20, 30, 9999, 9999};

}  // namespace

void GamePlay::TestRoof() {
    const int32_t r = Application::GetInstance().roof;
    const float roofLimit = float(r + 1) * 0.05f;  // in units of pi
    const float tasselLimit = float(0.25 * r + 0.5);
    const double roofAngle = roofBody->GetAngle();
    if (roofJoint && (roofAngle < -roofLimit * kPi || roofAngle > roofLimit * kPi)) {
        world->DestroyJoint(roofJoint);
        roofJoint = nullptr;
    }
    for (int k = 0; k < 2; ++k) {
        if (!tasselJoints[k]) continue;
        const float relative = tasselBodies[k]->GetAngle() - roofBody->GetAngle();
        if (relative < -tasselLimit * kPi || relative > tasselLimit * kPi) {
            world->DestroyJoint(tasselJoints[k]);
            tasselJoints[k] = nullptr;
            tasselBodies[k]->SetLinearVelocity(b2Vec2(0.0f, 10.0f));
        }
    }
}

void GamePlay::ThrowCushions() {
    const int32_t g = Application::GetInstance().gallery;
    if (!Framework::Known(Framework::SettingId::Gallery, g) || kGalleryDelaySeconds[g] == 0) return;
    const int32_t s = kGalleryDelaySeconds[g], e = elapsedFrames;
    // One a second from s seconds, two from 3s, six from 7s.
    if (e >= 60 * s && e % 60 == 0) spawnCushion();
    if (e >= 180 * s && e % 60 == 30) spawnCushion();
    if (e >= 420 * s && e % 15 == 0) spawnCushion();
}

int32_t GamePlay::spawnCushion() {
    int32_t slot = 0;
    while (slot < kCushionSlots && cushionBodies[slot]) ++slot;
    if (slot == kCushionSlots) return -1;
    const Application& app = Application::GetInstance();
    const int W = app.screenWidth, H = app.screenHeight;
    const bool fromRight = Platform::Random(1) == 0;
    const int d = Platform::Random(192);
    b2Body* body =
        MakeCushion(world, b2Vec2(fromRight ? WholeUnits(W) : 0.0f, Units(H / 2 - 32 + d)));
    const int a = Platform::Random(500);
    const double push = kThrowForce + kThrowForceStep * a;
    const int b = Platform::Random(100);
    // Applied for one step only: Box2D clears forces after each step.
    body->ApplyForce(b2Vec2(float(fromRight ? -push : push), float(-kThrowLiftStep * b)),
                     body->GetPosition(), true);
    cushionBodies[slot] = body;
    cushionAges[slot] = 0;
    return slot;
}

void GamePlay::AgeCushions() {
    const float floor = UnitsSingle(Application::GetInstance().screenHeight + 16);
    for (int k = 0; k < kCushionSlots; ++k) {
        if (!cushionBodies[k]) continue;
        if (++cushionAges[k] > kCushionLifetime || cushionBodies[k]->GetPosition().y > floor) {
            world->DestroyBody(cushionBodies[k]);
            cushionBodies[k] = nullptr;
        }
    }
}

}  // namespace Scene
