/*
 * Plays a what-if bout forward on a private Box2D world, with the lookahead's own arena in use
 * (Physics::UseArena) whenever that world is built, changed or destroyed. Play empties the world,
 * rebuilds the bout's bodies, copies each one's pose and speed from the view, removes the hinges
 * the view shows broken and adds the few cushions nearest a wrestler. Each update then decides
 * both players' strikes from the scenario, steps the world and records heights and first falls,
 * stopping once the verdict is settled.
 */
#include "Lookahead.h"

#include <algorithm>

#include "physics/Arena.h"
#include "scene/BoutBodies.h"

namespace Computer {

namespace {

using Scene::BodyView;
using Scene::BoutView;
namespace Bout = Scene::Bout;

// Velocities are copied as well as pose, so the copy carries on moving from where the bout was
// rather than starting at rest.
void Place(b2Body* body, const BodyView& v) {
    body->SetTransform(b2Vec2(v.x, v.y), v.angle);
    body->SetLinearVelocity(b2Vec2(v.vx, v.vy));
    body->SetAngularVelocity(v.spin);
}

float DistanceSquared(const BodyView& a, const BodyView& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The cushions nearest to either wrestler, nearest first.
int NearestCushions(const BoutView& view, int (&slots)[kCopiedCushions]) {
    // One entry per present cushion, never more than kCushionSlots, so the array cannot overflow.
    struct Near {
        float d;
        int slot;
    } found[BoutView::kCushionSlots];
    int n = 0;
    for (int k = 0; k < BoutView::kCushionSlots; ++k) {
        if (!view.cushionThere[k]) continue;
        const BodyView& c = view.cushions[k];
        // Each cushion is ranked by its nearer wrestler: a cushion at (0,0) with wrestlers at
        // (3,4) and (10,0) gets min(25, 100) = 25.
        found[n++] = {
            std::min(DistanceSquared(c, view.wrestlers[0]), DistanceSquared(c, view.wrestlers[1])),
            k};
    }
    // Ties go to the lower slot, so the choice depends on the view alone.
    std::sort(found, found + n, [](const Near& a, const Near& b) {
        return a.d < b.d || (a.d == b.d && a.slot < b.slot);
    });
    // With fewer cushions present than kCopiedCushions, all are returned; the slots past n are
    // left unset.
    n = std::min(n, kCopiedCushions);
    for (int i = 0; i < n; ++i) slots[i] = found[i].slot;
    return n;
}

}  // namespace

Lookahead::Lookahead() : arena_(std::make_unique<Physics::Arena>(4u << 20)) {
    Physics::UseArena use(arena_.get());
    world_ = Bout::NewWorld();
}

// The body runs before arena_ is destroyed, so the world is deleted while its memory still exists.
Lookahead::~Lookahead() {
    Bout::DeleteWorld(world_);
}

Foresight Lookahead::Play(const BoutView& view, const Scenario& s) {
    Physics::UseArena use(arena_.get());
    b2World* world = world_;
    while (b2Body* body = world->GetBodyList()) world->DestroyBody(body);
    const Bout::Bodies b = Bout::Build(world, view.screenWidth, view.screenHeight);
    Place(b.stage, view.stage);
    Place(b.referee, view.referee);
    Place(b.roof, view.roof);
    for (int k = 0; k < 2; ++k) {
        Place(b.players[k], view.wrestlers[k]);
        Place(b.tassels[k], view.tassels[k]);
        // Build makes these hinges; one the view shows broken is removed so the tassel moves
        // freely.
        if (!view.tasselsHinged[k]) world->DestroyJoint(b.tasselJoints[k]);
    }
    if (!view.roofHinged) world->DestroyJoint(b.roofJoint);
    int slots[kCopiedCushions];
    const int cushions = NearestCushions(view, slots);
    for (int i = 0; i < cushions; ++i) {
        const BodyView& c = view.cushions[slots[i]];
        Place(Bout::MakeCushion(world, b2Vec2(c.x, c.y)), c);
    }

    const int me = s.me, them = 1 - s.me;
    int32_t gauges[2] = {view.gauges[0], view.gauges[1]};
    int32_t held = s.opponentHeld;  // updates the other's button stays down
    // The update from which the other answers my strike, until it has.
    int32_t answerAt =
        s.strikeAt >= 0 && s.opponentAnswersIn >= 0 ? s.strikeAt + s.opponentAnswersIn : kMaxLook;
    Foresight f;
    // 0 or less plays one update, 500 plays kMaxLook, so heights[t] stays in range.
    const int32_t updates = std::clamp(s.updates, 1, kMaxLook);
    for (int t = 0; t < updates; ++t) {
        // Strikes in the bout's own order, player 1 first.
        for (int k = 0; k < 2; ++k) {
            // With strikeAt 10 and opponentAnswersIn 3, answerAt is 13; if the other is still
            // holding at 13, it answers on the first update after its button comes up.
            const bool answers = held == 0 && t >= answerAt;
            const bool strikes = k == me ? t == s.strikeAt
                                         : answers || (held == 0 && s.opponentStrikesAt > 0 &&
                                                       gauges[them] >= s.opponentStrikesAt);
            // The answer is spent once due, so the other answers my strike at most once.
            if (k == them && answers) answerAt = kMaxLook;
            if (strikes) {
                Bout::StrikeRing(b.stage, k, gauges[k]);
                gauges[k] = 0;
                if (k == them) held = s.opponentHolds;
            } else if (k == them && held > 0) {
                --held;
            } else {
                gauges[k] = Bout::RaiseGauge(gauges[k]);
            }
        }
        Bout::StepWorld(world);
        ++f.steps;
        for (int k = 0; k < 2; ++k) {
            const b2Vec2 p = b.players[k]->GetPosition();
            f.heights[t][k] = p.y;
            // A wrestler already fallen in the view never gets an outAt, so only new falls count.
            if (f.outAt[k] < 0 && !view.fallen[k] &&
                Bout::OutOfArea(p, view.screenWidth, view.screenHeight))
                f.outAt[k] = t;
        }
        // The verdict is certain once both are out, or one has been out for longer than the
        // bout waits for a second fall.
        const bool bothOut = f.outAt[0] >= 0 && f.outAt[1] >= 0;
        // With outAt {20, -1}, first is 20 and the look stops once t passes 20 + kDecisionDelay.
        const int first = std::max(f.outAt[0], f.outAt[1]);
        if (bothOut || (first >= 0 && t > first + Scene::GamePlay::kDecisionDelay)) break;
    }
    return f;
}

}  // namespace Computer
