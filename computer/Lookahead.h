#pragma once
// The computer's private copy of a bout. It rebuilds the bodies a player can see in a world of
// its own and plays a what-if forward: "if I strike now, and the opponent goes on as I expect,
// who is thrown out?". The bout itself is never touched.

#include <cstdint>
#include <memory>

#include "scene/GamePlay.h"

class b2World;
namespace Physics {
class Arena;
}

namespace Computer {

/// One what-if to play forward from a view.
struct Scenario {
    int32_t me = 1;        ///< the player asking (0 or 1)
    int32_t updates = 48;  ///< how far to look, in updates, 1..kMaxLook
    /// The update (0 = the first one played) in which I strike with the gauge I have then;
    /// -1: I never strike.
    int32_t strikeAt = -1;
    /// The other strikes each time its gauge has reached this; 0: it never strikes.
    int32_t opponentStrikesAt = 0;
    /// Updates the other holds its button after each of its strikes, its gauge staying empty.
    int32_t opponentHolds = 0;
    /// Updates it still holds its button from a strike before the look began.
    int32_t opponentHeld = 0;
    /// The other answers my strike: it strikes this many updates after it (or as soon after as
    /// its button is up), whatever its gauge; -1: it does not.
    int32_t opponentAnswersIn = -1;
};

/// The longest look, in updates.
constexpr int32_t kMaxLook = 128;

/// What the copy showed.
struct Foresight {
    /// The update in which each wrestler was first out of the area; -1: still in.
    int32_t outAt[2] = {-1, -1};
    int32_t steps = 0;  ///< world steps taken, one per update played
    /// Each wrestler's height after each update played (units, y grows downwards).
    float heights[kMaxLook][2] = {};
};

/// The cushions copied at most, the nearest to a wrestler: each one makes a step dearer, and a
/// player watches the few that can reach the ring.
constexpr int kCopiedCushions = 4;

class Lookahead {
  public:
    Lookahead();
    ~Lookahead();
    Lookahead(const Lookahead&) = delete;
    Lookahead& operator=(const Lookahead&) = delete;

    /// Plays `scenario` on the private world, emptied and rebuilt from `view`. Takes at most
    /// scenario.updates world steps of at most 7 + kCopiedCushions moving bodies; stops early
    /// once the verdict the bout would reach is certain.
    Foresight Play(const Scene::BoutView& view, const Scenario& scenario);

  private:
    // Kept from one look to the next: a world's memory is large, and getting it anew each time
    // costs more than the look. Its memory is its own, so that looking ahead leaves the bout's
    // arena (and so a net match's snapshots) as it was.
    std::unique_ptr<Physics::Arena> arena_;
    b2World* world_;  ///< owned, in arena_
};

}  // namespace Computer
