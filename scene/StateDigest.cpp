#include "StateDigest.h"

#include <box2d/box2d.h>

#include <cinttypes>
#include <cstdio>
#include <memory>

#include "BoutBodies.h"
#include "BoutTuning.h"
#include "GamePlay.h"
#include "GameSetting.h"
#include "ReplayFile.h"
#include "Select.h"
#include "Title.h"
#include "framework/Application.h"
#include "framework/InputControl.h"
#include "physics/Arena.h"
#include "platform/Platform.h"

namespace Scene {

using Framework::Digest;

namespace {

// The byte each screen with state of its own adds first, so two screens never compare alike.
enum Kind : uint8_t { kOther, kTitle, kRules, kSelect, kBout };

// The rules and input histories (WriteRules(), WriteInputHistory()) as the digest takes them:
// each value by its own bytes.
struct DigestOut {
    Digest& d;
    void Signed(int32_t v) { d.Add(v); }
    void Count(int32_t v) { d.Add(v); }
    void Small(int32_t v) { d.Add(v); }
    void Flag(bool v) { d.Add(v); }
};

template <typename T, size_t N>
void AddAll(Digest& d, const T (&values)[N]) {
    for (const T& v : values) d.Add(v);
}

void AddBody(Digest& d, const b2Body* b) {
    d.Add(b->GetPosition().x);
    d.Add(b->GetPosition().y);
    d.Add(b->GetAngle());
    d.Add(b->GetLinearVelocity().x);
    d.Add(b->GetLinearVelocity().y);
    d.Add(b->GetAngularVelocity());
}

// Every body the world holds, in its own order (which follows creation and destruction).
void AddWorld(Digest& d, const b2World& world) {
    for (const b2Body* b = world.GetBodyList(); b; b = b->GetNext()) AddBody(d, b);
}

}  // namespace

void GamePlay::AddToDigest(Digest& d) const {
    d.Add(uint8_t(kBout));
    AddWorld(d, *world);
    d.Add(roofJoint != nullptr);
    for (const b2Joint* j : tasselJoints) d.Add(j != nullptr);
    for (const b2Body* b : cushionBodies) d.Add(b != nullptr);
    AddAll(d, cushionAges);
    d.Add(elapsedFrames);
    AddAll(d, gauges);
    AddAll(d, fallen);
    d.Add(boutDecided);
    d.Add(decisionDelay);
    d.Add(winner);
    AddAll(d, wins);
    d.Add(fightStarted);
    d.Add(countdown);
    d.Add(fightBannerFade);
    AddAll(d, readyForNext);
    AddAll(d, spriteColumns);
    AddAll(d, spriteRows);
}

void Select::AddToDigest(Digest& d) const {
    d.Add(uint8_t(kSelect));
    AddAll(d, spriteColumns);
    AddAll(d, spriteRows);
    AddAll(d, cursorX);
    AddAll(d, cursorY);
    AddAll(d, ready);
    AddAll(d, wins);
}

void GameSetting::AddToDigest(Digest& d) const {
    d.Add(uint8_t(kRules));
    d.Add(cursor);
    d.Add(barOffset);
    AddAll(d, values);
}

void Title::AddToDigest(Digest& d) const {
    d.Add(uint8_t(kTitle));
    d.Add(cursor);
    d.Add(barOffset);
    d.Add(scrollX);
    d.Add(scrollY);
    d.Add(scrollSpeedX);
    d.Add(scrollSpeedY);
    for (const FallingSprite& f : fallers) {
        d.Add(f.active);
        d.Add(f.x);
        d.Add(f.y);
        d.Add(f.vy);
        d.Add(f.angle);
    }
}

void AddStateDigest(const Framework::SceneBase* scene, Digest& d) {
    if (!scene) return d.Add(uint8_t(kOther));
    d.Add(scene->frameCount);
    d.Add(scene->startDelay);
    d.Add(scene->starting);
    scene->AddToDigest(d);
}

uint32_t StateChecksum(const Framework::Application& app, uint32_t frame) {
    Digest d;
    d.Add(frame);
    d.Add(app.frameCount);
    DigestOut out{d};
    WriteRules(out, app.win, app.gallery, app.roof, app.halfDraw);
    for (int k = 0; k < 2; ++k)
        WriteInputHistory(out, app.inputs[k].rawBits, app.inputs[k].buttons);
    AddStateDigest(app.scene, d);
    d.Add(Platform::RandomDigest());
    return d.value();
}

void LogStateLine(uint32_t frame, uint32_t value) {
    char line[64];
    std::snprintf(line, sizeof line, "frame %" PRIu32 " state %08" PRIX32, frame, value);
    Platform::Log(line);
}

uint32_t LogStateChecksum(uint32_t frame) {
    const uint32_t value = StateChecksum(Framework::Application::GetInstance(), frame);
    LogStateLine(frame, value);
    return value;
}

uint32_t SimulationChecksum() {
    // A bout's bodies as built for the smallest screen, struck from both sides with different
    // strengths, a cushion dropped in between: every kind of contact a bout has.
    // Its own memory, so that the bout's arena is left as it was.
    Physics::Arena arena(1u << 20);
    Physics::UseArena use(&arena);
    const Bout::WorldPtr world(Bout::NewWorld());
    const Bout::Bodies bodies = Bout::Build(world.get(), 640, 480);
    for (int step = 0; step < kSimulationSteps; ++step) {
        if (step == 30) Bout::StrikeRing(bodies.stage, 0, Bout::kGaugeFull / 2);
        if (step == 90) Bout::MakeCushion(world.get(), b2Vec2(3.0f, 1.0f));
        if (step == 120) Bout::StrikeRing(bodies.stage, 1, Bout::kGaugeFull);
        if (step == 200) Bout::StrikeRing(bodies.stage, 0, Bout::kGaugeFull);
        Bout::StepWorld(world.get());
    }
    Digest d;
    AddWorld(d, *world);
    return d.value();
}

std::string PhysicsVersion() {
#ifdef BOX2D_PACKAGE_VERSION
    // The version of the package built against; the library's own b2_version lags behind in
    // some releases (2.4.1 says 2.4.0). The one loaded at run time may still differ: the
    // physics run in the identity tells that.
    return std::string("Box2D ") + BOX2D_PACKAGE_VERSION;
#else
    return "Box2D " + std::to_string(b2_version.major) + "." + std::to_string(b2_version.minor) +
           "." + std::to_string(b2_version.revision);
#endif
}

}  // namespace Scene
