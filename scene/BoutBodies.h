#pragma once
// How a bout's world is made and moved, in one place: the bout itself and the computer player's
// look-ahead (which plays candidate strikes on a private copy) build and strike the same bodies.
// Box2D stays inside these two.

#include <box2d/box2d.h>

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "BoutTuning.h"

namespace Scene::Bout {

/// Creates a body with one fixture. Density 0 makes it static, anything else dynamic; the mass
/// follows from the shape's area and density.
inline b2Body* MakeBody(b2World* world, b2Vec2 position, const b2Shape& shape, float friction,
                        float restitution, float density) {
    b2BodyDef def;
    def.type = density == 0.0f ? b2_staticBody : b2_dynamicBody;
    def.position = position;
    b2Body* body = world->CreateBody(&def);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.friction = friction;
    fixture.restitution = restitution;
    fixture.density = density;
    body->CreateFixture(&fixture);
    return body;
}

inline b2PolygonShape Polygon(std::initializer_list<b2Vec2> points) {
    b2PolygonShape shape;
    shape.Set(points.begin(), int32(points.size()));
    return shape;
}

inline b2CircleShape Circle(float radius) {
    b2CircleShape shape;
    shape.m_radius = radius;
    return shape;
}

inline b2PolygonShape Box(float halfWidth, float halfHeight) {
    b2PolygonShape shape;
    shape.SetAsBox(halfWidth, halfHeight);
    return shape;
}

/// The bodies and hinges of a bout as built, before anything has moved. Handles point into the
/// world they were built in, which owns them.
struct Bodies {
    b2Body* roofHanger = nullptr;
    b2Body* roof = nullptr;
    b2Body* tassels[2] = {};
    b2Joint* roofJoint = nullptr;
    b2Joint* tasselJoints[2] = {};
    b2Body* stage = nullptr;
    b2Body* pillar = nullptr;
    b2Body* players[2] = {};
    b2Body* referee = nullptr;
};

/// A new empty world with the bout's gravity, in which nothing ever sleeps, itself made in the
/// current arena (physics/Arena.h) like everything it will hold. The caller owns it and deletes
/// it with DeleteWorld.
b2World* NewWorld();
/// Deletes a world NewWorld made, with all it holds. Null is ignored.
void DeleteWorld(b2World* world);
/// Owns a world NewWorld made.
struct WorldDeleter {
    void operator()(b2World* world) const { DeleteWorld(world); }
};
using WorldPtr = std::unique_ptr<b2World, WorldDeleter>;
/// Builds the roof with its tassels and hinges, the ring on its pillar, both wrestlers and the
/// referee, in that order, laid out for a screen of width x height pixels.
Bodies Build(b2World* world, int width, int height);
/// A cushion at rest at position (units).
b2Body* MakeCushion(b2World* world, b2Vec2 position);
/// Player k's strike (0: left side, 1: right side) with a gauge of 0..kGaugeFull: an upward
/// impulse under the ring, kStrikeOffset units beside its origin in world axes.
void StrikeRing(b2Body* stage, int k, int32_t gauge);
/// One world step of the bout.
void StepWorld(b2World* world);
/// A wrestler whose origin (units) is more than kOutMargin pixels beyond any edge of a
/// width x height screen; pixels are truncated toward zero.
bool OutOfArea(b2Vec2 position, int width, int height);

}  // namespace Scene::Bout
