// The bout's pixel <-> world conversions. A 640 x 480 screen hides their differences (every
// layout sum is a multiple of 10 there), so each is checked where its arithmetic shows: a bout
// replayed on another machine, or by the computer player's look-ahead, must land on the same
// bits.
#include <gtest/gtest.h>

#include "scene/BoutTuning.h"

namespace {

namespace Bout = Scene::Bout;

TEST(BoutUnits, PixelsToUnitsKeepEachSiteArithmetic) {
    const struct {
        const char* what;
        float got, expected;
    } cases[] = {
        {"divided by 10.0: the half stays", Bout::Units(645), 64.5f},
        {"integer division first: the half goes", Bout::WholeUnits(645), 64.0f},
        {"integer division truncates toward zero", Bout::WholeUnits(-5), 0.0f},
        // 2^24 + 1 is no float: divided in single precision it is 2^24 / 10 rounded.
        {"divided in double, rounded once", Bout::Units(16777217), 1677721.75f},
        {"made a float, then divided", Bout::UnitsSingle(16777217), 1677721.625f},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(BoutUnits, UnitsToPixelsMultiplyInDoubleAndTruncateTowardZero) {
    const struct {
        float units;
        int pixels;
    } cases[] = {
        {0.7f, 6},     // 0.699999988 x 10.0 is just under 7; in single precision it rounds to 7
        {-0.15f, -1},  // toward zero, not down to -2
        {65.69f, 656},
    };
    for (const auto& c : cases) EXPECT_EQ(Bout::Pixels(c.units), c.pixels) << c.units;
}

}  // namespace
