#pragma once
// How the menus' highlight bars and the select screen's cursors glide to where they belong: a
// whole number of pixels each update, and the last stretch in one go.

#include <cstdint>

namespace Scene {

/// Moves value toward target by step (px per update). Farther than step from target it moves by
/// step and returns false; otherwise it lands on target exactly and returns true (at rest).
inline bool Slide(int32_t& value, int32_t target, int32_t step) {
    if (value < target - step)
        value += step;
    else if (value > target + step)
        value -= step;
    else {
        value = target;
        return true;
    }
    return false;
}

}  // namespace Scene
