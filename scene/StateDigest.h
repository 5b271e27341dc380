#pragma once
// What two machines playing one match over the network compare to know they still agree.

#include <string>

#include "framework/Digest.h"
#include "framework/SceneBase.h"

namespace Scene {

/// Adds to `digest` everything of `scene` that decides what comes next: which scene it is, its
/// counters, cursors and choices, and in a bout every body's position, angle and velocities bit
/// for bit, the joints still holding and the cushions' slots and ages.
void AddStateDigest(const Framework::SceneBase* scene, Framework::Digest& digest);

/// The physics library this build simulates with, e.g. "Box2D 2.4.1": two machines must agree
/// on it to play together.
std::string PhysicsVersion();

}  // namespace Scene
