#pragma once
// Box2D's settings as this game builds it (third_party/box2d reads this file because the build
// defines B2_USER_SETTINGS). Everything is as the library ships it, except where its memory
// comes from: the arena current at the time (physics/Arena.h), so that a bout's whole world
// sits in one block at a fixed address and a copy of that block is an exact copy of the world.

#include <stdarg.h>
#include <stdint.h>

/// World units per metre, as shipped.
#define b2_lengthUnitsPerMeter 1.0f
/// Vertices of a convex polygon at most, as shipped.
#define b2_maxPolygonVertices 8

// The user data every body, fixture and joint carries, as shipped. The game stores nothing in
// it: an arena copied back must not point to memory outside itself.
struct B2_API b2BodyUserData {
    b2BodyUserData() { pointer = 0; }
    uintptr_t pointer;
};
struct B2_API b2FixtureUserData {
    b2FixtureUserData() { pointer = 0; }
    uintptr_t pointer;
};
struct B2_API b2JointUserData {
    b2JointUserData() { pointer = 0; }
    uintptr_t pointer;
};

namespace Physics {
/// From the current arena, or the C heap when none is current. Never null.
void* Allocate(int32 size);
/// Back to the arena that gave `memory`, or to the C heap. Null is ignored.
void Release(void* memory);
}  // namespace Physics

inline void* b2Alloc(int32 size) {
    return Physics::Allocate(size);
}

inline void b2Free(void* memory) {
    Physics::Release(memory);
}

/// The library's own messages, as shipped (to standard output).
B2_API void b2Log_Default(const char* string, va_list args);

inline void b2Log(const char* string, ...) {
    va_list args;
    va_start(args, string);
    b2Log_Default(string, args);
    va_end(args);
}
