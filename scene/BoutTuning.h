#pragma once
// The bout's units and tuning numbers in one block: what a world unit is on screen, how the world
// steps, how hard a strike is, when a wrestler is out, how cushions are thrown. Each number
// carries its unit. No Box2D here, so scenes and the computer player can read the tuning without
// seeing the physics.
//
// Units: one world unit (Box2D's metre) is kPixelsPerUnit screen pixels; x to the right, y
// downwards, so gravity is +y and "up" is -y. Time is counted in updates, 60 a second; one world
// step per update.

#include <cstdint>

namespace Scene::Bout {

// --- Screen and world -------------------------------------------------------------------------

constexpr int kPixelsPerUnit = 10;  ///< screen pixels per world unit

// Pixels become units in three ways, each kept where the bout has always used it: on a 640 x 480
// screen they agree, elsewhere they differ in the remainder or the last bit, and a bout must
// replay to the bit (net play, the computer player's look-ahead).

/// Pixels to units as the layout does it: the whole pixel count divided in double precision,
/// then rounded once to float. 645 px gives 64.5 units.
constexpr float Units(int pixels) {
    return float(pixels / double(kPixelsPerUnit));
}
/// Pixels to whole units: integer division first (the remainder dropped), then float.
/// 645 px gives 64 units.
constexpr float WholeUnits(int pixels) {
    return float(pixels / kPixelsPerUnit);
}
/// Pixels to units divided in single precision. Equal to Units below 2^24 px, where every pixel
/// count is an exact float.
constexpr float UnitsSingle(int pixels) {
    return float(pixels) / float(kPixelsPerUnit);
}
/// Units to whole pixels: multiplied in double precision, truncated toward zero (-0.15 units is
/// pixel -1, not -2).
constexpr int Pixels(float units) {
    return int(units * double(kPixelsPerUnit));
}

// --- World step -------------------------------------------------------------------------------

constexpr float kGravity = 20.0f;          ///< units/s², downwards
constexpr float kTimeStep = 1.0f / 60.0f;  ///< s, one world step per update
constexpr int32_t kIterations = 10;        ///< velocity and position iterations per step

// --- Strike -----------------------------------------------------------------------------------

constexpr int32_t kGaugeStep = 2;    ///< gauge points gained per update while button 1 is up
constexpr int32_t kGaugeFull = 256;  ///< gauge points of the strongest strike
/// The gauge one update later while button 1 stays up: kGaugeStep more, and above kGaugeFull
/// round again (256 is reached, then 2 follows).
constexpr int32_t RaiseGauge(int32_t gauge) {
    return gauge + kGaugeStep > kGaugeFull ? gauge + kGaugeStep - kGaugeFull : gauge + kGaugeStep;
}
constexpr double kStrikeOffset = 15.0;  ///< units beside the ring's origin, along the world x axis
constexpr double kStrikeImpulse = 500.0;         ///< kg·units/s upwards, at gauge 0
constexpr double kStrikeImpulsePerGauge = 50.0;  ///< kg·units/s more per gauge point

// --- Judging ----------------------------------------------------------------------------------

constexpr int kOutMargin = 16;  ///< pixels beyond a screen edge that still count as in

// --- Cushions ---------------------------------------------------------------------------------

constexpr float kCushionRadius = 1.1f;     ///< units
constexpr double kThrowForce = 50000.0;    ///< kg·units/s², inwards, for the one step of a throw
constexpr double kThrowForceStep = 100.0;  ///< kg·units/s² more per random step (0..500)
constexpr double kThrowLiftStep = 100.0;   ///< kg·units/s² upwards per random step (0..100)

}  // namespace Scene::Bout
