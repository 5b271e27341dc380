#pragma once
// Body making shared by the bout's construction and its cushions (Box2D stays inside the bout).

#include <box2d/box2d.h>

#include <initializer_list>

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

}  // namespace Scene::Bout
