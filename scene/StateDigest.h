#pragma once
// What two machines playing one match over the network compare to know they still agree.

#include <cstdint>
#include <string>

#include "framework/Digest.h"
#include "framework/SceneBase.h"

namespace Framework {
class Application;
}

namespace Scene {

/// Adds to `digest` everything of `scene` that decides what comes next: its counters, then
/// what the scene adds itself (SceneBase::AddToDigest): which scene it is, its cursors and
/// choices, and in a bout every body's position, angle and velocities bit for bit, the joints
/// still holding and the cushions' slots and ages. Null counts as a scene of no state.
void AddStateDigest(const Framework::SceneBase* scene, Framework::Digest& digest);

/// The digest of the whole game as it stands at the start of `frame` (before its inputs are
/// sampled): the frame, the application's frame counter, the rules and HalfDraw, both players'
/// inputs with their history, the scene (AddStateDigest) and the randomness. Net play compares
/// it between machines; a match with the log on and its replay write the same lines.
uint32_t StateChecksum(const Framework::Application& app, uint32_t frame);

/// Logs "frame N state XXXXXXXX", the line two machines' logs and a replay's are compared by.
void LogStateLine(uint32_t frame, uint32_t value);

/// StateChecksum() of the running game, logged with LogStateLine(); returns it.
uint32_t LogStateChecksum(uint32_t frame);

/// World steps of SimulationChecksum()'s run.
constexpr int kSimulationSteps = 300;
/// The digest of every body after a fixed run of a bout's world, struck from both sides: two
/// copies of the game built differently (compiler, physics library, floating point) that would
/// drift apart in play differ here already. A few milliseconds.
uint32_t SimulationChecksum();

/// The physics library this build simulates with, e.g. "Box2D 2.4.1" (its package's version,
/// which the library's own version number does not always follow): two machines must agree on
/// it to play together.
std::string PhysicsVersion();

}  // namespace Scene
