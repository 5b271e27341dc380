#include "BoutBodies.h"

#include <cstdint>
#include <new>

#include "physics/Arena.h"

namespace Scene::Bout {

namespace {

b2RevoluteJoint* Hinge(b2World* world, b2Body* a, b2Body* b, b2Vec2 anchor) {
    b2RevoluteJointDef def;
    def.Initialize(a, b, anchor);
    return static_cast<b2RevoluteJoint*>(world->CreateJoint(&def));
}

// Layout positions are pixel expressions (integer arithmetic) turned into world units.

void BuildRoof(b2World* world, int W, Bodies& out) {
    out.roofHanger = MakeBody(world, b2Vec2(Units(W / 2), -3.2f), Circle(0.5f), 0.1f, 1.0f, 0.0f);
    out.roof =
        MakeBody(world, b2Vec2(Units(W / 2), 12.8f),
                 Polygon({{0.0f, -12.8f}, {25.6f, 12.8f}, {-25.6f, 12.8f}}), 0.1f, 0.5f, 1.0f);
    const b2PolygonShape tassel = Box(1.1f, 6.4f);
    out.tassels[0] = MakeBody(world, b2Vec2(Units(W / 2 - 160), 25.6f), tassel, 0.1f, 1.0f, 0.1f);
    out.tassels[1] = MakeBody(world, b2Vec2(Units(W / 2 + 160), 25.6f), tassel, 0.1f, 1.0f, 0.1f);
    out.roofJoint = Hinge(world, out.roofHanger, out.roof, out.roofHanger->GetPosition());
    b2Vec2 r = out.roof->GetPosition();
    const float below = float(r.y + double(6.4f));
    out.tasselJoints[0] = Hinge(world, out.roof, out.tassels[0], b2Vec2(float(r.x - 16.0), below));
    out.tasselJoints[1] = Hinge(world, out.roof, out.tassels[1], b2Vec2(float(r.x + 16.0), below));
}

void BuildRing(b2World* world, int W, int H, Bodies& out) {
    // An isosceles trapezoid, 33.6 wide on top and 38.4 below, resting loose on the pillar.
    out.stage = MakeBody(world, b2Vec2(Units(W / 2), Units(H - 48)),
                         Polygon({{-16.8f, -3.2f}, {16.8f, -3.2f}, {19.2f, 3.2f}, {-19.2f, 3.2f}}),
                         1.0f, 0.5f, 5.0f);
    out.pillar =
        MakeBody(world, b2Vec2(Units(W / 2), Units(H + 112)), Box(3.2f, 12.8f), 0.8f, 0.5f, 0.0f);
}

void BuildFigures(b2World* world, int W, int H, Bodies& out) {
    // Both wrestlers are the same body: the chosen sprite changes the picture only.
    const b2PolygonShape wrestler =
        Polygon({{0.0f, -1.6f}, {1.6f, -0.8f}, {1.6f, 1.6f}, {-1.6f, 1.6f}, {-1.6f, -0.8f}});
    out.players[0] =
        MakeBody(world, b2Vec2(Units(W / 2 - 64), Units(H - 96)), wrestler, 1.0f, 0.8f, 10.0f);
    out.players[1] =
        MakeBody(world, b2Vec2(Units(W / 2 + 64), Units(H - 96)), wrestler, 1.0f, 0.8f, 10.0f);
    out.referee =
        MakeBody(world, b2Vec2(Units(W / 2), Units(H - 96)),
                 Polygon({{0.0f, -1.6f}, {1.6f, 0.0f}, {1.6f, 1.6f}, {-1.6f, 1.6f}, {-1.6f, 0.0f}}),
                 1.0f, 0.9f, 5.0f);
}

}  // namespace

namespace {

constexpr size_t RoundUp(size_t n, size_t alignment) {
    return (n + alignment - 1) / alignment * alignment;
}

// Box2D's stack of a step's temporary arrays is a b2StackAllocator right after the world's
// b2BlockAllocator, its 100 kB of data first. Every step gives back all it took, so between
// steps the data means nothing and a snapshot of the arena leaves it out. Where it lies is
// checked against the contact manager that follows it: anywhere else, it is saved as the rest.
void MarkStackScratch(b2World* world) {
    Physics::Arena* arena = Physics::Current();
    constexpr size_t stack = RoundUp(sizeof(b2BlockAllocator), alignof(b2StackAllocator));
    constexpr size_t next = RoundUp(stack + sizeof(b2StackAllocator), alignof(b2ContactManager));
    const auto* base = reinterpret_cast<const uint8_t*>(world);
    if (!arena || reinterpret_cast<const uint8_t*>(&world->GetContactManager()) != base + next)
        return;
    arena->SetScratch(base + stack, size_t(b2_stackSize));
}

}  // namespace

b2World* NewWorld() {
    b2World* world = new (b2Alloc(sizeof(b2World))) b2World(b2Vec2(0.0f, kGravity));
    world->SetAllowSleeping(false);
    MarkStackScratch(world);
    return world;
}

void DeleteWorld(b2World* world) {
    if (!world) return;
    world->~b2World();
    b2Free(world);
}

Bodies Build(b2World* world, int width, int height) {
    Bodies out;
    BuildRoof(world, width, out);
    BuildRing(world, width, height, out);
    BuildFigures(world, width, height, out);
    return out;
}

b2Body* MakeCushion(b2World* world, b2Vec2 position) {
    return MakeBody(world, position, Circle(kCushionRadius), 0.3f, 1.0f, 10.0f);
}

void StrikeRing(b2Body* stage, int k, int32_t gauge) {
    b2Vec2 s = stage->GetPosition();
    // Struck from below either side of the ring's origin, in world axes.
    b2Vec2 point(float(k == 0 ? s.x - kStrikeOffset : s.x + kStrikeOffset), s.y);
    const double impulse = -kStrikeImpulse - kStrikeImpulsePerGauge * gauge;  // upwards
    stage->ApplyLinearImpulse(b2Vec2(0.0f, float(impulse)), point, true);
}

void StepWorld(b2World* world) {
    world->Step(kTimeStep, kIterations, kIterations);
}

bool OutOfArea(b2Vec2 position, int width, int height) {
    const int px = Pixels(position.x), py = Pixels(position.y);
    return px < -kOutMargin || px > width + kOutMargin || py < -kOutMargin ||
           py > height + kOutMargin;
}

}  // namespace Scene::Bout
