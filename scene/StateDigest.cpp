#include "StateDigest.h"

#include <box2d/box2d.h>

#include "GamePlay.h"
#include "GameSetting.h"
#include "Select.h"
#include "Title.h"

namespace Scene {

namespace {

using Framework::Digest;

enum Kind : uint8_t { kOther, kTitle, kRules, kSelect, kBout };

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

void AddBout(Digest& d, const GamePlay& g) {
    // Every body the world holds, in its own order (which follows creation and destruction).
    for (const b2Body* b = g.world->GetBodyList(); b; b = b->GetNext()) AddBody(d, b);
    d.Add(g.roofJoint != nullptr);
    for (const b2Joint* j : g.tasselJoints) d.Add(j != nullptr);
    for (const b2Body* b : g.cushionBodies) d.Add(b != nullptr);
    AddAll(d, g.cushionAges);
    d.Add(g.elapsedFrames);
    AddAll(d, g.gauges);
    AddAll(d, g.fallen);
    d.Add(g.boutDecided);
    d.Add(g.decisionDelay);
    d.Add(g.winner);
    AddAll(d, g.wins);
    d.Add(g.fightStarted);
    d.Add(g.countdown);
    d.Add(g.fightBannerFade);
    AddAll(d, g.readyForNext);
    AddAll(d, g.spriteColumns);
    AddAll(d, g.spriteRows);
}

void AddSelect(Digest& d, const Select& s) {
    AddAll(d, s.spriteColumns);
    AddAll(d, s.spriteRows);
    AddAll(d, s.cursorX);
    AddAll(d, s.cursorY);
    AddAll(d, s.ready);
    AddAll(d, s.wins);
}

void AddRules(Digest& d, const GameSetting& s) {
    d.Add(s.cursor);
    d.Add(s.barOffset);
    AddAll(d, s.values);
}

void AddTitle(Digest& d, const Title& t) {
    d.Add(t.cursor);
    d.Add(t.barOffset);
    d.Add(t.scrollX);
    d.Add(t.scrollY);
    d.Add(t.scrollSpeedX);
    d.Add(t.scrollSpeedY);
    for (const FallingSprite& f : t.fallers) {
        d.Add(f.active);
        d.Add(f.x);
        d.Add(f.y);
        d.Add(f.vy);
        d.Add(f.angle);
    }
}

}  // namespace

void AddStateDigest(const Framework::SceneBase* scene, Digest& d) {
    if (!scene) return d.Add(uint8_t(kOther));
    d.Add(scene->frameCount);
    d.Add(scene->startDelay);
    d.Add(scene->starting);
    if (auto* g = dynamic_cast<const GamePlay*>(scene)) {
        d.Add(uint8_t(kBout));
        AddBout(d, *g);
    } else if (auto* s = dynamic_cast<const Select*>(scene)) {
        d.Add(uint8_t(kSelect));
        AddSelect(d, *s);
    } else if (auto* r = dynamic_cast<const GameSetting*>(scene)) {
        d.Add(uint8_t(kRules));
        AddRules(d, *r);
    } else if (auto* t = dynamic_cast<const Title*>(scene)) {
        d.Add(uint8_t(kTitle));
        AddTitle(d, *t);
    } else {
        d.Add(uint8_t(kOther));
    }
}

std::string PhysicsVersion() {
    return "Box2D " + std::to_string(b2_version.major) + "." + std::to_string(b2_version.minor) +
           "." + std::to_string(b2_version.revision);
}

}  // namespace Scene
